#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

class QScrollArea;
class QWidget;

namespace quillomar {

// Keeps the field the on-screen keyboard types into in view above the keyboard. The nearest
// scroll area around the field gets room under its content as deep as the keyboard reaches into
// its view (its content's bottom margin grows by that much), and a field in the lower part of
// what shows above the keyboard is scrolled up to the upper third of it: the field, the fields
// beside it and the next ones under it stand clear of the keyboard, and the rest of the form can
// be scrolled to. The room goes again when
// the keyboard does, or when a field of another area takes the focus. A field outside any scroll
// area, or one the keyboard leaves clear, stays where it is.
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
    void scrollClear(QWidget *field, const QRect &keyboard);

    QPointer<QWidget> host_;
    QPointer<QScrollArea> area_;
    QPointer<QWidget> content_;
    QMargins base_;
};

} // namespace quillomar
