/*
 * Draws a checkout button with a rounded background and lays an icon and a wrapping label on it as
 * an ActionLabelLayout says. setLayoutSpec rebuilds the box layout through relayout and then the
 * fonts and colours through restyle. setBusy swaps the icon for a spinner and, together with
 * setActionEnabled, decides whether the button is enabled. A change of that state comes back
 * through changeEvent, which restyles the label and icon, while paintEvent picks the matching
 * background itself.
 */
#include "features/home/invoice_side_view/presentation/bottom_bar_button.h"

#include "styles/theme_controller.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace quillomar {

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The button's label: centred lines wrapped at word breaks that stand 1.2 x the font size
// apart, as the button's height was measured. A plain label spaces lines by the font's own
// metrics, which for Arabic are far taller and pushed a second line out of the button.
class LabelLines final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        // The hint is the width of the text on one line, rounded up with a pixel to spare so that
        // it does not wrap for want of a fraction. The minimum width is 0, which lets the layout
        // narrow the label and ask heightForWidth instead.
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 1, int(std::ceil(lineHeight())));
    }
    QSize minimumSizeHint() const override { return QSize(0, int(std::ceil(lineHeight()))); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Uses the same line breaking as paintEvent, so the height asked for matches the lines
        // drawn.
        return int(std::ceil(lines(width).size() * lineHeight()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        const QStringList shown = lines(width());
        const double step = lineHeight();
        // As many whole lines as the height holds, the block centred vertically.
        const int count = std::max(1, std::min(int(shown.size()), int(height() / step)));
        // A height of 40 at font size 14 has a step of 16.8 and holds two lines; the block of 33.6
        // then starts at 3.2. One line is drawn even when the height is less than a step.
        double y = (height() - count * step) / 2.0;
        for (int i = 0; i < count; ++i, y += step)
            painter.drawText(QRectF(0, y, width(), step), Qt::AlignCenter | Qt::TextSingleLine, shown[i]);
    }

private:
    double lineHeight() const { return 1.2 * (font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF()); }

    QStringList lines(int width) const
    {
        QTextLayout layout(text(), font());
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WordWrap);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        QStringList result;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            // The blank at which a line was broken still belongs to that line; left in, it would
            // push the centred text off the middle.
            result << text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return result;
    }
};

} // namespace

BottomBarButton::BottomBarButton(const QString &label, Glyph icon, ColourOf background, ColourOf foreground,
                                 QWidget *parent)
    : QAbstractButton(parent), background_(background), foreground_(foreground)
{
    // The button carries the text and the accessible name itself, though the child label does the
    // drawing.
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_ = new LabelLines(label, this);
    label_->setObjectName(QStringLiteral("bottom-bar-label"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // The label, the icon and their box let mouse events through, so a press on them reaches the
    // button.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconBox_ = new QWidget(this);
    iconBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconBox_->setFixedSize(20, 20);
    icon_ = new GlyphView(icon, GlyphColour(foreground(currentTheme().colors)), 20, iconBox_);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Icon and spinner share one box of fixed size, so swapping them does not move the label.
    spinner_ = new ProgressSpinner(20, GlyphColour(foreground(currentTheme().colors)), iconBox_);
    spinner_->setObjectName(QStringLiteral("saving"));
    spinner_->setAccessibleName(QStringLiteral("saving"));
    spinner_->hide();
    relayout();
    restyle();
}

void BottomBarButton::setLayoutSpec(const ActionLabelLayout &layout)
{
    // An unchanged spec is skipped, which spares a rebuild when the group is laid out again with
    // the same result.
    if (layout_ == layout && this->layout())
        return;
    layout_ = layout;
    relayout();
    restyle();
}

void BottomBarButton::setBusy(bool busy)
{
    busy_ = busy;
    icon_->setVisible(!busy);
    spinner_->setVisible(busy);
    // Both conditions must hold, and each is remembered on its own: when the saving ends, the
    // button returns to the last state given to setActionEnabled, even if that came while it was
    // busy.
    setEnabled(actionEnabled_ && !busy_);
}

void BottomBarButton::setActionEnabled(bool enabled)
{
    actionEnabled_ = enabled;
    setEnabled(actionEnabled_ && !busy_);
}

void BottomBarButton::relayout()
{
    // The old layout has to go first, as a widget does not accept a second one while it has a
    // layout. Deleting it leaves the label and the icon box alive, since they are children of the
    // button.
    delete layout();
    QBoxLayout *box = layout_.stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                      : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    // These margins and gaps are the ones ActionLabelLayout::resolve counts with: 12 at each side,
    // 10 above and below, 4 under a stacked icon and 8 beside it. A change here must be made there
    // too, or the labels no longer fit.
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(layout_.stacked ? 4 : 8);
    // The same icon box each time: a new one per layout left the old ones behind as empty
    // children, one more at every change of the panel's size.
    if (layout_.stacked) {
        // The stretches at both ends keep icon and label together in the middle of the height.
        box->addStretch();
        box->addWidget(iconBox_, 0, Qt::AlignHCenter);
        box->addWidget(label_);
        box->addStretch();
    } else {
        box->addWidget(iconBox_, 0, Qt::AlignVCenter);
        box->addWidget(label_, 1);
    }
    setMinimumHeight(int(std::ceil(layout_.height)));
    setMinimumWidth(48);
    updateGeometry();
}

void BottomBarButton::restyle()
{
    const ColorScheme &colors = currentTheme().colors;
    const QColor fg = isEnabled() ? foreground_(colors) : withAlpha(colors.onSurface, 0.6);
    QFont font = ActionLabelLayout::labelStyleOf();
    const double size = ActionLabelLayout::fontSizeOf(font) * layout_.scale;
    // Size 14 at a scale of 0.776 is 10.86, so the label gets 11 pixels.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    label_->setFont(font);
    // A style sheet, because the application's style sheet colours labels over any palette.
    WidgetStyle::setTextColour(label_, fg, true);
    // Cut after maxLines lines (line height 1.2).
    label_->setMaximumHeight(int(std::ceil(layout_.maxLines * QFontMetricsF(font).height() * 1.2)) + 1);
    icon_->setColour(GlyphColour(fg));
    update();
}

QSize BottomBarButton::sizeHint() const
{
    // The vertical size policy is fixed, so this height is what the button gets, and buttons given
    // the same spec come out equally high.
    return QSize(120, int(std::ceil(layout_.height)));
}

QSize BottomBarButton::minimumSizeHint() const
{
    return QSize(48, int(std::ceil(layout_.height)));
}

void BottomBarButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The colours depend on the enabled state and the theme, so they are worked out again after
    // these events, once the base class has handled them.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        restyle();
}

void BottomBarButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = currentTheme().colors;
    QColor background = isEnabled() ? background_(colors) : withAlpha(colors.onSurface, 0.12);
    if (isEnabled() && isDown())
        background = background.darker(110);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the smoothed edge inside the widget. The focus ring below follows
    // the same path and so the same corners.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, background);
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 2));
        painter.drawPath(path);
    }
}

} // namespace quillomar
