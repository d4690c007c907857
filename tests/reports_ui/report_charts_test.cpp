// The sales charts: bars from the series, the value axis, label thinning and the call-out.
#include "reports_ui_fixture.h"

#include "features/reports/domain/report_chart_bars.h"
#include "features/reports/presentation/report_charts.h"
#include "features/reports/presentation/report_text.h"

namespace quillomar::test {
namespace {

// n daily points from a start date, each worth its day number.
std::vector<ReportPoint> days(int n, QDate start = QDate(2025, 3, 1))
{
    // The i-th day is worth i + 1, so the sum of a run shows which days went into it: the first
    // seven days make 1 + 2 + ... + 7 = 28.
    std::vector<ReportPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back({start.addDays(i).toString(Qt::ISODate), Money::fromWhole(i + 1)});
    return points;
}

QStringList labelsOf(const std::vector<ChartBar> &bars)
{
    QStringList labels;
    for (const ChartBar &bar : bars)
        labels << bar.label;
    return labels;
}

using ChartBars = ReportsUiTest;

// The number of days picks the grouping: up to 7 gives a bar a day labelled with its month, 8 to
// 31 a bar a day with the bare day number, 32 to 92 runs of seven days, and from 93 calendar
// months. The lengths tested sit on both sides of each switch.
TEST_F(ChartBars, DailyBarsSwitchFromDaysToWeeksToMonths)
{
    EXPECT_TRUE(dailyBars({}, formatter).empty());
    const auto seven = dailyBars(days(7), formatter);
    EXPECT_EQ(labelsOf(seven).mid(0, 2), (QStringList{"1 Mar", "2 Mar"}));
    EXPECT_EQ(seven[0].caption, QStringLiteral("1 Mar 2025"));
    EXPECT_EQ(labelsOf(dailyBars(days(8), formatter)), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(dailyBars(days(31), formatter).size(), 31u);

    // 32 days are four full runs of seven and a rest of four, so there are five bars and the last
    // one covers only 29 March to 1 April.
    const auto weeks = dailyBars(days(32), formatter);
    ASSERT_EQ(weeks.size(), 5u);
    EXPECT_EQ(weeks[0].label, QStringLiteral("1 Mar"));
    EXPECT_EQ(weeks[0].caption, QStringLiteral("1 Mar \u2013 7 Mar 2025"));
    EXPECT_EQ(weeks[0].value, Money::fromWhole(1 + 2 + 3 + 4 + 5 + 6 + 7));
    EXPECT_EQ(weeks[4].caption, QStringLiteral("29 Mar \u2013 1 Apr 2025"));
    EXPECT_EQ(weeks[4].value, Money::fromWhole(29 + 30 + 31 + 32));
    // The longest span still cut into weeks: 92 = 13 * 7 + 1, so the fourteenth bar holds a single
    // day.
    EXPECT_EQ(dailyBars(days(92), formatter).size(), 14u);

    // 93 days from 1 March: March, April, May and the first day of June.
    const auto months = dailyBars(days(93), formatter);
    ASSERT_EQ(months.size(), 4u);
    EXPECT_EQ(labelsOf(months), (QStringList{"Mar", "Apr", "May", "Jun"}));
    EXPECT_EQ(months[0].caption, QStringLiteral("Mar 2025"));
    // March, April and May take 31 + 30 + 31 = 92 days, which leaves the 93rd point, worth 93,
    // alone in June.
    EXPECT_EQ(months[3].value, 93_money);
}

TEST_F(ChartBars, RunsFollowTheReplyOrderAndSkipNonDates)
{
    std::vector<ReportPoint> points = days(40);
    std::swap(points[0], points[6]);
    // The label that is no date lands inside the first run. Were it counted, it would add 1000 and
    // push 1 March into the second run.
    points.insert(points.begin() + 3, ReportPoint{QStringLiteral("Week 2"), 1000_money});
    const auto bars = dailyBars(points, formatter);
    // 40 dates give five full runs and a rest of five. 41 points would give six bars too, so it is
    // the sum of the first bar that proves the skip.
    ASSERT_EQ(bars.size(), 6u);
    // The first run is the first seven dates as they came: 7 Mar first, 1 Mar last.
    EXPECT_EQ(bars[0].caption, QStringLiteral("7 Mar \u2013 1 Mar 2025"));
    EXPECT_EQ(bars[0].value, 28_money);
}

TEST_F(ChartBars, HourlyCaptionsWrapAtMidnight)
{
    // The label "nine" is no hour and gets no bar, so hour 0 moves up to index 2. The bars keep
    // the order of the input and are not sorted by hour.
    const auto bars = hourlyBars({{"9", 5_money}, {"23", 2_money}, {"nine", 4_money}, {"0", 1_money}});
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0], (ChartBar{"9", QStringLiteral("09:00\u201310:00"), 5_money}));
    EXPECT_EQ(bars[1].caption, QStringLiteral("23:00\u201300:00"));
    EXPECT_EQ(bars[2].caption, QStringLiteral("00:00\u201301:00"));
}

TEST_F(ChartBars, AxisTopIsANiceRoundNumber)
{
    // The tops are 1, 2, 2.5, 5 or 10 times a power of ten: 120 goes up to 200 and 2400 to 2500. A
    // value already on such a step stays there, as 2500 does, and zero or less gives 1, so the
    // axis always has a height.
    const std::vector<std::pair<double, double>> cases = {{0, 1},      {-5, 1},      {0.3, 0.5},   {7, 10},
                                                          {120, 200},  {2400, 2500}, {2500, 2500}, {1, 1},
                                                          {10.5, 20},  {5001, 10000}};
    // The tolerance grows with the expected top, because scaling by powers of ten in floating
    // point need not be exact.
    for (const auto &[v, top] : cases)
        EXPECT_NEAR(niceCeiling(v), top, top * 1e-12) << v;
}

using ChartViews = ReportsUiTest;

TEST_F(ChartViews, BestBarIsCalledOutOnceAndNeverWhenNotAboveZero)
{
    ReportBarChart tie(QStringLiteral("Sales by day"),
                       {{"1", "1 Mar 2025", 50_money}, {"2", "2 Mar 2025", 80_money}, {"3", "3 Mar 2025", 80_money}}, formatter,
                       QStringLiteral("Best day"));
    // Bars 1 and 2 both stand at 80; the first of the equals is called out.
    EXPECT_EQ(tie.plot()->calloutIndex(), 1);
    EXPECT_EQ(tie.plot()->axisTop(), 100);
    EXPECT_EQ(tie.calloutText(), QStringLiteral("Best day: 2 Mar 2025 \u00B7 80.00"));
    EXPECT_EQ(tie.accessibleName(), QStringLiteral("Sales by day"));
    // The accessible description carries the same facts as the visible call-out, with a comma
    // where the text shows a dot.
    EXPECT_EQ(tie.accessibleDescription(), QStringLiteral("Best day: 2 Mar 2025, 80.00"));
    EXPECT_EQ(tie.findChild<QWidget *>(QStringLiteral("chart-bar-2"))->toolTip(), QStringLiteral("3 Mar 2025\n80.00"));

    ReportBarChart flat(QStringLiteral("Sales by day"), {{"1", "1 Mar 2025", Money()}, {"2", "2 Mar 2025", -4_money}}, formatter,
                        QStringLiteral("Best day"));
    // The highest value here is 0, which is no best day: the index is -1, no call-out widget is
    // built, and the axis falls back to a top of 1.
    EXPECT_EQ(flat.plot()->calloutIndex(), -1);
    EXPECT_EQ(flat.plot()->axisTop(), 1);
    EXPECT_TRUE(flat.calloutText().isEmpty());
    EXPECT_FALSE(flat.findChild<ReportText *>(QStringLiteral("chart-callout")));
    // The plot gets its size from the layout, so the chart must be shown and its events run before
    // bar rectangles are read.
    flat.resize(400, 300);
    flat.show();
    drainEvents();
    // Bars at 0 or below are hairlines on the bottom line.
    EXPECT_NEAR(flat.plot()->barRect(1).height(), 0.68, 1e-9);
    EXPECT_NEAR(flat.plot()->barRect(1).bottom(), ReportBarPlot::kPlotHeight, 1e-9);
}

TEST_F(ChartViews, BarsShareThePlotAndLabelsThinOut)
{
    std::vector<ChartBar> bars;
    for (int i = 0; i < 31; ++i)
        bars.push_back({QString::number(i + 1), QString(), Money::fromWhole(i)});
    ReportBarChart chart(QStringLiteral("t"), bars, formatter, QStringLiteral("Best day"));
    // The axis takes its own width off the chart; adding 310 to it leaves exactly 10 for each of
    // the 31 bars.
    chart.resize(chart.plot()->axisWidth() + 310, 300);
    chart.show();
    drainEvents();
    ReportBarPlot *plot = chart.plot();
    EXPECT_NEAR(plot->plotRect().width(), 310, 1e-9);
    // A slot of 10: the gap is 2.5, the bar 7.5, the highest bar fills the plot's height.
    EXPECT_NEAR(plot->barRect(0).width(), 7.5, 1e-9);
    // The highest value is 30 and the axis top above it is 50, so this bar takes three fifths of
    // the plot height.
    EXPECT_NEAR(plot->barRect(30).height(), 30.0 / 50 * ReportBarPlot::kPlotHeight, 1e-9);
    EXPECT_GT(plot->labelStep(), 1);
    // A thinned label stays in the list as an empty string, so an index still means the same bar:
    // the next label shown after "1" is at index labelStep and reads labelStep + 1.
    const QStringList shown = plot->shownLabels();
    EXPECT_EQ(shown[0], QStringLiteral("1"));
    EXPECT_EQ(shown[plot->labelStep()], QString::number(plot->labelStep() + 1));
    EXPECT_TRUE(shown[1].isEmpty());
    // Right to left, the first bar stands at the right end.
    chart.setLayoutDirection(Qt::RightToLeft);
    drainEvents();
    EXPECT_GT(plot->barRect(0).left(), plot->barRect(1).left());
    // The gap of 2.5 is split between both sides of a bar, so the outermost bar ends 1.25 short of
    // the plot's edge.
    EXPECT_NEAR(plot->barRect(0).right() + 1.25, plot->plotRect().right(), 1e-9);
}

TEST_F(ChartViews, SalesChartsShowNoChartBoxesAndLayOutByWidth)
{
    const auto result = ReportResult::fromResponse(
        ReportKey::salesSummary,
        nlohmann::json::parse(R"({"data":{"series":[{"label":"2025-03-01","value":0},{"label":"2025-03-02","value":0}],
                                          "by_hour":[{"label":"9","value":0}]}})"));
    SalesCharts charts(formatter, result);
    // Every daily value 0 still draws the chart; every hourly value 0 shows the box.
    EXPECT_TRUE(charts.findChild<ReportBarChart *>(QStringLiteral("chart-by-day")));
    EXPECT_FALSE(charts.findChild<ReportBarChart *>(QStringLiteral("chart-by-hour")));
    auto *empty = charts.findChild<ReportNoChart *>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->message(), QStringLiteral("No sales in this period"));
    // 880 is the first width at which the two charts stand side by side; one less stacks them.
    charts.resize(879, 600);
    charts.show();
    EXPECT_FALSE(charts.sideBySide());
    charts.resize(880, 600);
    EXPECT_TRUE(charts.sideBySide());
}

} // namespace
} // namespace quillomar::test
