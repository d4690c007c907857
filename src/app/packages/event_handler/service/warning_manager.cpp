/*
 * Shows the cashier modal warnings built from message keys and runs the follow-up action once the
 * answer is yes. The handlers copy the actions, play the error sound where one is due and await
 * showWith, which builds the dialog at once and leaves the waiting to confirmed. That answer
 * decides whether run starts the log-out or the clock-in action, while the notice about missing
 * products ignores it. The clock-in path may first re-check the register and end without a dialog.
 */
#include "packages/event_handler/service/warning_manager.h"

#include "localization/localization_service.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"

#include <QPointer>
#include <QWidget>

namespace quillomar {

namespace {

// Holds the action by reference while suspended, so the caller must keep it alive until the task
// ends; the handlers pass members of the copy in their own coroutine frame. An empty function
// completes at once.
QCoro::Task<> run(const WarningManager::AsyncAction &action)
{
    if (action)
        co_await action();
}

} // namespace

WarningManager::WarningManager(Actions actions) : actions_(std::move(actions)) {}

QString WarningManager::dialogName(const QString &titleKey)
{
    return QStringLiteral("warning-dialog-") + titleKey;
}

QCoro::Task<bool> WarningManager::show(const QString &confirmKey, Glyph icon, const QString &messageKey,
                                       const QString &titleKey, bool destructive, bool showCancel) const
{
    // The manager is read only here, before the returned task starts to wait, so it need not
    // outlive the dialog.
    return showWith(actions_.contextProvider, confirmKey, icon, messageKey, titleKey, destructive, showCancel);
}

namespace {

QCoro::Task<bool> confirmed(QDialog *dialog)
{
    // Null stands for having no widget to show the dialog over; the answer is then false, so no
    // follow-up action runs.
    if (!dialog)
        co_return false;
    const int result = co_await execDialog(dialog);
    co_return result == QDialog::Accepted;
}

} // namespace

// Builds the dialog right away and only waits in a coroutine, so that no text travels as a
// coroutine argument.
QCoro::Task<bool> WarningManager::showWith(const ContextProvider &contextProvider, const QString &confirmKey, Glyph icon,
                                           const QString &messageKey, const QString &titleKey, bool destructive,
                                           bool showCancel)
{
    QWidget *context = contextProvider ? contextProvider() : nullptr;
    // Goes through the coroutine because the caller expects a task, here one that finishes without
    // waiting.
    if (!context)
        return confirmed(nullptr);

    AlertDialogContent content;
    content.objectName = dialogName(titleKey);
    content.icon = icon;
    content.iconColour = destructive ? &ColorScheme::error : &ColorScheme::primary;
    content.title = translate(titleKey);
    content.message = translate(messageKey);
    // Cancel is added ahead of confirm; without it the dialog has the confirm button alone.
    if (showCancel) {
        DialogAction cancel;
        cancel.text = translate(QStringLiteral("cancel"));
        cancel.objectName = kCancelButton;
        cancel.kind = DialogAction::Kind::text;
        cancel.result = QDialog::Rejected;
        content.actions.push_back(cancel);
    }
    DialogAction confirm;
    confirm.text = translate(confirmKey);
    confirm.objectName = kConfirmButton;
    confirm.kind = DialogAction::Kind::filled;
    confirm.destructive = destructive;
    confirm.result = QDialog::Accepted;
    content.actions.push_back(confirm);
    return confirmed(new AlertDialog(content, context));
}

QCoro::Task<> WarningManager::handleOnUserLogOut()
{
    // Copies: the manager may go away while the dialog is open.
    const Actions actions = actions_;
    const bool confirmed = co_await showWith(actions.contextProvider, QStringLiteral("confirm_logout"), Glyph::logout,
                                             QStringLiteral("log_out_hint"), QStringLiteral("log_out"),
                                             /*destructive=*/true, /*showCancel=*/true);
    if (confirmed)
        co_await run(actions.logOutAction);
}

QCoro::Task<> WarningManager::handleNoProductsInInvoice()
{
    const Actions actions = actions_;
    // Awaited, so the dialog is built only after the sound's task has finished.
    co_await run(actions.errorSound);
    co_await showWith(actions.contextProvider, QStringLiteral("close"), Glyph::cartPlus, QStringLiteral("add_products"),
                      QStringLiteral("no_products"), /*destructive=*/false, /*showCancel=*/false);
}

QCoro::Task<> WarningManager::handleUserNotClockedIn()
{
    const Actions actions = actions_;
    const bool usesCashRegister = actions.cashRegisterTest ? actions.cashRegisterTest() : false;

    // Both hooks are needed: with a register but no re-check, control goes straight on to the
    // register dialog.
    if (usesCashRegister && actions.recheckRegisterAction) {
        bool open = false;
        try {
            open = co_await actions.recheckRegisterAction(kRegisterRecheckLimit);
        } catch (...) {
            // A failed re-check counts as a register that is not open.
            open = false;
        }
        if (open) {
            // The refused checkout is not retried: the cashier taps pay again.
            if (actions.successNotice)
                actions.successNotice(translate(QStringLiteral("register_adopted_ready")));
            co_return;
        }
    }

    co_await run(actions.errorSound);
    bool confirmed = false;
    if (usesCashRegister) {
        confirmed = co_await showWith(actions.contextProvider, QStringLiteral("open_register"), Glyph::posTerminal,
                                      QStringLiteral("register_required_message"),
                                      QStringLiteral("register_required_title"), false, true);
    } else {
        confirmed = co_await showWith(actions.contextProvider, QStringLiteral("clock_in"), Glyph::clockLock,
                                      QStringLiteral("clock_in_to_continue"), QStringLiteral("clock_in"), false, true);
    }
    // Both dialogs lead to the same action, whether the register or the clock-in was asked for.
    if (confirmed)
        co_await run(actions.clockInAction);
}

} // namespace quillomar
