/*
 * Offers a new sign-in over the current window after the back-end ended the session. The banner
 * follows the HTTP service's sessionEnded, and its button calls offerSignInAgain, which starts
 * show as a detached task. show takes a controller from the registry, opens the dialog and removes
 * the controller from the registry after the dialog closed. Inside the dialog the form writes into
 * the controller's observables, submit starts the sign-in, and the controller's done value closes
 * the dialog. The dialog dereferences its controller without a test, so it must be constructed
 * with one, as show does.
 */
#include "features/login/presentation/sign_in_again_dialog.h"

#include "features/auth/auth_widgets.h"
#include "features/form_fields/form_fields.h"
#include "features/login/sign_in_again_controller.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/dialog_header.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/shown_window.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

constexpr int kDialogWidth = 460;

// The dialog open now, so that the banner and the register dialog never open a second one.
QPointer<SignInAgainDialog> &openDialog()
{
    // The QPointer turns null when the dialog is destroyed, so show can open the next one without
    // anything resetting this variable.
    static QPointer<SignInAgainDialog> dialog;
    return dialog;
}

} // namespace

SignInAgainDialog::SignInAgainDialog(std::shared_ptr<SignInAgainController> controller, QWidget *context)
    : OverlayDialog(context), controller_(std::move(controller))
{
    setObjectName(QStringLiteral("sign-in-again-dialog"));
    // A tap beside it must not throw away a password being typed.
    setDismissible(false);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(space::all(widget_metrics::kDialogPadding));
    column->setSpacing(space::kLg);

    DialogHeaderContent header;
    header.icon = Glyph::warning;
    header.iconColour = GlyphColour(&ColorScheme::error);
    header.title = translate(QStringLiteral("session_ended_title"));
    header.titleName = QStringLiteral("sign-in-again-title");
    header.titleShrinks = true;
    header.closeName = QStringLiteral("sign-in-again-close");
    header.closeKind = DialogCloseKind::toolButton;
    const DialogHeader built = buildDialogHeader(header, panel());
    connect(built.close, &QAbstractButton::clicked, this, &QDialog::reject);
    column->addLayout(built.row);

    auto *message = new QLabel(translate(QStringLiteral("session_ended_message")), panel());
    message->setObjectName(QStringLiteral("sign-in-again-message"));
    message->setWordWrap(true);
    WidgetStyle::setTextColour(message, WidgetStyle::colors().onSurfaceVariant);
    column->addWidget(message);

    SignInFormBinding binding;
    // The two text callbacks and the busy and version pointers use this plain pointer and rely on
    // the dialog's controller_ member for the controller's lifetime.
    SignInAgainController *c = controller_.get();
    binding.initialUsername = c->username();
    binding.onUsernameChanged = [c](const QString &text) { c->username.set(text); };
    binding.onPasswordChanged = [c](const QString &text) { c->password.set(text); };
    binding.usernameValidator = &SignInValidators::username;
    binding.passwordValidator = &SignInValidators::password;
    // The binding holds the controller weakly and so does not prolong its life. On submit the
    // locked pointer moves into the detached task, which lets a sign-in under way finish after the
    // dialog has been closed.
    binding.onSubmit = [weak = std::weak_ptr<SignInAgainController>(controller_)] {
        if (auto kept = weak.lock())
            startDetached(signInKeepingAlive(std::move(kept)));
    };
    binding.busy = &c->busy;
    binding.appVersion = &c->appVersion;
    form_ = new SignInForm(binding, panel());
    column->addWidget(form_);
    // A sign-in under way can keep the controller alive longer than the form; with the form gone,
    // validation answers false instead of touching a deleted widget.
    QPointer<SignInForm> guarded(form_);
    c->validateFields = [guarded] {
        if (!guarded)
            return false;
        // Both checks run before they are combined. Written as one && expression, an invalid name
        // would skip the password check, and the cashier would see only the first of two messages.
        const bool user = guarded->validateUsername();
        const bool pass = guarded->validatePassword();
        return user && pass;
    };
    // The name is there already: the password is what the cashier types.
    setInitialFocus(c->username().isEmpty() ? form_->usernameField()->input() : form_->passwordField()->input());
    // done starts as false, so the value is tested: only true may close the dialog as accepted.
    doneWatch_ = c->done.subscribe([this](bool done) {
        if (done)
            accept();
    });
    // The minimum leaves 32 pixels beside the panel but stays between 280 and 460: a dialog width
    // of 1024 gives 460, 400 gives 368, and 300 gives 280.
    panel()->setMinimumWidth(qMin(kDialogWidth, qMax(280, width() - 32)));
    panel()->setMaximumWidth(kDialogWidth);
}

SignInAgainDialog::~SignInAgainDialog()
{
    // A running sign-in may still hold the controller, so the link to this dialog's form is cut
    // here.
    controller_->validateFields = nullptr;
}

QCoro::Task<> SignInAgainDialog::show(QWidget *context)
{
    // Nothing suspends between this test and storing the new dialog below, so two calls on the GUI
    // thread cannot both pass. A call made while a dialog is open completes at once and does not
    // wait for that dialog.
    if (openDialog() || !context)
        co_return;
    auto controller = ServiceRegistry::instance().tryFind<SignInAgainController>();
    if (!controller)
        co_return;
    auto *dialog = new SignInAgainDialog(controller, context->window());
    openDialog() = dialog;
    co_await execDialog(dialog);
    // The controller belongs to this opening: the next one starts afresh.
    ServiceRegistry::instance().remove<SignInAgainController>();
}

void offerSignInAgain(QWidget *context)
{
    // Without a context the shown window takes its place; if that is null too, show returns
    // without opening anything.
    if (!context)
        context = shownWindow();
    startDetached(SignInAgainDialog::show(context));
}

QPushButton *signInAgainButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(glyphIcon(Glyph::logout, &ColorScheme::onError),
                                   translate(QStringLiteral("sign_in_again")), parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(widget_metrics::kMinTapTarget);
    button->setCursor(Qt::PointingHandCursor);
    const auto &colors = WidgetStyle::colors();
    // The style sheet gives the height: a button styled by its own sheet takes no minimum of
    // the application's.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                         " border-radius: 12px; padding: 6px 16px; min-height: 32px; }")
                              .arg(WidgetStyle::css(colors.error), WidgetStyle::css(colors.onError)));
    WidgetStyle::setFont(button, widget_metrics::kBody, widget_metrics::kBoldWeight);
    // The button is also the connection's context object, so the lambda cannot run after the
    // button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [button] { offerSignInAgain(button); });
    return button;
}

SessionEndedBanner::SessionEndedBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("session-ended-banner"));
    setAttribute(Qt::WA_StyledBackground);
    const auto &colors = WidgetStyle::colors();
    setStyleSheet(QStringLiteral("#session-ended-banner { background-color: %1; }").arg(WidgetStyle::css(colors.errorContainer)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(space::sides(space::kMd, space::kSm));
    row->setSpacing(space::kMd);
    auto *icon = new QLabel(this);
    icon->setPixmap(glyphIcon(Glyph::warning, &ColorScheme::error).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    message_ = new QLabel(translate(QStringLiteral("session_ended_banner")), this);
    message_->setObjectName(QStringLiteral("session-ended-message"));
    message_->setWordWrap(true);
    WidgetStyle::setFont(message_, widget_metrics::kLabel, 600);
    WidgetStyle::setTextColour(message_, colors.error);
    row->addWidget(message_, 1);
    signIn_ = signInAgainButton(QStringLiteral("session-sign-in-again"), this);
    row->addWidget(signIn_, 0, Qt::AlignVCenter);
    // The banner starts hidden and stays so when no HTTP service is registered, since only follow
    // shows it.
    setVisible(false);
    if (const auto http = BaseHttpService::registered()) {
        endedWatch_ = http->sessionEnded.subscribe([this](bool ended) { follow(ended); });
        // The session may have ended before this banner was built, so the current value is applied
        // here and the subscription takes care of later changes.
        follow(http->sessionEnded());
    }
}

void SessionEndedBanner::follow(bool ended)
{
    setVisible(ended);
}

} // namespace quillomar
