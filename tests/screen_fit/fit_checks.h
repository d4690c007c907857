#pragma once

// What a cashier sees of a screen or a dialog, checked widget by widget: every named control
// lies inside the visible area of what holds it (or inside a scroll area's content, which
// scrolls on purpose), no dialog shows a scroll bar while its content would fit on the screen,
// and no text is cut or elided unless the screen elides it on purpose.

#include <QString>
#include <QStringList>
#include <QWidget>

namespace quillomar::test {

struct FitRules {
    // Object names of labels and buttons that may show an elided text ("…").
    QStringList elidedOnPurpose;
    // Object names of scroll areas that scroll sideways on purpose: their content may be wider
    // than their viewport and show a horizontal scroll bar.
    QStringList sidewaysOnPurpose;
};

// The faults found in `area` (a screen, or a dialog's panel), one line each, named by `where`.
QStringList fitFaults(const QWidget *area, const QString &where, const FitRules &rules = {});

// The faults of a dialog drawn over its host: its panel lies inside the window with all its
// controls (fitFaults), and a scroll bar inside shows only while the panel takes the whole
// height the window leaves it.
QStringList dialogFaults(const QWidget *dialog, const QString &where, const FitRules &rules = {});

} // namespace quillomar::test
