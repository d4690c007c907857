/*
 * Draws the sales charts of a report: bar plots with a value axis, thinned-out labels and a
 * highlighted best bar, or a message box where there is nothing to plot. SalesCharts turns the
 * result's day series and hours into ChartBar lists, wraps each in a titled section and lays the
 * two out by its width. Each ReportBarChart holds one ReportBarPlot and asks it which bar to call
 * out. A plot's bars and scale are fixed at construction, while its geometry is worked out again
 * from width, fonts and layout direction whenever it is needed. Painting and the tooltip children
 * both go through plotRect() and barRect(), which keeps them aligned.
 */
#include "features/reports/presentation/report_charts.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_result.h"
#include "features/reports/presentation/report_text.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

constexpr int kAxisGap = 6;        // between the axis texts and the plot
constexpr int kAxisExtra = 8;      // the axis column beyond its widest text
constexpr int kLabelGap = 6;       // between the plot and the bar labels
constexpr int kCalloutGap = 10;    // between the labels and the call-out
constexpr double kBarRadius = 4;
constexpr double kMaxBarGap = 6;
constexpr double kHairline = 0.004; // of the plot height, for bars at 0 or below

QColor emphasis()
{
    // Shared by the best bar and the call-out's star, so that the two match; secondary steps in
    // when the theme gives no valid tertiary colour.
    return WidgetStyle::colors().tertiary.isValid() ? WidgetStyle::colors().tertiary : WidgetStyle::colors().secondary;
}

// A bar with rounded top corners standing on its bottom edge.
QPainterPath barPath(const QRectF &r)
{
    // The radius shrinks with the bar so that the two corners cannot overlap or reach below the
    // base: a bar 20 wide and 3 high gets min(4, 10, 3) = 3.
    const double radius = std::min({kBarRadius, r.width() / 2, r.height()});
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ReportBarPlot::ReportBarPlot(std::vector<ChartBar> bars, ReportFormatter formatter, QWidget *parent)
    : QWidget(parent), bars_(std::move(bars)), formatter_(std::move(formatter)), best_(bestBarIndex(bars_))
{
    // Set in the body because top_ is declared before best_: members are initialised in
    // declaration order, so an initialiser for top_ would read best_ before it has a value.
    // Without a best bar the scale is built from 0.
    top_ = niceCeiling(best_ >= 0 ? bars_[best_].value.toDouble() : 0);
    setObjectName(QStringLiteral("report-bar-plot"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same sum as in changeEvent(); the two must stay equal, or a font change would alter the
    // height for good.
    setFixedHeight(kPlotHeight + kLabelGap + labelRowHeight());
    for (int i = 0; i < int(bars_.size()); ++i) {
        // An empty child over each bar carries its tooltip and its spoken label.
        auto *tip = new QWidget(this);
        tip->setObjectName(QStringLiteral("chart-bar-%1").arg(i));
        const QString money = formatter_.money(bars_[i].value);
        tip->setToolTip(bars_[i].caption + QLatin1Char('\n') + money);
        tip->setAccessibleName(bars_[i].caption + QStringLiteral(": ") + money);
        // The position in barTips_ is the bar's index, which placeBars() relies on. The children
        // get their geometry there, on the first resize event.
        barTips_.push_back(tip);
    }
}

// best_ can point at a bar of 0 or less when no bar is higher, and such a bar gets neither the
// emphasis colour nor a call-out.
int ReportBarPlot::calloutIndex() const
{
    return best_ >= 0 && bars_[best_].value > Money() ? best_ : -1;
}

QFont ReportBarPlot::labelFont() const
{
    return WidgetStyle::font(widget_metrics::kBodySmall);
}

int ReportBarPlot::labelRowHeight() const
{
    return int(std::ceil(QFontMetricsF(labelFont()).lineSpacing()));
}

QStringList ReportBarPlot::axisLabels() const
{
    return {formatter_.compact(top_), formatter_.compact(top_ / 2), formatter_.compact(0)};
}

// The column is as wide as its widest text, rounded up, plus 8. With a widest text of 31.2 that is
// 40; paintEvent() takes off the gap of 6 and leaves 34 for the text.
int ReportBarPlot::axisWidth() const
{
    const QFontMetricsF metrics(labelFont());
    double widest = 0;
    for (const QString &text : axisLabels())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return int(std::ceil(widest)) + kAxisExtra;
}

QRectF ReportBarPlot::plotRect() const
{
    const int axis = axisWidth();
    // A widget narrower than its axis gives a plot of width 0, not a negative one; labelStep() has
    // a case for that.
    const double w = std::max(0, width() - axis);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRectF(rtl ? 0 : axis, 0, w, kPlotHeight);
}

QRectF ReportBarPlot::barRect(int index) const
{
    const QRectF plot = plotRect();
    const int n = int(bars_.size());
    // An index out of range gives an empty rectangle. This also covers a plot without bars and so
    // guards the division by n below.
    if (index < 0 || index >= n)
        return {};
    const double slot = plot.width() / n;
    // The gap is a quarter of the slot, at most 6. A plot 300 wide with 30 bars has slots of 10,
    // gaps of 2.5 and bars of 7.5; with 6 bars the slots are 50 and the gap stays at 6.
    const double gap = std::min(slot / 4, kMaxBarGap);
    const double value = bars_[index].value.toDouble(); // a height on the plot
    // Values at 0 or below skip the division and get the hairline, 0.004 * 170 = 0.68 pixels. A
    // value of 50 under a top of 100 gives 0.5, a bar 85 pixels high.
    const double fraction = value > 0 ? std::clamp(value / top_, 0.0, 1.0) : kHairline;
    const double height = fraction * kPlotHeight;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left layout the slots count from the right edge, so bar 0 stands at the right;
    // half the gap on either side centres the bar in its slot.
    const double slotStart = rtl ? plot.right() - (index + 1) * slot : plot.left() + index * slot;
    return QRectF(slotStart + gap / 2, plot.bottom() - height, slot - gap, height);
}

// Finds how many slots one label needs. With a widest label of 28 and slots of 10, (28 + 6) / 10 =
// 3.4 rounds up to 4, so bars 0, 4, 8 and so on are labelled. The result is at least 1, because
// shownLabels() takes the index modulo it.
int ReportBarPlot::labelStep() const
{
    const int n = int(bars_.size());
    if (n == 0)
        return 1;
    const QFontMetricsF metrics(labelFont());
    double widest = 0;
    for (const ChartBar &bar : bars_)
        widest = std::max(widest, metrics.horizontalAdvance(bar.label));
    const double slot = plotRect().width() / n;
    // Without any width a step of n leaves just the first label.
    if (slot <= 0)
        return n;
    return std::max(1, int(std::ceil((widest + kLabelGap) / slot)));
}

QStringList ReportBarPlot::shownLabels() const
{
    QStringList labels;
    const int step = labelStep();
    // Skipped labels stay in the list as empty texts, so that the list index remains the bar index
    // when painting.
    for (int i = 0; i < int(bars_.size()); ++i)
        labels << (i % step == 0 ? bars_[i].label : QString());
    return labels;
}

QSize ReportBarPlot::sizeHint() const
{
    return {360, height()};
}

QSize ReportBarPlot::minimumSizeHint() const
{
    return {axisWidth() + 40, height()};
}

void ReportBarPlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBars();
}

void ReportBarPlot::changeEvent(QEvent *event)
{
    // Fonts change the label row's height and the axis width, and the direction mirrors the slots;
    // each moves the bars, so the tooltip children have to be placed again.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        setFixedHeight(kPlotHeight + kLabelGap + labelRowHeight());
        placeBars();
    }
    QWidget::changeEvent(event);
}

void ReportBarPlot::placeBars()
{
    const QRectF plot = plotRect();
    for (int i = 0; i < int(barTips_.size()); ++i) {
        // The whole height of the bar's slot answers, so that low bars are easy to point at.
        const QRectF bar = barRect(i);
        barTips_[i]->setGeometry(QRectF(bar.left(), plot.top(), bar.width(), plot.height()).toAlignedRect());
    }
}

void ReportBarPlot::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF plot = plotRect();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);

    // The value axis, its texts ending 6 pixels before the plot.
    painter.setPen(c.onSurfaceVariant);
    const QStringList axis = axisLabels();
    const double axisTextWidth = axisWidth() - kAxisGap;
    const double axisLeft = rtl ? plot.right() + kAxisGap : 0;
    const double lineHeight = metrics.lineSpacing();
    // The outer two texts are moved inwards by half a line so that they stay within the plot's
    // height; the top one would otherwise be cut off at the widget's upper edge.
    const double centres[3] = {lineHeight / 2, kPlotHeight / 2.0, kPlotHeight - lineHeight / 2};
    for (int i = 0; i < 3; ++i) {
        const QRectF box(axisLeft, centres[i] - lineHeight / 2, axisTextWidth, lineHeight);
        painter.drawText(box, int((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::TextSingleLine), axis[i]);
    }

    // The grid.
    painter.setPen(QPen(c.outline, 1));
    // The outer lines sit half a pixel inside the plot, so that a pen 1 wide does not spill over
    // its edge.
    for (const double y : {0.5, kPlotHeight / 2.0, kPlotHeight - 0.5})
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));

    // The bars, opaque over the grid: a translucent fill this tall Qt draws on its global thread
    // pool and waits for.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int callout = calloutIndex();
    for (int i = 0; i < int(bars_.size()); ++i) {
        const QRectF bar = barRect(i);
        // Bars at 0 or below are a flat strip in the grid's colour, without rounded corners.
        // fillRect() uses neither pen nor brush, so the brush set for other bars does not matter
        // here.
        if (bars_[i].value <= Money()) {
            painter.fillRect(bar, c.outline);
            continue;
        }
        painter.setBrush(i == callout ? emphasis() : mixColors(c.surface, c.primary, 0.85));
        painter.drawPath(barPath(bar));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The labels, centred under their slots; they may run past their cell.
    painter.setPen(c.onSurfaceVariant);
    const QStringList labels = shownLabels();
    const int n = int(bars_.size());
    const double slot = n > 0 ? plot.width() / n : 0;
    const double labelTop = kPlotHeight + kLabelGap;
    for (int i = 0; i < n; ++i) {
        if (labels[i].isEmpty())
            continue;
        const double centre = rtl ? plot.right() - (i + 0.5) * slot : plot.left() + (i + 0.5) * slot;
        // The box grows to the text plus 2 pixels when the slot is narrower, and extends over
        // neighbours that labelStep() left blank. In the example of a step of 4 and slots of 10,
        // labels are 40 apart and need at most 30.
        const double textWidth = std::max(slot, metrics.horizontalAdvance(labels[i]) + 2);
        painter.drawText(QRectF(centre - textWidth / 2, labelTop, textWidth, lineHeight),
                         int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine), labels[i]);
    }
}

// ---------------------------------------------------------------------------------------------

ReportBarChart::ReportBarChart(QString title, std::vector<ChartBar> bars, ReportFormatter formatter,
                               QString calloutLabel, QWidget *parent)
    : QWidget(parent), title_(std::move(title))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The plot takes over bars in the next line, so the call-out below reads its best bar from
    // this copy.
    const std::vector<ChartBar> shown = bars;
    plot_ = new ReportBarPlot(std::move(bars), formatter, this);
    layout->addWidget(plot_);
    setAccessibleName(title_);
    const int callout = plot_->calloutIndex();
    // Without a bar above 0 the chart ends here: the call-out text and the accessible description
    // stay empty and no row is added under the plot.
    if (callout < 0)
        return;
    const ChartBar &best = shown[callout];
    const QString money = formatter.money(best.value);
    // The call-out exists in three wordings: this one for calloutText(), one with a comma as the
    // accessible description, and one with isolation marks on screen. A change to its parts has to
    // go through all three.
    calloutText_ = calloutLabel + QStringLiteral(": ") + best.caption + QStringLiteral(" \u00B7 ") + money;
    setAccessibleDescription(calloutLabel + QStringLiteral(": ") + best.caption + QStringLiteral(", ") + money);
    layout->addSpacing(kCalloutGap);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *star = new GlyphView(Glyph::star, GlyphColour(&ColorScheme::tertiary), 18, this);
    star->setObjectName(QStringLiteral("chart-callout-star"));
    followTheme(star, [star] { star->setColour(emphasis()); });
    row->addWidget(star, 0, Qt::AlignVCenter);
    // The caption is isolated so that an hour range keeps its order inside right-to-left text.
    const QString shownText = calloutLabel + QStringLiteral(": \u2068") + best.caption + QStringLiteral("\u2069 \u00B7 ") + money;
    auto *text = new ReportText(shownText, widget_metrics::kBody, 500, 2, Qt::AlignLeading | Qt::AlignVCenter, this);
    text->setObjectName(QStringLiteral("chart-callout"));
    row->addWidget(text, 1);
    layout->addLayout(row);
}

// ---------------------------------------------------------------------------------------------

ReportNoChart::ReportNoChart(QString message, QWidget *parent) : QWidget(parent), message_(std::move(message))
{
    setObjectName(QStringLiteral("report-no-chart"));
    setFixedHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The message is painted and not held by a label, so the accessible name is what makes it
    // available to assistive tools.
    setAccessibleName(message_);
}

void ReportNoChart::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(c.surface, c.onSurface, 0.04));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setPen(c.onSurfaceVariant);
    painter.setFont(WidgetStyle::font(widget_metrics::kBody));
    painter.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), int(Qt::AlignCenter | Qt::TextWordWrap), message_);
}

// ---------------------------------------------------------------------------------------------

SalesCharts::SalesCharts(const ReportsController &controller, const ReportResult &result, QWidget *parent)
    : SalesCharts(controller.formatter(), result, parent)
{
}

SalesCharts::SalesCharts(const ReportFormatter &formatter, const ReportResult &result, QWidget *parent)
    : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    setObjectName(QStringLiteral("sales-charts"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(28);
    const QString noSales = translate(QStringLiteral("reports_no_sales"));

    std::vector<ChartBar> daily = dailyBars(result.series(), formatter);
    QWidget *dayChart = nullptr;
    const QString dayTitle = translate(QStringLiteral("reports_sales_by_day"));
    // Days count as missing when there are no bars at all; a series of days that are all 0 is
    // still plotted, as hairlines.
    if (daily.empty()) {
        dayChart = new ReportNoChart(noSales);
    } else {
        dayChart = new ReportBarChart(dayTitle, std::move(daily), formatter, translate(QStringLiteral("reports_best_day")));
        dayChart->setObjectName(QStringLiteral("chart-by-day"));
    }
    layout_->addWidget(section(dayTitle, dayChart), 1, Qt::AlignTop);

    std::vector<ChartBar> hourly = hourlyBars(result.byHour());
    // Hours are judged by their values, since a list of nothing but zeros also means no sales; one
    // hour different from 0, even a negative one, brings the chart. The check has to run before
    // hourly is moved into the chart.
    const bool anySales = std::any_of(hourly.begin(), hourly.end(), [](const ChartBar &bar) { return bar.value != Money(); });
    QWidget *hourChart = nullptr;
    const QString hourTitle = translate(QStringLiteral("reports_sales_by_hour"));
    if (!anySales) {
        hourChart = new ReportNoChart(noSales);
    } else {
        hourChart = new ReportBarChart(hourTitle, std::move(hourly), formatter,
                                       translate(QStringLiteral("reports_busiest_hour")));
        hourChart->setObjectName(QStringLiteral("chart-by-hour"));
    }
    // Equal stretch gives both sections the same width side by side, and the top alignment keeps
    // their headings level when one chart is shorter.
    layout_->addWidget(section(hourTitle, hourChart), 1, Qt::AlignTop);
}

// Puts a heading over a chart that was created without a parent; the box becomes its parent here
// and so deletes it along with itself.
QWidget *SalesCharts::section(const QString &title, QWidget *chart)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new ReportText(title, widget_metrics::kBody, widget_metrics::kBoldWeight, 2, Qt::AlignLeading, box);
    heading->setObjectName(QStringLiteral("chart-title"));
    column->addWidget(heading);
    chart->setParent(box);
    column->addWidget(chart);
    return box;
}

bool SalesCharts::sideBySide() const
{
    return layout_->direction() == QBoxLayout::LeftToRight;
}

void SalesCharts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kSideBySideWidth;
    // The layout's own direction serves as the state, so it is touched just when the width crosses
    // the limit. At exactly 880 the charts stand side by side, each (880 - 32) / 2 = 424 wide.
    if (wide != sideBySide()) {
        layout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        layout_->setSpacing(wide ? 32 : 28);
    }
}

} // namespace quillomar
