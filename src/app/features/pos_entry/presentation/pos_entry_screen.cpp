#include "features/pos_entry/presentation/pos_entry_screen.h"

#include "features/auth/domain/sign_in_validators.h"
#include "features/auth/presentation/sign_in_form.h"
#include "features/pos_entry/presentation/account_entry_actions.h"
#include "features/auth/presentation/sign_in_page.h"
#include "features/pos_entry/pos_entry_controller.h"
#include "features/pos_entry/presentation/account_entry_actions.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/brand_logo.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quillomar {

namespace {
constexpr QRgb kNavy = 0xFF1E2553;
} // namespace

PosEntryScreen::PosEntryScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("/entry"));
    // Without a registered controller the page shows its form and signs nobody in.
    controller_ = ServiceRegistry::instance().tryFind<PosEntryController>();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new SignInPage(600, [](QPainter &p, const QRect &area) {
        p.fillRect(area, WidgetStyle::colors().surface.darker(104));
    }, this);
    layout->addWidget(page);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *tile = new QWidget(page->card());
    tile->setObjectName(QStringLiteral("pos_entry_logo"));
    tile->setFixedSize(52, 52);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#pos_entry_logo { background-color: %1; border-radius: 14px; }")
                            .arg(WidgetStyle::css(QColor::fromRgba(kNavy))));
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new BrandLogo(20, true, true, tile), 0, Qt::AlignCenter);
    header->addWidget(tile, 0, Qt::AlignTop);
    header->addWidget(page->heading(Qt::AlignLeading | Qt::AlignVCenter), 1);
    page->cardLayout()->addLayout(header);

    SignInFormBinding binding;
    binding.usernameValidator = &SignInValidators::username;
    binding.passwordValidator = &SignInValidators::password;
    PosEntryController *controller = controller_.get();
    if (controller) {
        // A redraw of the page keeps what was typed.
        binding.initialUsername = controller->username();
        binding.initialPassword = controller->password();
        binding.onUsernameChanged = [controller](const QString &text) { controller->username.set(text); };
        binding.onPasswordChanged = [controller](const QString &text) { controller->password.set(text); };
        binding.onSubmit = [weak = std::weak_ptr<PosEntryController>(controller_)] {
            if (auto c = weak.lock())
                startDetached(signInKeepingAlive(std::move(c)));
        };
        binding.busy = &controller->busy;
        binding.appVersion = &controller->appVersion;
    }
    form_ = new SignInForm(binding, page->card());
    page->cardLayout()->addWidget(form_);
    // The account actions (create an account, try the demonstration), offered while no unsent
    // work is kept on the device.
    form_->setFooter(nullptr);
    if (controller) {
        QPointer<SignInForm> footerForm(form_);
        auto showActions = [footerForm](bool shown) {
            if (footerForm)
                footerForm->setFooter(shown ? new AccountEntryActions : nullptr);
        };
        showActions(controller->showAccountActions());
        accountActionsWatch_ = controller->showAccountActions.subscribe(showActions);
    }

    if (!controller)
        return;
    QPointer<SignInForm> form(form_);
    controller->validateForm = [form] {
        if (!form)
            return false;
        const bool user = form->validateUsername();
        const bool pass = form->validatePassword();
        return user && pass;
    };
}

PosEntryScreen::~PosEntryScreen()
{
    if (controller_)
        controller_->validateForm = nullptr;
}

} // namespace quillomar
