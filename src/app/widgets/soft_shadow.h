#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>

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

} // namespace quillomar
