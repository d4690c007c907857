#pragma once

#include <QList>

class QWidget;

namespace quillomar {

// The program's visible top-level windows, the active one first. Dialogs, messages and
// shortcuts that have no widget to start from look for their window here, so that every such
// search picks the same window.
QList<QWidget *> shownWindows();

// The window those stand in: the active window, else the first visible top-level window; null
// while none is shown.
QWidget *shownWindow();

} // namespace quillomar
