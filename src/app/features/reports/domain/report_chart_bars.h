#pragma once

#include "features/reports/domain/report_result.h"

#include <QString>

#include <vector>

namespace quillomar {

class ReportFormatter;

// One bar of a report chart: the short text under it, the longer text of its tooltip and
// call-out, and its value (an amount of sales; a run of days sums its days exactly).
struct ChartBar {
    QString label;
    QString caption;
    Money value;
    bool operator==(const ChartBar &) const = default;
};

// The daily series as bars, in reply order: one per day up to 31 days, one per run of seven
// points up to 92, else one per calendar month. Points whose label is no date are left out.
std::vector<ChartBar> dailyBars(const std::vector<ReportPoint> &series, const ReportFormatter &formatter);

// The hourly series as bars, in reply order; points whose label is no whole number are left out.
std::vector<ChartBar> hourlyBars(const std::vector<ReportPoint> &points);

// The top of a value axis: 1, 2, 2.5, 5 or 10 times a power of ten, at least v; 1 for v <= 0.
double niceCeiling(double v);

// The index of the largest value (the first on ties); -1 without bars.
int bestBarIndex(const std::vector<ChartBar> &bars);

} // namespace quillomar
