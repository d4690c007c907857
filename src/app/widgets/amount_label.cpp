#include "widgets/amount_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

int pixelSizeOf(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // A point size on a 96 dpi screen.
    return std::max(1, int(std::lround(font.pointSizeF() * 96.0 / 72.0)));
}

QFont atPixelSize(QFont font, int pixelSize)
{
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

} // namespace

QFont fittingAmountFont(const QFont &base, const QString &text, double width, int floorPixelSize)
{
    int size = pixelSizeOf(base);
    while (size > floorPixelSize && QFontMetricsF(atPixelSize(base, size)).horizontalAdvance(text) > width)
        --size;
    return atPixelSize(base, size);
}

AmountLabel::AmountLabel(QWidget *parent) : AmountLabel(QString(), parent) {}

AmountLabel::AmountLabel(const QString &text, QWidget *parent) : QLabel(text, parent), base_(font())
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Figures read left to right in every language.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AmountLabel::setText(const QString &text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    updateGeometry();
    fit();
}

void AmountLabel::setBaseFont(const QFont &font)
{
    base_ = font;
    fittedRoom_ = -1;
    fit();
    updateGeometry();
}

int AmountLabel::room() const
{
    return std::max(0, contentsRect().width() - 2 * margin());
}

int AmountLabel::widthAt(int pixelSize) const
{
    // Rounded up, as the label's own fontMetrics() measures what it paints.
    return int(std::ceil(QFontMetricsF(atPixelSize(base_, pixelSize)).horizontalAdvance(text())));
}

QSize AmountLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = widthAt(pixelSizeOf(base_)) + 2 * margin() + m.left() + m.right();
    const int height = QFontMetrics(base_).height() + 2 * margin() + m.top() + m.bottom();
    return QSize(width, height);
}

QSize AmountLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int smallest = std::max(kFloorPixelSize, int(std::floor(pixelSizeOf(base_) * kSmallestScale)));
    return QSize(widthAt(smallest) + 2 * margin() + m.left() + m.right(), sizeHint().height());
}

void AmountLabel::fit()
{
    if (fitting_)
        return;
    fitting_ = true;
    const int available = room();
    int size = pixelSizeOf(base_);
    // Down a pixel at a time, past the smallest step to the floor only when the room is short
    // of the minimum width.
    while (size > kFloorPixelSize && widthAt(size) > available)
        --size;
    const QFont wanted = atPixelSize(base_, size);
    if (font() != wanted)
        QLabel::setFont(wanted);
    fittedText_ = text();
    fittedRoom_ = available;
    fitting_ = false;
}

void AmountLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void AmountLabel::changeEvent(QEvent *event)
{
    // A font set from outside (the owner, a style sheet) is the label's new own font; the
    // label sets its steps itself only while fitting.
    if (event->type() == QEvent::FontChange && !fitting_) {
        base_ = font();
        updateGeometry();
        fit();
    }
    QLabel::changeEvent(event);
}

void AmountLabel::paintEvent(QPaintEvent *event)
{
    // A text set through a QLabel pointer has not been fitted yet.
    if (text() != fittedText_ || room() != fittedRoom_)
        fit();
    QLabel::paintEvent(event);
}

} // namespace quillomar
