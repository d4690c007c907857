/*
 * Asks QApplication afresh on each call and keeps no state; the single-window lookup takes the
 * front of the same list, so both agree on the order.
 */
#include "widgets/shown_window.h"

#include <QApplication>
#include <QWidget>

namespace quillomar {

QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    QWidget *active = QApplication::activeWindow();
    if (active)
        windows.append(active);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The active window already leads the list.
        if (widget != active && widget->isVisible() && widget->isWindow())
            windows.append(widget);
    }
    return windows;
}

QWidget *shownWindow()
{
    const QList<QWidget *> windows = shownWindows();
    return windows.isEmpty() ? nullptr : windows.front();
}

} // namespace quillomar
