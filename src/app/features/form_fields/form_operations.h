#pragma once

#include <QCoroTask>

class QWidget;

namespace quillomar {

class BaseForm;

// Validates every shown field (BaseForm) under form, in form order, each showing its own
// error. When one failed, the first failed field gets the keyboard focus (its input control)
// and is scrolled into view in the nearest scroll area so that it stands at 0.2 of the
// viewport's height from the top (animated over 150 ms); the answer is then false. True when
// every field is valid (no focus moves).
bool validateFormAndFocusFirstError(QWidget *form);

// Scrolls the field into view in its nearest scroll area, 0.2 of the viewport's height from
// the top, animated over 150 ms (no-op outside a scroll area).
void scrollFieldIntoView(QWidget *field);

// Asks whether to drop what was typed: "discard_changes_title", "discard_changes_message",
// a plain "keep_editing" button ("discard_changes_keep", focused first) and a filled "discard"
// button in the error colours ("discard_changes_confirm"), each at least 64 x 48. True only
// when discard was chosen; the escape key or any other way of closing answers false.
QCoro::Task<bool> confirmDiscardChanges(QWidget *context);

} // namespace quillomar
