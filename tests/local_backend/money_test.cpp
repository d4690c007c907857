// The back-end's money: a sale stored as a till uploads it, returned in steps, and every report,
// in currencies of 0, 2 and 3 places. Each line is rounded once, totals are built from the
// rounded lines, and a line's returns together give back exactly what was paid for it.
#include "backend/backend_store.h"
#include "backend/local_backend.h"
#include "backend/sample_business.h"
#include "support/test_backend.h"
#include "backend/report_builder.h"
#include "backend/report_figures.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace quillomar::test {
namespace {

using MJson = nlohmann::ordered_json;

// The back-end's upload and register endpoints and its report builder, answering requests
// handed to them directly, for a business whose currency has `places` decimals.
class MoneyBook {
public:
    explicit MoneyBook(int places) : sync(routes), shifts(routes, QStringLiteral("1"), QStringLiteral("1")), places(places)
    {
        sync.checkRefunds(places);
    }

    MJson post(const QString &path, const MJson &body)
    {
        RecordedRequest request;
        request.method = "POST";
        request.path = path;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QByteArray::fromStdString(body.dump());
        return MJson::parse(routes.respond(request).body.toStdString(), nullptr, false);
    }

    MJson report(const char *key)
    {
        backend::ReportBuilder::Sources sources{sync, shifts};
        sources.places = places;
        sources.today = QDate(2026, 3, 7);
        sources.taxes = {MJson{{"id", 1}, {"name", "VAT"}, {"amount", 15}}};
        const auto reply = builder.report(sources, MJson{{"is_admin", true}}, QString::fromLatin1(key),
                                          {{QStringLiteral("start_date"), QStringLiteral("2026-03-07")},
                                           {QStringLiteral("end_date"), QStringLiteral("2026-03-07")}});
        EXPECT_EQ(reply.status, 200) << key << ' ' << reply.body.dump();
        return reply.json()["data"];
    }

    // A figure of a report as a whole number of the currency's smallest unit; a figure with more
    // places than the currency's fails the test.
    long long units(const MJson &figure) const
    {
        const double scaled = figure.get<double>() * std::pow(10.0, places);
        EXPECT_NEAR(scaled, std::round(scaled), 1e-6) << figure.dump() << " has more than " << places << " places";
        return std::llround(scaled);
    }
    long long units(const char *text) const { return units(MJson(std::stod(text))); }
    long long sum(const MJson &rows, const char *column) const
    {
        long long total = 0;
        for (const auto &row : rows)
            total += units(row[column]);
        return total;
    }

    TestBackend routes;
    SyncBackendFake sync;
    ShiftBackendFake shifts;
    backend::ReportBuilder builder;
    int places;
};

// The local back-end of five products on a file of its own, and a till signed in to it with the
// sample account that sends its requests as the application does (JSON, with the session).
class SignedInTill {
public:
    explicit SignedInTill(const char *fileName) : server(options(dir, fileName)) {}
    // A back-end on a file of a folder of the caller's, which outlives it (to start again on it).
    SignedInTill(const QTemporaryDir &folder, const char *fileName) : server(options(folder, fileName)) {}

    // Listens and signs in; false when either fails.
    bool signIn()
    {
        if (!dir.isValid() || !server.listen())
            return false;
        const auto login = send("POST", QStringLiteral("connector/api/pos/login"),
                                {{"username", server.username()}, {"password", server.password()}});
        authorization = "Bearer " + QByteArray::fromStdString(login.value("access_token", std::string()));
        return login.contains("access_token");
    }

    // The reply's body; its HTTP status in `status` when asked.
    nlohmann::json send(const QByteArray &method, const QString &path, const nlohmann::json &body,
                        int *status = nullptr)
    {
        QNetworkRequest request(QUrl(server.origin().toString() + QStringLiteral("/public/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply =
            network.sendCustomRequest(request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    }

    QTemporaryDir dir;
    backend::LocalBackend server;

private:
    static backend::LocalBackendOptions options(const QTemporaryDir &dir, const char *fileName)
    {
        backend::LocalBackendOptions options;
        options.databasePath = dir.filePath(QString::fromLatin1(fileName));
        options.productCount = 5;
        return options;
    }

    QNetworkAccessManager network;
    QByteArray authorization;
};

TEST(LocalBackendMoney, EveryFigureIsInTheCurrencysPlacesAndReturnsGiveBackWhatWasPaid)
{
    struct Step {
        int quantity;
        // What the returned units were paid for, the invoice discount's share taken off: the
        // back-end takes exactly this and refuses a smallest unit more.
        const char *refund;
    };
    struct Case {
        const char *name;
        int places;
        MJson line;       // the one sale line as the till uploads it (quantity, prices, discount)
        MJson sale;       // the sale's own discount, shipping
        const char *paid; // the sale's total
        const char *lineTotal;
        const char *tax; // within what was paid: the lines' tax scaled by the invoice discount
        std::vector<Step> returns;
    };
    const std::vector<Case> cases = {
        // 2.88 with tax, 0.50 off each before tax: 2.3050 a unit, 16.135 for seven, paid 16.14.
        {"fixed line discount on a tax-inclusive price", 2,
         {{"quantity", 7}, {"unit_price", 2.5043}, {"unit_price_inc_tax", 2.88}, {"discount_amount", 0.5},
          {"discount_type", "fixed"}, {"tax_rate_id", 1}},
         MJson::object(), "16.14", "16.14", "2.10", {{1, "2.31"}, {2, "4.61"}, {4, "9.22"}}},
        {"percentage line discount, three places", 3,
         {{"quantity", 3}, {"unit_price", 0.9696}, {"unit_price_inc_tax", 1.115}, {"discount_amount", 10},
          {"discount_type", "percentage"}, {"tax_rate_id", 1}},
         MJson::object(), "3.011", "3.011", "0.393", {{1, "1.004"}, {2, "2.007"}}},
        {"a unit price with three decimals", 2,
         {{"quantity", 3}, {"unit_price", 2.345}, {"unit_price_inc_tax", 2.345}},
         MJson::object(), "7.04", "7.04", "0.00", {{1, "2.35"}, {2, "4.69"}}},
        {"a unit price with three decimals, no places", 0,
         {{"quantity", 3}, {"unit_price", 2.345}, {"unit_price_inc_tax", 2.345}},
         MJson::object(), "7", "7", "0", {{1, "2"}, {1, "3"}, {1, "2"}}},
        // 10 % of 9.99 is 1.00; one unit at a time gives back 3.00, 2.99 and 3.00.
        {"10 % invoice discount", 2,
         {{"quantity", 3}, {"unit_price", 3.33}, {"unit_price_inc_tax", 3.33}},
         {{"discount_type", "percentage"}, {"discount_amount", 10}}, "8.99", "9.99", "0.00",
         {{1, "3.00"}, {1, "2.99"}, {1, "3.00"}}},
        {"15 % invoice discount", 2,
         {{"quantity", 1}, {"unit_price", 4.1}, {"unit_price_inc_tax", 4.1}},
         {{"discount_type", "percentage"}, {"discount_amount", 15}}, "3.48", "4.10", "0.00", {{1, "3.48"}}},
        {"shipping, three places", 3,
         {{"quantity", 2}, {"unit_price", 5.125}, {"unit_price_inc_tax", 5.125}},
         {{"shipping_charges", 1.5}}, "11.750", "10.250", "0.000", {{1, "5.125"}, {1, "5.125"}}},
        // Reward points redeemed lessen what was paid as a discount does, and the tax within
        // it: the lines' 39 of tax on 300 is 36 of the 280 paid.
        {"reward points, no places", 0,
         {{"quantity", 2}, {"unit_price", 130.4348}, {"unit_price_inc_tax", 150}, {"tax_rate_id", 1}},
         MJson::object(), "280", "300", "36", {{1, "140"}, {1, "140"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MoneyBook book(c.places);
        MJson sale{{"invoice_no", "M-1"}, {"local_id", "M-1"}, {"location_id", "1"}, {"contact_id", "1"},
                   {"status", "final"}, {"transaction_date", "2026-03-07 10:15:00"},
                   {"final_total", std::stod(c.paid)}, {"products", MJson::array({c.line})},
                   {"payments", MJson::array({{{"amount", std::stod(c.paid)}, {"method", "cash"}}})}};
        for (const auto &[key, value] : c.sale.items())
            sale[key] = value;
        book.post(QStringLiteral("connector/api/sync-manger"), {{"sell_requests", MJson::array({{{"sells", {sale}}}})}});
        const auto stored = book.sync.sale(QStringLiteral("M-1"));
        ASSERT_TRUE(stored.has_value());
        const MJson lineId = stored->row["sell_lines"][0]["id"];
        const long long paid = book.units(c.paid);
        const long long shipping = book.units(MJson(c.sale.value("shipping_charges", 0.0)));

        long long refunded = 0;
        int returned = 0;
        for (std::size_t step = 0; step <= c.returns.size(); ++step) {
            SCOPED_TRACE("after " + std::to_string(step) + " returns");
            const MJson products = book.report("product_sales");
            EXPECT_EQ(book.sum(products["rows"], "revenue"), book.units(products["summary"]["total_revenue"]));
            const MJson top = book.report("top_products");
            EXPECT_EQ(book.sum(top["top_by_revenue"], "revenue"), book.units(top["summary"]["total_revenue"]));
            const MJson tax = book.report("tax");
            EXPECT_EQ(book.sum(tax["rows"], "tax_amount"), book.units(tax["summary"]["output_tax"]));
            EXPECT_EQ(book.sum(tax["rows"], "taxable_amount") + book.sum(tax["rows"], "tax_amount"),
                      paid - shipping - refunded)
                << "a rate's taxable amount and tax add up to what its lines were paid, less refunds";
            const MJson summary = book.report("sales_summary");
            const MJson &figures = summary["summary"];
            const long long net = book.units(figures["net_sales"]);
            EXPECT_EQ(net, paid - shipping - refunded);
            EXPECT_EQ(book.units(figures["returns"]), refunded);
            EXPECT_EQ(net, book.units(figures["gross_sales"]) - book.units(figures["discounts"]) - refunded);
            EXPECT_EQ(book.sum(summary["series"], "value"), net) << "the days add up to the net sales";
            EXPECT_EQ(book.sum(summary["by_hour"], "value"), net) << "the hours count the returns as the days do";
            for (const char *figure : {"average_sale", "tax", "shipping"})
                book.units(figures[figure]);
            const MJson profit = book.report("profit_loss");
            for (const auto &[name, figure] : profit["summary"].items())
                if (name != "gross_margin_percent")
                    book.units(figure);
            EXPECT_EQ(book.units(profit["summary"]["net_sales"]), net - book.units(figures["tax"]))
                << "the profit counts the net sales before the tax the summary shows";
            EXPECT_EQ(book.units(figures["tax"]), book.units(tax["summary"]["output_tax"]));
            if (step == 0) {
                EXPECT_EQ(book.units(products["summary"]["total_revenue"]), book.units(c.lineTotal));
                EXPECT_EQ(book.units(tax["summary"]["output_tax"]), book.units(c.tax));
                EXPECT_EQ(book.units(summary["summary"]["tax"]), book.units(c.tax)) << "the summary counts it alike";
                EXPECT_EQ(book.units(book.report("payment_methods")["summary"]["total"]), paid);
            }
            if (step == c.returns.size())
                break;

            const Step &back = c.returns[step];
            const auto returnOf = [&](const std::string &localId, double refund) {
                return MJson{{"local_id", localId}, {"transaction_id", stored->id}, {"final_total", refund},
                             {"transaction_date", "2026-03-07 16:30:00"},
                             {"products", MJson::array({{{"sell_line_id", lineId}, {"quantity", back.quantity}}})}};
            };
            // A smallest unit more than the returned units were paid for is refused, and
            // changes nothing; the refund itself is taken.
            const double tooMuch = std::stod(back.refund) + std::pow(10.0, -c.places);
            const MJson refused = book.post(QStringLiteral("connector/api/sell-return"),
                                            returnOf("over-" + std::to_string(step), tooMuch));
            EXPECT_EQ(refused.value("status_code", 0), 422) << refused.dump();
            const MJson accepted = book.post(QStringLiteral("connector/api/sell-return"),
                                             returnOf("back-" + std::to_string(step), std::stod(back.refund)));
            ASSERT_EQ(accepted.value("status_code", 0), 200) << accepted.dump();
            refunded += book.units(back.refund);
            returned += back.quantity;
        }
        EXPECT_EQ(returned, c.line["quantity"].get<int>());
        EXPECT_EQ(refunded, paid - shipping) << "the returns gave back what the lines were paid for";
        EXPECT_EQ(book.units(book.report("product_sales")["summary"]["total_revenue"]), 0);
        EXPECT_EQ(book.units(book.report("tax")["summary"]["output_tax"]), 0);
        EXPECT_EQ(book.sync.returns().size(), c.returns.size()) << "no refused return was stored";
    }
}

// The drawer's expected cash is counted exactly (never 0.30000000000000004), takes the refunds
// out, and the registers report shows it as kept.
TEST(LocalBackendMoney, ExpectedCashIsCountedExactlyAndRefundsLeaveTheDrawer)
{
    SignedInTill till("money.sqlite");
    ASSERT_TRUE(till.signIn());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const std::string at = today.toStdString() + " 09:00:00";
    till.send("POST", QStringLiteral("connector/api/cash-register"),
              {{"local_id", "r-m"}, {"location_id", "1"}, {"created_at", at},
               {"cash_register_transactions",
                nlohmann::json::array({{{"amount", "0.10"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}})}});
    const auto line = [](int quantity) {
        return nlohmann::json{{"product_id", "1"}, {"variation_id", 3}, {"quantity", quantity}, {"unit_price", 0.1},
                              {"unit_price_inc_tax", 0.1}};
    };
    const auto sale = [&](const char *invoice, double total, int quantity) {
        return nlohmann::json{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "1"},
                              {"status", "final"}, {"transaction_date", at}, {"final_total", total},
                              {"products", nlohmann::json::array({line(quantity)})},
                              {"payments", nlohmann::json::array({{{"amount", total}, {"method", "cash"}}})}};
    };
    till.send("POST", QStringLiteral("connector/api/sync-manger"),
              {{"sell_requests",
                nlohmann::json::array({{{"sells", nlohmann::json::array({sale("C-1", 0.2, 2), sale("C-2", 0.7, 7)})}}})}});
    const auto first = till.server.uploads().sale(QStringLiteral("C-2"));
    ASSERT_TRUE(first.has_value());
    // Three of the seven back: 0.30 leaves the drawer.
    const auto back = till.send("POST", QStringLiteral("connector/api/sell-return"),
                                {{"local_id", "RN-m"}, {"transaction_id", first->id}, {"final_total", 0.3},
                                 {"transaction_date", at},
                                 {"products", nlohmann::json::array({{{"sell_line_id", first->row["sell_lines"][0]["id"]},
                                                                      {"quantity", 3}}})}});
    ASSERT_EQ(back.value("status_code", 0), 200) << back.dump();
    ASSERT_EQ(till.server.shifts().registers().size(), 1u);
    EXPECT_EQ(till.server.shifts().registers().front().expectedCash, *backend::Exact::parse("0.7"))
        << "0.10 + 0.20 + 0.70 - 0.30, exactly";
    const auto registers = till.send("GET",
                                     QStringLiteral("connector/api/pos/reports/registers?start_date=") + today
                                         + QStringLiteral("&end_date=") + today,
                                     nullptr);
    EXPECT_EQ(registers["data"]["rows"][0]["expected_cash"].dump(), "0.7") << registers.dump();
    const auto summary = till.send("GET",
                                   QStringLiteral("connector/api/pos/reports/sales_summary?start_date=") + today
                                       + QStringLiteral("&end_date=") + today,
                                   nullptr);
    EXPECT_EQ(summary["data"]["summary"]["returns"].dump(), "0.3") << summary.dump();
    EXPECT_EQ(summary["data"]["summary"]["net_sales"].dump(), "0.6") << summary.dump();
}

// The drawer's expected cash stays exact at the bound of what a sale may carry and past it: a
// tender of 999999999999.00 for 42.77 puts 42.77 in the drawer, the count closes to the cent,
// and two sales of 10^12 in cash make a sum past the bound that is counted on exactly.
TEST(LocalBackendMoney, TheExpectedCashIsExactAtTheBound)
{
    SignedInTill till("bound-cash.sqlite");
    ASSERT_TRUE(till.signIn());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const std::string at = today.toStdString() + " 09:00:00";
    const auto open = [&](const char *key) {
        till.send("POST", QStringLiteral("connector/api/cash-register"),
                  {{"local_id", key}, {"location_id", "1"}, {"created_at", at},
                   {"cash_register_transactions", nlohmann::json::array({{{"amount", "0.10"}, {"pay_method", "cash"},
                                                                          {"transaction_type", "initial"}}})}});
    };
    const auto sell = [&](const std::vector<std::vector<const char *>> &sales) {
        nlohmann::json sells = nlohmann::json::array();
        for (const auto &s : sales) // invoice, price, tendered, change
            sells.push_back({{"invoice_no", s[0]}, {"local_id", s[0]}, {"location_id", "1"}, {"status", "final"},
                             {"transaction_date", at}, {"final_total", s[1]},
                             {"products", nlohmann::json::array({{{"product_id", "1"}, {"variation_id", 3},
                                                                  {"quantity", 1}, {"unit_price", s[1]},
                                                                  {"unit_price_inc_tax", s[1]}}})},
                             {"payments", nlohmann::json::array({{{"amount", s[2]}, {"method", "cash"}}})},
                             {"change_return", s[3]}});
        const auto reply = till.send("POST", QStringLiteral("connector/api/sync-manger"),
                                     {{"sell_requests", nlohmann::json::array({{{"sells", sells}}})}});
        for (const auto &row : reply["data"]["sell_requests"])
            EXPECT_EQ(row.value("status_code", 0), 200) << reply.dump();
    };
    const auto report = [&](std::size_t row) {
        return till.send("GET",
                         QStringLiteral("connector/api/pos/reports/registers?start_date=") + today
                             + QStringLiteral("&end_date=") + today,
                         nullptr)["data"]["rows"][row];
    };
    const auto registers = [&till] { return till.server.shifts().registers(); };

    open("r-1");
    sell({{"X-1", "42.77", "999999999999", "999999999956.23"}, {"X-2", "999999999900", "999999999900", "0"}});
    ASSERT_EQ(registers().size(), 1u);
    EXPECT_EQ(registers().back().expectedCash.text(2), "999999999942.87");
    EXPECT_EQ(report(0)["expected_cash"].dump(), "999999999942.87");
    till.send("PUT", QStringLiteral("connector/api/cash-register/") + registers().back().id,
              {{"closed_at", today.toStdString() + " 12:00:00"}, {"closing_amount", "999999999942.80"}});
    EXPECT_EQ(report(0)["difference"].dump(), "-0.07");

    // Two sales at the bound: the drawer's sum goes past it, and stays exact.
    open("r-2");
    sell({{"X-3", "1000000000000", "1000000000000", "0"}, {"X-4", "1000000000000", "1000000000000", "0"}});
    ASSERT_EQ(registers().size(), 2u);
    EXPECT_EQ(registers().back().expectedCash.text(2), "2000000000000.10");
    EXPECT_EQ(report(1)["expected_cash"].dump(), "2000000000000.1");
}

// A sale whose money cannot be a till's is refused in its own row with the reason, and the batch's
// other sales are stored: a total that does not follow from the sale's lines by the pricing rule
// (in the currency's places), payments that are not above zero or pay more than the total by
// card, change that is not what was paid less the total, and prices below zero. A refused sale
// books nothing on the register.
TEST(LocalBackendMoney, ASaleWhoseMoneyDoesNotFollowFromItsLinesIsRefusedInItsRowWithTheReason)
{
    SignedInTill till("figures.sqlite");
    ASSERT_TRUE(till.signIn());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const std::string at = today.toStdString() + " 09:00:00";
    till.send("POST", QStringLiteral("connector/api/cash-register"),
              {{"local_id", "r-f"}, {"location_id", "1"}, {"created_at", at},
               {"cash_register_transactions",
                nlohmann::json::array({{{"amount", "100.00"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}})}});
    using J = nlohmann::json;
    const auto cash = [](const char *amount) { return J{{"amount", amount}, {"method", "cash"}}; };
    const auto card = [](const char *amount) { return J{{"amount", amount}, {"method", "card"}}; };
    // Two at 10.00 before 15 % tax: 23.00; paid 30.00 in cash, 7.00 back.
    const J line{{"product_id", "1"}, {"variation_id", 3}, {"quantity", 2}, {"unit_price", 10},
                 {"unit_price_inc_tax", 11.5}, {"tax_rate_id", 1}};
    const J sale{{"location_id", "1"}, {"contact_id", "1"}, {"status", "final"}, {"transaction_date", at},
                 {"final_total", "23.00"}, {"products", J::array({line})}, {"payments", J::array({cash("30.00")})},
                 {"change_return", 7}};
    const auto with = [&](const J &lineChanges, const J &saleChanges) {
        J changed = sale;
        J changedLine = line;
        if (lineChanges.is_object())
            changedLine.update(lineChanges);
        changed["products"] = J::array({changedLine});
        if (saleChanges.is_object())
            changed.update(saleChanges);
        return changed;
    };
    const J modifiers{{"modifier", {"4", "5"}}, {"modifier_price", {"2.5", "0.125"}},
                      {"modifier_quantity", {"2", "2"}}, {"modifier_set_id", {"2", "2"}}};
    struct Case {
        const char *name;
        J sale;
        const char *refusal; // part of the reason; null when the sale is taken
        const char *cashIn;  // what it puts in the drawer when taken
    };
    const std::vector<Case> cases = {
        {"as the till makes it", sale, nullptr, "23.00"},
        {"a total of 10^12 on lines of 23.00", with({}, {{"final_total", "1000000000000"},
                                                         {"payments", J::array({card("1000000000000")})},
                                                         {"change_return", nullptr}}),
         "does not follow from its lines", nullptr},
        {"10^12 of change", with({}, {{"change_return", "1000000000000"}}), "change", nullptr},
        {"less change than was paid over", with({}, {{"change_return", "6.99"}}), "change 6.99", nullptr},
        {"change with nothing paid over", with({}, {{"payments", J::array({card("23.00")})}}), "change 7.00",
         nullptr},
        {"paid over by card", with({}, {{"payments", J::array({card("30.00")})}}), "card and other payments",
         nullptr},
        {"a payment of nothing", with({}, {{"payments", J::array({cash("30.00"), card("0")})}}),
         "must be above zero", nullptr},
        {"a price below zero", with({{"unit_price", -10}, {"unit_price_inc_tax", -11.5}},
                                    {{"final_total", "-23.00"}, {"payments", J::array()}, {"change_return", 0}}),
         "priced below zero", nullptr},
        {"a modifier priced below zero",
         with({{"modifier", {"4"}}, {"modifier_price", {"-25"}}, {"modifier_quantity", {"1"}}, {"modifier_set_id", {"2"}}},
              {{"final_total", "-2.00"}, {"payments", J::array()}, {"change_return", 0}}),
         "modifier of the sale is priced below zero", nullptr},
        {"a line discount past the price", with({{"discount_amount", 11}, {"discount_type", "fixed"}},
                                                 {{"final_total", "0"}, {"payments", J::array()}, {"change_return", 0}}),
         "more than its price", nullptr},
        {"a discount and points past the lines",
         with({}, {{"discount_amount", 20}, {"discount_type", "fixed"}, {"rp_redeemed", 5}, {"rp_redeemed_amount", 5},
                   {"final_total", "0"}, {"payments", J::array()}, {"change_return", 0}}),
         "more than its lines", nullptr},
        {"no total", with({}, {{"final_total", nullptr}}), "final_total", nullptr},
        // What the till makes: a line discount before tax, 10 % off, points and shipping; modifiers;
        // a total a double left a little off; a sale paid in part; credit; suspended.
        {"discounts, points and shipping",
         with({{"discount_amount", 0.5}, {"discount_type", "fixed"}},
              {{"discount_amount", 10}, {"discount_type", "percentage"}, {"rp_redeemed", 3}, {"rp_redeemed_amount", 1.5},
               {"shipping_charges", 4.75}, {"final_total", "22.91"}, {"payments", J::array({card("10"), cash("20")})},
               {"change_return", 7.09}}),
         nullptr, "12.91"},
        {"modifiers", with(modifiers, {{"final_total", "28.25"}, {"payments", J::array({card("28.25")})},
                                       {"change_return", nullptr}}),
         nullptr, "0.00"},
        {"a total a double carried", with({}, {{"final_total", 22.999999999999996}}), nullptr, "23.00"},
        {"paid in part", with({}, {{"payments", J::array({cash("20.00")})}, {"change_return", 0}}), nullptr, "20.00"},
        {"on credit", with({}, {{"is_credit_sale", 1}, {"payments", J::array()}, {"change_return", 0}}), nullptr, "0.00"},
        {"suspended", with({}, {{"is_suspend", 1}, {"payments", J::array()}, {"change_return", nullptr}}), nullptr,
         "0.00"},
    };
    J sells = J::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        J element = cases[i].sale;
        element["invoice_no"] = element["local_id"] = "F-" + std::to_string(i + 1);
        sells.push_back(element);
    }
    int status = 0;
    const auto reply = till.send("POST", QStringLiteral("connector/api/sync-manger"),
                                 {{"sell_requests", J::array({{{"sells", sells}}})}}, &status);
    ASSERT_EQ(status, 200) << reply.dump();
    const J &rows = reply["data"]["sell_requests"];
    ASSERT_EQ(rows.size(), cases.size()) << reply.dump();
    auto cashIn = *backend::Exact::parse("100");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string number = "F-" + std::to_string(i + 1);
        const J &row = rows[i];
        const auto stored = till.server.uploads().sale(QString::fromStdString(number));
        if (!c.refusal) {
            EXPECT_EQ(row.value("status_code", 0), 200) << row.dump();
            EXPECT_TRUE(stored.has_value());
            cashIn += *backend::Exact::parse(c.cashIn);
            continue;
        }
        EXPECT_EQ(row.value("status_code", 0), 422) << row.dump();
        EXPECT_EQ(row.value("sync_status", 0), 2) << row.dump();
        EXPECT_EQ(row.value("local_id", std::string()), number);
        EXPECT_NE(row.value("message", std::string()).find(c.refusal), std::string::npos) << row.dump();
        EXPECT_FALSE(stored.has_value());
    }
    ASSERT_EQ(till.server.shifts().registers().size(), 1u);
    EXPECT_EQ(till.server.shifts().registers().front().expectedCash, cashIn) << "only the sales taken are booked";
}

// An expense or a sale line whose money or quantity no till makes is refused in its own row with
// the reason, and the batch's other records are stored: an expense total or payment below zero,
// payments past the total or past the bound, a sale line of no units or fewer, a modifier of
// fewer than none. A refused record books nothing on the register and moves no stock; what the
// till's expense form and cart make is taken (the forms themselves are tried in the till's own
// tests, through the same check).
TEST(LocalBackendMoney, AnExpenseOrASaleLineNoTillMakesIsRefusedInItsRow)
{
    SignedInTill till("expenses.sqlite");
    ASSERT_TRUE(till.signIn());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const std::string at = today.toStdString() + " 09:00:00";
    till.send("POST", QStringLiteral("connector/api/cash-register"),
              {{"local_id", "r-e"}, {"location_id", "1"}, {"created_at", at},
               {"cash_register_transactions",
                nlohmann::json::array({{{"amount", "100.00"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}})}});
    using J = nlohmann::json;
    const auto stockAtBranch1 = [&till](int variation) {
        const J list = till.send("GET", QStringLiteral("connector/api/variation"), nullptr);
        for (const auto &row : list["data"])
            if (row.value("variation_id", 0) == variation)
                for (const auto &detail : row["variation_location_details"])
                    if (detail["location_id"].dump() == "1")
                        return QString::fromStdString(detail.value("qty_available", std::string())).toDouble();
        ADD_FAILURE() << "no stock of variation " << variation << " at branch 1";
        return 0.0;
    };
    const double stockBefore = stockAtBranch1(3);

    // Expenses as the till's form makes them (its amounts as the shortest decimal text), and not.
    const auto cash = [](const char *amount) { return J::array({{{"amount", amount}, {"method", "cash"}}}); };
    struct Expense {
        const char *name;
        J total;
        J payments;
        const char *refusal; // part of the reason; null when the expense is taken
        const char *cashOut; // what it takes from the drawer when taken
    };
    const std::vector<Expense> expenses = {
        {"paid in full", "12.5", cash("12.5"), nullptr, "12.50"},
        {"paid in part", 40, cash("15.0"), nullptr, "15.00"},
        {"not paid yet", "7.25", J::array(), nullptr, "0.00"},
        {"a total below zero", "-50.00", J::array(), "total is below zero", nullptr},
        {"a total and its payment below zero", "-50.00", cash("-50.00"), "below zero", nullptr},
        {"a payment below zero", "10", cash("-5"), "payment of the expense is below zero", nullptr},
        {"paid more than its total", "1.00", cash("40.00"), "come to 40.00, more than its total 1.00", nullptr},
        {"two payments past the total", "10", J::array({{{"amount", "6"}, {"method", "cash"}}, {{"amount", "4.01"}, {"method", "card"}}}),
         "more than its total", nullptr},
        {"a total past the bound", "1000000000000.01", cash("1000000000000.01"), "out of range", nullptr},
    };
    J expenseRequests = J::array();
    for (std::size_t i = 0; i < expenses.size(); ++i)
        expenseRequests.push_back({{"local_id", std::to_string(i + 1) + " Expense"}, {"location_id", 1},
                                   {"final_total", expenses[i].total}, {"transaction_date", at},
                                   {"expense_category_id", 1}, {"payment", expenses[i].payments}});

    // Sales of one line of variation 3 at 10.00 before 15 % tax; only the first is a till's.
    const auto sale = [&](int quantity, const char *total, const J &lineChanges) {
        J line{{"product_id", "1"}, {"variation_id", 3}, {"quantity", quantity}, {"unit_price", 10},
               {"unit_price_inc_tax", 11.5}, {"tax_rate_id", 1}};
        line.update(lineChanges);
        return J{{"location_id", "1"}, {"contact_id", "1"}, {"status", "final"}, {"transaction_date", at},
                 {"final_total", total}, {"products", J::array({line})},
                 {"payments", std::string(total).front() == '-' || std::string(total) == "0" ? J::array() : cash(total)}};
    };
    struct Sale {
        const char *name;
        J sale;
        const char *refusal;
    };
    const std::vector<Sale> sales = {
        {"two units, as the cart makes it", sale(2, "23.00", J::object()), nullptr},
        {"a line of -1 units", sale(-1, "-11.50", J::object()), "quantity above zero"},
        {"a line of no units", sale(0, "0", J::object()), "quantity above zero"},
        {"a line without a quantity", sale(1, "0", {{"quantity", nullptr}}), "quantity above zero"},
        {"a modifier of -1", sale(1, "9.00", {{"modifier", {"4"}}, {"modifier_price", {"2.5"}},
                                             {"modifier_quantity", {"-1"}}, {"modifier_set_id", {"2"}}}),
         "modifier of the sale has a quantity below zero"},
    };
    J sells = J::array();
    for (std::size_t i = 0; i < sales.size(); ++i) {
        J element = sales[i].sale;
        element["invoice_no"] = element["local_id"] = "Q-" + std::to_string(i + 1);
        sells.push_back(element);
    }

    int status = 0;
    const J reply = till.send("POST", QStringLiteral("connector/api/sync-manger"),
                              {{"sell_requests", J::array({{{"sells", sells}}})}, {"expense_requests", expenseRequests}},
                              &status);
    ASSERT_EQ(status, 200) << reply.dump();
    const auto expectRow = [](const J &row, const std::string &localId, const char *refusal) {
        if (!refusal) {
            EXPECT_EQ(row.value("status_code", 0), 200) << row.dump();
            return;
        }
        EXPECT_EQ(row.value("status_code", 0), 422) << row.dump();
        EXPECT_EQ(row.value("sync_status", 0), 2) << row.dump();
        EXPECT_EQ(row.value("local_id", std::string()), localId);
        EXPECT_NE(row.value("message", std::string()).find(refusal), std::string::npos) << row.dump();
    };
    const J &expenseRows = reply["data"]["expense_requests"];
    ASSERT_EQ(expenseRows.size(), expenses.size()) << reply.dump();
    auto drawer = *backend::Exact::parse("100") + *backend::Exact::parse("23.00");
    std::size_t expensesTaken = 0;
    for (std::size_t i = 0; i < expenses.size(); ++i) {
        SCOPED_TRACE(expenses[i].name);
        expectRow(expenseRows[i], std::to_string(i + 1) + " Expense", expenses[i].refusal);
        if (!expenses[i].refusal) {
            drawer -= *backend::Exact::parse(expenses[i].cashOut);
            ++expensesTaken;
        }
    }
    EXPECT_EQ(till.server.uploads().expenses().size(), expensesTaken) << "only the expenses taken are stored";
    const J &saleRows = reply["data"]["sell_requests"];
    ASSERT_EQ(saleRows.size(), sales.size()) << reply.dump();
    for (std::size_t i = 0; i < sales.size(); ++i) {
        SCOPED_TRACE(sales[i].name);
        const std::string number = "Q-" + std::to_string(i + 1);
        expectRow(saleRows[i], number, sales[i].refusal);
        EXPECT_EQ(till.server.uploads().sale(QString::fromStdString(number)).has_value(), !sales[i].refusal);
    }
    ASSERT_EQ(till.server.shifts().registers().size(), 1u);
    EXPECT_EQ(till.server.shifts().registers().front().expectedCash.text(2), drawer.text(2))
        << "100.00 opened, 23.00 sold, and only the expenses taken paid out";
    EXPECT_DOUBLE_EQ(stockAtBranch1(3), stockBefore - 2) << "only the till's sale took stock; none came back";
}

// A return gives back at most what was paid: only a completed sale is returned, and what its
// returns refund never passes the sale's payments, nor what the returned units were paid for.
// Refused returns are answered 422 with a message, as a row the till keeps, and store nothing.
TEST(LocalBackendMoney, RefundsNeverExceedWhatWasPaid)
{
    struct Refund {
        int quantity;
        const char *amount;
        int status; // the row's "status_code"
    };
    struct Case {
        const char *name;
        MJson sale;                  // the sale's own fields over a final sale paid in full
        std::vector<MJson> lines;    // quantity and price of each line
        std::vector<Refund> refunds; // each of the first line
    };
    const auto line = [](int quantity, double price) {
        return MJson{{"quantity", quantity}, {"unit_price", price}, {"unit_price_inc_tax", price}};
    };
    const auto paid = [](double amount) { return MJson::array({{{"amount", amount}, {"method", "cash"}}}); };
    const std::vector<Case> cases = {
        {"fully paid: the units come back once", {{"final_total", 30}, {"payments", paid(30)}}, {line(3, 10)},
         {{3, "30.00", 200}, {3, "30.00", 422}}},
        {"fully paid, in steps", {{"final_total", 30}, {"payments", paid(30)}}, {line(3, 10)},
         {{1, "10.01", 422}, {1, "10.00", 200}, {2, "20.00", 200}, {1, "0.00", 422}}},
        // 100.00 sold, 30.00 paid in: the refunds stop at 30.00, whatever the units were worth.
        {"partly paid", {{"final_total", 100}, {"payments", paid(30)}}, {line(10, 10)},
         {{10, "100.00", 422}, {3, "30.00", 200}, {3, "0.01", 422}, {3, "0.00", 200}}},
        {"paid 10 of 1000", {{"final_total", 1000}, {"payments", paid(10)}}, {line(10, 100)},
         {{10, "1000.00", 422}, {10, "10.01", 422}, {10, "10.00", 200}}},
        {"never paid (a credit sale)", {{"final_total", 50}, {"payments", MJson::array()}}, {line(5, 10)},
         {{5, "0.01", 422}, {5, "0.00", 200}}},
        // +100 and -100 come to 0: nothing was paid for the +100 line.
        {"lines that cancel out", {{"final_total", 0}, {"payments", MJson::array()}}, {line(1, 100), line(-1, 100)},
         {{1, "100.00", 422}, {1, "0.00", 200}}},
        {"a suspended sale", {{"final_total", 30}, {"payments", MJson::array()}, {"is_suspend", 1}}, {line(3, 10)},
         {{3, "30.00", 422}, {3, "0.00", 422}}},
        {"a draft", {{"status", "draft"}, {"final_total", 30}, {"payments", MJson::array()}}, {line(3, 10)},
         {{3, "30.00", 422}}},
        {"a quotation", {{"status", "quotation"}, {"final_total", 30}, {"payments", paid(30)}}, {line(3, 10)},
         {{3, "30.00", 422}}},
        // Change given back is not paid in: 40 tendered for 30 with 10 back.
        {"change given", {{"final_total", 30}, {"payments", paid(40)}, {"change_return", 10}}, {line(3, 10)},
         {{3, "30.01", 422}, {3, "30.00", 200}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MoneyBook book(2);
        MJson sale{{"invoice_no", "R-1"}, {"local_id", "R-1"}, {"location_id", "1"}, {"contact_id", "1"},
                   {"status", "final"}, {"transaction_date", "2026-03-07 10:15:00"},
                   {"products", MJson::array()}};
        for (const auto &l : c.lines)
            sale["products"].push_back(l);
        for (const auto &[key, value] : c.sale.items())
            sale[key] = value;
        book.post(QStringLiteral("connector/api/sync-manger"), {{"sell_requests", MJson::array({{{"sells", {sale}}}})}});
        const auto stored = book.sync.sale(QStringLiteral("R-1"));
        ASSERT_TRUE(stored.has_value());
        const MJson lineId = stored->row["sell_lines"][0]["id"];
        long long refunded = 0;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < c.refunds.size(); ++i) {
            const Refund &r = c.refunds[i];
            SCOPED_TRACE("refund " + std::to_string(i) + " of " + r.amount);
            const MJson reply = book.post(
                QStringLiteral("connector/api/sell-return"),
                MJson{{"local_id", "RN-" + std::to_string(i)}, {"transaction_id", stored->id}, {"final_total", r.amount},
                      {"transaction_date", "2026-03-07 16:30:00"},
                      {"products", MJson::array({{{"sell_line_id", lineId}, {"quantity", r.quantity}}})}});
            EXPECT_EQ(reply.value("status_code", 0), r.status) << reply.dump();
            if (r.status == 200) {
                ++kept;
                refunded += book.units(r.amount);
            } else {
                EXPECT_EQ(reply.value("sync_status", 0), 2) << "a definite refusal, which the till keeps";
                EXPECT_FALSE(reply.value("message", std::string()).empty());
            }
        }
        EXPECT_EQ(book.sync.returns().size(), kept) << "a refused return stores nothing";
        // The reports count what was refunded, never more than came in.
        if (c.sale.value("status", std::string("final")) == "final" && !c.sale.contains("is_suspend"))
            EXPECT_EQ(book.units(book.report("sales_summary")["summary"]["returns"]), refunded);
    }
}

// What a sale may carry is bounded so that every product of the back-end's arithmetic stays
// exact: a line's quantity times its price, the lines together and the payments together at
// most 10^12. The largest accepted figures are stored, reported and returned exactly; a sale with
// the first figures past them is refused in its row (422 with a message), and nothing of it is
// stored.
TEST(LocalBackendMoney, ASaleCarriesAtMostWhatItsArithmeticHolds)
{
    SignedInTill till("bounds.sqlite");
    ASSERT_TRUE(till.signIn());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const std::string at = today.toStdString() + " 09:00:00";

    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> lines; // quantity, price
        std::vector<const char *> payments;
        const char *total; // the sale's total, and what returning all of it refunds
        bool accepted;
        // A modifier chosen on the first line (price, quantity): it counts with its line.
        std::pair<const char *, const char *> modifier = {nullptr, nullptr};
    };
    const std::vector<Case> cases = {
        {"a million at a million", {{"1000000", "1000000"}}, {"1000000000000"}, "1000000000000", true},
        {"a million at a million and a ten-thousandth", {{"1000000", "1000000.0001"}}, {"1"}, "1", false},
        {"10^12 units at 1", {{"1000000000000", "1"}}, {"1000000000000"}, "1000000000000", true},
        {"10^12 units at 1.0001", {{"1000000000000", "1.0001"}}, {"1"}, "1", false},
        {"a ten-thousandth of a unit at 10^12", {{"0.0001", "1000000000000"}}, {"100000000"}, "100000000", true},
        // The figures that overflowed the arithmetic before: 10^12 units at 10^12, paid 1.00.
        {"10^12 units at 10^12", {{"1000000000000", "1000000000000"}}, {"1"}, "1", false},
        {"two lines of half", {{"1", "500000000000"}, {"1", "500000000000"}}, {"1000000000000"}, "1000000000000", true},
        {"two lines past it", {{"1", "500000000000"}, {"1", "500000000000.0001"}}, {"1"}, "1", false},
        {"payments of half", {{"1", "1000000000000"}}, {"500000000000", "500000000000"}, "1000000000000", true},
        {"payments past it", {{"1", "1"}}, {"500000000000", "500000000000.01"}, "1", false},
        {"a line of half with a modifier of half", {{"1", "500000000000"}}, {"1000000000000"}, "1000000000000", true,
         {"500000000000", "1"}},
        {"a modifier past it", {{"1", "500000000000"}}, {"1"}, "1", false, {"500000000000.0001", "1"}},
        {"a modifier's quantity past it", {{"1", "1"}}, {"1"}, "1", false, {"1", "1000000000000.0001"}},
    };
    int invoice = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = "B-" + std::to_string(++invoice);
        nlohmann::json products = nlohmann::json::array();
        for (const auto &[quantity, price] : c.lines)
            products.push_back({{"product_id", "1"}, {"variation_id", 3}, {"quantity", quantity},
                                {"unit_price", price}, {"unit_price_inc_tax", price}});
        if (c.modifier.first) {
            products[0]["modifier"] = {"4"};
            products[0]["modifier_price"] = {c.modifier.first};
            products[0]["modifier_quantity"] = {c.modifier.second};
            products[0]["modifier_set_id"] = {"2"};
        }
        nlohmann::json payments = nlohmann::json::array();
        for (const char *amount : c.payments)
            payments.push_back({{"amount", amount}, {"method", "card"}});
        const nlohmann::json sale{{"invoice_no", number}, {"local_id", number}, {"location_id", "1"},
                                  {"status", "final"}, {"transaction_date", at}, {"final_total", c.total},
                                  {"products", products}, {"payments", payments}};
        int status = 0;
        const auto reply = till.send("POST", QStringLiteral("connector/api/sync-manger"),
                                     {{"sell_requests", nlohmann::json::array({{{"sells", nlohmann::json::array({sale})}}})}},
                                     &status);
        const auto stored = till.server.uploads().sale(QString::fromStdString(number));
        if (!c.accepted) {
            // Refused in its own row, which the till keeps with the sale.
            EXPECT_EQ(status, 200) << reply.dump();
            const auto &row = reply["data"]["sell_requests"][0];
            EXPECT_EQ(row.value("status_code", 0), 422) << reply.dump();
            EXPECT_EQ(row.value("sync_status", 0), 2) << reply.dump();
            EXPECT_EQ(row.value("local_id", std::string()), number) << reply.dump();
            EXPECT_FALSE(row.value("message", std::string()).empty()) << reply.dump();
            EXPECT_FALSE(stored.has_value());
            continue;
        }
        ASSERT_EQ(status, 200) << reply.dump();
        ASSERT_TRUE(stored.has_value());
        // Returned whole: the refund is what was paid for it, exactly, and not a cent more.
        const auto returnOf = [&](const std::string &key, const std::string &refund, int *status = nullptr) {
            nlohmann::json lines = nlohmann::json::array();
            for (const auto &soldLine : stored->row["sell_lines"])
                lines.push_back({{"sell_line_id", soldLine["id"]}, {"quantity", soldLine["quantity"]}});
            return till.send("POST", QStringLiteral("connector/api/sell-return"),
                             {{"local_id", key}, {"transaction_id", stored->id}, {"final_total", refund},
                              {"transaction_date", at}, {"products", lines}},
                             status);
        };
        const std::string paidText = backend::Exact::parse(c.total)->text(2);
        const std::string over = (*backend::Exact::parse(c.total) + *backend::Exact::parse("0.01")).text(2);
        // Refused in its row, or (a refund past 10^12) as a body no sale can give back.
        int overStatus = 0;
        const auto refused = returnOf(number + "-over", over, &overStatus);
        EXPECT_TRUE(overStatus == 422 || refused.value("status_code", 0) == 422) << refused.dump();
        const auto back = returnOf(number + "-back", paidText);
        EXPECT_EQ(back.value("status_code", 0), 200) << back.dump();
        int reportStatus = 0;
        const auto summary = till.send("GET",
                                       QStringLiteral("connector/api/pos/reports/sales_summary?start_date=") + today
                                           + QStringLiteral("&end_date=") + today,
                                       nullptr, &reportStatus);
        EXPECT_EQ(reportStatus, 200) << summary.dump();
    }
}

// A shop's history of many sales at two branches, with returns, is served from the file alike
// before and after a start on it: the sales download page by page, a sale's look-up with its
// returns, the 30-day summary, and the refund check (what is left of a line comes back once, a
// unit more is refused).
TEST(LocalBackendHistory, ALongHistoryIsServedAlikeAfterAStartOnItsFile)
{
    constexpr int kDays = 12;
    constexpr int kPerDay = 100;
    constexpr int kSales = kDays * kPerDay;
    const QDate today = QDate::currentDate();
    const auto invoice = [](int day, int n) { return "HS-" + std::to_string(day) + "-" + std::to_string(n); };
    // A cash sale of two units at 2.50.
    const auto saleOf = [](const std::string &number, const char *location, const std::string &at) {
        return nlohmann::json{{"invoice_no", number}, {"local_id", number}, {"location_id", location},
                              {"status", "final"}, {"transaction_date", at}, {"final_total", "5.00"},
                              {"products", nlohmann::json::array({{{"product_id", "1"}, {"variation_id", 3}, {"quantity", 2},
                                                                   {"unit_price", "2.50"}, {"unit_price_inc_tax", "2.50"}}})},
                              {"payments", nlohmann::json::array({{{"amount", "5.00"}, {"method", "cash"}}})}};
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<std::pair<nlohmann::json, nlohmann::json>> returned; // the sale's id, its line's id
    auto first = std::make_unique<SignedInTill>(folder, "history.sqlite");
    ASSERT_TRUE(first->signIn());
    for (int day = 0; day < kDays; ++day) {
        const std::string date = today.addDays(day - kDays + 1).toString(Qt::ISODate).toStdString();
        nlohmann::json sells = nlohmann::json::array();
        for (int n = 0; n < kPerDay; ++n)
            sells.push_back(saleOf(invoice(day, n), n % 2 ? "2" : "1", date + " 10:00:00"));
        const auto stored = first->send("POST", QStringLiteral("connector/api/sync-manger"),
                                        {{"sell_requests", nlohmann::json::array({{{"sells", sells}}})}});
        ASSERT_EQ(stored["data"]["sell_requests"].size(), std::size_t(kPerDay)) << stored.dump();
        // One sale in twenty gives one of its two units back the same day.
        for (int n = 0; n < kPerDay; n += 20) {
            const auto &sale = stored["data"]["sell_requests"][std::size_t(n)]["data"];
            const auto back = first->send("POST", QStringLiteral("connector/api/sell-return"),
                                          {{"local_id", "R-" + invoice(day, n)},
                                           {"transaction_id", sale["id"]},
                                           {"transaction_date", date + " 18:00:00"},
                                           {"products", {{{"sell_line_id", sale["sell_lines"][0]["id"]}, {"quantity", 1}}}}});
            ASSERT_EQ(back.value("status_code", 0), 200) << back.dump();
            returned.emplace_back(sale["id"], sale["sell_lines"][0]["id"]);
        }
    }
    const QString summaryPath = QStringLiteral("connector/api/pos/reports/sales_summary?start_date=%1&end_date=%2")
                                    .arg(today.addDays(-29).toString(Qt::ISODate), today.toString(Qt::ISODate));
    // Profit and loss of the last days: the stock at their start is what the days before took.
    const QString profitPath = QStringLiteral("connector/api/pos/reports/profit_loss?start_date=%1&end_date=%2")
                                   .arg(today.addDays(-4).toString(Qt::ISODate), today.toString(Qt::ISODate));
    // What the till and the owner read: every page of the download, a look-up, the summary.
    const auto read = [&](SignedInTill &till) {
        std::vector<std::string> invoices;
        for (int page = 1; page <= 3; ++page) {
            const auto rows = till.send("GET", QStringLiteral("connector/api/new_sell?per_page=500&page=%1").arg(page), nullptr);
            EXPECT_EQ(rows["meta"].value("total", 0), kSales) << rows["meta"].dump();
            for (const auto &row : rows["data"])
                invoices.push_back(row.value("invoice_no", std::string()));
        }
        std::sort(invoices.begin(), invoices.end());
        EXPECT_EQ(invoices.size(), std::size_t(kSales));
        EXPECT_EQ(std::adjacent_find(invoices.begin(), invoices.end()), invoices.end()) << "a sale listed twice";
        return nlohmann::json{{"lookup", till.send("GET", QStringLiteral("connector/api/sell/HS-3-40"), nullptr)},
                              {"summary", till.send("GET", summaryPath, nullptr)["data"]["summary"]},
                              {"profit", till.send("GET", profitPath, nullptr)["data"]["summary"]}};
    };
    const auto before = read(*first);
    ASSERT_EQ(before["lookup"]["data"].size(), 2u) << "the sale and its return: " << before["lookup"].dump();
    EXPECT_EQ(before["lookup"]["data"][0]["sell_lines"][0].value("quantity_returned", std::string()), "1.0000");
    EXPECT_EQ(before["summary"].value("invoices", 0), kSales);
    EXPECT_DOUBLE_EQ(before["summary"].value("gross_sales", 0.0), kSales * 5.0);
    EXPECT_DOUBLE_EQ(before["summary"].value("returns", 0.0), double(returned.size()) * 2.5);
    EXPECT_GT(before["profit"].value("opening_stock", 0.0), before["profit"].value("closing_stock", 0.0))
        << before["profit"].dump();
    first.reset();
    // The file as an earlier version left it: its rows without the keys they are found by, and
    // nothing counted over them kept.
    {
        backend::BackendStore file(folder.filePath(QStringLiteral("history.sqlite")), 1);
        backend::BackendStore::Query(file, "UPDATE uploads SET keyed = 0, is_current = 0, invoice_no = NULL, "
                                           "parent = NULL, day = NULL, suspended = 0")
            .run();
        backend::BackendStore::Query(file, "DELETE FROM stock_taken").run();
        backend::ReportFigures::forget(file, 1);
        // An earlier version's file says no version of its schema.
        file.setSchemaVersion(0);
    }

    auto againTill = std::make_unique<SignedInTill>(folder, "history.sqlite");
    SignedInTill &again = *againTill;
    ASSERT_TRUE(again.signIn());
    EXPECT_EQ(read(again), before);
    // The refund check reads the sale and its earlier returns from what was kept: the unit left
    // comes back once, at what it was paid, and one more is refused.
    const auto [saleId, lineId] = returned[7];
    const auto giveBack = [&](const char *localId) {
        return again.send("POST", QStringLiteral("connector/api/sell-return"),
                          {{"local_id", localId}, {"transaction_id", saleId},
                           {"products", {{{"sell_line_id", lineId}, {"quantity", 1}}}}});
    };
    const auto last = giveBack("R-last");
    EXPECT_EQ(last.value("status_code", 0), 200) << last.dump();
    EXPECT_EQ(last["data"].value("final_total", std::string()), "2.5000") << last.dump();
    const auto more = giveBack("R-more");
    EXPECT_EQ(more.value("status_code", 0), 422) << more.dump();

    // A return counts on its own day, also when the sale it returns is of a day before the
    // report's; one without a date counts on its sale's day.
    const auto [earlySale, earlyLine] = returned[0];
    const auto today_ = again.send("POST", QStringLiteral("connector/api/sell-return"),
                                   {{"local_id", "R-today"}, {"transaction_id", earlySale},
                                    {"transaction_date", today.toString(Qt::ISODate).toStdString() + " 19:00:00"},
                                    {"products", {{{"sell_line_id", earlyLine}, {"quantity", 1}}}}});
    ASSERT_EQ(today_.value("status_code", 0), 200) << today_.dump();
    const auto summaryOf = [&](const QDate &from, const QDate &to, const char *report = "sales_summary") {
        return again.send("GET", QStringLiteral("connector/api/pos/reports/%1?start_date=%2&end_date=%3")
                                     .arg(QLatin1String(report), from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
                          nullptr)["data"]["summary"];
    };
    // What left and came back of the goods that day: two units a sale, one back each return.
    const auto goods = summaryOf(today, today, "top_products");
    EXPECT_DOUBLE_EQ(goods.value("total_quantity", 0.0), 2.0 * kPerDay - (kPerDay / 20 + 1)) << goods.dump();
    const auto lastDay = summaryOf(today, today);
    EXPECT_EQ(lastDay.value("invoices", 0), kPerDay);
    EXPECT_DOUBLE_EQ(lastDay.value("returns", 0.0), (kPerDay / 20 + 1) * 2.5) << lastDay.dump();
    const auto daysBefore = summaryOf(today.addDays(1 - kDays), today.addDays(-1));
    EXPECT_EQ(daysBefore.value("invoices", 0), kSales - kPerDay);
    EXPECT_DOUBLE_EQ(daysBefore.value("returns", 0.0), ((kDays - 1) * kPerDay / 20 + 1) * 2.5) << daysBefore.dump();

    // A return dated before the range puts its unit back into the stock the range starts with,
    // at its cost, and the next start (every day worked out again) agrees.
    const auto profitBefore = summaryOf(today.addDays(-4), today, "profit_loss");
    const auto [earlierSale, earlierLine] = returned[2 * kPerDay / 20 + 1];
    const QDate earlier = today.addDays(2 - kDays + 1);
    const auto backThen = again.send("POST", QStringLiteral("connector/api/sell-return"),
                                     {{"local_id", "R-then"}, {"transaction_id", earlierSale},
                                      {"transaction_date", earlier.toString(Qt::ISODate).toStdString() + " 19:00:00"},
                                      {"products", {{{"sell_line_id", earlierLine}, {"quantity", 1}}}}});
    ASSERT_EQ(backThen.value("status_code", 0), 200) << backThen.dump();
    const auto profitAfter = summaryOf(today.addDays(-4), today, "profit_loss");
    const auto unitCost = backend::SampleBusiness::unitCost(3, again.server.productCount());
    ASSERT_TRUE(unitCost && backend::SampleBusiness::openingStock(3, again.server.productCount()));
    EXPECT_NEAR(profitAfter.value("opening_stock", 0.0) - profitBefore.value("opening_stock", 0.0), *unitCost / 100.0,
                1e-6)
        << profitBefore.dump() << "\n" << profitAfter.dump();
    againTill.reset();
    {
        backend::BackendStore file(folder.filePath(QStringLiteral("history.sqlite")), 1);
        backend::ReportFigures::forget(file, 1);
        // An earlier version's file says no version of its schema.
        file.setSchemaVersion(0);
    }
    SignedInTill third(folder, "history.sqlite");
    ASSERT_TRUE(third.signIn());
    EXPECT_EQ(third.send("GET", profitPath, nullptr)["data"]["summary"], profitAfter);

    // The pages read so far stay right as sales arrive: a held sale is listed at the end, and the
    // sale that completes it takes its place there.
    const auto sellOne = [&](const std::string &number, const nlohmann::json &extra) {
        nlohmann::json sale = saleOf(number, "1", today.toString(Qt::ISODate).toStdString() + " 20:00:00");
        sale.update(extra);
        const auto reply = third.send("POST", QStringLiteral("connector/api/sync-manger"),
                                      {{"sell_requests", nlohmann::json::array({{{"sells", {sale}}}})}});
        return reply["data"]["sell_requests"][0];
    };
    // Every page's rows, each page counting them all as they are.
    const auto listed = [&] {
        std::vector<std::string> invoices;
        std::vector<int> totals;
        for (int page = 1; page <= 3; ++page) {
            const auto rows = third.send("GET", QStringLiteral("connector/api/new_sell?per_page=500&page=%1").arg(page),
                                         nullptr);
            totals.push_back(rows["meta"].value("total", 0));
            for (const auto &row : rows["data"])
                invoices.push_back(row.value("invoice_no", std::string()));
        }
        for (const int total : totals)
            EXPECT_EQ(total, int(invoices.size()));
        return invoices;
    };
    ASSERT_EQ(listed().size(), std::size_t(kSales));

    const auto held = sellOne("HELD-1", {{"is_suspend", 1}, {"payments", nlohmann::json::array()}});
    ASSERT_EQ(held.value("status_code", 0), 200) << held.dump();
    auto invoices = listed();
    ASSERT_EQ(invoices.size(), std::size_t(kSales + 1));
    EXPECT_EQ(invoices.back(), "HELD-1");
    const auto paid = sellOne("PAID-1", {{"transaction_id", held["data"]["id"]}});
    ASSERT_EQ(paid.value("status_code", 0), 200) << paid.dump();
    invoices = listed();
    ASSERT_EQ(invoices.size(), std::size_t(kSales + 1));
    EXPECT_EQ(invoices.back(), "PAID-1");
    std::sort(invoices.begin(), invoices.end());
    EXPECT_EQ(std::adjacent_find(invoices.begin(), invoices.end()), invoices.end()) << "a sale listed twice";

    // A sale that names no branch, dated before the range, takes its goods from the stock the
    // range starts with at every branch together.
    nlohmann::json unplaced = saleOf("NOWHERE-1", "1", earlier.toString(Qt::ISODate).toStdString() + " 12:00:00");
    unplaced.erase("location_id");
    const auto stored = third.send("POST", QStringLiteral("connector/api/sync-manger"),
                                   {{"sell_requests", nlohmann::json::array({{{"sells", {unplaced}}}})}});
    ASSERT_EQ(stored["data"]["sell_requests"][0].value("status_code", 0), 200) << stored.dump();
    const auto profitNow = third.send("GET", profitPath, nullptr)["data"]["summary"];
    EXPECT_NEAR(profitAfter.value("opening_stock", 0.0) - profitNow.value("opening_stock", 0.0), 2 * *unitCost / 100.0,
                1e-6)
        << profitNow.dump();
}

} // namespace
} // namespace quillomar::test
