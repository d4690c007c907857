/*
 * Draws a three-quarter arc whose start angle a looping animation advances from 0 to 360 every 900
 * ms, running only between show and hide events.
 */
#include "widgets/progress_spinner.h"

#include "styles/theme_controller.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quillomar {

ProgressSpinner::ProgressSpinner(int size, GlyphColour colour, QWidget *parent) : QWidget(parent), colour_(colour)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(0);
    turn_->setEndValue(360);
    turn_->setDuration(900);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle_ = value.toInt();
        update();
    });
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colour_.role ? currentTheme().colors.*colour_.role : colour_.fixed;
    // A ninth of the width, but at least 2: size 36 gives 4, size 12 gives 2.
    const qreal stroke = qMax<qreal>(2.0, width() / 9.0);
    p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // QPainter counts sixteenths of a degree, anticlockwise from three o'clock, so the minus turns
    // the arc clockwise: angle_ 90 starts it at six o'clock.
    p.drawArc(box, -angle_ * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    turn_->start();
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    turn_->stop();
    QWidget::hideEvent(event);
}

} // namespace quillomar
