// The report keys, the lenient readers the reports use and the report catalogue.
#include "features/core/data/model/user_model.h"
#include "features/reports/domain/report_catalog.h"
#include "features/reports/domain/report_failure.h"
#include "support/qt_printers.h"
#include "utils/json_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

namespace quillomar {
namespace {

using json = nlohmann::json;
using fields::Policy;

// The expected list is compared with ReportKey::all() by position, so the order of the keys is
// tested along with their wire names and permissions. A key inserted in the middle shifts the
// pairs after it.
TEST(ReportKeys, CarryTheirWireNamesPermissionsAndTranslationKeys)
{
    // Stops the test on a wrong count, since the loop below indexes all() with positions of the
    // expected list and would read past the end of a shorter one.
    ASSERT_EQ(ReportKey::all().size(), 11u);
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"top_products", "trending_product_report.view"}, {"sales_summary", "purchase_n_sell_report.view"},
        {"profit_loss", "profit_loss_report.view"},       {"payment_methods", "purchase_n_sell_report.view"},
        {"product_sales", "purchase_n_sell_report.view"}, {"top_customers", "contacts_report.view"},
        {"sales_by_user", "sales_representative.view"},   {"registers", "register_report.view"},
        {"expenses", "expense_report.view"},               {"stock", "stock_report.view"},
        {"tax", "tax_report.view"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ReportKey key = ReportKey::all()[i];
        EXPECT_EQ(key.index(), int(i));
        EXPECT_EQ(key.wire(), QLatin1String(expected[i].first));
        EXPECT_EQ(key.permission(), QLatin1String(expected[i].second));
        // Reading the wire name back has to give the same key, which also rules out two keys
        // sharing one wire name.
        EXPECT_EQ(ReportKey::fromWire(key.wire()), key);
    }
    EXPECT_EQ(ReportKey(ReportKey::topProducts).titleKey(), QStringLiteral("report_top_products_title"));
    EXPECT_EQ(ReportKey(ReportKey::salesSummary).descriptionKey(), QStringLiteral("report_sales_summary_description"));
    EXPECT_EQ(ReportKey(ReportKey::salesByUser).name(), QStringLiteral("salesByUser"));
    // Exact and case-sensitive; only texts.
    EXPECT_FALSE(ReportKey::fromWire(QStringLiteral("TOP_PRODUCTS")));
    // Blanks are not trimmed here, unlike in the tolerant text reader tested below.
    EXPECT_FALSE(ReportKey::fromWire(QStringLiteral(" stock")));
    EXPECT_FALSE(ReportKey::fromWire(json(7)));
    EXPECT_FALSE(ReportKey::fromWire(json()));
}

// One report permission is enough to open the area, while holding just an unrelated one such as
// sell.create is not.
TEST(ReportKeys, OpenTheAreaForAdministratorsAndHoldersOfAnyReportPermission)
{
    EXPECT_FALSE(canOpenReports(nullptr));
    UserModel nobody;
    EXPECT_FALSE(canOpenReports(&nobody));
    UserModel stockOnly;
    stockOnly.allPermissions = QStringList{QStringLiteral("stock_report.view")};
    EXPECT_TRUE(canOpenReports(&stockOnly));
    UserModel other;
    other.allPermissions = QStringList{QStringLiteral("sell.create")};
    EXPECT_FALSE(canOpenReports(&other));
    UserModel admin;
    // The permission list stays empty, so the flag alone has to open the area.
    admin.isAdmin = true;
    EXPECT_TRUE(canOpenReports(&admin));
}

TEST(ReportReaders, ReadNumbersAndTextsTolerantly)
{
    // One input and what the three readers make of it; an empty optional means the value is
    // unreadable for that reader.
    struct Case {
        const char *what;
        json value;
        std::optional<double> number;
        std::optional<std::int64_t> whole;
        std::optional<QString> text;
    };
    // The readers fail independently: "12abc" and true give a text but no number. Blanks around a
    // text are dropped, so "  12.50 " gives 12.5, 12 and "12.50". Texts that spell NaN, Infinity
    // or a value too large for a double, such as 1e400, give no number, so no non-finite value
    // comes out.
    const std::vector<Case> cases = {
        {"integer", 12, 12, 12, QStringLiteral("12")},
        {"real", 12.9, 12.9, 12, QStringLiteral("12.9")},
        {"whole real keeps its point", 12.0, 12, 12, QStringLiteral("12.0")},
        {"negative real truncates towards zero", -12.9, -12.9, -12, QStringLiteral("-12.9")},
        {"text with blanks", "  12.50 ", 12.5, 12, QStringLiteral("12.50")},
        {"text integer", "7", 7, 7, QStringLiteral("7")},
        {"non-numeric text", "12abc", {}, {}, QStringLiteral("12abc")},
        {"text NaN", "NaN", {}, {}, QStringLiteral("NaN")},
        {"text Infinity", "Infinity", {}, {}, QStringLiteral("Infinity")},
        {"overflowing text", "1e400", {}, {}, QStringLiteral("1e400")},
        {"blank text", "   ", {}, {}, {}},
        {"null", nullptr, {}, {}, {}},
        {"flag", true, {}, {}, QStringLiteral("true")},
        {"list", json::array({1}), {}, {}, QStringLiteral("[1]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fields::numberOf(c.value, Policy::Lenient), c.number);
        EXPECT_EQ(fields::truncatedOf(c.value, Policy::Lenient), c.whole);
        EXPECT_EQ(fields::trimmedTextOf(c.value, Policy::Lenient), c.text);
    }
    EXPECT_FALSE(fields::truncatedOf(json(1e30), Policy::Lenient));  // beyond 64 bits: unreadable, never undefined
    // Entries that are not objects are skipped but an empty object is kept: of the four entries,
    // {"a": 1} and {} remain.
    EXPECT_EQ(fields::objectsIn(json::array({json::object({{"a", 1}}), 3, "x", json::object()})).size(), 2u);
    EXPECT_TRUE(fields::objectsIn(json::object()).empty());
}

TEST(ReportReaders, ReadDatesAndTimes)
{
    EXPECT_EQ(fields::dateOf(json("2025-03-07 14:05:00"), Policy::Lenient), QDate(2025, 3, 7));
    // Parts out of range roll over instead of being refused: month 13 of 2025 becomes January
    // 2026, and day 0 of March on the next line becomes the last day of February.
    EXPECT_EQ(fields::dateOf(json("2025-13-01"), Policy::Lenient), QDate(2026, 1, 1));
    EXPECT_EQ(fields::dateOf(json("2025-03-00"), Policy::Lenient), QDate(2025, 2, 28));
    EXPECT_FALSE(fields::dateOf(json("07/03/2025"), Policy::Lenient));
    // Eight digits that look like a date are still refused when they come as a number.
    EXPECT_FALSE(fields::dateOf(json(20250307), Policy::Lenient));
    EXPECT_FALSE(fields::dateOf(json(), Policy::Lenient));

    const auto local = fields::dateTimeOf(json("2025-03-07 11:05:00"), Policy::Lenient);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->time(), QTime(11, 5));
    const auto utc = fields::dateTimeOf(json("2025-03-07 11:05:00Z"), Policy::Lenient);
    ASSERT_TRUE(utc);
    // A time with a zone is held in UTC, the same instant; the formatter shows it in local time.
    EXPECT_EQ(utc->timeSpec(), Qt::UTC);
    EXPECT_EQ(utc->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(11, 5), Qt::UTC));
    EXPECT_FALSE(fields::dateTimeOf(json("yesterday"), Policy::Lenient));
    EXPECT_EQ(fields::dateTimeOf(json("2025-03-07"), Policy::Lenient), QDateTime(QDate(2025, 3, 7), QTime(0, 0)));
    // Six fractional digits must not stop the text from being read; the test does not say how much
    // of the fraction is kept.
    const auto fraction = fields::dateTimeOf(json("2025-03-07T11:05:00.123456Z"), Policy::Lenient);
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->toUTC().time().minute(), 5);
    // The offset is applied, not just dropped: 14:05 at +03:00 is 11:05 UTC.
    const auto offset = fields::dateTimeOf(json("2025-03-07T14:05:00+03:00"), Policy::Lenient);
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->timeSpec(), Qt::UTC);
    EXPECT_EQ(offset->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(11, 5), Qt::UTC));
}

// Puts the value under "data", the envelope ReportCatalog::fromResponse looks into.
json catalogReply(json data) { return {{"data", std::move(data)}}; }

// A report may be named by a text or by an object with a "key". The reply lists sales_summary
// first and twice, next to an unknown name and a number; the result follows the key order, holds a
// key once and skips what it cannot read.
TEST(ReportCatalogs, CollectKnownReportsInKeyOrderOnce)
{
    const auto catalog = ReportCatalog::fromResponse(catalogReply(
        {{"reports", {"sales_summary", {{"key", "top_products"}}, "TOP_PRODUCTS", "sales_summary", 7}}}));
    EXPECT_EQ(catalog.reports(), (std::vector<ReportKey>{ReportKey::topProducts, ReportKey::salesSummary}));
    EXPECT_TRUE(catalog.allows(ReportKey::topProducts));
    EXPECT_FALSE(catalog.allows(ReportKey::stock));
    EXPECT_EQ(catalog.currency(), ReportCurrency{});
    EXPECT_FALSE(catalog.today());

    // An empty list is a valid catalogue; it is a missing or mistyped list that is refused, as the
    // next test shows.
    EXPECT_TRUE(ReportCatalog::fromResponse(catalogReply({{"reports", json::array()}})).reports().empty());
}

TEST(ReportCatalogs, RefuseRepliesWithoutDataOrReportsList)
{
    // The wrong shape appears at three levels: the body itself, "data" and "reports", including a
    // reports list that sits outside "data".
    for (const json &body : {json::array(), json("<html>"), json({{"reports", json::array()}}),
                             catalogReply(json::object()), catalogReply({{"reports", json::object()}}),
                             json({{"data", json::array()}})}) {
        SCOPED_TRACE(body.dump());
        try {
            ReportCatalog::fromResponse(body);
            // Reached when nothing was thrown; an exception of another type is not caught here and
            // fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const ReportFormatError &error) {
            EXPECT_STREQ(error.what(), "Not a reports catalog");
        }
    }
}

TEST(ReportCatalogs, ReadBranchesCurrencyAndToday)
{
    // An id may be a text or a real: "12" and 12.9 both read as 12, and both branches are kept, as
    // equal ids are not merged. A blank name becomes "#12". Entries without a readable id are
    // dropped, and so is the one that is not an object.
    const auto catalog = ReportCatalog::fromResponse(catalogReply({
        {"reports", {"stock"}},
        {"locations",
         {{{"id", "12"}, {"name", "  "}}, {{"id", 12.9}, {"name", " Main "}}, {{"name", "no id"}}, "junk",
          {{"id", "x"}, {"name", "bad id"}}}},
        {"currency", {{"code", "SAR"}, {"precision", "3"}, {"symbol_placement", "AFTER"}}},
        {"today", "2025-03-31T23:10:00+03:00"},
    }));
    EXPECT_EQ(catalog.locations(),
              (std::vector<ReportLocation>{{12, QStringLiteral("#12")}, {12, QStringLiteral("Main")}}));
    // With no symbol sent, the code stands in for it. "AFTER" is matched whatever its case, and
    // the precision is read from a text.
    EXPECT_EQ(catalog.currency(), (ReportCurrency{QStringLiteral("SAR"), 3, true}));
    // The day is taken as written: 23:10 at +03:00 is already 1 April further east, for example at
    // +05:00, yet the result stays 31 March.
    EXPECT_EQ(catalog.today(), QDate(2025, 3, 31));

    struct Case {
        json object;
        ReportCurrency currency;
    };
    // The precision is held between 0 and 4, so 9 gives 4 and -1 gives 0, and an unreadable one
    // falls back to 2. A symbol wins over the code, and blank texts count as missing.
    const std::vector<Case> cases = {
        {{{"precision", 9}}, {QString(), 4, false}},
        {{{"precision", -1}}, {QString(), 0, false}},
        {{{"precision", "two"}, {"symbol", "$"}, {"code", "USD"}}, {QStringLiteral("$"), 2, false}},
        {{{"symbol", " "}, {"code", " "}, {"symbol_placement", "before"}}, {QString(), 2, false}},
        {"not an object", {QString(), 2, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object.dump());
        EXPECT_EQ(ReportCurrency::fromJson(c.object), c.currency);
    }
}

} // namespace
} // namespace quillomar
