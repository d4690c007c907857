// How report values are written: money, quantities, percents, compact axis numbers, dates and
// key figures.
#include "features/reports/domain/report_formatter.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "runtime/service_registry.h"
#include "support/money_literal.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace quillomar {
namespace {

using json = nlohmann::json;
using test::operator""_money;

// The left-to-right mark is invisible but part of the result: the formatter puts it before the
// minus of a negative figure, so the expected texts need it too.
const QString lrm = QStringLiteral("\u200E");
// The no-break space keeps a currency written in letters on the same line as its amount.
const QString nbsp = QStringLiteral("\u00A0");

TEST(ReportFormatterNumbers, WriteMoneyInTheCatalogueCurrency)
{
    struct Case {
        ReportCurrency currency;
        Money value;
        QString text;
    };
    // Symbols written in letters, such as SAR, are set apart by a no-break space, while $ and the
    // euro sign touch the digits. Halves round away from zero: 1234.5 without decimals gives
    // 1,235. Rounding comes before grouping, so 999.995 becomes 1,000.00 with its separator.
    const std::vector<Case> cases = {
        {{QStringLiteral("SAR"), 2, true}, -1234.5_money, lrm + "-1,234.50" + nbsp + "SAR"},
        {{QStringLiteral("$"), 0, false}, 1234.5_money, QStringLiteral("$1,235")},
        {{QString(), 2, false}, 0.5_money, QStringLiteral("0.50")},
        {{QStringLiteral("$"), 2, false}, -3_money, lrm + "-$3.00"},
        {{QStringLiteral("\u0631.\u0633"), 2, false}, 10_money, QStringLiteral("\u0631.\u0633") + nbsp + "10.00"},
        {{QStringLiteral("\u20AC"), 3, true}, 1.0005_money, QStringLiteral("1.001\u20AC")},
        {{QString(), 4, false}, 1234567.891_money, QStringLiteral("1,234,567.8910")},
        // Rounds as written: 1.005 is 1.01, not the binary neighbour's 1.00.
        {{QString(), 2, false}, 1.005_money, QStringLiteral("1.01")},
        {{QString(), 2, false}, 999.995_money, QStringLiteral("1,000.00")},
        {{QString(), 2, false}, -0.0_money, QStringLiteral("0.00")},
        // A figure that rounds to zero carries no sign, as everywhere else money is written.
        {{QString(), 2, false}, -0.001_money, QStringLiteral("0.00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.text(Money::kPlaces).toStdString());
        EXPECT_EQ(ReportFormatter(c.currency).money(c.value), c.text);
    }
}

TEST(ReportFormatterNumbers, WriteQuantitiesIntegersPercentsAndCompactFigures)
{
    const ReportFormatter f;
    EXPECT_EQ(f.quantity(2.50000), QStringLiteral("2.5"));
    // Quantities keep at most four decimals and drop trailing zeros, hence .123456 becomes .1235
    // and 2.50000 above becomes 2.5.
    EXPECT_EQ(f.quantity(1234567.123456), QStringLiteral("1,234,567.1235"));
    EXPECT_EQ(f.quantity(-12), lrm + "-12");
    EXPECT_EQ(f.quantity(0), QStringLiteral("0"));
    EXPECT_EQ(f.integer(2.5), QStringLiteral("3"));
    // Halves round away from zero on both sides, so -2.5 gives -3 and not -2.
    EXPECT_EQ(f.integer(-2.5), lrm + "-3");
    // 1e21 lies beyond the 64-bit range, so the digits cannot be made by way of a 64-bit integer.
    EXPECT_EQ(f.integer(1e21), QStringLiteral("1,000,000,000,000,000,000,000"));
    // The value is already a percentage, not a fraction, and is rounded to two decimals at most.
    EXPECT_EQ(f.percent(12.345), QStringLiteral("12.35%"));
    EXPECT_EQ(f.percent(-5), lrm + "-5%");
    EXPECT_EQ(f.percent(12.5), QStringLiteral("12.5%"));

    struct Case {
        double value;
        const char *text;
    };
    // Three significant digits are kept, without trailing zeros: 12345 gives 12.3K. The unit is
    // settled after rounding, so 999999 becomes 1M and not 1,000K. Beyond T there is no larger
    // unit, and the figure is grouped instead: 4e15 is 4,000T.
    const std::vector<Case> compact = {
        {0, "0"},          {12.345, "12.3"},     {999, "999"},       {1234, "1.23K"}, {12345, "12.3K"},
        {123456, "123K"},  {999999, "1M"},       {1500000, "1.5M"}, {2e9, "2B"},     {3.25e12, "3.25T"},
        {4e15, "4,000T"},
    };
    for (const auto &c : compact) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(f.compact(c.value), QLatin1String(c.text));
    }
    EXPECT_EQ(f.compact(-1234), lrm + "-1.23K");
}

TEST(ReportFormatterValues, WriteEachTypeAndMarkMissingTexts)
{
    const ReportFormatter f({QStringLiteral("$"), 2, false});
    struct Case {
        json raw;
        ReportValueType type;
        QString text;
    };
    // What cannot be read depends on the type: amounts and quantities fall back to zero, dates and
    // texts to a dash. A blank text counts as missing, and " Main " loses its blanks.
    const std::vector<Case> cases = {
        {nullptr, ReportValueType::money, QStringLiteral("$0.00")},
        {"12.5", ReportValueType::money, QStringLiteral("$12.50")},
        // The amount a reply spells is read as that decimal, also where a double could not
        // hold it (the nearest double of this one ends in .564).
        {"12345678901234.565", ReportValueType::money, QStringLiteral("$12,345,678,901,234.57")},
        {12.345, ReportValueType::money, QStringLiteral("$12.35")},
        {"abc", ReportValueType::quantity, QStringLiteral("0")},
        {7.6, ReportValueType::integer, QStringLiteral("8")},
        {"15", ReportValueType::percent, QStringLiteral("15%")},
        {nullptr, ReportValueType::date, QStringLiteral("\u2014")},
        {"2025-03-07", ReportValueType::date, QStringLiteral("7 Mar 2025")},
        {"2025-03-07 14:05:00", ReportValueType::dateTime, QStringLiteral("7 Mar 2025, 14:05")},
        {"soon", ReportValueType::dateTime, QStringLiteral("\u2014")},
        {"  ", ReportValueType::text, QStringLiteral("\u2014")},
        {" Main ", ReportValueType::text, QStringLiteral("Main")},
        {"open", ReportValueType::status, QStringLiteral("open")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw.dump());
        EXPECT_EQ(f.format(c.raw, c.type), c.text);
    }
    EXPECT_EQ(f.shortDate(QDate(2025, 3, 7)), QStringLiteral("7 Mar"));
    // Takes the invisible mark out again, leaving the plain characters.
    EXPECT_EQ(ReportFormatter::plain(lrm + "-$3.00"), QStringLiteral("-$3.00"));
}

TEST(ReportFormatterValues, ShowUtcTimesInLocalTime)
{
    // A null result means TZ was not set at all, which differs from set but empty; the restore
    // below relies on it.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "UTC-3");  // POSIX form: three hours east of UTC
    // The C library reads TZ again on this call, so it is needed after the change and once more
    // after the restore.
    tzset();
    // The text is made while the zone is in force but compared after the old one is back. With
    // three hours added, 11:05 UTC reads 14:05.
    const QString text = ReportFormatter().format("2025-03-07 11:05:00Z", ReportValueType::dateTime);
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    EXPECT_EQ(text, QStringLiteral("7 Mar 2025, 14:05"));
}

TEST(ReportFormatterValues, UseLocalMonthNamesWithWesternDigits)
{
    const ReportFormatter arabic(ReportCurrency{}, QStringLiteral("ar"));
    const QString date = arabic.date(QDate(2025, 3, 7));
    // The month name comes from the locale data, so the test fixes just the day and year in
    // Western digits and that the whole differs from the English form.
    EXPECT_TRUE(date.startsWith(QStringLiteral("7 ")));
    EXPECT_TRUE(date.endsWith(QStringLiteral(" 2025")));
    EXPECT_NE(date, QStringLiteral("7 Mar 2025"));
    // The language does not change how money is grouped or signed.
    EXPECT_EQ(arabic.money(-1234.5_money), lrm + "-1,234.50");
    // A locale without data falls back to the English names.
    EXPECT_EQ(ReportFormatter(ReportCurrency{}, QStringLiteral("xx")).date(QDate(2025, 3, 7)),
              QStringLiteral("7 Mar 2025"));
}

class ReportKpiValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The labels are compared as English texts, so the locale is fixed before the test body
        // runs.
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    }
    // The registry is shared by the whole process; clearing it keeps this localization state from
    // reaching the next test.
    void TearDown() override { ServiceRegistry::instance().reset(); }
};

TEST_F(ReportKpiValues, FormatTheSpecsFiguresFromTheSummary)
{
    const auto result = ReportResult::fromResponse(
        ReportKey::salesSummary, {{"data", {{"summary", {{"net_sales", "1234.5"}, {"invoices", 12}, {"returns", "x"}}}}}});
    const ReportFormatter f({QStringLiteral("$"), 2, false});
    const auto all = kpiValues(f, ReportSpec::of(ReportKey::salesSummary), result);
    // The nine figures come from the spec, though the summary holds three. The count is asserted
    // because the lines below index up to 6.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0], (KpiValue{QStringLiteral("Net sales"), QStringLiteral("$1,234.50"),
                                QStringLiteral("trending_up_rounded"), true}));
    EXPECT_EQ(all[1].value, QStringLiteral("12"));
    EXPECT_FALSE(all[1].emphasised);
    EXPECT_EQ(all[6].label, QStringLiteral("Returns"));
    // The summary's "x" is unreadable, yet the figure stays in its place and shows as zero.
    EXPECT_EQ(all[6].value, QStringLiteral("$0.00"));
    // The last argument caps how many figures are returned.
    EXPECT_EQ(kpiValues(f, ReportSpec::of(ReportKey::salesSummary), result, 4).size(), 4u);
}

} // namespace
} // namespace quillomar
