// The local back-end's reports: the catalogue, every report's members, figures computed from a
// small upload, the date and branch filters, and the refusals of bad requests.
#include "backend/local_backend.h"
#include "support/test_backend.h"
#include "backend/report_builder.h"
#include "backend/report_figures.h"
#include "backend/report_parts.h"
#include "backend/sample_business.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <map>
#include <random>
#include <set>

namespace quillomar::test {
namespace {

using OJson = nlohmann::ordered_json;

// Runs a real back-end for each test, with its data in a temporary directory, and speaks to it
// over HTTP with a signed-in session. SetUp calls start(), and a test calls start() again to
// restart on the same data. upload() sends one fixed day of trade, and many figures expected below
// are worked out by hand from it, so a changed amount there moves expectations in several tests.
class LocalBackendReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing directory or a
        // failed sign-in is reported once instead of as a row of wrong figures.
        ASSERT_TRUE(dir.isValid());
        start();
    }

    // Starts the back-end on the test's data file and signs in.
    void start()
    {
        // The old back-end is destroyed before its successor is made, so two of them never work on
        // one data file at the same time. After a restart the new one can know earlier uploads
        // from that file alone.
        server.reset();
        backend::LocalBackendOptions o;
        o.databasePath = file();
        o.productCount = products;
        server = std::make_unique<backend::LocalBackend>(o);
        ASSERT_TRUE(server->listen());
        // On a restart this request still carries the previous session's token, because send()
        // adds whatever authorization holds. The token from the reply replaces it below, and the
        // requests that follow rely on that.
        const auto [status, login] =
            send("POST", QStringLiteral("connector/api/pos/login"),
                 nlohmann::json{{"username", server->username()}, {"password", server->password()}});
        ASSERT_EQ(status, 200);
        authorization = "Bearer " + QByteArray::fromStdString(login.value("access_token", std::string()));
        // The day is taken from the back-end's own catalogue and not from the machine's clock
        // here, so the dates the tests send and the ranges they ask for are counted from the same
        // day the reports use.
        const auto [catalogueStatus, catalogue] = get(QStringLiteral("connector/api/pos/reports"));
        ASSERT_EQ(catalogueStatus, 200) << catalogue.dump();
        today = QDate::fromString(QString::fromStdString(catalogue["data"].value("today", "")), Qt::ISODate);
        ASSERT_TRUE(today.isValid()) << catalogue.dump();
    }

    // Sends one request and waits for its answer, giving the HTTP status and the parsed body. A
    // null body, the default, is sent as no bytes at all. The path may carry a query, since it is
    // appended to the origin as text.
    std::pair<int, nlohmann::json> send(const QByteArray &method, const QString &path,
                                        const nlohmann::json &body = nullptr)
    {
        QNetworkRequest req(QUrl(server->origin().toString() + QStringLiteral("/public/") + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!authorization.isEmpty())
            req.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.sendCustomRequest(
            req, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // The wait has a limit. If the reply has not finished by then it has no status attribute,
        // which reads as 0, so a caller comparing with 200 fails instead of hanging.
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        // Parsing with exceptions turned off gives a discarded value for text that is not JSON, so
        // a broken body shows up in the caller's own checks and not as a throw from here.
        return {status, nlohmann::json::parse(bytes.toStdString(), nullptr, false)};
    }
    std::pair<int, nlohmann::json> get(const QString &path) { return send("GET", path); }

    // One report over the days given (from, to: days before today) and a branch (0: all).
    nlohmann::json report(const char *key, int from = 1, int to = 0, int branch = 0, const QString &extra = {})
    {
        // Both ends count backwards from today, so the larger number comes first: from 1 to 0 is
        // yesterday and today, two days, and 0 to 0 is today alone.
        QString path = QStringLiteral("connector/api/pos/reports/") + QLatin1String(key) + QStringLiteral("?start_date=")
            + day(from) + QStringLiteral("&end_date=") + day(to);
        // Branch 0 leaves the parameter out altogether, and the reply then names its location
        // filter as null.
        if (branch)
            path += QStringLiteral("&location_id=") + QString::number(branch);
        path += extra;
        const auto [status, body] = get(path);
        // These are EXPECT checks because an ASSERT returns without a value and cannot stand in a
        // function that returns one. The caller still gets the data member and goes on to its own
        // checks.
        EXPECT_EQ(status, 200) << key << ' ' << body.dump();
        EXPECT_EQ(body["data"].value("key", ""), key);
        return body["data"];
    }

    // A negative count gives a day to come: day(-1) is tomorrow, which the test of refused ranges
    // uses.
    QString day(int daysBefore) const { return today.addDays(-daysBefore).toString(Qt::ISODate); }
    std::string at(int daysBefore, const char *time) const { return day(daysBefore).toStdString() + ' ' + time; }

    // A small day of trade: three completed sales (two today at branch 1, one yesterday at
    // branch 2), a draft, a return, two expenses and a register session at branch 1.
    void upload()
    {
        // The register is opened before the sales are sent so that the session can book them. The
        // id in the reply is needed again at the end, to close the same session.
        const auto [opened, reg] = send("POST", QStringLiteral("connector/api/cash-register"),
                                        {{"local_id", "r-1"},
                                         {"location_id", "1"},
                                         {"created_at", at(0, "08:00:00")},
                                         {"cash_register_transactions",
                                          nlohmann::json::array({{{"amount", "100.00"},
                                                                  {"pay_method", "cash"},
                                                                  {"transaction_type", "initial"}}})}});
        ASSERT_EQ(opened, 200) << reg.dump();
        // A line sends its product id as text and its variation id as a number. In the sample
        // catalogue a product of one size has three times its product number as its variation id:
        // product 2 is variation 6, product 6 is variation 18.
        const auto line = [](int product, int variation, double quantity, double unit, double incTax, int tax) {
            return nlohmann::json{{"product_id", std::to_string(product)}, {"variation_id", variation},
                                  {"quantity", quantity},                  {"unit_price", unit},
                                  {"unit_price_inc_tax", incTax},          {"tax_rate_id", tax}};
        };
        // The discount comes off before tax: 20 less 2 is 18, and 15 % on top makes 20.70, of
        // which 2.70 is tax. Including tax, the line gives away 2.30 of its 23.00.
        nlohmann::json discounted = line(2, 6, 1, 20, 23, 1);
        discounted["discount_amount"] = 2; // per unit, before tax: 20.70 with tax
        discounted["discount_type"] = "fixed";
        // The invoice number also serves as the local id, so a sale has one name to be looked up
        // by. The total is passed in and not computed here: it has to agree with the lines,
        // discounts and shipping the caller sets.
        const auto sale = [](const char *invoice, const char *location, const char *status, const std::string &date,
                             int contact, nlohmann::json lines, double total, nlohmann::json payments) {
            return nlohmann::json{{"invoice_no", invoice},    {"local_id", invoice},  {"location_id", location},
                                  {"contact_id", std::to_string(contact)}, {"status", status},
                                  {"transaction_date", date}, {"final_total", total}, {"products", std::move(lines)},
                                  {"payments", std::move(payments)}};
        };
        // S-1's total: two at 11.50 are 23.00, the discounted line adds 20.70, making 43.70; less
        // 1.20 off the sale is 42.50, and 5.00 of shipping makes 47.50. The customer hands over 50
        // and gets 2.50 back, so 47.50 is what counts as paid.
        nlohmann::json s1 = sale("S-1", "1", "final", at(0, "10:15:00"), 2,
                                 {line(1, 3, 2, 10, 11.5, 1), discounted}, 47.5, {{{"amount", 50}, {"method", "cash"}}});
        s1["discount_type"] = "fixed";
        s1["discount_amount"] = 1.2;
        s1["shipping_charges"] = 5;
        s1["change_return"] = 2.5;
        // S-4's total: three at 4.00 are 12.00, less 10 % is 10.80. With 5.00 paid by card, 5.80
        // stays due, which is what gives the customer report a debt to show.
        nlohmann::json s4 = sale("S-4", "1", "final", at(0, "10:50:00"), 2, {line(6, 18, 3, 4, 4, 2)}, 10.8,
                                 {{{"amount", 5}, {"method", "card"}}});
        s4["discount_type"] = "percentage";
        s4["discount_amount"] = 10;
        // The draft is the largest sale of the batch, 103.50, so a report that counted it by
        // mistake would be far off. Of the two expenses, the one of 23 includes 15 % tax, 3.00 of
        // it, and the one of 10 has no tax; they also differ in branch, day and category.
        const nlohmann::json batch{
            {"sell_requests",
             nlohmann::json::array({{{"sells",
                                      nlohmann::json::array(
                                          {s1,
                                           sale("S-2", "2", "final", at(1, "18:40:00"), 1, {line(1, 3, 1, 10, 11.5, 1)},
                                                11.5, {{{"amount", 11.5}, {"method", "card"}}}),
                                           sale("S-3", "1", "draft", at(0, "11:00:00"), 2,
                                                {line(1, 3, 9, 10, 11.5, 1)}, 103.5, nlohmann::json::array()),
                                           s4})}}})},
            {"expense_requests",
             nlohmann::json::array(
                 {{{"local_id", "1 Expense"}, {"location_id", 1}, {"final_total", 23}, {"tax_id", 1},
                   {"expense_category_id", 1}, {"ref_no", "EXP-1"}, {"transaction_date", at(0, "09:00:00")},
                   {"additional_notes", "Cups"},
                   {"payment", nlohmann::json::array({{{"amount", "23"}, {"method", "cash"}}})}},
                  {{"local_id", "2 Expense"}, {"location_id", 2}, {"final_total", 10}, {"tax_id", nullptr},
                   {"expense_category_id", 2}, {"transaction_date", at(1, "12:00:00")},
                   {"payment", nlohmann::json::array({{{"amount", "10"}, {"method", "cash"}}})}}})}};
        const auto [stored, acknowledged] = send("POST", QStringLiteral("connector/api/sync-manger"), batch);
        ASSERT_EQ(stored, 200) << acknowledged.dump();
        // A return refers to the sale and to its line by the ids the back-end gave them, not by
        // the invoice number, so the stored sale is read back before the return is built.
        const auto first = server->uploads().sale(QStringLiteral("S-1"));
        ASSERT_TRUE(first.has_value());
        // One of the two units at 11.50 comes back. The sale's 1.20 off is spread over lines of
        // 43.70, so the unit cost the customer 11.50 times 42.50 / 43.70, which is 11.18.
        const auto [returned, body] = send(
            "POST", QStringLiteral("connector/api/sell-return"),
            {{"local_id", "RN-1"}, {"transaction_id", first->id}, {"final_total", 11.18},
             {"transaction_date", at(0, "12:00:00")},
             {"products", nlohmann::json::array({{{"sell_line_id", first->row["sell_lines"][0]["id"]}, {"quantity", 1}}})}});
        // The HTTP status says that the request was handled. Whether the return was accepted is
        // told by status_code in the body, so both are checked.
        ASSERT_EQ(returned, 200) << body.dump();
        // What the returned unit was paid for: 11.50 less its share of the sale's 1.20 off.
        ASSERT_EQ(body.value("status_code", 0), 200) << body.dump();
        // The register is closed last, after the sales, the expense and the return are in, with
        // 110.00 counted in the drawer. That is less than the session should hold, so the
        // registers report has a difference to give.
        const auto [closed, closing] = send("PUT", QStringLiteral("connector/api/cash-register/")
                                                        + QString::number(reg["data"].value("id", 0)),
                                            {{"closed_at", at(0, "20:00:00")}, {"closing_amount", "110.00"}});
        ASSERT_EQ(closed, 200) << closing.dump();
    }

    // The data file of a catalogue of the size the test starts with.
    QString file() const { return dir.filePath(QString::number(products) + QStringLiteral("-products.sqlite")); }

    // Read by start() and by file(). A test that wants another catalogue size sets it and calls
    // start() again, which then opens a data file named after the new size.
    int products = 20;
    QTemporaryDir dir;
    QNetworkAccessManager network;
    std::unique_ptr<backend::LocalBackend> server;
    QByteArray authorization;
    QDate today;
};

// Every report answers with the members the application reads, its summary figures as numbers
// and its rows with the columns it shows.
TEST_F(LocalBackendReportsTest, EveryReportAnswersWithTheMembersItsScreenReads)
{
    // An ASSERT inside upload() leaves only that function. This wrapper ends the test as well, so
    // no report is judged on a half-sent day.
    ASSERT_NO_FATAL_FAILURE(upload());
    // One report: its key, the figures its summary must hold, and for each list in the reply the
    // columns its rows must have.
    struct Case {
        const char *key;
        std::vector<const char *> summary;
        std::vector<std::pair<const char *, std::vector<const char *>>> lists;
    };
    const std::vector<const char *> product = {"name", "sku", "category", "quantity", "revenue", "image_url"};
    // The order matters, because the keys are compared with the catalogue's list as a sequence. A
    // new report needs its entry at the place where the catalogue lists it.
    const std::vector<Case> cases = {
        {"top_products", {"total_quantity", "total_revenue", "products_count"}, {{"rows", product}, {"top_by_revenue", product}}},
        {"sales_summary",
         {"net_sales", "invoices", "average_sale", "items_sold", "gross_sales", "discounts", "returns", "tax", "shipping"},
         {{"series", {"label", "value"}}, {"by_hour", {"label", "value"}}}},
        {"profit_loss",
         {"net_profit", "gross_profit", "gross_margin_percent", "net_sales", "cost_of_goods_sold", "expenses",
          "purchases", "opening_stock", "closing_stock"},
         {}},
        {"payment_methods", {"total"}, {{"rows", {"method", "label", "count", "amount"}}}},
        {"product_sales", {"total_quantity", "total_revenue"}, {{"rows", {"name", "sku", "quantity", "unit_price_avg", "revenue"}}}},
        {"top_customers", {"customers", "total", "due"},
         {{"rows", {"name", "mobile", "invoices", "total", "paid", "due", "reward_points"}}}},
        {"sales_by_user", {"total"}, {{"rows", {"name", "invoices", "total", "average_sale"}}}},
        {"registers", {"sessions", "total_sales"},
         {{"rows", {"user_name", "location", "opened_at", "closed_at", "status", "opening_cash", "cash_sales",
                    "card_sales", "other_sales", "expected_cash", "closing_amount", "difference"}}}},
        {"expenses", {"total"},
         {{"rows", {"category", "count", "amount"}}, {"items", {"date", "ref_no", "category", "amount", "note"}}}},
        {"stock", {"products", "stock_value_cost", "stock_value_sell", "low_stock_count", "out_of_stock_count"},
         {{"rows", {"name", "sku", "location", "quantity", "alert_quantity", "unit_cost", "unit_price", "value"}}}},
        {"tax", {"output_tax", "input_tax", "net_tax"}, {{"rows", {"tax_name", "rate", "taxable_amount", "tax_amount"}}}},
    };
    const auto [status, catalogue] = get(QStringLiteral("connector/api/pos/reports"));
    ASSERT_EQ(status, 200);
    std::vector<std::string> listed;
    for (const auto &c : cases)
        listed.emplace_back(c.key);
    EXPECT_EQ(catalogue["data"]["reports"].get<std::vector<std::string>>(), listed) << "the owner may open every report";
    EXPECT_EQ(catalogue["data"]["locations"],
              nlohmann::json::parse(R"([{"id":1,"name":"Main Street"},{"id":2,"name":"Harbour"}])"));
    EXPECT_EQ(catalogue["data"]["currency"],
              nlohmann::json::parse(R"({"code":"SAR","symbol":"SR","precision":2,"symbol_placement":"before"})"));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const nlohmann::json data = report(c.key);
        ASSERT_TRUE(data["summary"].is_object()) << data.dump();
        // Comparing the sizes catches a figure added to a summary without an entry here; the loop
        // after it catches one that is missing or is not a number.
        EXPECT_EQ(data["summary"].size(), c.summary.size()) << data["summary"].dump();
        for (const char *figure : c.summary)
            EXPECT_TRUE(data["summary"].contains(figure) && data["summary"][figure].is_number()) << figure;
        for (const auto &[member, columns] : c.lists) {
            // An empty list fails too, since its columns could not be checked. The uploaded day
            // must therefore keep giving at least one row to each list named in the cases.
            ASSERT_TRUE(data.contains(member) && data[member].is_array() && !data[member].empty()) << member;
            for (const auto &row : data[member])
                for (const char *column : columns)
                    EXPECT_TRUE(row.contains(column)) << member << ' ' << column << ' ' << row.dump();
        }
    }
}

// The figures follow from the upload: discounts, tax, shipping, change, the return and the
// draft (which sold nothing) each count where they belong.
TEST_F(LocalBackendReportsTest, FiguresAreComputedFromWhatDevicesUploaded)
{
    ASSERT_NO_FATAL_FAILURE(upload());
    // A figure that is absent reads as -999 and so fails the comparison. The tolerance takes up
    // the noise of binary fractions but is far smaller than a hundredth.
    const auto expectFigures = [](const nlohmann::json &summary, const std::map<std::string, double> &expected) {
        for (const auto &[figure, value] : expected)
            EXPECT_NEAR(summary.value(figure, -999.0), value, 1e-4) << figure << ' ' << summary.dump();
    };
    // Worked out with tax included: 46.00, 11.50 and 12.00 make 69.50 gross. Discounts are S-1's
    // 2.30 and 1.20 and S-4's 1.20, together 4.70. Less those and the 11.18 returned, 53.62 is
    // left, and over three invoices the average is 17.87. Shipping stands apart from net sales,
    // and the seven items sold are not reduced by the return.
    const nlohmann::json sales = report("sales_summary");
    // The tax is that of what was paid: S-1's 5.70 of tax on lines of 43.70 paid 42.50 is 5.54,
    // and the return gives back its unit's 1.50 scaled alike, 1.46.
    expectFigures(sales["summary"], {{"gross_sales", 69.5}, {"discounts", 4.7}, {"returns", 11.18}, {"net_sales", 53.62},
                                     {"invoices", 3}, {"average_sale", 17.87}, {"items_sold", 7}, {"tax", 5.58},
                                     {"shipping", 5}});
    // Today's value is 42.50 and 10.80 sold less 11.18 returned, 42.12. The return counts on its
    // own day, and S-1's shipping is not in the value.
    EXPECT_EQ(sales["series"], nlohmann::json::parse("[{\"label\":\"" + day(1).toStdString() + "\",\"value\":11.5},{\"label\":\""
                                                     + day(0).toStdString() + "\",\"value\":42.12}]"));
    ASSERT_EQ(sales["by_hour"].size(), 24u);
    // Hours are taken from each record's own time. The sales at 10:15 and 10:50 fall together in
    // hour 10, 42.50 and 10.80 making 53.30, while the return at 12:00 leaves its hour below zero.
    EXPECT_NEAR(sales["by_hour"][10].value("value", 0.0), 53.3, 1e-4);
    EXPECT_EQ(sales["by_hour"][18], nlohmann::json::parse(R"({"label":"18","value":11.5})"));
    EXPECT_EQ(sales["by_hour"][12], nlohmann::json::parse(R"({"label":"12","value":-11.18})"));

    // Revenue here is that of the lines before the sale's own discount: 43.70, 11.50 and 12.00,
    // less the returned unit at its full 11.50, is 55.70. The quantity is net of the return, 7
    // less 1. The limit shortens the lists but not the summary, which still counts three products.
    const nlohmann::json top = report("top_products", 1, 0, 0, QStringLiteral("&limit=2"));
    expectFigures(top["summary"], {{"total_quantity", 6}, {"total_revenue", 55.7}, {"products_count", 3}});
    const auto names = [](const nlohmann::json &rows) {
        std::vector<std::string> out;
        for (const auto &row : rows)
            out.push_back(row.value("name", ""));
        return out;
    };
    // By quantity Dates has 3 and Espresso 2 (2 and 1 sold, 1 returned). By revenue Espresso leads
    // with 23.00, then Cold Brew with 20.70, and Dates with 12.00 drops out. The two lists are
    // thus ranked and cut separately.
    EXPECT_EQ(names(top["rows"]), (std::vector<std::string>{"Dates", "Espresso"})) << "by quantity, cut to the limit";
    EXPECT_EQ(names(top["top_by_revenue"]), (std::vector<std::string>{"Espresso", "Cold Brew"}));
    EXPECT_EQ(top["rows"][1]["category"], "Hot Drinks");

    // Net sales are 53.62 less 5.58 of tax, 48.04. Less goods of 12.55 the gross profit is 35.49,
    // or 73.88 % of net sales, and the expenses of 33, counted with their tax, leave 2.49.
    const nlohmann::json profit = report("profit_loss");
    // Before tax: the net sales less the tax within them, as the sales summary counts both.
    expectFigures(profit["summary"], {{"net_sales", 48.04}, {"cost_of_goods_sold", 12.55}, {"gross_profit", 35.49},
                                      {"gross_margin_percent", 73.88}, {"expenses", 33}, {"net_profit", 2.49},
                                      {"purchases", 0}});
    EXPECT_NEAR(profit["summary"].value("opening_stock", 0.0) - profit["summary"].value("closing_stock", 0.0), 12.55, 1e-4)
        << "the stock at cost fell by what the goods sold cost";
    // The stock report is asked directly because it takes no dates. The profit report's closing
    // stock can be compared with it since the range ends today.
    const auto [stockStatus, stock] = get(QStringLiteral("connector/api/pos/reports/stock"));
    ASSERT_EQ(stockStatus, 200);
    EXPECT_NEAR(profit["summary"].value("closing_stock", 0.0), stock["data"]["summary"].value("stock_value_cost", -1.0), 1e-4)
        << "today's closing stock is the stock report's value at cost";

    // Cash is the 50 received less 2.50 of change. Card is 11.50 and 5.00 in two payments. The
    // refund of 11.18 is not taken off here, so the total of 64 is what came in from sales.
    const nlohmann::json payments = report("payment_methods");
    EXPECT_EQ(payments["rows"], nlohmann::json::parse(R"([{"method":"cash","label":"Cash","count":1,"amount":47.5},
                                                          {"method":"card","label":"Card","count":2,"amount":16.5}])"));
    expectFigures(payments["summary"], {{"total", 64}});

    // The total is 47.50 and 10.80, with S-1's shipping included and the return not taken off.
    // Paid is 47.50 after change and 5.00, which leaves 5.80 due. S-2 was sold to contact 1, the
    // walk-in customer, and makes no row.
    const nlohmann::json customers = report("top_customers");
    ASSERT_EQ(customers["rows"].size(), 1u) << "the walk-in customer is nobody's account";
    EXPECT_EQ(customers["rows"][0], nlohmann::json::parse(R"({"name":"Ahmed Al-Amin","mobile":"0510000000","invoices":2,
                                                               "total":58.3,"paid":52.5,"due":5.8,"reward_points":0})"));

    // The same basis as the customers' totals: 47.50, 11.50 and 10.80 are 69.80, and a third of
    // that is 23.27. It differs from the sales summary's net sales by the 5.00 of shipping and the
    // 11.18 returned.
    const nlohmann::json users = report("sales_by_user");
    EXPECT_EQ(users["rows"], nlohmann::json::parse(R"([{"name":"Sara Haddad","invoices":3,"total":69.8,"average_sale":23.27}])"));

    const nlohmann::json registers = report("registers");
    ASSERT_EQ(registers["rows"].size(), 1u);
    const nlohmann::json &session = registers["rows"][0];
    EXPECT_EQ(session["location"], "Main Street");
    EXPECT_EQ(session["status"], "closed");
    // Expected cash is the opening 100 and 47.50 of cash sales, less the 11.18 refunded and the 23
    // paid out for the expense: 113.32. The 110 counted is 3.32 short, so the difference is
    // negative. S-4's card payment is shown but does not enter the drawer.
    for (const auto &[column, value] : std::map<std::string, double>{{"opening_cash", 100}, {"cash_sales", 47.5},
                                                                      {"card_sales", 5}, {"other_sales", 0},
                                                                      {"expected_cash", 113.32}, {"closing_amount", 110},
                                                                      {"difference", -3.32}})
        EXPECT_NEAR(session.value(column, -999.0), value, 1e-4) << column;

    const nlohmann::json expenses = report("expenses");
    EXPECT_EQ(expenses["rows"], nlohmann::json::parse(R"([{"category":"Supplies","count":1,"amount":23},
                                                          {"category":"Utilities","count":1,"amount":10}])"));
    ASSERT_EQ(expenses["items"].size(), 2u);
    EXPECT_EQ(expenses["items"][0]["ref_no"], "EXP-1") << "the latest first";
    EXPECT_EQ(expenses["items"][0]["note"], "Cups");

    // The 15 % row is 42.50 and 11.50 less 11.18, so 42.82, split into 37.24 and 5.58 of tax. With
    // the 10.80 sold at zero rate that gives 53.62 again. Input tax is the 3.00 inside the expense
    // of 23, so 2.58 is left to pay.
    const nlohmann::json tax = report("tax");
    // Each rate's figures are those of what was paid (after S-1's 1.20 and S-4's 10 % off) less
    // what the return gave back: they add up to the net sales.
    EXPECT_EQ(tax["rows"], nlohmann::json::parse(R"([{"tax_name":"VAT","rate":15,"taxable_amount":37.24,"tax_amount":5.58},
                                                     {"tax_name":"Zero rated","rate":0,"taxable_amount":10.8,"tax_amount":0}])"));
    expectFigures(tax["summary"], {{"output_tax", 5.58}, {"input_tax", 3}, {"net_tax", 2.58}});
}

// The figures come from what the data file keeps: a restart gives every report as it was.
TEST_F(LocalBackendReportsTest, ReportsAreTheSameAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(upload());
    const std::vector<const char *> keys = {"top_products", "sales_summary", "profit_loss", "payment_methods",
                                            "product_sales", "top_customers", "sales_by_user", "registers",
                                            "expenses", "tax"};
    // The replies are kept whole, so after the restart the order of rows, the labels and the
    // filters have to agree as well as the figures.
    std::map<std::string, nlohmann::json> before;
    for (const char *key : keys)
        before[key] = report(key);
    // A second start() on the same products count opens the same file, and the new session's token
    // replaces the old one. Nothing is uploaded again.
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char *key : keys)
        EXPECT_EQ(report(key), before[key]) << key;
}

// A range and a branch keep what happened outside them out of every figure.
TEST_F(LocalBackendReportsTest, DateRangeAndBranchFilterEveryReport)
{
    ASSERT_NO_FATAL_FAILURE(upload());
    // One filtered report and a single summary figure in it. The days count back from today, and
    // branch 0 asks for both branches.
    struct Case {
        const char *key;
        int from, to, branch;
        const char *figure;
        double value;
    };
    // Each figure is a part of the uploaded day. Branch 1 today nets 42.12; yesterday has S-2
    // alone, 11.50 with 1.50 of tax; payments at branch 1 are 47.50 and 5.00. A range that ends
    // two days ago holds nothing and must give 0, not an error. The register opened today at
    // branch 1, so it appears neither yesterday nor at branch 2.
    const std::vector<Case> cases = {
        {"sales_summary", 0, 0, 1, "net_sales", 42.12},
        {"sales_summary", 1, 1, 0, "net_sales", 11.5},
        {"sales_summary", 1, 0, 2, "invoices", 1},
        {"sales_summary", 30, 2, 0, "invoices", 0},
        {"payment_methods", 0, 0, 2, "total", 0},
        {"payment_methods", 1, 0, 1, "total", 52.5},
        {"top_products", 1, 1, 0, "total_quantity", 1},
        {"expenses", 1, 0, 2, "total", 10},
        {"expenses", 0, 0, 0, "total", 23},
        {"registers", 1, 1, 0, "sessions", 0},
        {"registers", 0, 0, 2, "sessions", 0},
        {"registers", 0, 0, 1, "sessions", 1},
        {"top_customers", 0, 0, 2, "customers", 0},
        {"tax", 1, 1, 0, "output_tax", 1.5},
        {"profit_loss", 0, 0, 1, "expenses", 23},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.from) + ".." + std::to_string(c.to) + " branch "
                     + std::to_string(c.branch));
        const nlohmann::json data = report(c.key, c.from, c.to, c.branch);
        EXPECT_NEAR(data["summary"].value(c.figure, -999.0), c.value, 1e-4) << data["summary"].dump();
        EXPECT_EQ(data["filters"]["location_id"], c.branch ? nlohmann::json(c.branch) : nlohmann::json());
    }
    // A day without trade is in the series with nothing.
    const nlohmann::json month = report("sales_summary", 29, 0);
    // Both ends of a range count, so 29 days ago up to today is 30 entries. The first of them lies
    // well before the upload and has to be there with 0.
    ASSERT_EQ(month["series"].size(), 30u);
    EXPECT_EQ(month["series"][0]["value"], 0);

    // The stock is today's, at the branch asked for: the opening stock less what completed
    // sales took (the draft took nothing, the return put one back).
    const auto stockOf = [&](int branch, const std::string &name) {
        // The stock report is asked with a branch and no dates. A product that is not found gives
        // -1, which no expected stock equals.
        const auto [status, body] = get(QStringLiteral("connector/api/pos/reports/stock?location_id=") + QString::number(branch));
        EXPECT_EQ(status, 200);
        for (const auto &row : body["data"]["rows"])
            if (row.value("name", "") == name)
                return row.value("quantity", -1.0);
        return -1.0;
    };
    // Espresso opens with 20 at each branch. Branch 1 sold two and took one back, branch 2 sold
    // one, and the draft of nine at branch 1 must leave no trace. Dates opens with 25 and was sold
    // at branch 1 alone, so branch 2 shows that a sale does not touch the other branch.
    EXPECT_EQ(stockOf(1, "Espresso"), 20 - 2 + 1);
    EXPECT_EQ(stockOf(2, "Espresso"), 20 - 1);
    EXPECT_EQ(stockOf(1, "Dates"), 25 - 3);
    EXPECT_EQ(stockOf(2, "Dates"), 25);
}

// Low and out-of-stock products are counted as the application marks them.
TEST_F(LocalBackendReportsTest, StockCountsLowAndOutOfStockProducts)
{
    // Variation 9 (product 3) opens with 22 at each branch, variation 12 (product 4) with 23.
    const auto line = [](int product, int variation, double quantity) {
        return nlohmann::json{{"product_id", std::to_string(product)}, {"variation_id", variation},
                              {"quantity", quantity}, {"unit_price", 1}};
    };
    // Selling 17 of the 22 leaves 5, which counts as low, and selling all 23 leaves 0, which
    // counts as out of stock. The total of 40 is the 40 units at 1 each.
    const nlohmann::json batch{
        {"sell_requests",
         nlohmann::json::array({{{"sells", nlohmann::json::array({{{"invoice_no", "L-1"},
                                                                   {"local_id", "L-1"},
                                                                   {"location_id", "1"},
                                                                   {"status", "final"},
                                                                   {"transaction_date", at(0, "09:00:00")},
                                                                   {"final_total", 40},
                                                                   {"products", {line(3, 9, 17), line(4, 12, 23)}},
                                                                   {"payments", nlohmann::json::array()}}})}}})}};
    ASSERT_EQ(send("POST", QStringLiteral("connector/api/sync-manger"), batch).first, 200);
    const auto [status, body] = get(QStringLiteral("connector/api/pos/reports/stock?location_id=1"));
    ASSERT_EQ(status, 200) << body.dump();
    const nlohmann::json &summary = body["data"]["summary"];
    // One of each shows that the two counts do not overlap: the product with nothing left is not
    // counted as low as well.
    EXPECT_EQ(summary.value("low_stock_count", -1), 1) << summary.dump();
    EXPECT_EQ(summary.value("out_of_stock_count", -1), 1);
    EXPECT_EQ(summary.value("products", -1), 20);
    // Twenty products give 24 rows because two of them come in three sizes, and each size has a
    // row of its own. The summary counts products, not rows.
    EXPECT_EQ(body["data"]["rows"].size(), 24u) << "one row per sellable row at the branch";
    EXPECT_FALSE(body["data"]["filters"].contains("start_date")) << "the stock has no dates";
}

// A report that lists a whole catalogue is sent a piece at a time: what arrives is the whole
// report, at both branches and at each.
TEST_F(LocalBackendReportsTest, ALargeCatalogueStockReportArrivesWholeInPieces)
{
    // SetUp has already started a back-end with the small catalogue. The new count changes the
    // file's name as well, so the large catalogue begins on a fresh data file.
    products = 2000;
    ASSERT_NO_FATAL_FAILURE(start());
    std::size_t atEach = 0;
    for (const char *branch : {"1", "2"}) {
        const auto [status, body] = get(QStringLiteral("connector/api/pos/reports/stock?location_id=") + QLatin1String(branch));
        ASSERT_EQ(status, 200) << body.dump().substr(0, 300);
        const auto &rows = body["data"]["rows"];
        ASSERT_TRUE(rows.is_array());
        atEach = rows.size();
        // The last row is looked at because it arrives with the last piece. A reply cut short
        // would not parse, and a wrong branch would show here.
        EXPECT_EQ(rows.back().value("location", ""), branch == std::string("1") ? "Main Street" : "Harbour")
            << rows.back().dump();
    }
    const auto [status, body] = get(QStringLiteral("connector/api/pos/reports/stock"));
    ASSERT_EQ(status, 200) << body.dump().substr(0, 300);
    // The product count stays 2000 when both branches are asked for, though the rows double: a
    // product is counted once however many rows it has.
    EXPECT_EQ(body["data"]["summary"].value("products", -1), 2000);
    EXPECT_GT(atEach, 2000u) << "every sellable row of a product";
    EXPECT_EQ(body["data"]["rows"].size(), 2 * atEach);
    // The size is checked so that the test keeps its point. If rows became much shorter the reply
    // could fit in a few pieces, and the checks above would no longer say anything about sending
    // in parts.
    EXPECT_GT(body.dump().size(), std::size_t(8 * 64 * 1024)) << "the report is many pieces long";
}

// The lists of a report, written as text and sent in pieces of any size, make the text of the
// whole reply; a row is written as the library writes its object.
TEST(LocalBackendReportText, PiecesOfAnySizeMakeTheWholeReplyAndRowsAreWrittenAsTheirObjects)
{
    using backend::ReportBuilder;
    using backend::reports::RowText;
    // Names that JSON has to escape or that are easy to write wrongly: empty, quotes, a backslash,
    // control characters and letters beyond ASCII. The control character is a literal of its own
    // because a hex escape takes in every hex digit after it, and the b and e of the next word are
    // such digits.
    const std::vector<std::string> names = {"Tea", "", "Caf\u00e9 \"Noir\"", "back\\slash", "tab\there",
                                            "\x01" "bell", "\u0645\u0646\u062a\u062c", "line\nbreak"};
    auto lists = std::make_shared<ReportBuilder::ListTexts>();
    for (const std::string &name : names) {
        const OJson category{{"id", 3}, {"name", name}};
        // Fields are written in the order of the calls, and the expected object is an ordered one,
        // so a changed order fails as well as a wrong escape. An empty OJson is written as null.
        RowText(lists->text).field("name", name).field("category", category).field("quantity", OJson(2.5)).field("image_url", OJson()).end();
        EXPECT_EQ(lists->row(lists->endRow()),
                  (OJson{{"name", name}, {"category", category}, {"quantity", 2.5}, {"image_url", nullptr}}.dump()));
    }
    ReportBuilder::Reply reply;
    reply.body = OJson{{"data", {{"key", "top_products"}, {"summary", {{"total", 1.5}}}}}};
    // The lists hold indices of rows, not the rows. Row 0 and row 7 stand in two lists but have
    // been written once, and the empty list must still come out as an empty array.
    lists->lists = {{"rows", {0, 1, 2, 3, 4, 5, 6, 7}}, {"top_by_revenue", {7, 0}}, {"empty", {}}};
    reply.lists = lists;
    // The expected reply is built the plain way, by putting parsed rows into the data member, so
    // the pieces are compared with what the library would write for the whole object.
    OJson expected = reply.body;
    for (const auto &list : lists->lists) {
        OJson rows = OJson::array();
        for (const std::uint32_t row : list.rows)
            rows.push_back(OJson::parse(lists->row(row)));
        expected["data"][list.name] = rows;
    }
    // One byte and 40 bytes ask for many pieces, and a mebibyte is more than the whole reply,
    // which must then come in a single call.
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(40), qsizetype(1) << 20}) {
        const auto next = reply.pieces(pieceBytes);
        QByteArray whole;
        int calls = 0;
        // Each piece appended to what came before, as a reader that keeps the whole does.
        for (bool more = true; more; ++calls) {
            more = next(whole);
            // The size is a mark to reach, not an exact cut: the reply is several hundred bytes
            // long, so with a size of one byte a call must be adding more than one byte to end
            // within a hundred calls. The limit also stops a source that never reports its end.
            ASSERT_LT(calls, 100) << "the pieces end";
        }
        EXPECT_EQ(whole.toStdString(), expected.dump()) << pieceBytes;
        // More than one call is expected exactly when the reply is longer than the size asked for,
        // so the large size also shows that no empty piece trails behind.
        EXPECT_EQ(calls > 1, pieceBytes < whole.size()) << pieceBytes;
    }
    // The same lists turned into one object must agree with the pieces, so a caller of json() and
    // a reader of the stream see one reply.
    EXPECT_EQ(reply.json(), expected);
}

// Bad requests get the statuses the application tells apart; a session the back-end refused
// gets 401.
TEST_F(LocalBackendReportsTest, BadRequestsAndRefusedSessionsGetTheirStatuses)
{
    const QString base = QStringLiteral("connector/api/pos/reports/");
    // A valid range, yesterday and today, shared by the cases that are about something else, so
    // that a refusal there cannot come from the dates.
    const QString range = QStringLiteral("start_date=") + day(1) + QStringLiteral("&end_date=") + day(0);
    // A request and the status it must get. A null error leaves the body's error unchecked.
    struct Case {
        QString path;
        int status;
        const char *error;
    };
    // The limits are tried on both sides. Both ends of a range count, so 365 days ago to today is
    // 366 days and accepted, while 366 days ago is one too many; a limit of 100 is accepted, 101
    // and 0 are not. A branch that is no number is a bad request, 422, but a numeric one the user
    // has no access to is 403. Keys are matched with their case. The stock report has no dates, so
    // an unreadable one does not disturb it.
    const std::vector<Case> cases = {
        {base + QStringLiteral("nope?") + range, 404, nullptr},
        {base + QStringLiteral("SALES_SUMMARY?") + range, 404, nullptr},
        {base + QStringLiteral("sales_summary?start_date=") + today.toString(QStringLiteral("dd/MM/yyyy")), 422, "invalid_date"},
        {base + QStringLiteral("sales_summary?start_date=") + day(0) + QStringLiteral("&end_date=") + day(1), 422,
         "invalid_range"},
        {base + QStringLiteral("sales_summary?start_date=") + day(366) + QStringLiteral("&end_date=") + day(0), 422,
         "range_too_long"},
        {base + QStringLiteral("sales_summary?start_date=") + day(365) + QStringLiteral("&end_date=") + day(0), 200, nullptr},
        {base + QStringLiteral("sales_summary?start_date=") + day(0) + QStringLiteral("&end_date=") + day(-1), 422,
         "range_in_future"},
        {base + QStringLiteral("sales_summary?") + range + QStringLiteral("&location_id=main"), 422, "invalid_location"},
        {base + QStringLiteral("sales_summary?") + range + QStringLiteral("&location_id=9"), 403, "location_forbidden"},
        {base + QStringLiteral("top_products?") + range + QStringLiteral("&limit=0"), 422, "invalid_limit"},
        {base + QStringLiteral("top_products?") + range + QStringLiteral("&limit=101"), 422, "invalid_limit"},
        {base + QStringLiteral("top_products?") + range + QStringLiteral("&limit=100"), 200, nullptr},
        {base + QStringLiteral("stock?start_date=whenever&location_id=2"), 200, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto [status, body] = get(c.path);
        EXPECT_EQ(status, c.status) << body.dump();
        if (c.error)
            EXPECT_EQ(body.value("error", ""), c.error);
    }
    // Once the sessions are ended the old token is still sent and has to be refused, for the
    // catalogue and for a report alike. Clearing it afterwards tries the other way to have no
    // session, a request without the header.
    server->endSessions();
    EXPECT_EQ(get(QStringLiteral("connector/api/pos/reports")).first, 401);
    EXPECT_EQ(get(base + QStringLiteral("sales_summary?") + range).first, 401);
    authorization.clear();
    EXPECT_EQ(get(QStringLiteral("connector/api/pos/reports")).first, 401);
}

// What the reports read of a sale and a return is also what a device gets back in its next
// download: the sale's own discount and shipping, and the return's date.
TEST_F(LocalBackendReportsTest, DownloadKeepsTheSalesDiscountAndShippingAndTheReturnsDate)
{
    ASSERT_NO_FATAL_FAILURE(upload());
    const auto [status, sales] = get(QStringLiteral("connector/api/new_sell"));
    ASSERT_EQ(status, 200);
    // The sales are looked up by invoice number, so the checks below do not depend on the order in
    // which the download lists them.
    std::map<std::string, nlohmann::json> byInvoice;
    for (const auto &row : sales["data"])
        byInvoice[row.value("invoice_no", "")] = row;
    EXPECT_EQ(byInvoice["S-1"].value("discount_type", ""), "fixed");
    // Amounts come back as text with four decimals, although the upload sent the number 1.2.
    EXPECT_EQ(byInvoice["S-1"].value("discount_amount", ""), "1.2000");
    EXPECT_EQ(byInvoice["S-1"].value("shipping_charges", ""), "5.0000");
    EXPECT_EQ(byInvoice["S-4"].value("discount_type", ""), "percentage");
    EXPECT_FALSE(byInvoice["S-2"].contains("shipping_charges")) << "nothing is made up for a sale that sent none";
    const auto [returnStatus, returns] = get(QStringLiteral("connector/api/list-sell-return"));
    ASSERT_EQ(returnStatus, 200);
    ASSERT_EQ(returns["data"].size(), 1u);
    // The return keeps the time the device sent, noon, which is also the hour the sales report
    // books it under.
    EXPECT_EQ(returns["data"][0].value("transaction_date", ""), at(0, "12:00:00"));
}

// An administrator may open every report; another user those its permissions grant (none
// without any), as the application decides whether to offer the reports at all.
TEST(LocalBackendReportPermissions, TheCatalogueFollowsTheUsersPermissions)
{
    using Keys = std::vector<std::string>;
    // The keys in the catalogue's order. Grants are compared with it as sequences, so what a user
    // may open must come out in this order too.
    const Keys all = {"top_products", "sales_summary", "profit_loss", "payment_methods", "product_sales", "top_customers",
                      "sales_by_user", "registers", "expenses", "stock", "tax"};
    struct Case {
        const char *user;
        Keys keys;
    };
    // The administrator flag may be a number or a boolean, and with it the permissions do not
    // matter. Without it a missing permission list counts as an empty one. In the last case the
    // permissions name tax first, yet expenses comes first in the answer: the catalogue's order
    // decides, and an unknown permission adds nothing.
    const std::vector<Case> cases = {
        {R"({"is_admin":1,"all_permissions":[]})", all},
        {R"({"is_admin":true,"all_permissions":["stock_report.view"]})", all},
        {R"({"is_admin":0,"all_permissions":[]})", {}},
        {R"({"is_admin":0})", {}},
        {R"({"is_admin":0,"all_permissions":["tax_report.view","expense_report.view","unknown.view"]})", {"expenses", "tax"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(backend::ReportBuilder::grantedReports(OJson::parse(c.user)), c.keys);
    }
    // The sample's owner is its administrator; its cashiers see the selling reports.
    const auto users = backend::SampleBusiness::users("cashier");
    // The first of the three users is the owner and the other two are cashiers; the loop below
    // checks both cashiers, which must have the same reports.
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(backend::ReportBuilder::grantedReports(users[0]), all);
    for (const std::size_t cashier : {1u, 2u})
        EXPECT_EQ(backend::ReportBuilder::grantedReports(users[cashier]),
                  (Keys{"top_products", "sales_summary", "payment_methods", "product_sales", "registers"}));

    // A report the user may not open is refused as forbidden; one that does not exist is not found.
    TestBackend server;
    SyncBackendFake uploads(server);
    ShiftBackendFake shifts(server, QStringLiteral("1"), QStringLiteral("1"));
    backend::ReportBuilder::Sources sources{uploads, shifts};
    // A fixed day, since the reports below are asked without dates and must then settle on a range
    // themselves.
    sources.today = QDate(2026, 3, 7);
    backend::ReportBuilder builder;
    // This one permission opens the sales summary but not the profit report, so one user is enough
    // to see both an answer and a refusal.
    const OJson cashier = OJson::parse(R"({"is_admin":0,"all_permissions":["purchase_n_sell_report.view"]})");
    EXPECT_EQ(builder.report(sources, cashier, QStringLiteral("profit_loss"), {}).status, 403);
    EXPECT_EQ(builder.report(sources, cashier, QStringLiteral("profit_loss"), {}).body.value("error", ""), "forbidden");
    EXPECT_EQ(builder.report(sources, cashier, QStringLiteral("sales_summary"), {}).status, 200);
    // An unknown key is 404 even for a user with few permissions. It is not reported as forbidden,
    // so the two answers stay apart.
    EXPECT_EQ(builder.report(sources, cashier, QStringLiteral("profit"), {}).status, 404);
}

// The reports read the sample catalogue without making its rows; what they read is what the
// rows say.
TEST(LocalBackendSampleRows, SellableRowsAgreeWithTheCatalogueRows)
{
    using backend::SampleBusiness;
    // The catalogue rows carry amounts as text, the sellable rows as whole hundredths. Rounding
    // after the multiplication matters, because a price such as 1.15 times 100 may fall just short
    // of 115 in binary and would be cut to 114.
    const auto hundredths = [](const OJson &text) {
        return std::llround(std::stod(text.get<std::string>()) * 100);
    };
    int variable = 0;
    for (int index = 0; index < 60; ++index) {
        const auto entry = SampleBusiness::catalogueEntry(index);
        for (const auto &row : entry.variations) {
            // The id comes from the catalogue row and is handed to sellable(), so each row the
            // catalogue makes must be found again by its id alone.
            const std::int64_t id = row["variation_id"];
            SCOPED_TRACE(id);
            const auto sellable = SampleBusiness::sellable(id, 60);
            ASSERT_TRUE(sellable);
            // The index counts from 0 and product ids from 1.
            EXPECT_EQ(sellable->productId, index + 1);
            EXPECT_EQ(sellable->productName, row["product_name"]);
            EXPECT_EQ(sellable->variationName, row["variation_name"]);
            EXPECT_EQ(sellable->sku, row["sku"]);
            EXPECT_EQ(sellable->subSku, row["sub_sku"]);
            EXPECT_EQ(sellable->category, row["category"]);
            EXPECT_EQ(sellable->price, hundredths(row["default_sell_price"]));
            EXPECT_EQ(sellable->priceIncTax, hundredths(row["sell_price_inc_tax"]));
            EXPECT_EQ(sellable->cost, hundredths(row["default_purchase_price"]));
            // The alert quantity is kept in whole units, so it is multiplied by 100 to meet the
            // text read as hundredths.
            EXPECT_EQ(sellable->alertQuantity * 100, hundredths(entry.product["alert_quantity"]));
            // The opening stock is kept in ten-thousandths of a unit: 20 units are 200000, and
            // dividing by 100 gives the 2000 hundredths read from the row.
            EXPECT_EQ(sellable->openingStock / 100, hundredths(row["variation_location_details"][0]["qty_available"]));
            variable += row["type"] == "variable";
        }
    }
    // Without this count the loop would pass just as well on a catalogue that had no products in
    // several sizes.
    EXPECT_EQ(variable, 18) << "six products in three sizes";
    // Product 1 has the single id 3, and id 4, which lies between it and product 2's id 6, belongs
    // to nothing.
    EXPECT_FALSE(SampleBusiness::sellable(4, 60)) << "a product of one size has one id";
    // With 60 products the last product's first id is 180. Id 183 would be product 61's and must
    // be refused because of the count passed in.
    EXPECT_FALSE(SampleBusiness::sellable(61 * 3, 60)) << "past the catalogue";
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The variation list a device downloads shows the stock each branch holds now: the opening
// stock less what completed sales took there, returns put back; a draft takes nothing.
TEST_F(LocalBackendReportsTest, TheDownloadShowsEachBranchsStockAfterTheDaysSales)
{
    // Reads one variation's stock from the download, keyed by branch id as JSON text, so branch 1
    // is found under "1".
    const auto stockOf = [this](int variation) {
        std::map<std::string, double> byBranch;
        const auto [status, body] = get(QStringLiteral("connector/api/variation"));
        EXPECT_EQ(status, 200);
        for (const auto &row : body["data"])
            if (row.value("variation_id", 0) == variation)
                for (const auto &detail : row["variation_location_details"])
                    byBranch[detail["location_id"].dump()] =
                        QString::fromStdString(detail.value("qty_available", std::string())).toDouble();
        return byBranch;
    };
    // The stock is read before the upload too, so the test compares differences and does not
    // depend on the sample's opening quantities.
    const auto before3 = stockOf(3);
    const auto before18 = stockOf(18);
    ASSERT_EQ(before3.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(upload());
    // Variation 3: 2 sold at branch 1 (S-1), 1 returned; 1 sold at branch 2 (S-2); the draft's 9
    // take nothing. Variation 18: 3 sold at branch 1 (S-4).
    const auto after3 = stockOf(3);
    const auto after18 = stockOf(18);
    EXPECT_DOUBLE_EQ(after3.at("1"), before3.at("1") - 1);
    // The sale at branch 2 was made yesterday and still counts: the stock follows all completed
    // sales, whatever their day.
    EXPECT_DOUBLE_EQ(after3.at("2"), before3.at("2") - 1);
    EXPECT_DOUBLE_EQ(after18.at("1"), before18.at("1") - 3);
    EXPECT_DOUBLE_EQ(after18.at("2"), before18.at("2"));
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The variation list a device downloads after sales, returns and completions of suspended
// sales, at several branches: each page is, byte for byte, the stored rows with every branch's
// stock less what counting every upload anew gives; the same after a restart, and after each
// step on the way (the figures follow the uploads as they arrive). The inventory snapshot of a
// branch gives the same stock: one count of what sales take (a final sale, a suspended one
// included, its goods set aside; not a draft or a quotation).
TEST_F(LocalBackendReportsTest, AVariationPageWithUploadsIsWhatCountingEveryUploadGives)
{
    // A step: a sale (its lines, branch, status, whether suspended, the suspended sale it
    // completes), a return of a sale's lines at a branch, or a product a device created.
    struct Line {
        // The created product gets its id when it is stored, so a case cannot name it beforehand.
        // The 0 is replaced with that id when the sale is built.
        int variation; // 0: the device-created product's variation
        double quantity;
    };
    // For a return, invoice names the sale that is given back and branch the place where the goods
    // go, which need not be where they were sold. For a product, invoice is its local id.
    struct Step {
        enum Kind { sale, saleReturn, product } kind = sale;
        std::string invoice;
        std::string branch = "1";
        std::vector<Line> lines;
        std::string status = "final";
        bool suspended = false;
        std::string completes;                        // a sale: the suspended sale it completes
        std::vector<std::pair<int, double>> returned; // a return: line index of the sale, quantity
    };
    // What the page must show: each branch's stock less `taken` (the rows of every other
    // variation are as stored).
    struct Taken {
        // The amount taken is net of returns, so it is negative where more came back than was
        // sold.
        int variation;
        std::string branch;
        double taken;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<Taken> expected;
    };
    // The expected amounts follow from the steps. Variation 12 sold 4 at branch 1 and got 0.5 back
    // there, so 3.5 is taken; the unit given back at branch 2 makes that branch -1, one more than
    // it opened with. D-2 replaces D-1, so variation 24 counts 2, not 7 and not 5. The created
    // product has no stock kept here, so no amount is listed for it.
    const std::vector<Case> cases = {
        {"sales at two branches, drafts take nothing",
         {{Step::sale, "A-1", "1", {{3, 2}, {6, 1.5}}},
          {Step::sale, "A-2", "2", {{3, 1}}},
          {Step::sale, "A-3", "2", {{6, 9}}, "draft"},
          {Step::sale, "A-4", "1", {{9, 0.1}, {9, 0.1}, {9, 0.1}}}},
         {{3, "1", 2}, {3, "2", 1}, {6, "1", 1.5}, {9, "1", 0.1 + 0.1 + 0.1}}},
        {"a return puts back at its own branch",
         {{Step::sale, "B-1", "1", {{12, 4}, {15, 1}}},
          {Step::saleReturn, "B-1", "2", {}, "final", false, "", {{0, 1}}},
          {Step::saleReturn, "B-1", "1", {}, "final", false, "", {{0, 0.5}}}},
         {{12, "1", 4 - 0.5}, {12, "2", -1}, {15, "1", 1}}},
        {"a return of everything leaves the figure at nothing",
         {{Step::sale, "C-1", "2", {{18, 2}, {21, 1}}},
          {Step::saleReturn, "C-1", "2", {}, "final", false, "", {{0, 2}, {1, 1}}}},
         {{18, "2", 0}, {21, "2", 0}}},
        {"the sale that completes a suspended one takes the stock in its place, and its returns count",
         {{Step::sale, "D-1", "1", {{24, 5}}, "final", true},
          {Step::sale, "D-2", "1", {{24, 2}, {30, 1}}, "final", false, "D-1"},
          {Step::saleReturn, "D-1", "2", {}, "final", false, "", {{1, 1}}}},
         {{24, "1", 2}, {30, "1", 1}, {30, "2", -1}}},
        {"a suspended sale takes its stock at once; a quotation and a draft take none",
         {{Step::sale, "F-1", "1", {{36, 4}}, "final", true},
          {Step::sale, "F-2", "1", {{39, 2}}, "quotation"},
          {Step::sale, "F-3", "2", {{39, 7}}, "draft"}},
         {{36, "1", 4}}},
        {"a product with no stock kept here is listed as it came",
         {{Step::product, "E-product"},
          {Step::sale, "E-1", "2", {{0, 3}, {33, 1}}}},
         {{33, "2", 1}}},
    };

    // Gives the body exactly as it arrived. send() would parse it, and writing it again could hide
    // differences in spacing, number form or escapes that this test is meant to see.
    const auto rawGet = [this](const QString &path) {
        QNetworkRequest req(QUrl(server->origin().toString() + QStringLiteral("/public/") + path));
        req.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.get(req);
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return bytes.toStdString();
    };
    // The whole list in pages (of 7 rows: a case's rows fall on several pages).
    const auto pages = [&](int perPage) {
        std::vector<std::string> all;
        for (int page = 1;; ++page) {
            const std::string body =
                rawGet(QStringLiteral("connector/api/variation?per_page=%1&page=%2").arg(perPage).arg(page));
            // A page past the end answers with an empty list, which ends the loop. The text is
            // compared from its start, since other members may follow the list.
            if (body.rfind("{\"data\":[]", 0) == 0)
                return all;
            all.push_back(body);
        }
    };
    // The stored rows, as the page with no uploads serves them.
    std::vector<std::string> stored;
    // Read before any step is sent, so these rows hold the opening stock. Each later expectation
    // is worked out from them, never from a page served after an upload.
    for (const auto &page : pages(100)) {
        const OJson body = OJson::parse(page);
        for (const auto &row : body["data"])
            stored.push_back(row.dump());
    }
    ASSERT_FALSE(stored.empty());
    // The pages counting every upload anew gives, from the stored rows.
    const auto recounted = [&](std::size_t perPage) {
        // The amounts are counted from the uploads on each call, which makes them independent of
        // the figures the back-end keeps while uploads arrive.
        const auto taken = backend::ReportBuilder::stockTaken(server->uploads());
        std::vector<std::string> all;
        for (std::size_t from = 0; from < stored.size(); from += perPage) {
            // The list is left open, without its closing bracket, because rows of the created
            // product and the members after the list may follow on the same page.
            std::string data = "{\"data\":[";
            for (std::size_t i = from; i < std::min(stored.size(), from + perPage); ++i)
                data += (i > from ? "," : "") + backend::StockTaken::rewrittenRow(stored[i], taken);
            all.push_back(data);
        }
        return all;
    };
    // Each page begins with the same text (a device-created product's rows follow the stored ones).
    const auto expectPagesRecounted = [&](const std::string &when, int perPage) {
        const auto served = pages(perPage);
        const auto expected = recounted(std::size_t(perPage));
        ASSERT_GE(served.size(), expected.size()) << when;
        // Only as much of the page as was expected is compared. For example, if three stored rows
        // are left for the last page, the created product's row follows them there and is no
        // difference.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(served[i].substr(0, expected[i].size()), expected[i]) << when << ", page " << i + 1;
    };

    // The cases follow one another on one file, each on variations of its own.
    std::map<std::pair<int, std::string>, double> expected;
    // 0 until the product step has been stored. It also tells the checks below whether a created
    // row has to be listed.
    std::int64_t createdVariation = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            const Step &step = c.steps[s];
            nlohmann::json body;
            QString path = QStringLiteral("connector/api/sync-manger");
            // The product is sent with one variation and without stock at any branch, which is
            // what makes it a product with no stock kept here.
            if (step.kind == Step::product) {
                body = {{"product_requests",
                         nlohmann::json::array({{{"local_id", step.invoice}, {"name", "Counter Service"}, {"type", "single"},
                                                 {"sku", "6290000999991"}, {"single_dsp", "4.5000"},
                                                 {"product_variations",
                                                  nlohmann::json::array({{{"local_id", "pv-1"},
                                                                          {"variations", nlohmann::json::array(
                                                                                             {{{"local_id", "v-1"}}})}}})}}})}};
            } else if (step.kind == Step::sale) {
                nlohmann::json lines = nlohmann::json::array();
                // Each line at 11.50 a unit comes to whole cents; the sale is paid its total.
                long cents = 0;
                // In hundredths, so the total is exact: 1.5 units are 1725 and 0.1 unit is 115.
                // Three lines of 0.1 come to 345, written as 3.45.
                for (const auto &line : step.lines) {
                    cents += std::lround(line.quantity * 1150);
                    // The variations used in the cases are multiples of three, so a third of the
                    // id is the product's number.
                    lines.push_back({{"product_id", std::to_string(line.variation / 3)},
                                     {"variation_id", line.variation ? line.variation : createdVariation},
                                     {"quantity", line.quantity}, {"unit_price", 10}, {"unit_price_inc_tax", 11.5},
                                     {"tax_rate_id", 1}});
                }
                // The two decimals are written as separate digits so that a total such as 23.05
                // keeps its zero.
                const std::string total = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10)
                                          + std::to_string(cents % 10);
                nlohmann::json sale{{"invoice_no", step.invoice}, {"local_id", step.invoice},
                                    {"location_id", step.branch}, {"contact_id", "1"}, {"status", step.status},
                                    {"transaction_date", at(0, "10:00:00")}, {"final_total", total},
                                    {"products", std::move(lines)},
                                    {"payments", nlohmann::json::array({{{"amount", total}, {"method", "cash"}}})}};
                if (step.suspended)
                    sale["is_suspend"] = 1;
                // Sending the suspended sale's own id marks this sale as its completion, so the
                // goods set aside are replaced and not counted twice.
                if (!step.completes.empty())
                    sale["transaction_id"] = server->uploads().sale(QString::fromStdString(step.completes))->id;
                body = {{"sell_requests", nlohmann::json::array({{{"sells", nlohmann::json::array({sale})}}})}};
            } else {
                path = QStringLiteral("connector/api/sell-return");
                auto sold = server->uploads().sale(QString::fromStdString(step.invoice));
                ASSERT_TRUE(sold.has_value());
                // The sale as it stands now under its id (a completion is stored under the id of
                // the suspended sale it completed).
                sold = server->uploads().currentWithId(SyncBackendFake::Kind::sale, sold->id);
                ASSERT_TRUE(sold.has_value());
                nlohmann::json lines = nlohmann::json::array();
                // The case names a line by its place in the sale, and the back-end knows it by the
                // id it gave, so the place is looked up in the stored sale as it stands now.
                for (const auto &[index, quantity] : step.returned)
                    lines.push_back({{"sell_line_id", sold->row["sell_lines"][std::size_t(index)]["id"]},
                                     {"quantity", quantity}});
                // Without a refund named, the back-end refunds what the units were paid for.
                body = {{"local_id", "R-" + step.invoice + "-" + std::to_string(s)}, {"transaction_id", sold->id},
                        {"location_id", step.branch}, {"products", std::move(lines)}};
            }
            const auto [status, reply] = send("POST", path, body);
            ASSERT_EQ(status, 200) << reply.dump();
            // A refused return would leave the stock as it was, and the pages would then agree for
            // the wrong reason.
            if (step.kind == Step::saleReturn)
                ASSERT_EQ(reply.value("status", ""), "success") << reply.dump();
            if (step.kind == Step::product) {
                // The stored product carries the id the back-end gave its variation, which the
                // sale in the next step needs.
                const auto product = server->uploads().product(QString::fromStdString(step.invoice));
                ASSERT_TRUE(product.has_value());
                createdVariation = product->row["product_variations"][0]["variations"][0].value("id", std::int64_t(0));
                ASSERT_GT(createdVariation, 0);
            }
            // Checked after each step and not just at the end, so a step that spoils the kept
            // figures is named even if a later one would make up for it.
            ASSERT_NO_FATAL_FAILURE(expectPagesRecounted("after step " + std::to_string(s + 1), 100));
        }

        // The figures the cases so far expect: each named branch's stock less what was taken,
        // every other row as stored; the device-created product's row as it came.
        for (const auto &e : c.expected)
            expected[{e.variation, e.branch}] = e.taken;
        // Counts the stored rows across pages, since a page may end in the middle of the list.
        // Rows beyond the stored ones come from the created product.
        std::size_t row = 0;
        bool createdListed = false;
        for (const auto &page : pages(100)) {
            const OJson body = OJson::parse(page);
            for (const auto &served : body["data"]) {
                const int variation = served.value("variation_id", 0);
                // Such a row has no branch details, because no stock is kept for it, and there is
                // no stored row to compare it with.
                if (row >= stored.size()) {
                    createdListed = createdListed || variation == createdVariation;
                    EXPECT_TRUE(served["variation_location_details"].empty());
                    continue;
                }
                const OJson original = OJson::parse(stored[row++]);
                bool named = false;
                for (std::size_t d = 0; d < original["variation_location_details"].size(); ++d) {
                    const auto &before = original["variation_location_details"][d];
                    // Branch ids are compared as JSON text, so the number 1 in a row meets the "1"
                    // a case names. A branch that no case names is passed over here; the
                    // comparison of whole pages above has covered it.
                    const auto found = expected.find({variation, before["location_id"].dump()});
                    const std::string now = served["variation_location_details"][d]["qty_available"];
                    if (found == expected.end())
                        continue;
                    named = true;
                    const double opening = QString::fromStdString(before["qty_available"].get<std::string>()).toDouble();
                    // For example, variation 3 opens with 20 at branch 1 and A-1 took 2, so the
                    // page must say 18.0000. The figure has four decimals in either case, also
                    // when the amount taken is 0.
                    EXPECT_EQ(now, QString::number(opening - found->second, 'f', 4).toStdString())
                        << "variation " << variation << " at branch " << before["location_id"];
                }
                // A row that no case has touched must be as it was stored, member for member and
                // in the same order.
                if (!named)
                    EXPECT_EQ(served.dump(), original.dump()) << "variation " << variation;
            }
        }
        EXPECT_EQ(createdListed, createdVariation != 0);

        // The inventory snapshot of each named branch: its opening stock less the same figure.
        for (const auto &e : c.expected) {
            if (e.variation == 0)
                continue;
            // The snapshot is a second reader of the same stock. It is asked one variation at a
            // time, with no invoices of the device's own to take into account.
            const auto [status, reply] = send(
                "POST", QStringLiteral("connector/api/inventory-snapshot"),
                {{"location_id", e.branch}, {"request_nonce", "n-1"},
                 {"variations", nlohmann::json::array({{{"variation_id", std::to_string(e.variation)},
                                                        {"product_id", std::to_string(e.variation / 3)}}})},
                 {"invoices", nlohmann::json::array()}});
            ASSERT_EQ(status, 200) << reply.dump();
            const auto opening = backend::SampleBusiness::openingStock(e.variation, server->productCount());
            ASSERT_TRUE(opening);
            // Quantities are in ten-thousandths of a unit. Variation 12 at branch 2 opens with 23
            // and got one back, so 230000 less -10000 gives 240000.
            EXPECT_EQ(reply["stocks"][0].value("quantity_scaled", ""),
                      std::to_string(*opening - std::llround(e.taken * 10000)))
                << "variation " << e.variation << " at branch " << e.branch;
        }
    }

    // The file keeps the uploads; the figures are counted again from it at the next start.
    ASSERT_NO_FATAL_FAILURE(expectPagesRecounted("after every case", 7));
    // The served text is kept as it was, so the restart is judged on the very same bytes and not
    // just on equal numbers.
    const auto before = pages(7);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(pages(7), before);
    ASSERT_NO_FATAL_FAILURE(expectPagesRecounted("after a restart", 7));
}

// Sales (drafts, suspended ones, completions of suspended ones) and returns of any part of a
// line at either branch, in a random order: the figures kept up to date as they arrive are,
// to the last bit, those of a count over every upload.
TEST_F(LocalBackendReportsTest, FiguresKeptAsUploadsArriveAreThoseOfACountOverEveryUpload)
{
    // The seed is fixed and the numbers are taken with a remainder, not through a distribution,
    // whose results differ between libraries. The run is therefore the same everywhere, and one
    // more draw anywhere changes all the steps after it.
    std::mt19937 random(5);
    // Sales not suspended, and those of them stored under an id of their own (not completions).
    std::vector<std::string> finals, ownIds, suspended, completed;
    // How often each refusal came up, by status. The last lines require both, so a changed
    // sequence of draws that no longer reaches them fails visibly.
    std::map<int, int> refusals;
    // Most of these have no exact binary form, so sums of them show differences in the last bit
    // when they are added in another order.
    const double quantities[] = {0.1, 0.3, 1, 2.5, 0.7};
    for (int step = 0; step < 200; ++step) {
        const int what = int(random() % 10);
        // Six draws in ten make a sale and the others a return. As long as there is no sale to
        // return from, a sale is made in any case.
        if (what < 6 || finals.empty()) {
            nlohmann::json lines = nlohmann::json::array();
            const int n = 1 + int(random() % 3);
            // Each quantity at 10.00 comes to a whole amount: the sale's total is their sum.
            long total = 0;
            for (int l = 0; l < n; ++l) {
                // One of variations 3, 6, 9 and 12. So few are used that many sales and returns
                // fall on the same figure.
                const int variation = 3 * (1 + int(random() % 4));
                const double quantity = quantities[random() % 5];
                // 0.1 at 10.00 is 1 and 2.5 is 25. Rounding takes away the binary noise, so the
                // total sent matches the lines.
                total += std::lround(quantity * 10);
                lines.push_back({{"product_id", "1"}, {"variation_id", variation}, {"quantity", quantity},
                                 {"unit_price", 10}});
            }
            const std::string invoice = "X-" + std::to_string(step);
            const bool susp = random() % 5 == 0;
            const bool draft = random() % 7 == 0;
            nlohmann::json sale{{"invoice_no", invoice}, {"local_id", invoice},
                                {"location_id", random() % 2 ? "1" : "2"}, {"contact_id", "1"},
                                {"status", draft ? "draft" : "final"}, {"final_total", total},
                                {"products", lines}, {"payments", nlohmann::json::array()}};
            if (susp)
                sale["is_suspend"] = 1;
            // Under another sale's id, only the completion of a sale still suspended is taken:
            // a sale sent under a completed sale's id (404) or a suspended sale completed
            // already (409) is refused, and the figures stay those of the uploads kept.
            int refusedWith = 0;
            // The sale suspended last is completed, and its name moves to the completed ones. From
            // then on its id may be sent again to try the refusal of a second completion.
            if (!susp && !suspended.empty() && random() % 2) {
                sale["transaction_id"] = server->uploads().sale(QString::fromStdString(suspended.back()))->id;
                completed.push_back(suspended.back());
                suspended.pop_back();
            } else if (!susp && !ownIds.empty() && random() % 6 == 0) {
                // The second draw is made only when there is a completed sale to send again;
                // otherwise the id of an ordinary sale is used. The expected status follows from
                // that choice.
                const bool twice = !completed.empty() && random() % 2;
                const auto &under = twice ? completed : ownIds;
                sale["transaction_id"] = server->uploads().sale(QString::fromStdString(under[random() % under.size()]))->id;
                refusedWith = twice ? 409 : 404;
            }
            const auto [status, reply] =
                send("POST", QStringLiteral("connector/api/sync-manger"),
                     {{"sell_requests", nlohmann::json::array({{{"sells", nlohmann::json::array({sale})}}})}});
            ASSERT_EQ(status, 200);
            const auto &row = reply["data"]["sell_requests"].at(0);
            // The request as a whole succeeds even if the sale in it is refused, so the refusal is
            // read from that sale's own entry in the reply.
            if (refusedWith) {
                ASSERT_EQ(row.value("status_code", 0), refusedWith) << reply.dump();
                ASSERT_FALSE(server->uploads().sale(QString::fromStdString(invoice)).has_value());
                ++refusals[refusedWith];
                // Compared exactly, not within a tolerance, and at once after each refusal, since
                // a refused sale that had still moved a figure would be hardest to find later.
                ASSERT_TRUE(server->uploads().stockTaken().totals()
                            == backend::ReportBuilder::stockTaken(server->uploads()))
                    << step;
                continue;
            }
            ASSERT_EQ(row.value("status_code", 0), 200) << reply.dump();
            ASSERT_TRUE(server->uploads().sale(QString::fromStdString(invoice)).has_value());
            (susp ? suspended : finals).push_back(invoice);
            // A completion is stored under the suspended sale's id, so it is left out: sending a
            // sale under that id would give the other refusal.
            if (!susp && !sale.contains("transaction_id"))
                ownIds.push_back(invoice);
        } else {
            // A return of a draft or of a sale still suspended is refused (it was never paid);
            // its completion takes returns.
            const auto &from = suspended.empty() || random() % 4 ? finals : suspended;
            // A still suspended sale is picked in about one try out of four when there is one, to
            // see the refusal; otherwise it is a sale from the list that also holds drafts.
            auto sold = server->uploads().sale(QString::fromStdString(from[random() % from.size()]));
            // A suspended sale may have been replaced under its id by its completion, so the sale
            // is read again by id before its lines are used.
            sold = server->uploads().currentWithId(SyncBackendFake::Kind::sale, sold->id);
            const auto &lines = sold->row["sell_lines"];
            if (lines.empty())
                continue;
            const auto &line = lines[random() % lines.size()];
            const double left = QString::fromStdString(line["quantity"].get<std::string>()).toDouble()
                - QString::fromStdString(line["quantity_returned"].get<std::string>()).toDouble();
            // What is left is a difference of decimals and may miss 0 by a trace. The quantities
            // go in steps of 0.1, so 0.05 separates nothing left from the smallest part that can
            // still be returned.
            if (left <= 0.05)
                continue;
            // Either everything left or 0.1. Since at least 0.1 is left at this point, the return
            // never asks for more than the line has.
            const nlohmann::json returned{{"sell_line_id", line["id"]}, {"quantity", random() % 2 ? left : 0.1}};
            // Without a refund named, the back-end refunds what the units were paid for.
            const auto [status, reply] = send("POST", QStringLiteral("connector/api/sell-return"),
                                              {{"local_id", "RX-" + std::to_string(step)},
                                               {"transaction_id", sold->id},
                                               {"location_id", random() % 2 ? "1" : "2"},
                                               {"products", nlohmann::json::array({returned})}});
            ASSERT_EQ(status, 200);
            // Worked out from the stored row and not from the list the sale was picked from, since
            // that list holds drafts too.
            const bool completedSale = sold->row.value("status", std::string()) == "final"
                && !(sold->row.contains("is_suspend") && sold->row["is_suspend"] == 1);
            ASSERT_EQ(reply.value("status_code", 0), completedSale ? 200 : 422) << reply.dump();
        }
        // The full count is made at about a third of the steps, to keep the run short; the check
        // after the loop covers the last state.
        if (random() % 3 == 0)
            ASSERT_TRUE(server->uploads().stockTaken().totals()
                        == backend::ReportBuilder::stockTaken(server->uploads()))
                << step;
    }
    EXPECT_TRUE(server->uploads().stockTaken().totals() == backend::ReportBuilder::stockTaken(server->uploads()));
    // Both refusals were sent along the way.
    EXPECT_GT(refusals[404], 0);
    EXPECT_GT(refusals[409], 0);
}

// The figures each report reads are kept per day as records arrive; a report over them gives
// what counting every stored record of its days gives, for every kind of record, at either
// branch and both, and again after a start on a file that kept none (an earlier version's).
TEST_F(LocalBackendReportsTest, KeptFiguresAreThoseOfACountOverEveryStoredRecord)
{
    using J = nlohmann::json;
    // Amounts are sent as text here, which keeps a figure such as 7.09 out of binary until the
    // back-end reads it.
    const auto cash = [](const char *amount) { return J{{"amount", amount}, {"method", "cash"}}; };
    const auto card = [](const char *amount) { return J{{"amount", amount}, {"method", "card"}}; };
    // Two at 10.00 before 15 % tax: 23.00.
    const J line{{"product_id", "1"}, {"variation_id", 3}, {"quantity", 2}, {"unit_price", 10},
                 {"unit_price_inc_tax", 11.5}, {"tax_rate_id", 1}};
    // A line with no tax rate, so a sale holding both lines has to be split between two groups in
    // the tax report.
    const J other{{"product_id", "2"}, {"variation_id", 6}, {"quantity", 1}, {"unit_price", 20},
                  {"unit_price_inc_tax", 20}, {"tax_rate_id", nullptr}};
    struct Record {
        const char *name;
        J sale;
    };
    const auto sale = [&](const char *invoice, const char *branch, int daysBefore, const char *time, J changes) {
        // A plain sale of 23.00 paid with 30.00 and 7 given back. The cases below state just what
        // they change.
        J made{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", branch}, {"contact_id", "1"},
               {"status", "final"}, {"transaction_date", at(daysBefore, time)}, {"final_total", "23.00"},
               {"products", J::array({line})}, {"payments", J::array({cash("30.00")})}, {"change_return", 7}};
        // Whole members are replaced, so a case that gives products or payments has to give the
        // full list. The first and last records pass nothing, which is a null and changes nothing.
        if (changes.is_object())
            made.update(changes);
        return made;
    };
    J discounted = line;
    discounted["discount_amount"] = 0.5;
    discounted["discount_type"] = "fixed";
    // The modifiers add two at 2.50 and two at 0.125, 5.25 in all, to the line's 23.00. The price
    // of 0.125 has more decimals than the currency, so it matters where the rounding is done.
    J modified = line;
    modified.update(J{{"modifier", {"4", "5"}}, {"modifier_price", {"2.5", "0.125"}}, {"modifier_quantity", {"2", "2"}},
                      {"modifier_set_id", {"2", "2"}}});
    // Each record reaches the figures by a different way: discounts on line and sale, points,
    // shipping, modifiers, a payment that is neither cash nor card, a second user, a draft and a
    // suspended sale. In K-2 the lines come to 21.85, and 30 paid less 7.09 of change matches its
    // total of 22.91. Spread over three days and two branches, they also leave some filtered
    // reports empty.
    const std::vector<Record> records = {
        {"a plain sale", sale("K-1", "1", 0, "09:00:00", {})},
        {"discounts, points and shipping",
         sale("K-2", "2", 1, "14:00:00",
              {{"products", J::array({discounted})}, {"discount_amount", 10}, {"discount_type", "percentage"},
               {"rp_redeemed", 3}, {"rp_redeemed_amount", 1.5}, {"shipping_charges", 4.75}, {"final_total", "22.91"},
               {"payments", J::array({card("10"), cash("20")})}, {"change_return", 7.09}})},
        {"modifiers, paid by cheque",
         sale("K-3", "1", 2, "11:30:00",
              {{"products", J::array({modified})}, {"final_total", "28.25"},
               {"payments", J::array({J{{"amount", "28.25"}, {"method", "cheque"}}})}, {"change_return", nullptr}})},
        {"two taxes, a named customer", sale("K-4", "2", 0, "16:10:00",
                                              {{"products", J::array({line, other})}, {"final_total", "43.00"},
                                               {"contact_id", "2"}, {"payments", J::array({card("43.00")})},
                                               {"change_return", nullptr}})},
        {"sold by another user", sale("K-5", "1", 1, "19:45:00", {{"created_by", 2}})},
        {"a draft", sale("K-6", "1", 0, "10:00:00", {{"status", "draft"}, {"payments", J::array()}, {"change_return", 0}})},
        {"suspended", sale("K-7", "2", 1, "12:00:00", {{"is_suspend", 1}, {"payments", J::array()}, {"change_return", nullptr}})},
        {"returned twice", sale("K-8", "1", 2, "15:00:00", {})},
    };
    const J expenses = J::array(
        {{{"local_id", "KE-1"}, {"location_id", 1}, {"final_total", 23}, {"tax_id", 1}, {"expense_category_id", 1},
          {"transaction_date", at(0, "08:30:00")}, {"payment", J::array({{{"amount", "23"}, {"method", "cash"}}})}},
         {{"local_id", "KE-2"}, {"location_id", 2}, {"final_total", 10}, {"tax_id", nullptr}, {"expense_category_id", 2},
          {"transaction_date", at(1, "12:00:00")}, {"payment", J::array({{{"amount", "10"}, {"method", "cash"}}})}}});
    // A register open at each branch books what is sold and given back there; the second one's
    // opening cash has more places than the currency (its report counts each amount rounded).
    for (const auto &[branch, opening] : {std::pair{"1", "100.00"}, std::pair{"2", "50.125"}}) {
        // Opened before the records are sent, so that the sessions are there to book them.
        const auto [openStatus, opened] =
            send("POST", QStringLiteral("connector/api/cash-register"),
                 {{"local_id", std::string("KREG-") + branch},
                  {"location_id", branch},
                  {"created_at", at(0, "08:00:00")},
                  {"cash_register_transactions",
                   J::array({{{"amount", opening}, {"pay_method", "cash"}, {"transaction_type", "initial"}}})}});
        ASSERT_EQ(openStatus, 200) << opened.dump();
    }
    J sells = J::array();
    for (const auto &record : records)
        sells.push_back(record.sale);
    const auto [status, stored] = send("POST", QStringLiteral("connector/api/sync-manger"),
                                       {{"sell_requests", J::array({{{"sells", sells}}})}, {"expense_requests", expenses}});
    ASSERT_EQ(status, 200) << stored.dump();
    // One refused sale would not fail the request, but the comparison would quietly cover one kind
    // of record less, so each entry is checked by name.
    for (std::size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(stored["data"]["sell_requests"][i].value("status_code", 0), 200)
            << records[i].name << ": " << stored["data"]["sell_requests"][i].dump();
    // The suspended sale completed today at the other branch; the last one returned in two parts,
    // today and without a date of its own (on its sale's day).
    const auto held = server->uploads().sale(QStringLiteral("K-7"));
    ASSERT_TRUE(held.has_value());
    // K-7 was suspended yesterday at branch 2 and is completed today at branch 1 under its id, so
    // what was counted for it must move to another day and another branch.
    const auto [completedStatus, completed] = send(
        "POST", QStringLiteral("connector/api/sync-manger"),
        {{"sell_requests",
          J::array({{{"sells", J::array({sale("K-7b", "1", 0, "13:00:00", {{"transaction_id", held->id}})})}}})}});
    ASSERT_EQ(completed["data"]["sell_requests"][0].value("status_code", 0), 200) << completed.dump();
    const auto returned = server->uploads().sale(QStringLiteral("K-8"));
    ASSERT_TRUE(returned.has_value());
    // One unit each of the two sold. The first comes back at the other branch on another day than
    // the sale; the second names no date, which puts it on the sale's day.
    for (const J &back : {J{{"local_id", "KR-1"}, {"transaction_date", at(0, "17:00:00")}, {"location_id", "2"}},
                          J{{"local_id", "KR-2"}, {"location_id", "1"}}}) {
        J giveBack = back;
        giveBack["transaction_id"] = returned->id;
        giveBack["products"] = J::array({{{"sell_line_id", returned->row["sell_lines"][0]["id"]}, {"quantity", 1}}});
        const auto [backStatus, reply] = send("POST", QStringLiteral("connector/api/sell-return"), giveBack);
        ASSERT_EQ(reply.value("status_code", 0), 200) << reply.dump();
    }

    backend::ReportBuilder builder;
    const auto compare = [&](const char *when) {
        // The lists of names are given here and need not match the back-end's own, because both
        // reports in a comparison are made from the same sources.
        backend::ReportBuilder::Sources sources{server->uploads(), server->shifts()};
        sources.locations = {J{{"id", 1}, {"name", "Main"}}, J{{"id", 2}, {"name", "Harbour"}}};
        sources.users = {J{{"id", 1}, {"first_name", "Owner"}}, J{{"id", 2}, {"first_name", "Cashier"}}};
        sources.taxes = {J{{"id", 1}, {"name", "VAT"}, {"amount", 15}}};
        sources.expenseCategories = {J{{"id", 1}, {"name", "Supplies"}}, J{{"id", 2}, {"name", "Rent"}}};
        sources.contacts = {J{{"id", 1}, {"name", "Walk-in"}, {"is_default", 1}}, J{{"id", 2}, {"name", "Rana"}}};
        sources.productCount = server->productCount();
        sources.today = today;
        // Makes sure that figures are kept for this catalogue size and these places. Without them
        // the comparison would say nothing about kept figures.
        ASSERT_TRUE(backend::ReportFigures(server->uploads(), {sources.places, sources.productCount}).kept()) << when;
        // Ten reports over four ranges and three choices of branch: today, yesterday, all three
        // days, and the two days before today. A single day and a range that leaves out today show
        // figures booked on the wrong day, which the full range would hide.
        for (const char *key : {"top_products", "product_sales", "sales_summary", "profit_loss", "payment_methods",
                                "top_customers", "sales_by_user", "registers", "expenses", "tax"})
            for (const auto &[from, to] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{2, 1}})
                for (const char *branch : {"", "1", "2"}) {
                    std::vector<std::pair<QString, QString>> query{{QStringLiteral("start_date"), day(from)},
                                                                   {QStringLiteral("end_date"), day(to)}};
                    if (*branch)
                        query.emplace_back(QStringLiteral("location_id"), QString::fromLatin1(branch));
                    // The one difference between the two reports is this switch: first from the
                    // kept figures, then from a count over every stored record.
                    sources.countAnew = false;
                    const auto kept = builder.report(sources, J{{"is_admin", true}}, QString::fromLatin1(key), query);
                    sources.countAnew = true;
                    const auto counted = builder.report(sources, J{{"is_admin", true}}, QString::fromLatin1(key), query);
                    ASSERT_EQ(kept.status, 200) << kept.body.dump();
                    // The texts are compared, so the order of rows and the last digit of each
                    // number have to agree and not just the values.
                    EXPECT_EQ(kept.json().dump(), counted.json().dump())
                        << when << ": " << key << " from " << from << " to " << to << " days ago at '" << branch << "'";
                }
    };
    ASSERT_NO_FATAL_FAILURE(compare("as the records arrived"));
    // What the till reads is the same after a start on the file with no figures kept.
    std::vector<nlohmann::json> before;
    for (const char *key : {"top_products", "sales_summary", "profit_loss", "payment_methods", "top_customers", "tax"})
        before.push_back(report(key, 2, 0));
    // The back-end has to let go of the file before the store below opens it, and the store is
    // closed at the end of its block, before start() opens the file again.
    server.reset();
    {
        backend::BackendStore store(file(), 1);
        backend::ReportFigures::forget(store, 1);
    }
    // This start finds the records without any kept figures and has to make them again; the check
    // in compare() that they are kept would fail otherwise.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(compare("after a start on a file that kept none"));
    std::size_t i = 0;
    for (const char *key : {"top_products", "sales_summary", "profit_loss", "payment_methods", "top_customers", "tax"})
        EXPECT_EQ(report(key, 2, 0), before[i++]) << key;
}

// A report is made beside the tills' requests: a sale's look-up asked while a report is being made
// is answered, and the report then too.
TEST_F(LocalBackendReportsTest, ATillIsAnsweredWhileAReportIsMade)
{
    ASSERT_NO_FATAL_FAILURE(upload());
    // The report is held at its start until this promise is kept. If the test ends early,
    // destroying the promise releases the waiting report as well, so it is not left hanging.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started = false;
    // The hook runs while the report is being made and blocks there. The flag is atomic because
    // another thread sets it while this one waits for it.
    server->onReportStarted([&started, released] {
        started = true;
        released.wait();
    });
    // Sent directly and not with send(), which would wait for the reply and never get to the
    // look-up that is to run beside it.
    QNetworkRequest request(QUrl(server->origin().toString() + QStringLiteral("/public/connector/api/pos/reports/"
                                                                              "top_products?start_date=")
                                 + day(30) + QStringLiteral("&end_date=") + day(0)));
    request.setRawHeader("Authorization", authorization);
    QNetworkReply *running = network.get(request);
    spinUntil([&started] { return started.load(); }, 60000);
    ASSERT_TRUE(started);
    // Asked while the report is still blocked. If both shared one thread, this look-up would get
    // no answer until its wait ran out.
    const auto [status, found] = get(QStringLiteral("connector/api/sell/S-1"));
    EXPECT_EQ(status, 200);
    ASSERT_FALSE(found["data"].empty()) << found.dump();
    EXPECT_EQ(found["data"][0].value("invoice_no", ""), "S-1");
    // Shows that the look-up was answered during the report and not after it.
    EXPECT_FALSE(running->isFinished()) << "the report was held";
    release.set_value();
    spinUntil([running] { return running->isFinished(); }, 60000);
    ASSERT_TRUE(running->isFinished());
    EXPECT_EQ(running->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const auto body = nlohmann::json::parse(running->readAll().toStdString(), nullptr, false);
    // The same 6 units as in the shorter range above: the longer range takes in more days but no
    // more trade.
    EXPECT_EQ(body["data"]["summary"].value("total_quantity", 0.0), 6.0) << body.dump();
    running->deleteLater();
    // The hook refers to a variable of this test, so it is taken away before that variable goes.
    server->onReportStarted(nullptr);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// A stored row in any form (one an earlier version or another tool wrote) is served as reading
// it whole, taking off what was taken and writing it again serves it; a row in the form this
// back-end writes has only its stock figures written anew.
TEST(LocalBackendStockTaken, ARowInAnyFormIsServedAsReadingItWholeWouldServeIt)
{
    TestBackend routes;
    SyncBackendFake uploads(routes);
    // 2 of variation 3 taken at branch 1, 0.5 of variation 4 at branch "B 2".
    uploads.plant(SyncBackendFake::Kind::sale,
                    {1001, QStringLiteral("S-1"),
                     OJson::parse(R"({"status":"final","location_id":"1","sell_lines":[
                         {"id":1,"variation_id":3,"quantity":"2.0000"}]})"),
                     1});
    // The second sale names its branch with text that is no number and gives its quantity as a
    // number, so both ways of writing them have to be understood.
    uploads.plant(SyncBackendFake::Kind::sale,
                    {1002, QStringLiteral("S-2"),
                     OJson::parse(R"({"status":"final","location_id":"B 2","sell_lines":[
                         {"id":2,"variation_id":4,"quantity":0.5}]})"),
                     1});
    const backend::StockTaken &taken = uploads.stockTaken();
    // One total for each pair of variation and branch. If the planted sales were not counted,
    // every row would pass unchanged and the cases would prove little.
    ASSERT_EQ(taken.totals().size(), 2u);

    const std::string details = R"("variation_location_details":[{"location_id":1,"qty_available":"20.0000"},)"
                                R"({"location_id":2,"qty_available":"7.5000"}])";
    struct Case {
        const char *name;
        std::string row;
        // Whether the served text differs from the stored one, which keeps a case from passing
        // merely because nothing happened to it.
        bool rewritten; // whether a stock figure changes
    };
    // The first row turns 20.0000 into 18.0000 at branch 1. The middle cases are rows that reading
    // and writing alters by itself: spaces go, 1.50 becomes 1.5, escaped letters are written out,
    // a key given twice is kept once, and -0 becomes 0. Replacing just the stock figure in such a
    // row would give another text than reading it whole does.
    const std::vector<Case> cases = {
        {"as written here", R"({"variation_id":3,"name":"Tea \"Gold\" é",)" + details + "}", true},
        {"a variation nothing was taken of", R"({"variation_id":5,)" + details + "}", false},
        {"the variation id further on", R"({"name":"x",)" + details + R"(,"variation_id":3})", true},
        {"a branch named by text", R"({"variation_id":4,"variation_location_details":[{"location_id":"B 2","qty_available":"3"}]})", true},
        {"spaces between members", R"({ "variation_id": 3, )" + details + "}", true},
        {"a number with a fraction", R"({"variation_id":3,"weight":1.50,)" + details + "}", true},
        {"an escaped letter", R"({"variation_id":3,"name":"\u00e9\/",)" + details + "}", true},
        {"a key given twice", R"({"variation_id":3,"a":1,"a":2,)" + details + "}", true},
        {"a quantity that is no text", R"({"variation_id":3,"variation_location_details":[{"location_id":1,"qty_available":20}]})", false},
        {"details that are no list", R"({"variation_id":3,"variation_location_details":{"location_id":1}})", false},
        {"a variation id that is text", R"({"variation_id":"3",)" + details + "}", false},
        {"not JSON", R"({"variation_id":3,)" + details, false},
        {"not UTF-8", "{\"variation_id\":3,\"name\":\"\xC3\x28\"," + details + "}", false},
        {"a negative zero", R"({"variation_id":3,"n":-0,)" + details + "}", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        try {
            // The plain way: parse the row, take off the totals and write it again. It throws for
            // text that is not JSON or not UTF-8, and those two cases end there, so their last
            // member is not compared.
            expected = backend::StockTaken::rewrittenRow(c.row, taken.totals());
        } catch (const nlohmann::json::exception &) {
            // Such a row could not be served before either.
            continue;
        }
        const auto served = taken.servedRow(c.row);
        // An empty answer means that the stored row may be sent as it is, so the row itself stands
        // in for it.
        EXPECT_EQ(served.value_or(c.row), expected);
        EXPECT_EQ(expected != c.row, c.rewritten) << expected;
    }
}

} // namespace
} // namespace quillomar::test
