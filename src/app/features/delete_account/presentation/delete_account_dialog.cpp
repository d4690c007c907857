/*
 * Lets a signed-in user confirm the deletion of their account and, after it, repeat an incomplete
 * clearing of the device. openFor obtains and resets the controller, awaits the dialog and then
 * shows the closing banner or the retry loop. The dialog reads the account's kind and blocked
 * reason once while it lays out its widgets; from then on the controller's busy and error
 * observables drive those widgets. submit() hands the tick and the password to the controller and
 * closes the dialog only on a true answer. While busy is set, Cancel, Escape and reject() leave
 * the dialog open, so its result is not given before the request ends.
 */
#include "features/delete_account/presentation/delete_account_dialog.h"

#include "features/auth/auth_widgets.h"
#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/error_text.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QCheckBox>

#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Used twice: as the upper bound of the scroll area's minimum width and as the maximum width of
// the content inside it. Change both together, or lines stop short of the area or are cut off.
constexpr int kDeleteContentMaxWidth = 480;
// How far the busy spinner stands in from the button's edge.
constexpr int kSpinnerInset = 10;

// The strings are translation keys, not texts. deleteTextsFor fills the members by position, so
// their order matters; confirm comes last because its default lets a kind leave it out.
struct DeleteKindTexts {
    const char *title;
    std::vector<const char *> deleted;
    std::vector<const char *> kept;
    const char *button;
    const char *confirm = "delete_account_confirm_check";
};

DeleteKindTexts deleteTextsFor(AccountKind kind)
{
    // There is no default label, so a compiler can warn when a new AccountKind is not handled
    // here. Demo leaves the switch and takes the return below it, which also gives every path a
    // value.
    switch (kind) {
    case AccountKind::owner:
        return {"delete_account_title",
                {"delete_owner_deleted_business", "delete_owner_deleted_sessions", "delete_device_cleared"},
                {"delete_owner_kept_grace", "delete_owner_kept_receipts"},
                "delete_account"};
    case AccountKind::staff:
        return {"delete_account_title", {"delete_staff_deleted_user", "delete_device_cleared"},
                {"delete_staff_kept_business"}, "delete_account"};
    case AccountKind::sample:
        // The shared sample stays for everyone: only this device is signed out and emptied, and
        // nothing here promises more.
        return {"delete_sample_title", {"delete_device_cleared"}, {"delete_sample_kept_shared"}, "delete_sample",
                "delete_sample_confirm_check"};
    case AccountKind::demo:
        break;
    }
    return {"delete_demo_title", {"delete_demo_deleted_shop", "delete_device_cleared"}, {"delete_demo_kept_nothing"},
            "delete_demo"};
}

// The success banner after a deletion of that kind.
QString deletedText(AccountKind kind)
{
    // Owner and staff share the general text after the switch; only demo and sample have a wording
    // of their own.
    switch (kind) {
    case AccountKind::demo:
        return translate(QStringLiteral("delete_demo_done"));
    case AccountKind::sample:
        return translate(QStringLiteral("delete_sample_done"));
    case AccountKind::owner:
    case AccountKind::staff:
        break;
    }
    return translate(QStringLiteral("delete_account_done"));
}

// The parent owns the label. Wrapping is needed because the scroll area never shows a horizontal
// bar, so a long translation could not be reached otherwise.
QLabel *deleteWrapped(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

DeleteAccountDialog::DeleteAccountDialog(std::shared_ptr<DeleteAccountController> controller, QWidget *context)
    : OverlayDialog(context), controller_(std::move(controller))
{
    setObjectName(QStringLiteral("delete-account-dialog"));
    setDismissible(false);
    // Runs last, since it reads controller_ and subscribes to its observables.
    build();
}

DeleteAccountDialog::~DeleteAccountDialog() = default;

void DeleteAccountDialog::build()
{
    // Kind and blocked reason are kept for the dialog's lifetime: they decide which inputs exist,
    // and showBusy and showError compare against blocked_ later. A change in the controller does
    // not rebuild the dialog.
    kind_ = controller_->kind();
    blocked_ = controller_->blockedReason();
    const int drafts = controller_->localDraftCount();
    const DeleteKindTexts texts = deleteTextsFor(kind_);
    const auto &c = WidgetStyle::colors();

    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(widget_metrics::kDialogPadding, widget_metrics::kDialogPadding,
                              widget_metrics::kDialogPadding, widget_metrics::kDialogPadding);
    outer->setSpacing(space::kLg);
    auto *icon = new QLabel(panel());
    icon->setPixmap(glyphIcon(Glyph::warning, GlyphColour(&ColorScheme::error)).pixmap(32, 32));
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = deleteWrapped(translate(QString::fromLatin1(texts.title)), panel());
    title->setAlignment(Qt::AlignCenter);
    WidgetStyle::setFont(title, widget_metrics::kHeadline, 600);
    outer->addWidget(title);

    // Only the texts and inputs scroll. Icon, title and buttons sit in the outer layout, so they
    // stay in view when the content is taller than the window.
    auto *scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetStyle::makeTransparent(scroll);
    // As wide as the content may be, less what a narrow window cannot give.
    const int available = parentWidget() ? parentWidget()->window()->width() - 2 * 48 - 2 * widget_metrics::kDialogPadding
                                          : kDeleteContentMaxWidth;
    // Keeps the minimum width between 240 and 480: an available width of 200 gives 240, 400 stays
    // 400 and 900 gives 480. Without a parent widget the full 480 is used.
    scroll->setMinimumWidth(std::clamp(available, 240, kDeleteContentMaxWidth));
    scroll->setMinimumHeight(260);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    content->setMaximumWidth(kDeleteContentMaxWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::kSm);
    // Adds a bold heading and one bulleted label per key to the column, in the order of the calls.
    // It captures build()'s locals by reference, so it must not outlive this method.
    const auto section = [&](const char *heading, const std::vector<const char *> &lines) {
        auto *label = deleteWrapped(translate(QString::fromLatin1(heading)), content);
        WidgetStyle::setFont(label, widget_metrics::kBody, 700);
        column->addWidget(label);
        for (const char *line : lines)
            column->addWidget(deleteWrapped(QStringLiteral("•  ") + translate(QString::fromLatin1(line)), content));
    };
    section("delete_account_what_deleted", texts.deleted);
    // With no drafts the note is left out, so the user is never told about 0 drafts. It stands
    // under the deleted items because the drafts go with the account.
    if (drafts >= 1) {
        auto *note = deleteWrapped(translateParams(
                                 QStringLiteral("delete_account_drafts_note"), {{QStringLiteral("count"), QString::number(drafts)}}),
                             content);
        note->setObjectName(QStringLiteral("delete-account-drafts"));
        column->addWidget(note);
    }
    if (controller_->registerOpen()) {
        // Said before the box is ticked: the deletion neither counts nor closes the register.
        auto *note = deleteWrapped(translate(QStringLiteral("delete_account_register_open")), content);
        note->setObjectName(QStringLiteral("delete-account-register-open"));
        WidgetStyle::setFont(note, widget_metrics::kBody, 600);
        column->addWidget(note);
    }
    column->addSpacing(space::kSm);
    section("delete_account_what_kept", texts.kept);
    column->addSpacing(space::kSm);

    const QString errorStyle = QStringLiteral("color: %1;").arg(WidgetStyle::css(c.error));
    // A blocked account gets the reason instead of the inputs, so password_ and confirm_ stay
    // null. That is why the other methods test both pointers before use.
    if (blocked_) {
        auto *reason = deleteWrapped(translate(*blocked_), content);
        reason->setObjectName(QStringLiteral("delete-account-blocked"));
        reason->setStyleSheet(errorStyle);
        column->addWidget(reason);
    } else {
        // A demo is confirmed by the tick alone; password_ and toggle_ stay null for it, and
        // submit() passes no password.
        if (kind_ != AccountKind::demo) {
            auto *label = new QLabel(translate(QStringLiteral("password")), content);
            column->addWidget(label);
            auto *row = new QHBoxLayout;
            password_ = new QLineEdit(content);
            password_->setObjectName(QStringLiteral("delete-account-password"));
            // Keeps the password running left to right even when the interface language runs right
            // to left.
            password_->setLayoutDirection(Qt::LeftToRight);
            password_->setMinimumHeight(44);
            password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
            connect(password_, &QLineEdit::returnPressed, this, [this] { startDetached([this] { return submit(); }); });
            toggle_ = new QToolButton(content);
            toggle_->setObjectName(QStringLiteral("delete-account-password-visibility"));
            toggle_->setFixedSize(44, 44);
            toggle_->setAutoRaise(true);
            connect(toggle_, &QToolButton::clicked, this, [this] { setObscured(!obscured_); });
            row->addWidget(password_, 1);
            row->addWidget(toggle_);
            column->addLayout(row);
            auto *hint = deleteWrapped(translate(QStringLiteral("delete_account_password_hint")), content);
            WidgetStyle::setTextColour(hint, c.onSurfaceVariant);
            WidgetStyle::setFont(hint, widget_metrics::kBodySmall);
            column->addWidget(hint);
            // Must follow the creation of both password_ and toggle_, because it sets the echo
            // mode of one and the icon and tooltip of the other.
            setObscured(true);
        }
        // The tick does not enable the delete button. submit() reads it and passes it on as
        // confirmed, so an unticked box reaches the controller as false.
        confirm_ = new QCheckBox(translate(QString::fromLatin1(texts.confirm)), content);
        confirm_->setObjectName(QStringLiteral("delete-account-confirm"));
        column->addWidget(confirm_);
    }
    // Created for each kind and placed below the inputs, but hidden until showError has a key to
    // show.
    error_ = deleteWrapped(QString(), content);
    error_->setObjectName(QStringLiteral("delete-account-error"));
    error_->setStyleSheet(errorStyle);
    error_->hide();
    column->addWidget(error_);
    // The content's layout has to be in place before this call, as Qt does not show a widget whose
    // layout is added later. The scroll area owns content from here on.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(translate(QStringLiteral("cancel")), panel());
    cancel_->setObjectName(QStringLiteral("delete-account-cancel"));
    cancel_->setFlat(true);
    cancel_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; padding: 0 16px; }"
                                          " QPushButton:disabled { color: %2; }")
                               .arg(WidgetStyle::css(c.primary), WidgetStyle::css(c.outlineVariant)));
    cancel_->setMinimumHeight(48);
    // The qualified call goes straight to the base class and passes over this class's reject(), so
    // the busy check has to be made here too.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!controller_->busy())
            OverlayDialog::reject();
    });
    submit_ = new QPushButton(translate(QString::fromLatin1(texts.button)), panel());
    submit_->setObjectName(QStringLiteral("delete-account-submit"));
    submit_->setMinimumHeight(48);
    submit_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                                          " padding: 0 20px; } QPushButton:disabled { background: %3; }")
                               .arg(WidgetStyle::css(c.error), WidgetStyle::css(c.onError),
                                    WidgetStyle::css(c.outlineVariant)));
    // The spinner lies in a layout inside the button, with the stretch holding it at the leading
    // edge. The button paints its own text, so showing or hiding the spinner does not move the
    // caption.
    auto *submitLayout = new QHBoxLayout(submit_);
    submitLayout->setContentsMargins(space::sides(kSpinnerInset, 0));
    spinner_ = new BusySpinner(18, submit_);
    spinner_->hide();
    submitLayout->addWidget(spinner_, 0, Qt::AlignVCenter);
    submitLayout->addStretch(1);
    // A clicked handler cannot await a coroutine, so submit() is started detached and its answer
    // is dropped; the outcome shows through the dialog's result and the error label.
    connect(submit_, &QPushButton::clicked, this, [this] { startDetached([this] { return submit(); }); });
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    outer->addLayout(actions);
    setDefaultButton(submit_);
    if (password_)
        setInitialFocus(password_);

    // Subscribed only now because both callbacks use widgets created above, among them the
    // buttons, the spinner and the error label.
    busyWatch_ = controller_->busy.subscribe([this](const bool &busy) { showBusy(busy); });
    errorWatch_ = controller_->error.subscribe([this](const std::optional<QString> &key) { showError(key); });
    // Brings the widgets to the controller's present values instead of waiting for the next
    // change. This call is also what disables the delete button of a blocked account when the
    // dialog opens.
    showBusy(controller_->busy());
    showError(controller_->error());
}

void DeleteAccountDialog::setObscured(bool obscured)
{
    obscured_ = obscured;
    // toggle_ is created together with password_, so this one check covers both.
    if (!password_)
        return;
    password_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    toggle_->setIcon(passwordEyeIcon(!obscured));
    // The tooltip names what the next press does: while the password is hidden it offers to show
    // it.
    toggle_->setToolTip(translate(obscured ? QStringLiteral("show_password") : QStringLiteral("hide_password")));
}

void DeleteAccountDialog::showBusy(bool busy)
{
    cancel_->setEnabled(!busy);
    // The blocked reason counts here as well, otherwise the end of a busy phase would enable the
    // button for an account that may not be deleted.
    submit_->setEnabled(!busy && !blocked_);
    spinner_->setVisible(busy);
    if (password_)
        password_->setEnabled(!busy);
    if (confirm_)
        confirm_->setEnabled(!busy);
}

void DeleteAccountDialog::showError(const std::optional<QString> &key)
{
    // The blocked reason already has its own label, so the same key is not shown a second time. An
    // empty key hides the label; its old text stays but is not visible.
    const bool shown = key && key != blocked_;
    error_->setVisible(shown);
    if (shown)
        error_->setText(translate(*key));
}

QCoro::Task<bool> DeleteAccountDialog::submit()
{
    // The dialog may be destroyed while the request runs. The weak pointer detects that, and the
    // local shared pointer keeps the controller alive until its coroutine has finished; after the
    // await no member is used without checking self.
    QPointer<DeleteAccountDialog> self(this);
    const std::shared_ptr<DeleteAccountController> controller = controller_;
    const AccountKind kind = controller->kind();
    std::optional<QString> password;
    // Demo sends no password at all, while the other kinds always send a string, empty when the
    // field does not exist. The controller can thus tell "not needed" from "left empty".
    if (kind != AccountKind::demo)
        password = password_ ? password_->text() : QString();
    // Without a box, as for a blocked account, the answer counts as not confirmed.
    const bool confirmed = confirm_ && confirm_->isChecked();
    const bool deleted = co_await controller->submit(confirmed, password);
    // On a false answer the dialog stays open with its inputs, so the user can correct them and
    // try again.
    if (deleted && self)
        self->done(QDialog::Accepted);
    co_return deleted;
}

void DeleteAccountDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed during the request, so neither the base class nor a parent widget acts on
    // it. Other keys go on to the base class.
    if (event->key() == Qt::Key_Escape && controller_->busy()) {
        event->accept();
        return;
    }
    OverlayDialog::keyPressEvent(event);
}

void DeleteAccountDialog::reject()
{
    // The back action does nothing while the request runs.
    if (controller_->busy())
        return;
    OverlayDialog::reject();
}

QCoro::Task<> DeleteAccountDialog::openFor(QWidget *context,
                                        std::function<std::shared_ptr<DeleteAccountController>()> makeStandard)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    // A controller that is already registered is reused; only without one is makeStandard called
    // and its result registered. With neither, no dialog opens.
    auto controller = registry.tryFind<DeleteAccountController>();
    if (!controller) {
        if (!makeStandard)
            co_return;
        controller = registry.put<DeleteAccountController>(makeStandard());
    }
    // Comes before the dialog is created, because build() displays the busy and error values it
    // finds.
    controller->reset();
    // Read ahead of the deletion for the banner: afterwards the account's data has been cleared
    // from the device and the kind could no longer be told from it.
    const AccountKind kind = controller->kind();
    // Held weakly because the window may go away during the awaits below. A null context gives a
    // null window, and then the retry loop is not entered.
    QPointer<QWidget> window(context ? context->window() : nullptr);
    auto *dialog = new DeleteAccountDialog(controller, context);
    const int result = co_await execDialog(dialog);
    if (result != QDialog::Accepted)
        co_return;
    // The account is gone; the navigation stack is "/entry" now.
    try {
        // A complete clearing ends here with the success banner. Otherwise a warning is shown and
        // control goes on to the loop.
        if (!controller->clearingIncomplete()) {
            AlertController::show(deletedText(kind), TypeAlert::success);
            co_return;
        }
        AlertController::show(translate(QStringLiteral("delete_account_clear_incomplete")), TypeAlert::warning);
    } catch (...) {
        // The banner is only the first word: the offer to clear again below still asks.
        warnCurrentError(u"Deleting the account: the closing banner could not be shown");
    }
    // Some of the account's data stayed on the device: offer to remove it again until it is
    // gone or the user leaves it.
    while (controller->clearingIncomplete() && window) {
        // Built anew for each round. Only the retry action is given Accepted as its result, and
        // the dialog is not dismissible, so the user has to choose.
        AlertDialogContent content;
        content.objectName = QStringLiteral("delete-account-clear-retry");
        content.icon = Glyph::warning;
        content.iconColour = GlyphColour(&ColorScheme::error);
        content.title = translate(QStringLiteral("delete_account_title"));
        content.message = translate(QStringLiteral("delete_account_clear_incomplete"));
        content.dismissible = false;
        content.actions = {
            DialogAction{translate(QStringLiteral("close")), QStringLiteral("delete-account-clear-close")},
            DialogAction{translate(QStringLiteral("retry")), QStringLiteral("delete-account-clear-again"),
                         DialogAction::Kind::filled, false, QDialog::Accepted, true}};
        const int answer = co_await showAlert(content, window);
        if (answer != QDialog::Accepted)
            break;
        // The returned answer is not needed, as the loop condition reads clearingIncomplete again:
        // a clearing that fails twice brings the question back twice.
        co_await controller->retryClearing();
    }
}

} // namespace quillomar
