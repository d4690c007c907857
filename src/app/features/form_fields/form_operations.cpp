/*
 * Serves a form when it is submitted and when it is left. Submitting validates the fields under
 * the form, then gives the first failed one the focus and scrolls it into view. Leaving asks in a
 * dialog and hands the answer back through a coroutine, so the caller awaits it instead of
 * blocking.
 */
#include "features/form_fields/form_operations.h"

#include "features/form_fields/base_form.h"
#include "localization/localization_service.h"
#include "widgets/alert_dialog.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace quillomar {

bool validateFormAndFocusFirstError(QWidget *form)
{
    if (!form)
        return true;
    BaseForm *firstFailed = nullptr;
    const QList<BaseForm *> fields = form->findChildren<BaseForm *>();
    for (BaseForm *field : fields) {
        // Visibility is asked relative to the form: a field hidden inside it cannot hold up the
        // form, while a form that is itself not shown yet is still checked.
        if (field != form && !field->isVisibleTo(form))
            continue;
        // validate() stands first so that it runs for every field reached and all errors show at
        // once; swapped, checking would stop at the first failure.
        if (!field->validate() && !firstFailed)
            firstFailed = field;
    }
    if (!firstFailed)
        return true;
    if (QWidget *target = firstFailed->focusTarget(); target && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::OtherFocusReason);
    scrollFieldIntoView(firstFailed);
    return false;
}

void scrollFieldIntoView(QWidget *field)
{
    QPointer<QWidget> guard(field);
    if (!guard)
        return;
    QScrollArea *area = nullptr;
    for (QWidget *w = field->parentWidget(); w; w = w->parentWidget()) {
        if ((area = qobject_cast<QScrollArea *>(w)))
            break;
    }
    if (!area || !area->widget())
        return;
    QScrollBar *bar = area->verticalScrollBar();
    const int fieldTop = field->mapTo(area->widget(), QPoint(0, 0)).y();
    // Aims the field's top a fifth of the visible height below the upper edge, within the bar's
    // range. A top at 900 and a height of 500 give 800, or 650 if the bar ends there.
    const int target = qBound(bar->minimum(), fieldTop - qRound(area->viewport()->height() * 0.2), bar->maximum());
    if (target == bar->value())
        return;
    // The bar is the animation's parent, so the animation cannot outlive it; once run, it deletes
    // itself.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<bool> confirmDiscardChanges(QWidget *context)
{
    AlertDialogSpec spec;
    spec.objectName = QStringLiteral("discard_changes_dialog");
    spec.title = translate(QStringLiteral("discard_changes_title"));
    spec.message = translate(QStringLiteral("discard_changes_message"));
    spec.actions.push_back({.text = translate(QStringLiteral("keep_editing")),
                            .objectName = QStringLiteral("discard_changes_keep"),
                            .kind = DialogAction::Kind::text,
                            .result = QDialog::Rejected,
                            .initialFocus = true,
                            .minimumWidth = 64,
                            .minimumHeight = 48});
    spec.actions.push_back({.text = translate(QStringLiteral("discard")),
                            .objectName = QStringLiteral("discard_changes_confirm"),
                            .kind = DialogAction::Kind::filled,
                            .destructive = true,
                            .result = QDialog::Accepted,
                            .minimumWidth = 64,
                            .minimumHeight = 48});
    auto *dialog = new AlertDialog(spec, context);
    const int result = co_await execDialog(dialog);
    // Any result other than Accepted counts as keeping the changes.
    co_return result == QDialog::Accepted;
}

} // namespace quillomar
