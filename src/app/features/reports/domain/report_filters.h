#pragma once

#include "features/reports/domain/report_catalog.h"
#include "features/reports/domain/report_key.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

// The date presets, in the order the filter bar shows them.
enum class DatePreset { today, yesterday, last7Days, thisMonth, lastMonth, custom };

// "today", "yesterday", "last_7_days", "this_month", "last_month", "custom".
QString datePresetWire(DatePreset preset);
// The first preset with that wire text; today for anything else.
DatePreset datePresetFromWire(const QString &wire);
// Every preset, in order.
const std::array<DatePreset, 6> &allDatePresets();
// "reports_preset_" + wire.
QString datePresetLabelKey(DatePreset preset);

// A range of calendar days, both ends included; the earlier date is always the start.
class DateRange {
public:
    DateRange(QDate a, QDate b);

    QDate start() const { return start_; }
    QDate end() const { return end_; }
    // The number of days covered, both ends counted (1 for a one-day range).
    qint64 days() const { return start_.daysTo(end_) + 1; }

    bool operator==(const DateRange &) const = default;

private:
    QDate start_;
    QDate end_;
};

// yyyy-MM-dd, the year with at least four digits.
QString formatReportDate(QDate date);

// The query parameters of one report request, in the order they are sent.
using ReportQuery = std::vector<std::pair<QString, QString>>;

// The filters every report shares: a date preset (with the last custom range, which counts
// only while the preset is custom) and a branch (none: all branches).
class ReportFilters {
public:
    static constexpr qint64 maxDays = 366;

    ReportFilters() = default;
    ReportFilters(DatePreset preset, std::optional<DateRange> custom, std::optional<std::int64_t> locationId)
        : preset_(preset), custom_(std::move(custom)), locationId_(locationId)
    {
    }

    DatePreset preset() const { return preset_; }
    const std::optional<DateRange> &custom() const { return custom_; }
    const std::optional<std::int64_t> &locationId() const { return locationId_; }

    // Given values replace the current ones; allLocations clears the branch whatever else is
    // given. A custom range cannot be removed this way.
    struct Changes {
        std::optional<DatePreset> preset;
        std::optional<DateRange> custom;
        std::optional<std::int64_t> locationId;
        bool allLocations = false;
    };
    ReportFilters copyWith(const Changes &changes) const;

    // The range of the filters, counted from the date `today`.
    DateRange rangeFor(QDate today) const;
    // The range itself when it covers at most 366 days; otherwise the 366 days ending on its end.
    static DateRange clampRange(const DateRange &range);
    // These filters when for all branches or a branch the catalogue offers; else for all branches.
    ReportFilters validFor(const ReportCatalog &catalog) const;
    // "start_date" and "end_date" (not for stock), "location_id" when a branch is set, "limit"
    // clamped into 1..100 when given.
    ReportQuery queryFor(ReportKey key, std::optional<int> limit, QDate today) const;

    // The stored form: {"preset", "start" and "end" (with a custom range), "location_id"}.
    nlohmann::json toJson() const;
    // Reads the stored form field by field; the default filters for anything but an object.
    static ReportFilters fromJson(const nlohmann::json &value);

    bool operator==(const ReportFilters &) const = default;

private:
    DatePreset preset_ = DatePreset::today;
    std::optional<DateRange> custom_;
    std::optional<std::int64_t> locationId_;
};

// Where the filters live between runs.
class ReportFiltersStore {
public:
    virtual ~ReportFiltersStore() = default;
    virtual ReportFilters read() const = 0;
    virtual QCoro::Task<> write(ReportFilters filters) = 0;
};

// The filters under "reports_filters" in the preference file. Reading gives the default filters
// when the file is not open, cannot be read or holds nothing; a failed write is swallowed.
class DeviceReportFiltersStore final : public ReportFiltersStore {
public:
    ReportFilters read() const override;
    QCoro::Task<> write(ReportFilters filters) override;
};

} // namespace quillomar
