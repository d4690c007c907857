/*
 * Shows a text that wraps to a limited number of lines and ends in an ellipsis when it does not
 * fit. Measuring and painting both go through wrappedLines with the same font and padding, so the
 * height reported for a width matches the lines drawn in it. In overflow mode wrapping is skipped
 * and the text is one line that may run past its box. Setters that affect the size ask the layout
 * to measure again, while a new colour only repaints.
 */
#include "features/reports/presentation/report_text.h"

#include "widgets/widget_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace quillomar {

namespace {

// The lines of the text laid out in width, at most maxLines, the last cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so that
        // elidedText can tell whether to cut it. With maxLines 2, the second line starts from
        // everything after the first. simplified() turns line breaks into spaces. The limit must
        // be at least 1, which the constructor ensures.
        if (lines.size() + 1 == maxLines) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

ReportText::ReportText(QString text, int pixelSize, int weight, int maxLines, Qt::Alignment alignment,
                       QWidget *parent)
    : QWidget(parent), text_(std::move(text)), maxLines_(std::max(1, maxLines)), alignment_(alignment)
{
    setFont(WidgetStyle::font(pixelSize, weight));
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QColor ReportText::colour() const
{
    // Until a valid colour is set the palette's text colour applies.
    return colour_.isValid() ? colour_ : palette().color(QPalette::WindowText);
}

void ReportText::setColour(QColor colour)
{
    colour_ = colour;
    update();
}

void ReportText::setPadding(int horizontal, int vertical)
{
    padH_ = horizontal;
    padV_ = vertical;
    updateGeometry();
}

int ReportText::lineCount(int width) const
{
    if (overflow_)
        return text_.isEmpty() ? 0 : 1;
    return int(wrappedLines(text_, font(), width - 2 * padH_, maxLines_).size());
}

int ReportText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    // An empty text still counts as one line, so a blank cell keeps its height.
    const int lines = std::max(1, lineCount(width));
    return int(std::ceil(lines * metrics.lineSpacing())) + 2 * padV_;
}

QSize ReportText::sizeHint() const
{
    // The width the line layout itself needs, so that a text given its natural width never
    // breaks (font fallback and shaping make the plain advance a little short for Arabic).
    QTextLayout layout(text_, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that only a line break in the text itself can end the line.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    const double advance = line.isValid() ? line.naturalTextWidth() : 0.0;
    // An advance of 57.3 with a horizontal padding of 12 gives 58 + 24 + 2 = 84; the extra 2
    // pixels are slack against rounding.
    const int natural = int(std::ceil(advance)) + 2 * padH_ + 2;
    // A fixed or maximum width caps the hint, and the height is then measured for the capped
    // width: at a limit of 80 the same text may need a second line.
    const int width = maximumWidth() < QWIDGETSIZE_MAX ? std::min(natural, maximumWidth()) : natural;
    return {width, heightForWidth(width)};
}

QSize ReportText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // Leaves room for the ellipsis, but never asks for more than the hint, which can be narrower
    // for a very short text.
    return {std::min(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) + 2 * padH_, sizeHint().width()),
            int(std::ceil(metrics.lineSpacing())) + 2 * padV_};
}

void ReportText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour());
    const QRectF area = QRectF(rect()).adjusted(padH_, padV_, -padH_, -padV_);
    const QFontMetricsF metrics(font());
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment_ & Qt::AlignHorizontal_Mask);
    const QStringList lines = overflow_ ? QStringList{text_} : wrappedLines(text_, font(), area.width(), maxLines_);
    const double blockHeight = lines.size() * metrics.lineSpacing();
    double top = area.top();
    // A block taller than its area starts at the top instead of above it, so the first line stays
    // visible.
    if (alignment_ & Qt::AlignVCenter)
        top += std::max(0.0, (area.height() - blockHeight) / 2);
    for (const QString &line : lines) {
        QRectF box(area.left(), top, area.width(), metrics.lineSpacing());
        if (overflow_) {
            // Centred text that runs past its cell spreads to both sides.
            const double w = metrics.horizontalAdvance(line);
            // A text 120 wide in a box of 100 widens the box by 10 on each side.
            if (w > box.width())
                box.adjust(-(w - box.width()) / 2, 0, (w - box.width()) / 2, 0);
        }
        painter.drawText(box, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), line);
        top += metrics.lineSpacing();
    }
}

void ReportText::changeEvent(QEvent *event)
{
    // Both size hints are computed from the font, so the layout must ask for them again when it
    // changes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace quillomar
