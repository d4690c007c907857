#include "features/login/presentation/login_screen.h"

#include "features/auth/presentation/sign_in_form.h"
#include "features/pos_entry/presentation/account_entry_actions.h"
#include "features/auth/presentation/sign_in_page.h"
#include "features/login/login_controller.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/brand_logo.h"
#include "widgets/widget_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quillomar {

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("/login"));
    // Without a registered controller the page shows its form and signs nobody in.
    controller_ = ServiceRegistry::instance().tryFind<LoginController>();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new SignInPage(500, [](QPainter &p, const QRect &area) {
        const auto &c = WidgetStyle::colors();
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, c.primary);
        gradient.setColorAt(1, c.primaryContainer);
        p.fillRect(area, gradient);
    }, this);
    layout->addWidget(page);

    auto *logo = new BrandLogo(82, std::nullopt, false, page->card());
    logo->setObjectName(QStringLiteral("login_logo"));
    page->cardLayout()->addWidget(logo, 0, Qt::AlignHCenter);
    page->cardLayout()->addWidget(page->heading(Qt::AlignHCenter));

    SignInFormBinding binding;
    binding.usernameValidator = &LoginController::usernameValidator;
    binding.passwordValidator = &LoginController::passwordValidator;
    LoginController *controller = controller_.get();
    if (controller) {
        binding.onUsernameChanged = [controller](const QString &text) { controller->username.set(text); };
        binding.onPasswordChanged = [controller](const QString &text) { controller->password.set(text); };
        binding.onSubmit = [weak = std::weak_ptr<LoginController>(controller_)] {
            if (auto c = weak.lock())
                startDetached(signInKeepingAlive(std::move(c)));
        };
        binding.busy = &controller->busy;
        binding.appVersion = &controller->appVersion;
    }
    form_ = new SignInForm(binding, page->card());
    page->cardLayout()->addWidget(form_);
    // The account actions (create an account, try the demonstration), offered while no unsent
    // work is on the device.
    form_->setFooter(nullptr);
    if (controller_) {
        accountActionsWatch_ = controller_->showAccountActions.subscribe([this](const bool &show) {
            form_->setFooter(show ? new AccountEntryActions : nullptr);
        });
        form_->setFooter(controller_->showAccountActions() ? new AccountEntryActions : nullptr);
    }

    if (!controller)
        return;
    QPointer<SignInForm> form(form_);
    controller->validateFields = [form] {
        if (!form)
            return false;
        // Both run, so both messages can show at once.
        const bool user = form->validateUsername();
        const bool pass = form->validatePassword();
        return user && pass;
    };
}

LoginScreen::~LoginScreen()
{
    if (controller_)
        controller_->validateFields = nullptr;
}

} // namespace quillomar
