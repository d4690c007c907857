#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

class QScrollArea;
class QWidget;

namespace quillomar {

// Keeps the field the on-screen keyboard types into in view above the keyboard. The nearest
// scroll area around a field that the keyboard covers gets room under its content as deep as
// the keyboard reaches into its view (its content's bottom margin grows by that much), and is
// scrolled until the whole field stands above the keyboard. The room goes again when the
// keyboard does, or when a field of another area takes the focus. A field outside any scroll
// area, or one the keyboard does not cover, stays where it is.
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

    // Between the field's lower edge and the keyboard.
    static constexpr int kGap = 12;

private:
    void scrollClear(QWidget *field, const QRect &keyboard);

    QPointer<QWidget> host_;
    QPointer<QScrollArea> area_;
    QPointer<QWidget> content_;
    QMargins base_;
};

} // namespace quillomar
