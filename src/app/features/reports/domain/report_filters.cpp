/*
 * Holds the rules of the shared report filters: turning a preset into dates, building the query of
 * a request, and storing the choice between runs. The filters are immutable values, so a change
 * goes through copyWith and yields a new object. Presets are kept as presets and become dates only
 * in rangeFor, which takes today from the caller, so a stored "yesterday" moves on with the
 * calendar. Reading and writing the store never let an exception out, falling back to defaults or
 * giving up the write.
 */
#include "features/reports/domain/report_filters.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "utils/error_text.h"
#include "utils/stored_map_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillomar {

namespace {

// Indexed by the enum's numeric value, so the order must match DatePreset. The texts are also
// written to the preference file and form the label keys; changing one makes stored filters fall
// back to today.
constexpr std::array<const char *, 6> presetWires = {"today", "yesterday", "last_7_days",
                                                    "this_month", "last_month", "custom"};

// The date of year, month and day, rolling over as ordinary date arithmetic does (day 0 is the
// last day of the month before, month 0 December of the year before).
QDate rolledDate(int year, int month, int day) { return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1); }

// The stored filters (the preference file keeps them with their keys sorted): the range's ends
// only with a custom range, read as the reports' dates are; the branch as a whole number or null.
struct StoredFilters {
    DatePreset preset = DatePreset::today;
    std::optional<QDate> start;
    std::optional<QDate> end;
    std::optional<std::int64_t> locationId;
};

// One description serves both writing and reading, so the names and forms of the fields cannot
// drift apart.
constexpr auto kFilterFields = [](auto &m, auto &v) {
    v.named("preset", m.preset, presetWires, DatePreset::today);
    v.dateIfAny("start", m.start, &formatReportDate);
    v.dateIfAny("end", m.end, &formatReportDate);
    v.whole("location_id", m.locationId);
};

} // namespace

QString datePresetWire(DatePreset preset) { return QLatin1String(presetWires[std::size_t(preset)]); }

DatePreset datePresetFromWire(const QString &wire)
{
    // Searches through datePresetWire, which keeps the two directions inverse to each other.
    for (const DatePreset preset : allDatePresets())
        if (datePresetWire(preset) == wire)
            return preset;
    return DatePreset::today;
}

const std::array<DatePreset, 6> &allDatePresets()
{
    static const std::array<DatePreset, 6> presets = {DatePreset::today,     DatePreset::yesterday,
                                                      DatePreset::last7Days, DatePreset::thisMonth,
                                                      DatePreset::lastMonth, DatePreset::custom};
    return presets;
}

QString datePresetLabelKey(DatePreset preset) { return QStringLiteral("reports_preset_") + datePresetWire(preset); }

// Accepts the ends in either order, so days() is at least 1 for valid dates.
DateRange::DateRange(QDate a, QDate b) : start_(std::min(a, b)), end_(std::max(a, b)) {}

QString formatReportDate(QDate date)
{
    const int year = date.year();
    // The sign is set apart before padding, since it would otherwise take one of the four places:
    // year -44 gives "-0044".
    const QString yearText = year < 0 ? QStringLiteral("-") + QStringLiteral("%1").arg(-year, 4, 10, QLatin1Char('0'))
                                      : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    return yearText + QStringLiteral("-%1-%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'));
}

ReportFilters ReportFilters::copyWith(const Changes &changes) const
{
    ReportFilters next = *this;
    if (changes.preset)
        next.preset_ = *changes.preset;
    // A new custom range does not switch the preset; the caller must also pass DatePreset::custom
    // for it to take effect.
    if (changes.custom)
        next.custom_ = changes.custom;
    if (changes.locationId)
        next.locationId_ = changes.locationId;
    // Must come after the locationId step, so that it wins when both are given.
    if (changes.allLocations)
        next.locationId_.reset();
    return next;
}

DateRange ReportFilters::rangeFor(QDate today) const
{
    const int y = today.year();
    const int m = today.month();
    const int d = today.day();
    switch (preset_) {
    case DatePreset::today: return DateRange(today, today);
    case DatePreset::yesterday: {
        // On the first of a month the day is 0 and rolls back: from 1 March 2024 this gives 29
        // February.
        const QDate yesterday = rolledDate(y, m, d - 1);
        return DateRange(yesterday, yesterday);
    }
    // Six days back plus today make seven: on 10 May the range is 4 to 10 May.
    case DatePreset::last7Days: return DateRange(rolledDate(y, m, d - 6), today);
    case DatePreset::thisMonth: return DateRange(rolledDate(y, m, 1), today);
    // Day 0 of this month is the last day of the previous one, whatever its length. In January
    // 2024 the month becomes 0, giving 1 to 31 December 2023.
    case DatePreset::lastMonth: return DateRange(rolledDate(y, m - 1, 1), rolledDate(y, m, 0));
    // Clamped here rather than when chosen, so a stored range that is too long is also cut before
    // it reaches a query. Without a range, custom means today.
    case DatePreset::custom: return clampRange(custom_.value_or(DateRange(today, today)));
    }
    return DateRange(today, today);
}

DateRange ReportFilters::clampRange(const DateRange &range)
{
    if (range.days() <= maxDays)
        return range;
    // Both ends count, hence one day less is subtracted: a longer range ending on 31 December 2024
    // is cut to start on 1 January 2024, 365 days earlier.
    return DateRange(range.end().addDays(-(maxDays - 1)), range.end());
}

ReportFilters ReportFilters::validFor(const ReportCatalog &catalog) const
{
    if (!locationId_)
        return *this;
    for (const auto &location : catalog.locations())
        if (location.id == *locationId_)
            return *this;
    // Only the branch is given up; the preset and the custom range stay.
    return copyWith({.allLocations = true});
}

ReportQuery ReportFilters::queryFor(ReportKey key, std::optional<int> limit, QDate today) const
{
    ReportQuery query;
    // Stock is asked for without dates, but the branch and the limit still apply to it.
    if (key != ReportKey::stock) {
        const DateRange range = rangeFor(today);
        query.emplace_back(QStringLiteral("start_date"), formatReportDate(range.start()));
        query.emplace_back(QStringLiteral("end_date"), formatReportDate(range.end()));
    }
    if (locationId_)
        query.emplace_back(QStringLiteral("location_id"), QString::number(*locationId_));
    // A limit of 0 is sent as 1 and 500 as 100; without one the parameter is left out.
    if (limit)
        query.emplace_back(QStringLiteral("limit"), QString::number(std::clamp(*limit, 1, 100)));
    return query;
}

nlohmann::json ReportFilters::toJson() const
{
    StoredFilters stored{preset_, std::nullopt, std::nullopt, locationId_};
    // The range is stored even while another preset is active, so that the last custom choice
    // survives a restart.
    if (custom_) {
        stored.start = custom_->start();
        stored.end = custom_->end();
    }
    return nlohmann::json(fields::writeStoredMap(stored, kFilterFields));
}

ReportFilters ReportFilters::fromJson(const nlohmann::json &value)
{
    if (!value.is_object())
        return {};
    StoredFilters stored;
    fields::readStoredMap(value, stored, kFilterFields);
    std::optional<DateRange> custom;
    // A single end is not enough and is dropped; two ends in reverse order are put right by
    // DateRange.
    if (stored.start && stored.end)
        custom = DateRange(*stored.start, *stored.end);
    // Custom without a usable range would show a choice with no dates behind it, so it falls back
    // to today. The branch is kept.
    if (stored.preset == DatePreset::custom && !custom)
        stored.preset = DatePreset::today;
    return ReportFilters(stored.preset, custom, stored.locationId);
}

ReportFilters DeviceReportFiltersStore::read() const
{
    try {
        if (!CacheStorageManager::isInitialized())
            return {};
        const auto stored = CacheStorageManager::cacheStorage().read(PreferenceKeys::reportsFilters);
        return stored ? ReportFilters::fromJson(*stored) : ReportFilters();
    } catch (...) {
        // Unreadable filters are a convenience lost: the reports open with the default ones.
        warnCurrentError(u"Reports: the stored filters could not be read");
        return {};
    }
}

QCoro::Task<> DeviceReportFiltersStore::write(ReportFilters filters)
{
    // The filters are a convenience: when they cannot be stored they simply do not survive
    // the next start.
    try {
        if (!CacheStorageManager::isInitialized())
            co_return;
        // Awaited inside the try, so that a failure while the write is under way is caught as well
        // as one raised in toJson.
        co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::reportsFilters, filters.toJson());
    } catch (...) {
        warnCurrentError(u"Reports: the filters could not be stored");
    }
}

} // namespace quillomar
