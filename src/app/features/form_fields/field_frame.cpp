/*
 * Paints a field's outline and floating label around a control it is handed. setLabel(),
 * setError() and the focus filter record state and ask for a repaint; paintEvent() derives
 * colours, gap and shortened label from it each time. Half the label's height is kept free above
 * the outline, and margins and painting both take it from labelBand(), so control and border stay
 * aligned.
 */
#include "features/form_fields/field_frame.h"

#include "widgets/widget_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillomar {

namespace {

constexpr int kLabelGap = 4;     // space left and right of the floating label
constexpr int kLabelInset = 12;  // label start, from the outline's start edge

QFont labelFont()
{
    return WidgetStyle::font(widget_metrics::kBodySmall);
}

} // namespace

FieldFrame::FieldFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("field-frame"));
    row_ = new QHBoxLayout(this);
    row_->setSpacing(8);
    updateMargins();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int FieldFrame::labelBand() const
{
    // The outline's top edge runs through the middle of the label.
    return QFontMetrics(labelFont()).height() / 2;
}

void FieldFrame::updateMargins()
{
    using namespace widget_metrics;
    row_->setContentsMargins(kFieldPaddingH, labelBand() + kFieldPaddingV, kFieldPaddingH, kFieldPaddingV);
}

void FieldFrame::setControl(QWidget *control, QWidget *trailing)
{
    control_ = control;
    control->setParent(this);
    control->installEventFilter(this);
    row_->addWidget(control, 1);
    if (trailing) {
        trailing->setParent(this);
        // Presses on the icon fall through to the frame and so emit pressed().
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row_->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // The frame starts with a fixed height; a control that may grow in height needs the frame to
    // grow with it.
    if (control->sizePolicy().verticalPolicy() != QSizePolicy::Fixed)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FieldFrame::setLabel(const QString &label)
{
    label_ = label;
    update();
}

void FieldFrame::setError(bool error)
{
    if (error_ == error)
        return;
    error_ = error;
    update();
}

QSize FieldFrame::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setWidth(qMax(hint.width(), 200));
    return hint;
}

QSize FieldFrame::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(label_) + 2 * (kLabelInset + kLabelGap);
    // The layout's width counts up to 120 and the label's up to 160, and the larger wins. With a
    // layout width of 300, a label needing 72 gives 120 and one needing 282 gives 160;
    // paintEvent() shortens what does not fit.
    hint.setWidth(qMax(qMin(hint.width(), 120), qMin(labelWidth, 160)));
    return hint;
}

bool FieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == control_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        update();
    }
    // The base does not consume the event, so the control still gets its own focus changes.
    return QWidget::eventFilter(watched, event);
}

void FieldFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        Q_EMIT pressed();
    QWidget::mousePressEvent(event);
}

void FieldFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateMargins();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    using namespace widget_metrics;
    const WidgetColors &c = WidgetStyle::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QColor border = c.outlineVariant;
    QColor labelColour = c.onSurfaceVariant;
    qreal penWidth = 1.0;
    // The order is the precedence: a disabled field hides its error colour, and focus on a field
    // with an error only thickens the line.
    if (!isEnabled()) {
        border = WidgetStyle::withOpacity(c.outlineVariant, 0.6);
        labelColour = WidgetStyle::withOpacity(c.onSurface, 0.38);
    } else if (error_) {
        border = c.error;
        labelColour = c.error;
        penWidth = focused_ ? 2.0 : 1.0;
    } else if (focused_) {
        border = c.primary;
        labelColour = c.primary;
        penWidth = 2.0;
    }

    const int band = labelBand();
    // Moving in by half the pen keeps the stroke's outer edge in place at both widths. With a band
    // of 8 the top stroke covers 8 to 9 at 1 pixel and 8 to 10 at 2.
    const QRectF box = QRectF(rect()).adjusted(penWidth / 2, band + penWidth / 2, -penWidth / 2, -penWidth / 2);
    QPainterPath outline;
    outline.addRoundedRect(box, kFieldRadius, kFieldRadius);
    p.fillPath(outline, c.surface);

    // The gap in the top edge that the label sits in.
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int labelWidth = label_.isEmpty() ? 0 : metrics.horizontalAdvance(label_);
    // A frame 200 wide leaves at most 168 for the label; a longer one is cut to that, a shorter
    // one keeps its own width.
    const int maxLabel = qMax(0, width() - 2 * (kLabelInset + kLabelGap));
    const int shown = qMin(labelWidth, maxLabel);
    QRectF gap;
    if (shown > 0) {
        const qreal gapWidth = shown + 2 * kLabelGap;
        const qreal x = isRightToLeft() ? box.right() - kLabelInset - gapWidth : box.left() + kLabelInset;
        // Three pixels below the band clear the top stroke at either pen width.
        gap = QRectF(x, 0, gapWidth, band + 3);
    }

    p.save();
    if (!gap.isNull()) {
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRect(gap);
        p.setClipPath(clip.subtracted(hole));
    }
    p.setPen(QPen(border, penWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    // Ends the clipping before the label is drawn, since the label lies in the very hole that was
    // cut out.
    p.restore();

    if (shown > 0) {
        p.setFont(font);
        p.setPen(labelColour);
        const QString text = metrics.elidedText(label_, Qt::ElideRight, shown);
        const QRectF textRect(gap.left() + kLabelGap, 0, shown, metrics.height());
        p.drawText(textRect, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft), text);
    }
}

} // namespace quillomar
