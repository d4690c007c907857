/*
 * Draws a set of line icons as vectors, so that they stay sharp at any size and can take a theme
 * colour. Icons handed out as QIcon go through GlyphEngine, standalone ones through the GlyphView
 * widget; both turn their colour into a real one at paint time and call paintGlyph. That maps a
 * 24-unit square into the target rectangle and hands over to drawGlyph, which picks the strokes.
 * drawGlyph changes pen and brush without putting them back, so it relies on the save and restore
 * around it in paintGlyph.
 */
#include "widgets/glyph_icons.h"

#include "styles/theme_controller.h"
#include "styles/theme_constants.h"

#include <QIconEngine>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

namespace quillomar {

namespace {

// An open line through the points, drawn with the painter's pen.
void strokeThrough(QPainter &p, std::initializer_list<QPointF> points)
{
    // A polyline is not closed and takes no fill, so callers that want a closed shape repeat the
    // first point at the end.
    p.drawPolyline(points.begin(), int(points.size()));
}

// A closed outline through the points, drawn with the painter's pen (and brush).
void outline(QPainter &p, std::initializer_list<QPointF> points)
{
    // Unlike the polyline, the polygon joins its last point to the first and takes the brush:
    // hollow under drawGlyph's empty brush, solid where a case sets one.
    p.drawPolygon(points.begin(), int(points.size()));
}

// A filled dot, leaving the painter's pen and brush as they were.
void fillDot(QPainter &p, const QColor &colour, const QPointF &centre, double radius)
{
    // Callers go on drawing lines after a dot, as the cart does with its plus or minus, and need
    // their pen back.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

// A plus sign centred on the point, each arm half long.
void drawPlus(QPainter &p, const QPointF &centre, double half)
{
    p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
}

// A door bracket open to the right (drawn mirrored, open to the left), for logging in and out.
void drawDoor(QPainter &p, bool openLeft)
{
    p.save();
    if (openLeft) {
        // Turns x into 24 - x, so the door's back at 4 comes to stand at 20; the restore below
        // keeps the arrow drawn afterwards unmirrored.
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    QPainterPath door;
    door.moveTo(10, 4);
    door.lineTo(5, 4);
    door.quadTo(4, 4, 4, 5);
    door.lineTo(4, 19);
    door.quadTo(4, 20, 5, 20);
    door.lineTo(10, 20);
    p.drawPath(door);
    p.restore();
}

// A shopping cart with its two wheels.
void drawCart(QPainter &p, const QColor &colour)
{
    strokeThrough(p, {QPointF(2, 3), QPointF(5, 3), QPointF(7.5, 15), QPointF(19, 15), QPointF(21, 7), QPointF(14.5, 7)});
    fillDot(p, colour, QPointF(9, 19.5), 1.6);
    fillDot(p, colour, QPointF(17.5, 19.5), 1.6);
}

// A calendar sheet with its two rings.
void drawCalendarSheet(QPainter &p)
{
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 7));
    p.drawLine(QPointF(16, 3), QPointF(16, 7));
}

// A clock face of the radius with its hands at ten past.
void drawClock(QPainter &p, double radius)
{
    p.drawEllipse(QPointF(12, 12), radius, radius);
    // The hands do not scale with the radius: the longer one reaches 5 units from the centre, so a
    // face much smaller than the 8.5 and 9 used here would crowd them.
    strokeThrough(p, {QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)});
}

// Four corner brackets of the length at the box's corners, pointing outwards or, turned,
// inwards (their tips at the inset).
void drawCorners(QPainter &p, double inset, double length, bool inwards)
{
    const double near = inset;
    for (int corner = 0; corner < 4; ++corner) {
        p.save();
        p.translate(12, 12);
        // Each quarter turn goes about the box's centre, so one bracket serves all corners: a tip
        // at (4, 4) moves to (20, 4) for corner 1. The angle counts from the upright box, which is
        // why every round saves and restores.
        p.rotate(90 * corner);
        p.translate(-12, -12);
        // With inset 4 and length 5 the bend lies at (9, 9) when inwards and at (4, 4) otherwise;
        // the two free ends are the same in both, (4, 9) and (9, 4).
        if (inwards)
            strokeThrough(p, {QPointF(near, near + length), QPointF(near + length, near + length), QPointF(near + length, near)});
        else
            strokeThrough(p, {QPointF(near, near + length), QPointF(near, near), QPointF(near + length, near)});
        p.restore();
    }
}

// A waste bin with its lid and handle.
void drawBin(QPainter &p)
{
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    strokeThrough(p, {QPointF(9.5, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(14.5, 6.5)});
    strokeThrough(p, {QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)});
}

// An eye, crossed out when asked.
void drawEye(QPainter &p, const QColor &colour, bool crossed)
{
    QPainterPath eye;
    eye.moveTo(3, 12);
    // A quadratic curve goes only halfway to its control point: pulled from 12 towards 3 and 21,
    // the lids peak at 7.5 and 16.5, leaving room for the pupil between 9.25 and 14.75.
    eye.quadTo(12, 3, 21, 12);
    eye.quadTo(12, 21, 3, 12);
    p.drawPath(eye);
    fillDot(p, colour, QPointF(12, 12), 2.75);
    if (crossed)
        p.drawLine(QPointF(4.5, 19.5), QPointF(19.5, 4.5));
}

// Every glyph is drawn in a 24 x 24 box with 2-unit round strokes, as outlined icons are.
void drawGlyph(QPainter &p, Glyph glyph, const QColor &colour)
{
    // The stroke reaches 1 unit to each side of its line, so points should stay at least 1 unit
    // inside the box. Cases that need another pen or a fill change it for themselves, and nothing
    // resets it before the end of the case.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::logout: {
        drawDoor(p, false);
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        strokeThrough(p, {QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)});
        break;
    }
    case Glyph::cartPlus: {
        drawCart(p, colour);
        drawPlus(p, QPointF(10.5, 8), 3);
        break;
    }
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
    // clock's arc starts at 5 degrees and spans 310, ending at 315, which leaves 50 degrees open
    // at the lower right.
    case Glyph::clockLock: {
        // The clock, opened at the lower right where the padlock stands.
        p.drawArc(QRectF(2, 2, 16, 16), 5 * 16, 310 * 16);
        p.drawLine(QPointF(10, 6), QPointF(10, 10));
        p.drawLine(QPointF(10, 10), QPointF(12.5, 11.5));
        QPen thin = pen;
        thin.setWidthF(1.8);
        p.setPen(thin);
        p.drawRoundedRect(QRectF(14, 16, 8, 6), 1, 1);
        // The shackle is the upper half of an ellipse 6 high, so it ends at 15.5; the two short
        // lines carry it down to the body's top at 16.
        p.drawArc(QRectF(15.5, 12.5, 5, 6), 0, 180 * 16);
        p.drawLine(QPointF(15.5, 15.5), QPointF(15.5, 16));
        p.drawLine(QPointF(20.5, 15.5), QPointF(20.5, 16));
        break;
    }
    case Glyph::posTerminal: {
        p.drawRoundedRect(QRectF(5, 2.5, 14, 19), 2, 2);
        p.drawRoundedRect(QRectF(8, 5.5, 8, 4.5), 0.8, 0.8);
        // The keys are plain filled dots: a 2-unit pen around a radius of 0.95 would double them
        // and close the gaps. The housing and screen, drawn above, still needed the pen.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawEllipse(QPointF(8.8 + col * 3.2, 13.5 + row * 2.6), 0.95, 0.95);
        break;
    }
    case Glyph::insights: {
        p.drawLine(QPointF(4, 20), QPointF(20, 20));
        p.drawLine(QPointF(7, 16), QPointF(7, 12));
        p.drawLine(QPointF(12, 16), QPointF(12, 6));
        p.drawLine(QPointF(17, 16), QPointF(17, 9));
        break;
    }
    case Glyph::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        cloud.cubicTo(3.5, 18, 2.5, 13.5, 5.5, 12);
        cloud.cubicTo(5.5, 7, 11.5, 5, 14, 8.5);
        cloud.cubicTo(18, 7.5, 20, 11, 19, 12.5);
        cloud.cubicTo(22, 13.5, 21, 18, 18, 18);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    // The coordinates are the mirror image of lastPage: 6, 11 and 17 here are 18, 13 and 7 there.
    // Change one and the other must follow.
    case Glyph::firstPage: {
        p.drawLine(QPointF(6, 6), QPointF(6, 18));
        strokeThrough(p, {QPointF(17, 6), QPointF(11, 12), QPointF(17, 18)});
        break;
    }
    case Glyph::chevronBack: {
        strokeThrough(p, {QPointF(15, 6), QPointF(9, 12), QPointF(15, 18)});
        break;
    }
    case Glyph::chevronForward: {
        strokeThrough(p, {QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)});
        break;
    }
    case Glyph::lastPage: {
        strokeThrough(p, {QPointF(7, 6), QPointF(13, 12), QPointF(7, 18)});
        p.drawLine(QPointF(18, 6), QPointF(18, 18));
        break;
    }
    case Glyph::clear: {
        // A disc with the cross cut out of it, so that it reads on any background.
        QPainterPath disc;
        disc.addEllipse(QRectF(2, 2, 20, 20));
        QPainterPath cross;
        cross.moveTo(8.5, 8.5);
        cross.lineTo(15.5, 15.5);
        cross.moveTo(15.5, 8.5);
        cross.lineTo(8.5, 15.5);
        // Two lines enclose no area, so subtracting the bare cross would take nothing away. The
        // stroker turns it into the outline of a 2-unit stroke, which can be cut out.
        QPainterPathStroker stroker;
        stroker.setWidth(2.0);
        stroker.setCapStyle(Qt::RoundCap);
        p.fillPath(disc.subtracted(stroker.createStroke(cross)), colour);
        break;
    }
    case Glyph::expandMore: {
        strokeThrough(p, {QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)});
        break;
    }
    case Glyph::calendar:
        drawCalendarSheet(p);
        break;
    case Glyph::warning: {
        outline(p, {QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)});
        p.drawLine(QPointF(12, 10), QPointF(12, 14));
        fillDot(p, colour, QPointF(12, 17), 1.1);
        break;
    }
    case Glyph::check: {
        strokeThrough(p, {QPointF(4.5, 12.5), QPointF(9, 17), QPointF(19.5, 6.5)});
        break;
    }
    case Glyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::error: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        fillDot(p, colour, QPointF(12, 16.5), 1.1);
        break;
    }
    case Glyph::receipt: {
        // The zigzag lower edge swings between 21 and 19.5 every 2 units; the last point repeats
        // the first to close the sheet.
        strokeThrough(p, {QPointF(6, 21), QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(16, 19.5),
                          QPointF(14, 21), QPointF(12, 19.5), QPointF(10, 21), QPointF(8, 19.5), QPointF(6, 21)});
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        p.drawLine(QPointF(9, 16), QPointF(13, 16));
        break;
    }
    case Glyph::print: {
        strokeThrough(p, {QPointF(7, 8), QPointF(7, 3), QPointF(17, 3), QPointF(17, 8)});
        strokeThrough(p, {QPointF(7, 17), QPointF(4, 17), QPointF(4, 8), QPointF(20, 8), QPointF(20, 17), QPointF(17, 17)});
        p.drawRect(QRectF(7, 13, 10, 8));
        break;
    }
    case Glyph::returnItem: {
        // A U-turn: from the upper right back to the left, the arrow head pointing back.
        QPainterPath turn;
        turn.moveTo(19, 19);
        turn.lineTo(19, 13);
        turn.quadTo(19, 9, 15, 9);
        turn.lineTo(5, 9);
        p.drawPath(turn);
        strokeThrough(p, {QPointF(9, 5), QPointF(5, 9), QPointF(9, 13)});
        break;
    }
    case Glyph::selectAll: {
        strokeThrough(p, {QPointF(4, 8), QPointF(4, 20), QPointF(16, 20)});
        p.drawRoundedRect(QRectF(7.5, 3.5, 13, 13), 1.5, 1.5);
        strokeThrough(p, {QPointF(10.5, 10), QPointF(13, 12.5), QPointF(17.5, 7.5)});
        break;
    }
    case Glyph::add:
        drawPlus(p, QPointF(12, 12), 7);
        break;
    case Glyph::remove:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::wallet: {
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2.5, 2.5);
        strokeThrough(p, {QPointF(5, 6), QPointF(15, 3), QPointF(16.5, 6)});
        p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1.5, 1.5);
        fillDot(p, colour, QPointF(17, 13), 1.0);
        break;
    }
    case Glyph::banknotes: {
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 1.5, 1.5);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        p.drawLine(QPointF(5.5, 9), QPointF(6.5, 9));
        p.drawLine(QPointF(17.5, 15), QPointF(18.5, 15));
        break;
    }
    case Glyph::creditCard: {
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
        p.drawLine(QPointF(6, 15), QPointF(10, 15));
        break;
    }
    case Glyph::splitPayment: {
        strokeThrough(p, {QPointF(12, 21), QPointF(12, 13), QPointF(6, 6)});
        p.drawLine(QPointF(12, 13), QPointF(18, 6));
        strokeThrough(p, {QPointF(5, 10), QPointF(5, 5), QPointF(10, 5)});
        strokeThrough(p, {QPointF(14, 5), QPointF(19, 5), QPointF(19, 10)});
        break;
    }
    case Glyph::pause:
        p.drawLine(QPointF(9, 5), QPointF(9, 19));
        p.drawLine(QPointF(15, 5), QPointF(15, 19));
        break;
    case Glyph::playList: {
        p.drawLine(QPointF(3, 6), QPointF(15, 6));
        p.drawLine(QPointF(3, 11), QPointF(15, 11));
        p.drawLine(QPointF(3, 16), QPointF(10, 16));
        outline(p, {QPointF(14, 14), QPointF(14, 20), QPointF(20, 17)});
        break;
    }
    case Glyph::save: {
        strokeThrough(p, {QPointF(4, 4), QPointF(17, 4), QPointF(20, 7), QPointF(20, 20), QPointF(4, 20), QPointF(4, 4)});
        p.drawRect(QRectF(8, 4, 7, 5));
        p.drawRect(QRectF(7.5, 13, 9, 7));
        break;
    }
    case Glyph::deleteBin: {
        drawBin(p);
        p.drawLine(QPointF(10, 10.5), QPointF(10, 17));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 17));
        break;
    }
    case Glyph::backspace: {
        strokeThrough(p, {QPointF(8, 5), QPointF(21, 5), QPointF(21, 19), QPointF(8, 19), QPointF(2.5, 12), QPointF(8, 5)});
        p.drawLine(QPointF(11, 9), QPointF(17, 15));
        p.drawLine(QPointF(17, 9), QPointF(11, 15));
        break;
    }
    case Glyph::refresh: {
        // From 60 degrees anticlockwise all the way to three o'clock; the open sixth at the upper
        // right holds the arrow head, close to the arc's start at about (15.8, 5.5).
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
        strokeThrough(p, {QPointF(15.5, 2.5), QPointF(16.2, 6.2), QPointF(12.5, 7)});
        break;
    }
    case Glyph::quote: {
        strokeThrough(p, {QPointF(4, 4), QPointF(20, 4), QPointF(20, 16), QPointF(10, 16), QPointF(6, 20), QPointF(6, 16),
                          QPointF(4, 16), QPointF(4, 4)});
        p.drawLine(QPointF(9, 8), QPointF(9, 11));
        p.drawLine(QPointF(14, 8), QPointF(14, 11));
        break;
    }
    case Glyph::moreVert: {
        for (double y : {5.5, 12.0, 18.5})
            fillDot(p, colour, QPointF(12, y), 1.8);
        break;
    }
    case Glyph::keyboard: {
        p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        // A point is drawn as wide as the pen, and round only thanks to the round cap, so each key
        // is a dot of 1.6.
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        for (double x : {7.0, 10.5, 14.0, 17.0})
            p.drawPoint(QPointF(x, 10));
        p.drawLine(QPointF(8.5, 14.5), QPointF(15.5, 14.5));
        break;
    }
    case Glyph::fullscreen:
        drawCorners(p, 4, 5, false);
        break;
    case Glyph::fullscreenExit:
        drawCorners(p, 4, 5, true);
        break;
    case Glyph::sync:
        // Two arcs of 150 degrees leave gaps of 30 between them. The second arrow head is the
        // first turned by half about (12, 12): (18.5, 6.5) becomes (5.5, 17.5).
        p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
        strokeThrough(p, {QPointF(15.5, 3.5), QPointF(18.5, 6.5), QPointF(15, 8.5)});
        strokeThrough(p, {QPointF(8.5, 20.5), QPointF(5.5, 17.5), QPointF(9, 15.5)});
        break;
    case Glyph::translate:
        p.drawRoundedRect(QRectF(3, 4, 11, 11), 2, 2);
        p.drawLine(QPointF(6, 12), QPointF(8.5, 6.5));
        p.drawLine(QPointF(8.5, 6.5), QPointF(11, 12));
        strokeThrough(p, {QPointF(14, 10), QPointF(21, 10), QPointF(21, 20), QPointF(11, 20), QPointF(11, 17)});
        p.drawLine(QPointF(14, 14), QPointF(18, 14));
        p.drawLine(QPointF(16, 12.5), QPointF(16, 18));
        break;
    case Glyph::locationPin: {
        QPainterPath pin;
        pin.moveTo(12, 21);
        pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
        // Unlike drawArc, arcTo takes plain degrees. It starts at 180, which is (5, 9.5) where the
        // curve before it ends, and sweeps clockwise over the top to (19, 9.5); were the ends
        // apart, arcTo would join them with a straight line.
        pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        pin.cubicTo(19, 12.5, 17, 15.5, 12, 21);
        p.drawPath(pin);
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    }
    case Glyph::storefront:
        strokeThrough(p, {QPointF(3, 9), QPointF(5, 4), QPointF(19, 4), QPointF(21, 9), QPointF(3, 9)});
        strokeThrough(p, {QPointF(5, 11), QPointF(5, 20), QPointF(19, 20), QPointF(19, 11)});
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
    case Glyph::schedule:
        drawClock(p, 9);
        break;
    case Glyph::deleteForever:
        drawBin(p);
        p.drawLine(QPointF(10, 11), QPointF(14, 16));
        p.drawLine(QPointF(14, 11), QPointF(10, 16));
        break;
    case Glyph::history:
        drawClock(p, 8.5);
        break;
    case Glyph::search:
        p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
        p.drawLine(QPointF(14, 14), QPointF(20, 20));
        break;
    case Glyph::edit:
        outline(p, {QPointF(4, 20), QPointF(5, 15.5), QPointF(15.5, 5), QPointF(19, 8.5), QPointF(8.5, 19)});
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    case Glyph::deleteOutline:
        strokeThrough(p, {QPointF(6, 7), QPointF(7, 20), QPointF(17, 20), QPointF(18, 7)});
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        strokeThrough(p, {QPointF(9, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(15, 7)});
        p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
        p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
        break;
    case Glyph::cloudDownload: {
        QPainterPath cloud;
        // Left open at the bottom, between 17 and 7, so the arrow can come down through the base.
        cloud.moveTo(7, 18);
        cloud.quadTo(3, 18, 3, 14.5);
        cloud.quadTo(3, 11, 6.5, 11);
        cloud.quadTo(7.5, 5, 12.5, 5);
        cloud.quadTo(17.5, 5, 18, 10);
        cloud.quadTo(21, 10.5, 21, 14);
        cloud.quadTo(21, 18, 17, 18);
        p.drawPath(cloud);
        p.drawLine(QPointF(12, 10), QPointF(12, 20));
        strokeThrough(p, {QPointF(9, 17), QPointF(12, 20), QPointF(15, 17)});
        break;
    }
    case Glyph::editNote:
        strokeThrough(p, {QPointF(13, 20), QPointF(4, 20), QPointF(4, 4), QPointF(16, 4), QPointF(16, 9)});
        p.drawLine(QPointF(7, 8), QPointF(13, 8));
        p.drawLine(QPointF(7, 12), QPointF(11, 12));
        p.drawLine(QPointF(13, 20), QPointF(20, 13));
        p.drawLine(QPointF(18, 11), QPointF(22, 15));
        break;
    case Glyph::dateRange:
        drawCalendarSheet(p);
        p.drawLine(QPointF(7, 15), QPointF(17, 15));
        break;
    case Glyph::share:
        p.drawEllipse(QPointF(18, 5.5), 2.5, 2.5);
        p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 18.5), 2.5, 2.5);
        p.drawLine(QPointF(8.2, 10.8), QPointF(15.8, 6.7));
        p.drawLine(QPointF(8.2, 13.2), QPointF(15.8, 17.3));
        break;
    case Glyph::star: {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart, alternate between tips at radius 10 and notches at
            // 4.2. Starting at minus 90 degrees puts the first tip straight up, as y grows
            // downwards: (12, 2.8).
            const double radius = i % 2 == 0 ? 10.0 : 4.2;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            // The centre sits at 12.8 and not 12 because a five-pointed star reaches less far
            // below its centre: the lower tips end near 20.9, which leaves about the same room
            // above and below.
            const QPointF point(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        p.setBrush(colour);
        p.drawPath(star);
        break;
    }
    case Glyph::lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        // Half an ellipse 9 high ends at 7.5, and the two lines below take it down to the body at
        // 10.5.
        p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(8, 7.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 7.5), QPointF(16, 10.5));
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    case Glyph::arrowUpward:
        p.drawLine(QPointF(12, 20), QPointF(12, 4.5));
        strokeThrough(p, {QPointF(5.5, 11), QPointF(12, 4.5), QPointF(18.5, 11)});
        break;
    case Glyph::arrowDownward:
        p.drawLine(QPointF(12, 4), QPointF(12, 19.5));
        strokeThrough(p, {QPointF(5.5, 13), QPointF(12, 19.5), QPointF(18.5, 13)});
        break;
    case Glyph::unfoldMore:
        strokeThrough(p, {QPointF(7, 9), QPointF(12, 4), QPointF(17, 9)});
        strokeThrough(p, {QPointF(7, 15), QPointF(12, 20), QPointF(17, 15)});
        break;
    case Glyph::sort:
        p.drawLine(QPointF(3, 6), QPointF(21, 6));
        p.drawLine(QPointF(3, 12), QPointF(15, 12));
        p.drawLine(QPointF(3, 18), QPointF(9, 18));
        break;
    case Glyph::info:
        p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        fillDot(p, colour, QPointF(12, 7.5), 1.3);
        break;
    case Glyph::cartRemove:
        drawCart(p, colour);
        p.drawLine(QPointF(7.5, 8), QPointF(13.5, 8));
        break;
    case Glyph::login: {
        // Only the door is mirrored; the arrow points right both here and in logout, into the
        // door's opening at 14 here and out past the one at 10 there.
        drawDoor(p, true);
        p.drawLine(QPointF(3, 12), QPointF(14, 12));
        strokeThrough(p, {QPointF(10, 8), QPointF(14, 12), QPointF(10, 16)});
        break;
    }
    case Glyph::calendarOff:
        drawCalendarSheet(p);
        p.drawLine(QPointF(2.5, 2.5), QPointF(21.5, 21.5));
        break;
    case Glyph::qrScanner:
        drawCorners(p, 3, 5, false);
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    // Both share body and lens; one is crossed out at full size, the other is shrunk into a
    // crossed-out circle.
    case Glyph::cameraOff:
    case Glyph::noPhotography: {
        QPainterPath body;
        body.moveTo(3, 8);
        body.lineTo(7, 8);
        body.lineTo(9, 5);
        body.lineTo(15, 5);
        body.lineTo(17, 8);
        body.lineTo(21, 8);
        body.lineTo(21, 19);
        body.lineTo(3, 19);
        body.closeSubpath();
        if (glyph == Glyph::noPhotography) {
            // Drawn smaller, inside the circle.
            p.save();
            p.translate(12, 12);
            // Scaling about (12, 12) takes the body from 3..21 to about 7..17, well inside the
            // circle, and thins its lines from 2 units to 1.1 as the pen scales too. The restore
            // comes before the circle and the bar, which keep the full width.
            p.scale(0.55, 0.55);
            p.translate(-12, -12);
            p.drawPath(body);
            p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
            p.restore();
            p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
            p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
            // Leaves the switch, not just the block, so the full-size body below is not drawn over
            // it.
            break;
        }
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
        if (glyph == Glyph::cameraOff)
            p.drawLine(QPointF(2.5, 2.5), QPointF(21.5, 21.5));
        break;
    }
    case Glyph::flashOn:
    case Glyph::flashOff:
        strokeThrough(p, {QPointF(13, 2.5), QPointF(6, 13.5), QPointF(11.5, 13.5), QPointF(10.5, 21.5),
                          QPointF(18, 10), QPointF(12.5, 10), QPointF(13, 2.5)});
        if (glyph == Glyph::flashOff)
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Glyph::addBox:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        drawPlus(p, QPointF(12, 12), 4.5);
        break;
    case Glyph::addCircle:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        drawPlus(p, QPointF(12, 12), 4.5);
        break;
    case Glyph::block:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        break;
    case Glyph::tag:
        outline(p, {QPointF(3.5, 3.5), QPointF(13, 3.5), QPointF(20.5, 11), QPointF(13, 20.5), QPointF(3.5, 11)});
        fillDot(p, colour, QPointF(8, 7.5), 1.2);
        break;
    case Glyph::inventory:
        p.drawRect(QRectF(3.5, 3.5, 17, 5));
        strokeThrough(p, {QPointF(5, 8.5), QPointF(5, 20.5), QPointF(19, 20.5), QPointF(19, 8.5)});
        p.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
        break;
    case Glyph::filterOff:
        strokeThrough(p, {QPointF(3.5, 3.5), QPointF(20.5, 3.5), QPointF(13.5, 12), QPointF(13.5, 20.5),
                          QPointF(10.5, 18), QPointF(10.5, 12), QPointF(3.5, 3.5)});
        p.drawLine(QPointF(2.5, 2.5), QPointF(21.5, 21.5));
        break;
    case Glyph::description:
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        p.drawLine(QPointF(8, 8), QPointF(16, 8));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    case Glyph::visibility:
    case Glyph::visibilityOff:
        drawEye(p, colour, glyph == Glyph::visibilityOff);
        break;
    case Glyph::language: {
        // Finer lines than the others, so that the meridian and parallels stay apart.
        QPen fine = pen;
        fine.setWidthF(1.5);
        p.setPen(fine);
        p.drawEllipse(QRectF(4, 4, 16, 16));
        p.drawEllipse(QRectF(8.5, 4, 7, 16));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(5.5, 8), QPointF(18.5, 8));
        p.drawLine(QPointF(5.5, 16), QPointF(18.5, 16));
        break;
    }
    case Glyph::play:
        // Without the pen the triangle keeps sharp corners and its exact size; it must be a
        // polygon, as a polyline would not be filled and would leave nothing visible.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        outline(p, {QPointF(7, 4.5), QPointF(19, 12), QPointF(7, 19.5)});
        break;
    case Glyph::spaceBar:
        strokeThrough(p, {QPointF(3, 10), QPointF(3, 16), QPointF(21, 16), QPointF(21, 10)});
        break;
    case Glyph::numbers:
        p.drawLine(QPointF(10, 4), QPointF(8, 20));
        p.drawLine(QPointF(16, 4), QPointF(14, 20));
        p.drawLine(QPointF(4.5, 9), QPointF(20, 9));
        p.drawLine(QPointF(4, 15), QPointF(19.5, 15));
        break;
    case Glyph::sum:
        strokeThrough(p, {QPointF(18, 5), QPointF(6, 5), QPointF(12, 12), QPointF(6, 19), QPointF(18, 19)});
        break;
    case Glyph::percent:
        p.drawLine(QPointF(18.5, 5), QPointF(5.5, 19));
        p.drawEllipse(QPointF(7.5, 7.5), 2.5, 2.5);
        p.drawEllipse(QPointF(16.5, 16.5), 2.5, 2.5);
        break;
    case Glyph::localShipping:
        p.drawRect(QRectF(2.5, 6, 12, 10));
        strokeThrough(p, {QPointF(14.5, 9), QPointF(18.5, 9), QPointF(21.5, 12.5), QPointF(21.5, 16), QPointF(14.5, 16)});
        fillDot(p, colour, QPointF(7, 17.5), 2.6);
        fillDot(p, colour, QPointF(17.5, 17.5), 2.6);
        break;
    case Glyph::equals:
        p.drawLine(QPointF(5, 9), QPointF(19, 9));
        p.drawLine(QPointF(5, 15), QPointF(19, 15));
        break;
    }
}

// Turns a stored colour into one to paint with. A role is a pointer to a member of the theme's
// colours and wins over the fixed colour; it is read from the current theme at each call, so
// callers should keep the GlyphColour and not the result.
QColor resolved(const GlyphColour &colour)
{
    if (colour.role)
        return currentTheme().colors.*colour.role;
    return colour.fixed;
}

// Paints on demand, so an icon whose colour is a theme role follows the theme in use.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(Glyph glyph, GlyphColour colour, GlyphColour disabled, bool mirrored)
        : glyph_(glyph), colour_(colour), disabled_(disabled), mirrored_(mirrored) {}

    // Normal, active and selected icons share one colour, and the on or off state is ignored; only
    // the disabled mode differs.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = resolved(colour_);
        if (mode == QIcon::Disabled) {
            const QColor disabled = resolved(disabled_);
            // An invalid colour, such as a default QColor, means that no disabled colour was
            // chosen. Then a role gives way to the theme's onSurface, while a fixed colour stays,
            // and either one is faded.
            if (disabled.isValid()) {
                colour = disabled;
            } else {
                colour = colour_.role ? currentTheme().colors.onSurface : colour;
                // Multiplied and not set, so that a colour that is already translucent stays so:
                // an alpha of 0.5 ends at half of kDisabledContentOpacity.
                colour.setAlphaF(colour.alphaF() * theme::state::kDisabledContentOpacity);
            }
        }
        paintGlyph(*painter, rect, glyph_, colour, mirrored_);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // A control laid out smaller than its icon (a chip before its size is set) asks for
        // an empty one: there is nothing to draw, and a painter cannot open on it.
        if ((size * scale).isEmpty())
            return {};
        // The size is taken in logical units: 24 x 24 at scale 2 makes 48 x 48 pixels, while the
        // ratio set next lets paint go on working in 24 x 24.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap holds undefined pixels, and the glyph covers only part of them.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The caller owns the copy. It carries the unresolved colours, so copies of an icon follow the
    // theme as well.
    QIconEngine *clone() const override { return new GlyphEngine(glyph_, colour_, disabled_, mirrored_); }

private:
    Glyph glyph_;
    GlyphColour colour_;
    GlyphColour disabled_;
    bool mirrored_;
};

} // namespace

// Everything set here and in drawGlyph, from the antialiasing hint to the brush, is undone at the
// end, so the caller's painter comes back as it was.
void paintGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &colour, bool mirrored)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    const qreal side = qMin(rect.width(), rect.height());
    // Centres the largest square that fits: a rectangle of 40 x 20 gives a side of 20 and a shift
    // of 10 to the right, and the scale after it is 20 / 24, making a 2-unit stroke about 1.7
    // wide.
    painter.translate((rect.width() - side) / 2, (rect.height() - side) / 2);
    painter.scale(side / 24.0, side / 24.0);
    if (mirrored) {
        // This comes after the scaling, so 24 is the box's width in glyph units whatever the size
        // on screen.
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }
    drawGlyph(painter, glyph, colour);
    painter.restore();
}

QIcon glyphIcon(Glyph glyph, GlyphColour colour, GlyphColour disabledColour, bool mirrored)
{
    // QIcon takes over the engine and deletes it. The colours are passed on unresolved, so nothing
    // from the present theme is fixed at this point.
    return QIcon(new GlyphEngine(glyph, colour, disabledColour, mirrored));
}

GlyphView::GlyphView(Glyph glyph, GlyphColour colour, int size, QWidget *parent)
    : QWidget(parent), glyph_(glyph), colour_(colour)
{
    // A fixed square, so the glyph fills the widget without side margins and layouts cannot
    // stretch it.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is worked out at each paint, so after a theme change a repaint is enough and
    // setColour need not be called.
    paintGlyph(painter, rect(), glyph_, colour());
}

void GlyphView::setGlyph(Glyph glyph)
{
    glyph_ = glyph;
    // Only schedules a repaint; several changes in a row can end in one paint.
    update();
}

void GlyphView::setColour(GlyphColour colour)
{
    colour_ = colour;
    update();
}

QColor GlyphView::colour() const
{
    return resolved(colour_);
}

} // namespace quillomar
