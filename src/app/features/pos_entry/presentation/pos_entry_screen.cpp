/*
 * Lays out the entry page and connects its sign-in form to the registered controller. The binding
 * carries typed text, submit, busy flag and version to the controller, and a second step attaches
 * the form check and the account actions. The controller can outlive the page, so the destructor
 * takes the form check back.
 */
#include "features/pos_entry/presentation/pos_entry_screen.h"

#include "features/auth/auth.h"
#include "features/auth/auth_widgets.h"
#include "features/pos_entry/pos_entry_controller.h"
#include "features/pos_entry/presentation/sign_in_screen_parts.h"
#include "features/settings/settings.h"
#include "runtime/service_registry.h"
#include "widgets/brand_logo.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillomar {

PosEntryScreen::PosEntryScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("/entry"));
    // Without a registered controller the page shows its form and signs nobody in.
    controller_ = ServiceRegistry::instance().tryFind<PosEntryController>();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The background colour is looked up on each paint rather than captured, so a repaint after a
    // theme change uses the new surface colour.
    auto *page = new SignInPage(600, [](QPainter &p, const QRect &area) {
        p.fillRect(area, WidgetStyle::colors().surface.darker(104));
    }, this);
    layout->addWidget(page);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *tile = new QWidget(page->card());
    tile->setObjectName(QStringLiteral("pos_entry_logo"));
    tile->setFixedSize(52, 52);
    // A plain QWidget needs this attribute to paint a style sheet background; the selector by
    // object name keeps the style off the logo inside.
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#pos_entry_logo { background-color: %1; border-radius: 14px; }")
                            .arg(WidgetStyle::css(QColor::fromRgba(theme::kNavy))));
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new BrandLogo(20, true, true, tile), 0, Qt::AlignCenter);
    header->addWidget(tile, 0, Qt::AlignTop);
    header->addWidget(page->heading(Qt::AlignLeading | Qt::AlignVCenter), 1);
    header->addWidget(new SignInLanguageButton(page->card()), 0, Qt::AlignTop);
    page->cardLayout()->addLayout(header);

    SignInFormBinding binding;
    binding.usernameValidator = &SignInValidators::username;
    binding.passwordValidator = &SignInValidators::password;
    // The binding must be filled before the form is built from it. With a null controller it keeps
    // just the two validators.
    bindSignInController(binding, controller_);
    form_ = new SignInForm(binding, page->card());
    page->cardLayout()->addWidget(form_);
    if (controller_)
        accountActionsWatch_ = attachSignInForm(form_, *controller_, &PosEntryController::validateForm);
}

PosEntryScreen::~PosEntryScreen()
{
    // After this, login() finds no form check and treats the form as invalid.
    if (controller_)
        controller_->validateForm = nullptr;
}

} // namespace quillomar
