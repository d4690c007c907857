/*
 * Describes the dialog that asks before a demo is left, in a plain and a sign-up form, and reduces
 * its answer to yes or no.
 */
#include "features/demo/presentation/exit_demo_dialog.h"

#include "localization/localization_service.h"
#include "widgets/alert_dialog.h"

#include <QPointer>

namespace quillomar {

// Both forms differ only in icon and texts. Object names and result codes are the same, so
// confirmExitDemo() need not know which form was shown.
AlertDialogContent exitDemoDialogContent(bool forSignUp)
{
    AlertDialogContent content;
    content.objectName = QStringLiteral("demo-exit-dialog");
    // The glyph set has no person-add picture; the plus sign stands for it.
    content.icon = forSignUp ? Glyph::add : Glyph::logout;
    content.title = translate(forSignUp ? QStringLiteral("demo_signup_title") : QStringLiteral("demo_exit_title"));
    content.message = translate(forSignUp ? QStringLiteral("demo_signup_message") : QStringLiteral("demo_exit_message"));
    content.scrollable = true;

    DialogAction cancel;
    cancel.text = translate(QStringLiteral("demo_keep_exploring"));
    cancel.objectName = QStringLiteral("demo-exit-cancel");
    // The same code that QDialog's own reject() gives.
    cancel.result = QDialog::Rejected;
    DialogAction confirm;
    confirm.text = translate(forSignUp ? QStringLiteral("demo_signup_confirm") : QStringLiteral("demo_exit_confirm"));
    confirm.objectName = QStringLiteral("demo-exit-confirm");
    confirm.kind = DialogAction::Kind::filled;
    confirm.result = QDialog::Accepted;
    content.actions = {cancel, confirm};
    return content;
}

QCoro::Task<bool> confirmExitDemo(QWidget *context, bool forSignUp)
{
    const int result = co_await showAlert(exitDemoDialogContent(forSignUp), context);
    // Every code other than Accepted counts as a refusal, so the demo is left only on an explicit
    // yes.
    co_return result == QDialog::Accepted;
}

} // namespace quillomar
