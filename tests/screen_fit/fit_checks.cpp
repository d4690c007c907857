/*
 * Measures a laid-out widget tree and returns its layout faults as lines of text, an empty list
 * meaning that none was found. dialogFaults takes the panel of an overlay dialog, hands it to
 * fitFaults, then judges vertical scroll bars by the height the window leaves. fitFaults walks the
 * descendants and passes them to the containment, label and button checks, which compare current
 * geometry with font metrics. Nothing is laid out here, so the widgets must be shown and their
 * layout settled before a call. FitRules exempts widgets by object name.
 */
#include "screen_fit/fit_checks.h"

#include "widgets/alert_dialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace quillomar::test {

namespace {

// Room the dialogs keep between their panel and the window's edges.
constexpr int kWindowMargin = 24;
// Rounding of fractional layouts.
constexpr int kSlack = 1;

// Falls back from the object name to the class with its nearest named ancestor, such as "QLabel in
// sale_panel", and then to the class alone.
QString nameOf(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    QString chain = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (!up->objectName().isEmpty())
            return chain + QStringLiteral(" in ") + up->objectName();
    return chain;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The scroll area whose viewport `widget` is, or null.
const QAbstractScrollArea *scrollAreaOfViewport(const QWidget *widget)
{
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

bool allowed(const QWidget *widget, const QStringList &names);

// Whether `widget` lies inside each of its holders up to `area`. Content of a scroll area is
// held by the scroll area's content, which scrolls up and down on purpose, so the walk ends at a
// viewport; but a control that the viewport's side cuts is cut, unless the area scrolls
// sideways on purpose.
QString containmentFault(const QWidget *widget, const QWidget *area, const FitRules &rules)
{
    // r starts in the widget's own coordinates; adding child->pos() at each step moves it into
    // those of the holder under test.
    QRect r = widget->rect();
    const QWidget *child = widget;
    for (const QWidget *holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
        r.translate(child->pos());
        if (const QAbstractScrollArea *scroll = scrollAreaOfViewport(holder)) {
            // QRect::right() is left + width - 1. In a 100 px viewport the last column is 99 and
            // the slack allows 100, so a control at x 60 passes at 41 px wide and fails at 42.
            if (!allowed(scroll, rules.sidewaysOnPurpose)
                && (r.left() < -kSlack || r.right() > holder->rect().right() + kSlack))
                return QStringLiteral("%1 %2 is cut by the side of %3 %4")
                    .arg(nameOf(widget), rectText(r), nameOf(scroll), rectText(holder->rect()));
            // The scroll area's own place is still untested here; fitFaults covers it by passing
            // visible scroll areas in as widgets themselves.
            return {};
        }
        if (!holder->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(r))
            return QStringLiteral("%1 %2 sticks out of %3 %4")
                .arg(nameOf(widget), rectText(r), nameOf(holder), rectText(holder->rect()));
        if (holder == area)
            return {};
        child = holder;
    }
    return {};
}

// Ancestors count too, so one entry covers what lies inside the named widget, and the climb goes
// on past the checked area. An entry ending in * is a prefix: "report-table-*" covers
// "report-table-scroll-0". Nameless widgets are passed over, since a lone "*" chops to an empty
// prefix that would match them.
bool allowed(const QWidget *widget, const QStringList &names)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        for (const QString &name : names)
            if (!w->objectName().isEmpty() && (w->objectName() == name || (name.endsWith(QLatin1Char('*')) && w->objectName().startsWith(name.chopped(1)))))
                return true;
    return false;
}

QString shortText(const QString &text)
{
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

// Whether the widget elides on purpose (its text is then not measured); an ellipsis anywhere
// else is a fault.
bool elidedOnPurpose(const QWidget *widget, const QString &text, const FitRules &rules, QStringList &faults)
{
    if (allowed(widget, rules.elidedOnPurpose))
        return true;
    // The result stays false after a fault, so the caller goes on to measure the text and one
    // widget can yield several lines.
    if (text.contains(QChar(0x2026)))
        faults << QStringLiteral("%1 shows an elided text \"%2\"").arg(nameOf(widget), shortText(text));
    return false;
}

QStringList labelFaults(const QLabel *label, const FitRules &rules)
{
    QStringList faults;
    const QString text = label->text();
    // Rich text holds markup, and measuring the raw string would count its tags as width.
    if (text.isEmpty() || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return faults;
    if (elidedOnPurpose(label, text, rules, faults))
        return faults;
    const QRect inside = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics = label->fontMetrics();
    if (label->wordWrap()) {
        // heightForWidth includes the label's margins, so it is compared with the full height and
        // not with `inside`.
        const int need = label->heightForWidth(label->width());
        if (need > label->height() + kSlack)
            faults << QStringLiteral("%1 needs %2 px of height for \"%3\" but has %4")
                          .arg(nameOf(label)).arg(need).arg(shortText(text)).arg(label->height());
        return faults;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    if (width > inside.width() + kSlack)
        faults << QStringLiteral("%1 cuts \"%2\": %3 px wide in %4")
                      .arg(nameOf(label), shortText(text)).arg(width).arg(inside.width());
    // The first line takes the font height, each further one the line spacing: at 17 and 18 px,
    // three lines need 17 + 2 * 18 = 53.
    const int height = metrics.height() + (int(lines.size()) - 1) * metrics.lineSpacing();
    if (height > inside.height() + 2 * kSlack)
        faults << QStringLiteral("%1 cuts \"%2\" vertically: %3 px high in %4")
                      .arg(nameOf(label), shortText(text)).arg(height).arg(inside.height());
    return faults;
}

QStringList buttonFaults(const QAbstractButton *button, const FitRules &rules)
{
    QStringList faults;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    if (text.isEmpty())
        return faults;
    if (elidedOnPurpose(button, text, rules, faults))
        return faults;
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, button->fontMetrics().horizontalAdvance(line));
    // Style padding is not deducted. A QPushButton sets its icon beside the text: 120 px with a 20
    // px icon leaves 100, so 101 px of text passes and 102 is a fault.
    int room = button->width();
    if (!button->icon().isNull() && qobject_cast<const QPushButton *>(button))
        room -= button->iconSize().width();
    if (width > room + kSlack)
        faults << QStringLiteral("%1 cuts \"%2\": %3 px of text on a %4 px button")
                      .arg(nameOf(button), shortText(text)).arg(width).arg(button->width());
    return faults;
}

} // namespace

QStringList fitFaults(const QWidget *area, const QString &where, const FitRules &rules)
{
    QStringList faults;
    const QList<QWidget *> all = area->findChildren<QWidget *>();
    for (const QWidget *widget : all) {
        // isVisible() is false under a hidden parent but true for a widget merely scrolled out of
        // view, so the latter is still checked.
        if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_"))
            || qobject_cast<const QScrollBar *>(widget))
            continue;
        // Nameless widgets other than scroll areas skip containment, yet nameless labels and
        // buttons are still measured below.
        if (!widget->objectName().isEmpty() || qobject_cast<const QAbstractScrollArea *>(widget)) {
            const QString fault = containmentFault(widget, area, rules);
            if (!fault.isEmpty())
                faults << fault;
        }
        if (auto *label = qobject_cast<const QLabel *>(widget))
            faults << labelFaults(label, rules);
        else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            faults << buttonFaults(button, rules);
        if (auto *scroll = qobject_cast<const QScrollArea *>(widget)) {
            // With the bar switched off no bar would reveal the overflow, so the widths are
            // compared; a visible bar is reported separately below.
            const QWidget *content = scroll->widget();
            if (content && scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                && content->width() > scroll->viewport()->width() + kSlack && !allowed(scroll, rules.sidewaysOnPurpose))
                faults << QStringLiteral("%1: its content is %2 px wide in a %3 px view, the rest is cut off")
                              .arg(nameOf(scroll)).arg(content->width()).arg(scroll->viewport()->width());
            if (scroll->horizontalScrollBar()->isVisible() && !allowed(scroll, rules.sidewaysOnPurpose))
                faults << QStringLiteral("%1 scrolls sideways").arg(nameOf(scroll));
        }
    }
    // Lines leave here already prefixed, which is why dialogFaults adds `where` to its own lines
    // alone.
    for (QString &fault : faults)
        fault = where + QStringLiteral(": ") + fault;
    return faults;
}

QStringList dialogFaults(const QWidget *dialog, const QString &where, const FitRules &rules)
{
    QStringList faults;
    const auto *overlay = qobject_cast<const OverlayDialog *>(dialog);
    const QFrame *panel = overlay ? overlay->panel() : nullptr;
    // A null dialog, a widget of another class and an overlay without a panel all end here, since
    // qobject_cast passes null through.
    if (!panel)
        return {where + QStringLiteral(": no dialog panel")};
    const QRect room = dialog->rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    // geometry() is in the coordinates of the panel's parent, so this relies on the panel sharing
    // the dialog's origin. The margin is not demanded here.
    if (!dialog->rect().contains(panel->geometry()))
        faults << where + QStringLiteral(": the panel %1 leaves the window %2").arg(rectText(panel->geometry()), rectText(dialog->rect()));
    faults << fitFaults(panel, where, rules);
    // A 768 px window leaves 768 - 2 * 24 = 720. With a panel maximum of 600 the smaller value
    // rules: 598 px counts as tallest, 597 does not.
    const bool tallest = panel->height() + 2 * kSlack >= std::min(room.height(), panel->maximumHeight());
    for (const QAbstractScrollArea *scroll : panel->findChildren<const QAbstractScrollArea *>()) {
        // Plain text editors are exempt: typed text can outgrow the field whatever height the
        // panel has.
        if (!scroll->isVisible() || qobject_cast<const QPlainTextEdit *>(scroll))
            continue;
        if (scroll->verticalScrollBar()->isVisible() && !tallest)
            faults << where + QStringLiteral(": %1 shows a scroll bar though the panel (%2 px high) could grow to %3")
                                  .arg(nameOf(scroll))
                                  .arg(panel->height())
                                  .arg(std::min(room.height(), panel->maximumHeight()));
    }
    return faults;
}

} // namespace quillomar::test
