#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>

class QScrollArea;
class QWidget;

namespace quillomar {

// Keeps the field the on-screen keyboard types into in view above the keyboard, moving as
// little as it can:
// - a field that shows above the keyboard (or beside it) stays where it is;
// - a covered field in a scroll area is scrolled up by what shows it above the keyboard, or by
//   what shows it with the next field under it where that keeps it in view, and never more;
//   when the area cannot scroll that far, its content gets that much room under it, added so
//   that nothing in it moves of itself (a centred form stays where it was);
// - nothing moves while a mouse button or a finger is down, so that a tap lands on what was
//   under the finger when it went down: the move waits for the tap to end.
// The room goes again when the keyboard does, or when a field of another area takes the focus.
// A field outside any scroll area stays where it is.
class KeyboardClearance : public QObject {
    Q_OBJECT
public:
    // host: the widget whose coordinates the keyboard's place is given in.
    explicit KeyboardClearance(QWidget *host);
    ~KeyboardClearance() override;

    // The keyboard stands at `keyboard` (in the host's coordinates) while `field` has the focus.
    void keepClear(QWidget *field, const QRect &keyboard);
    // The keyboard is gone: the room it took is given back.
    void release();

    // Between the focused text's lower edge and the keyboard: the outlined box a form field
    // draws around its text reaches about 15 below it, and stays whole above the keyboard.
    static constexpr int kGap = 24;

private:
    // Runs step now, or once no mouse button is down any more (a later step replaces it).
    void afterTheTap(std::function<void()> step);
    void clear(QWidget *field, const QRect &keyboard);
    // Scrolls the area so that the field's top stands at targetTop (host coordinates).
    void settle(QWidget *field, int targetTop);
    void giveBack();

    QPointer<QWidget> host_;
    QPointer<QScrollArea> area_;
    QPointer<QWidget> content_;
    QMargins baseMargins_;
    int baseMinimumHeight_ = 0;
    QTimer tapWatch_;
    std::function<void()> pending_;
};

} // namespace quillomar
