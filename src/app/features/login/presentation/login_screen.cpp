/*
 * Builds the sign-in page as a widget tree: a painted gradient page with a card on it, and in the
 * card a row with the logo and the language button, then the heading and the form. The controller
 * comes from the service registry and may be null, so the code here tests it before dereferencing
 * it. The form is constructed from a binding that has to be filled beforehand, and the destructor
 * takes the validation callback off the controller again.
 */
#include "features/login/presentation/login_screen.h"

#include "features/auth/auth_widgets.h"
#include "features/login/login_controller.h"
#include "features/pos_entry/pos_entry_widgets.h"
#include "features/settings/settings.h"
#include "runtime/service_registry.h"
#include "widgets/brand_logo.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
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
        // The colours are read when the painter runs, so a repaint takes the palette of that
        // moment and not the one at construction.
        const auto &c = WidgetStyle::colors();
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, c.primary);
        gradient.setColorAt(1, c.primaryContainer);
        p.fillRect(area, gradient);
    }, this);
    layout->addWidget(page);

    auto *logo = new BrandLogo(82, std::nullopt, false, page->card());
    logo->setObjectName(QStringLiteral("login_logo"));
    // The logo stays centred on the card: the language button at the row's end is balanced
    // by an empty place of its width at the start.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *language = new SignInLanguageButton(page->card());
    header->addSpacing(language->sizeHint().width());
    header->addStretch(1);
    header->addWidget(logo, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(language, 0, Qt::AlignTop);
    page->cardLayout()->addLayout(header);
    page->cardLayout()->addWidget(page->heading(Qt::AlignHCenter));

    SignInFormBinding binding;
    binding.usernameValidator = &LoginController::usernameValidator;
    binding.passwordValidator = &LoginController::passwordValidator;
    bindSignInController(binding, controller_);
    form_ = new SignInForm(binding, page->card());
    page->cardLayout()->addWidget(form_);
    if (controller_)
        accountActionsWatch_ = attachSignInForm(form_, *controller_, &LoginController::validateFields);
}

LoginScreen::~LoginScreen()
{
    // The controller is shared with the registry and may outlive this page; a callback left in
    // place would then reach a form that is gone.
    if (controller_)
        controller_->validateFields = nullptr;
}

} // namespace quillomar
