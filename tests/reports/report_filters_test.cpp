// Date presets and ranges, the query of a report request, and the stored filters.
#include "features/reports/domain/report_filters.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar {

// Sits outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent lookup
// in the namespace of DateRange, and that lookup does not reach into the unnamed one.
void PrintTo(const DateRange &range, std::ostream *os)
{
    *os << range.start().toString(Qt::ISODate).toStdString() << ".." << range.end().toString(Qt::ISODate).toStdString();
}

namespace {

using json = nlohmann::json;

// Fields left out of a change keep their value, so the custom range and the branch stay at their
// defaults here.
ReportFilters withPreset(DatePreset preset) { return ReportFilters().copyWith({.preset = preset}); }

TEST(ReportDateRanges, FollowThePresetsAcrossMonthAndYearEnds)
{
    struct Case {
        QDate today;
        DatePreset preset;
        DateRange range;
    };
    const QDate mar31(2025, 3, 31);
    const QDate jan1(2025, 1, 1);
    // Today is passed in, so the cases do not depend on the clock. last7Days counts today as one
    // of the seven: 31 March less six days is 25 March. thisMonth ends today, not at the month's
    // end, while lastMonth covers the whole month before, which has 29 days in February 2024.
    const std::vector<Case> cases = {
        {mar31, DatePreset::today, {mar31, mar31}},
        {mar31, DatePreset::yesterday, {QDate(2025, 3, 30), QDate(2025, 3, 30)}},
        {mar31, DatePreset::last7Days, {QDate(2025, 3, 25), mar31}},
        {mar31, DatePreset::thisMonth, {QDate(2025, 3, 1), mar31}},
        {mar31, DatePreset::lastMonth, {QDate(2025, 2, 1), QDate(2025, 2, 28)}},
        {jan1, DatePreset::yesterday, {QDate(2024, 12, 31), QDate(2024, 12, 31)}},
        {jan1, DatePreset::last7Days, {QDate(2024, 12, 26), jan1}},
        {jan1, DatePreset::lastMonth, {QDate(2024, 12, 1), QDate(2024, 12, 31)}},
        {QDate(2024, 3, 1), DatePreset::lastMonth, {QDate(2024, 2, 1), QDate(2024, 2, 29)}},
        // No custom range yet: today.
        {mar31, DatePreset::custom, {mar31, mar31}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(datePresetWire(c.preset).toStdString() + " " + c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(withPreset(c.preset).rangeFor(c.today), c.range);
    }
}

TEST(ReportDateRanges, AreOrderedAndCutTo366Days)
{
    // Ends given backwards are swapped, and both count as days, so 1 to 7 March is 7 days.
    const DateRange backwards(QDate(2025, 3, 7), QDate(2025, 3, 1));
    EXPECT_EQ(backwards.start(), QDate(2025, 3, 1));
    EXPECT_EQ(backwards.end(), QDate(2025, 3, 7));
    EXPECT_EQ(backwards.days(), 7);
    EXPECT_EQ(DateRange(QDate(2025, 3, 7), QDate(2025, 3, 7)).days(), 1);

    // The 365 days of 2023, the 366 of 2024 and the closing 1 January make 732. Clamping keeps the
    // end and moves the start, so the latest 366 days remain.
    const DateRange long_(QDate(2023, 1, 1), QDate(2025, 1, 1));
    EXPECT_EQ(long_.days(), 732);
    EXPECT_EQ(ReportFilters::clampRange(long_), DateRange(QDate(2024, 1, 2), QDate(2025, 1, 1)));
    EXPECT_EQ(ReportFilters::clampRange(long_).days(), 366);
    // Exactly 366 days is still within the limit and stays unchanged.
    const DateRange exact(QDate(2024, 1, 2), QDate(2025, 1, 1));
    EXPECT_EQ(ReportFilters::clampRange(exact), exact);
    // A range across a daylight-saving change is counted in calendar days.
    const DateRange spring(QDate(2024, 3, 1), QDate(2025, 3, 1));
    EXPECT_EQ(spring.days(), 366);

    // An overlong custom range comes out of rangeFor already cut, and the day passed in has no
    // effect on it.
    const auto custom = ReportFilters().copyWith({.preset = DatePreset::custom, .custom = long_});
    EXPECT_EQ(custom.rangeFor(QDate(2025, 6, 1)), ReportFilters::clampRange(long_));
}

TEST(ReportFiltersChanges, KeepTheCustomRangeAndClearBranchesOnRequest)
{
    const DateRange range(QDate(2025, 1, 1), QDate(2025, 1, 9));
    const auto custom = ReportFilters().copyWith({.preset = DatePreset::custom, .custom = range, .locationId = 4});
    const auto other = custom.copyWith({.preset = DatePreset::thisMonth});
    EXPECT_EQ(other.custom(), range);
    EXPECT_EQ(other.locationId(), 4);
    // The custom range is kept but has no effect while another preset is chosen.
    EXPECT_EQ(other.rangeFor(QDate(2025, 3, 7)), DateRange(QDate(2025, 3, 1), QDate(2025, 3, 7)));
    // Leaving locationId out means keeping the branch, so clearing it takes a flag of its own,
    // which wins even over a branch given in the same change.
    EXPECT_FALSE(other.copyWith({.locationId = 9, .allLocations = true}).locationId());
    EXPECT_NE(other, custom);
    // Going back to the custom preset restores an equal filter, which shows that the detour lost
    // nothing.
    EXPECT_EQ(other.copyWith({.preset = DatePreset::custom}), custom);
}

TEST(ReportFiltersQueries, CarryDatesBranchAndLimitInOrder)
{
    using Query = ReportQuery;
    const QDate today(2025, 3, 7);
    const auto branch = withPreset(DatePreset::last7Days).copyWith({.locationId = 12});
    EXPECT_EQ(branch.queryFor(ReportKey::topProducts, 50, today),
              (Query{{"start_date", "2025-03-01"}, {"end_date", "2025-03-07"}, {"location_id", "12"}, {"limit", "50"}}));
    // Without a branch or a limit those entries are left out of the query, not sent empty.
    EXPECT_EQ(ReportFilters().queryFor(ReportKey::salesSummary, std::nullopt, today),
              (Query{{"start_date", "2025-03-07"}, {"end_date", "2025-03-07"}}));
    // Stock is always the current stock: no dates.
    EXPECT_EQ(branch.queryFor(ReportKey::stock, 500, today), (Query{{"location_id", "12"}, {"limit", "100"}}));
    // The limit is held between 1 and 100: the 500 above goes out as 100, the 0 here as 1.
    EXPECT_EQ(ReportFilters().queryFor(ReportKey::stock, 0, today), (Query{{"limit", "1"}}));
    // The year is padded to four digits.
    EXPECT_EQ(formatReportDate(QDate(987, 3, 7)), QStringLiteral("0987-03-07"));
}

TEST(ReportFiltersCatalogues, DropABranchTheCatalogueNoLongerOffers)
{
    // The empty reports list has to be present, since a catalogue without one is refused.
    const auto catalog = ReportCatalog::fromResponse(
        {{"data", {{"reports", json::array()}, {"locations", {{{"id", 3}, {"name", "Main"}}}}}}});
    const auto listed = ReportFilters().copyWith({.locationId = 3});
    EXPECT_EQ(listed.validFor(catalog), listed);
    // Nothing but the branch had been changed, so dropping it leaves the defaults.
    EXPECT_EQ(listed.copyWith({.locationId = 4}).validFor(catalog), ReportFilters());
    EXPECT_EQ(ReportFilters().validFor(catalog), ReportFilters());
}

TEST(ReportFiltersStoredForm, RoundTripsAndReadsFieldByField)
{
    // The range is given backwards on purpose of the check: the stored text has to hold it in
    // order.
    const auto filters = ReportFilters().copyWith(
        {.preset = DatePreset::custom, .custom = DateRange(QDate(2025, 3, 9), QDate(2025, 3, 1)), .locationId = 7});
    const json stored = filters.toJson();
    EXPECT_EQ(stored, json::parse(R"({"preset":"custom","start":"2025-03-01","end":"2025-03-09","location_id":7})"));
    EXPECT_EQ(ReportFilters::fromJson(stored), filters);
    // With no custom range the start and end are left out, whereas a missing branch is written as
    // null.
    EXPECT_EQ(ReportFilters().toJson(), json::parse(R"({"preset":"today","location_id":null})"));

    struct Case {
        const char *stored;
        ReportFilters filters;
    };
    // A bad field falls back alone: "weekly" becomes today, while its range is kept and put in
    // order. The custom preset is the exception, as it needs both dates; with just a start it
    // falls back to today. A range stored beside another preset survives, and anything but an
    // object gives the defaults.
    const std::vector<Case> cases = {
        {R"({"preset":"custom","start":"2025-03-01"})", ReportFilters()},
        {R"({"preset":"last_7_days","location_id":"7"})", withPreset(DatePreset::last7Days).copyWith({.locationId = 7})},
        {R"({"preset":"weekly","start":"2025-03-09","end":"2025-03-01","location_id":"x"})",
         ReportFilters(DatePreset::today, DateRange(QDate(2025, 3, 1), QDate(2025, 3, 9)), std::nullopt)},
        {R"({"preset":"this_month","start":"2025-03-01","end":"2025-03-09"})",
         ReportFilters(DatePreset::thisMonth, DateRange(QDate(2025, 3, 1), QDate(2025, 3, 9)), std::nullopt)},
        {R"("custom")", ReportFilters()},
        {R"([1,2])", ReportFilters()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ReportFilters::fromJson(json::parse(c.stored)), c.filters);
    }
}

// Filters as the preference file holds them today: read and written back, the same text.
TEST(ReportFiltersStoredForm, WritesStoredFiltersBackByteForByte)
{
    // The keys stand in alphabetical order because nlohmann::json sorts object keys when it dumps
    // them; any other order could not come back byte for byte.
    for (const char *stored : {R"({"end":"2025-03-09","location_id":7,"preset":"custom","start":"2025-03-01"})",
                               R"({"end":"2025-03-09","location_id":null,"preset":"this_month","start":"2025-03-01"})",
                               R"({"location_id":null,"preset":"last_7_days"})"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(ReportFilters::fromJson(json::parse(stored)).toJson().dump(), stored);
    }
}

class DeviceFiltersStoreTest : public ::testing::Test {
protected:
    // The storage is set on the manager, not on the fixture, so it has to be taken away again or a
    // later test would find it.
    void TearDown() override { CacheStorageManager::setCacheStorage(nullptr); }
};

TEST_F(DeviceFiltersStoreTest, StoresUnderTheReportsKeyAndSwallowsFailures)
{
    DeviceReportFiltersStore store;
    // Not open: defaults, and writing does nothing.
    EXPECT_EQ(store.read(), ReportFilters());
    test::runTask(store.write(withPreset(DatePreset::yesterday)));

    // The test keeps its own handle on the store, to look at what was written and to switch write
    // failures on and off.
    auto memory = std::make_shared<InMemoryKeyValueStore>();
    CacheStorageManager::setCacheStorage(memory);
    EXPECT_EQ(store.read(), ReportFilters());
    const auto filters = withPreset(DatePreset::lastMonth).copyWith({.locationId = 2});
    test::runTask(store.write(filters));
    // What is stored is the toJson form, under a fixed key; renaming the key would lose the
    // filters already saved.
    EXPECT_EQ(memory->read(QStringLiteral("reports_filters")), filters.toJson());
    EXPECT_EQ(store.read(), filters);

    memory->setFailWrites(true);
    EXPECT_NO_THROW(test::runTask(store.write(ReportFilters())));
    // The failed write leaves the earlier filters in place.
    EXPECT_EQ(store.read(), filters);

    // Writes have to work again here, or the garbage would not reach the store and the last check
    // would read the old filters.
    memory->setFailWrites(false);
    test::runTask(memory->write(QStringLiteral("reports_filters"), "garbage"));
    EXPECT_EQ(store.read(), ReportFilters());
}

} // namespace
} // namespace quillomar
