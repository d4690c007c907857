/*
 * Converts report series into chart bars and supplies the axis top and the index of the highest
 * bar. The daily series is first reduced to its dated points, whose number then decides between
 * day, seven-point and month bars; the hourly series maps point by point. The functions keep no
 * state, and wording of dates is left to the formatter that is passed in.
 */
#include "features/reports/domain/report_chart_bars.h"

#include "features/reports/domain/report_formatter.h"
#include "utils/json_fields.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace quillomar {

using fields::Policy;

namespace {

const QString kEnDash = QStringLiteral(" \u2013 ");

// "MMM y" in the formatter's words: its "d MMM y" without the day.
QString monthYear(const ReportFormatter &formatter, QDate date)
{
    // Drops everything up to the first space, so "3 Jan 2024" gives "Jan 2024"; this relies on the
    // formatter separating the parts with single spaces.
    return formatter.date(date).section(QLatin1Char(' '), 1);
}

QString twoDigitHour(int hour)
{
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
}

} // namespace

std::vector<ChartBar> dailyBars(const std::vector<ReportPoint> &series, const ReportFormatter &formatter)
{
    std::vector<std::pair<QDate, Money>> days;
    days.reserve(series.size());
    // The label is wrapped in a JSON string so that the shared date reader can parse it.
    for (const ReportPoint &point : series)
        if (const std::optional<QDate> date = fields::dateOf(nlohmann::json(point.label.toStdString()), Policy::Lenient))
            days.emplace_back(*date, point.value);
    // The thresholds count dated points, not the calendar days between them, so gaps in the series
    // do not coarsen the bars.
    const std::size_t n = days.size();
    std::vector<ChartBar> bars;
    if (n == 0)
        return bars;
    if (n <= 31) {
        // Above seven bars there is room only for the day number; the caption still carries the
        // full date.
        for (const auto &[date, value] : days)
            bars.push_back({n > 7 ? QString::number(date.day()) : formatter.shortDate(date), formatter.date(date), value});
        return bars;
    }
    if (n <= 92) {
        for (std::size_t start = 0; start < n; start += 7) {
            // The last run may be shorter: 92 points give 13 full runs and a bar of one day.
            const std::size_t end = std::min(n, start + 7);
            Money sum;
            for (std::size_t i = start; i < end; ++i)
                sum += days[i].second;
            bars.push_back({formatter.shortDate(days[start].first),
                            formatter.shortDate(days[start].first) + kEnDash + formatter.date(days[end - 1].first), sum});
        }
        return bars;
    }
    // One bar per month, in the order the months first appear.
    std::map<int, std::size_t> barOfMonth;
    for (const auto &[date, value] : days) {
        // Numbers months across years, so December 2023 (24288) and January 2024 (24289) differ,
        // and the same month of two years never shares a bar.
        const int month = date.year() * 12 + date.month();
        const auto found = barOfMonth.find(month);
        if (found != barOfMonth.end()) {
            bars[found->second].value += value;
            continue;
        }
        // The map holds an index rather than a pointer, because push_back may move the bars.
        barOfMonth.emplace(month, bars.size());
        const QString caption = monthYear(formatter, date);
        bars.push_back({caption.section(QLatin1Char(' '), 0, 0), caption, value});
    }
    return bars;
}

std::vector<ChartBar> hourlyBars(const std::vector<ReportPoint> &points)
{
    std::vector<ChartBar> bars;
    for (const ReportPoint &point : points) {
        bool ok = false;
        const int hour = point.label.trimmed().toInt(&ok);
        if (!ok)
            continue;
        // Hour 23 wraps to 0, giving "23:00–00:00"; the second modulo keeps the result in 0..23
        // for negative labels too.
        const int next = ((hour + 1) % 24 + 24) % 24;
        bars.push_back({QString::number(hour),
                        twoDigitHour(hour) + QStringLiteral(":00\u2013") + twoDigitHour(next) + QStringLiteral(":00"),
                        point.value});
    }
    return bars;
}

double niceCeiling(double v)
{
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(v > 0) || !std::isfinite(v))
        return 1;
    // Splits v into a power of ten and a factor from 1 up to 10: 2500 is 1000 times 2.5 and stays
    // 2500, while 7200 has factor 7.2, passes every step and becomes 10000.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    const double r = v / p;
    for (const double step : {1.0, 2.0, 2.5, 5.0}) {
        // A tolerance for r landing a hair above a step by rounding (2500 / 1000).
        if (step >= r - 1e-9)
            return p * step;
    }
    return p * 10;
}

int bestBarIndex(const std::vector<ChartBar> &bars)
{
    int best = -1;
    // The strict comparison keeps the earlier bar on a tie.
    for (int i = 0; i < int(bars.size()); ++i)
        if (best < 0 || bars[i].value > bars[best].value)
            best = i;
    return best;
}

} // namespace quillomar
