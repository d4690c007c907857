#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

namespace quillomar {

// The soft shadow under a card or a dialog's panel, drawn by the widget behind it. A graphics
// effect on the card itself would render the card off screen and blur it again at every repaint
// of anything inside it (a blinking cursor, a pressed button); this picture is made once for a
// size and then only copied.
struct SoftShadow {
    qreal blurRadius = 0;
    QPoint offset;
    QColor colour;
};

// Paints the shadow of a box with rounded corners (the box's own area included: draw the box
// over it). The blur is the one of QGraphicsDropShadowEffect with the same settings.
void paintSoftShadow(QPainter &painter, const QRect &box, int cornerRadius, const SoftShadow &shadow);

// How far the shadow reaches outside the box, on every side.
int softShadowReach(const SoftShadow &shadow);

// The shadow of a card that floats over other widgets (a popup list, the on-screen keyboard): a
// widget of its own just beneath the card, in the card's parent, that follows the card's place,
// size, visibility and parent, takes no input and goes with the card.
class CardShadow : public QWidget {
    Q_OBJECT
public:
    CardShadow(QWidget *card, int cornerRadius, const SoftShadow &shadow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> card_;
    int cornerRadius_;
    SoftShadow shadow_;
};

} // namespace quillomar
