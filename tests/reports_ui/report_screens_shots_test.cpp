// Pictures of the reports page and the report pages at a large and a small screen, in English
// and Arabic, for a person to look at (taken only with QUILLOMAR_SHOTS_DIR set).
#include "report_screens_fixture.h"
#include "support/screenshots.h"

#include "support/test_backend.h"
#include "backend/report_builder.h"

#include <QScrollArea>
#include <QScrollBar>

namespace quillomar::test {
namespace {

class ReportScreensShots : public ReportScreensTest {
protected:
    // In English and then Arabic, at 1920x1080 and then 1024x768: the dashboard opened, `take`
    // given the look's tag ("en_1920"), then the dashboard closed.
    void inEveryLook(const std::function<void(const QString &tag)> &take)
    {
        // English has to come first: its pass sets no locale and relies on the one in force, while
        // the Arabic locale is not undone here.
        for (const bool arabic : {false, true}) {
            if (arabic)
                useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
            for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
                startNavigation(size.width(), size.height());
                stack->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                openDashboard();
                take(QStringLiteral("%1_%2").arg(arabic ? "ar" : "en").arg(size.width()));
                // Closes whatever page is on top, so `take` must close each page it opened and
                // leave the dashboard current.
                closeTop();
                // The next size starts from a new window and navigator, so no layout or scroll
                // position carries over from the look before.
                stack.reset();
                navigator.reset();
            }
        }
    }
};

TEST_F(ReportScreensShots, DashboardAndPages)
{
    // orSkip cannot return from this body on its own, so an empty folder has to end the test here.
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    useShotFont();
    api->allow({"top_products", "sales_summary", "profit_loss", "payment_methods", "product_sales", "top_customers",
                "sales_by_user", "registers", "expenses", "stock", "tax"});
    // Twelve products instead of the fixture's four give the list more to show. The reply must be
    // in place before inEveryLook, because the dashboard loads as it opens.
    api->replies[ReportKey::topProducts] = screensTopProducts(12);
    inEveryLook([&](const QString &tag) {
        shots.save(stack.get(), QStringLiteral("dashboard_%1").arg(tag), 400);
        auto *scroll = visible<QScrollArea>(QStringLiteral("reports-dashboard"));
        // Moves to the end of the dashboard, so that the second picture shows what lies below the
        // first screenful.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shots.save(stack.get(), QStringLiteral("dashboard_%1_end").arg(tag), 200);
        // Each page is closed before the next one opens, so the stack never grows beyond one
        // report page over the dashboard. With the two dashboard pictures this makes five per
        // look, twenty in total.
        for (ReportKey key : {ReportKey::salesSummary, ReportKey::topProducts, ReportKey::salesByUser}) {
            openReport(key);
            shots.save(stack.get(), QStringLiteral("page_%1_%2").arg(key.wire(), tag), 400);
            closeTop();
        }
    });
}

// The pages as the local back-end's reports fill them: a week of sales with a discounted line
// on a tax-inclusive price, a three-decimal price and a 10 % invoice discount, two cups returned.
nlohmann::json backendReport(const char *key)
{
    // The back-end lives for the whole process, and the two fakes keep working on it. They are
    // declared after it, so they are also destroyed before it.
    static TestBackend routes;
    static SyncBackendFake sync(routes);
    static ShiftBackendFake shifts(routes, QStringLiteral("1"), QStringLiteral("1"));
    // Runs once, on the first call. Uploading again for each report would risk counting the same
    // week of sales twice.
    static const bool uploaded = [] {
        const auto post = [](const QString &path, const nlohmann::ordered_json &body) {
            RecordedRequest request;
            request.method = "POST";
            request.path = path;
            request.headers = {{"Content-Type", "application/json"}};
            request.body = QByteArray::fromStdString(body.dump());
            routes.respond(request);
        };
        nlohmann::ordered_json sells = nlohmann::ordered_json::array();
        // Seven sales, S-25 to S-31. The hour is 1 followed by the day's last digit, so the 25th
        // sells at 15:20 and the 30th at 10:20, which spreads the sales over the day. Odd days pay
        // in cash (four sales), even days by card (three).
        for (int day = 25; day <= 31; ++day) {
            const std::string invoice = "S-" + std::to_string(day);
            // The totals follow from the lines: (2.5043 - 0.5) * 1.15 is about 2.305, times 7
            // gives 16.14, and 3 * 2.345 gives 7.04, together 23.18. On the 31st the 10 % discount
            // leaves 23.18 * 0.9 = 20.86. Change a price, quantity or discount and these totals
            // must change with it.
            sells.push_back({{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "3"}, {"status", "final"},
                             {"transaction_date", "2025-03-" + std::to_string(day) + " 1" + std::to_string(day % 10) + ":20:00"},
                             {"discount_type", "percentage"}, {"discount_amount", day == 31 ? 10 : 0},
                             {"final_total", day == 31 ? 20.86 : 23.18},
                             {"products",
                              {{{"product_id", "1"}, {"variation_id", 3}, {"quantity", 7}, {"unit_price", 2.5043},
                                {"unit_price_inc_tax", 2.88}, {"discount_amount", 0.5}, {"discount_type", "fixed"},
                                {"tax_rate_id", 1}},
                               {{"product_id", "2"}, {"variation_id", 6}, {"quantity", 3}, {"unit_price", 2.345},
                                {"unit_price_inc_tax", 2.345}}}},
                             {"payments", {{{"amount", day == 31 ? 20.86 : 23.18}, {"method", day % 2 ? "cash" : "card"}}}}});
        }
        // The extra braces make sell_requests an array holding one object; with one pair fewer it
        // would become the object itself.
        post(QStringLiteral("connector/api/sync-manger"), {{"sell_requests", {{{"sells", sells}}}}});
        // The return refers to the sale and its line by the ids the back-end gave them, so the
        // sale is read back after the upload. Two units at 2.305 give the 4.61 refunded, dated a
        // day after the sale.
        const auto sale = sync.sale(QStringLiteral("S-30"));
        post(QStringLiteral("connector/api/sell-return"),
             {{"local_id", "RN-1"}, {"transaction_id", sale->id}, {"final_total", 4.61},
              {"transaction_date", "2025-03-31 16:05:00"},
              {"products", {{{"sell_line_id", sale->row["sell_lines"][0]["id"]}, {"quantity", 2}}}}});
        return true;
    }();
    (void)uploaded;
    static backend::ReportBuilder builder;
    backend::ReportBuilder::Sources sources{sync, shifts};
    // The same day as the fixture's clock, so back-end and controller agree on what today is.
    sources.today = QDate(2025, 3, 31);
    // Id 1 is the tax_rate_id on the first product line of each sale; the second product's line
    // names no rate.
    sources.taxes = {nlohmann::ordered_json{{"id", 1}, {"name", "VAT"}, {"amount", 15}}};
    const auto reply = builder.report(sources, nlohmann::ordered_json{{"is_admin", true}}, QString::fromLatin1(key),
                                      {{QStringLiteral("start_date"), QStringLiteral("2025-03-25")},
                                       {QStringLiteral("end_date"), QStringLiteral("2025-03-31")}});
    // The controller's scripted replies are plain json while the builder gives ordered_json, so
    // the data part goes through text to change type. Key order is not kept.
    return nlohmann::json::parse(reply.json()["data"].dump());
}

// Fills the replies from backendReport before the first look, so the four looks show the same
// figures. The top products reply is for the dashboard alone, as that report is not among the
// pages opened.
TEST_F(ReportScreensShots, PagesFilledByTheLocalBackend)
{
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    useShotFont();
    api->allow({"top_products", "sales_summary", "profit_loss", "product_sales", "tax"});
    const std::vector<ReportKey> pages = {ReportKey::salesSummary, ReportKey::profitLoss, ReportKey::productSales,
                                          ReportKey::tax};
    api->replies[ReportKey::topProducts] = backendReport("top_products");
    for (ReportKey key : pages)
        api->replies[key] = backendReport(key.wire().toLatin1().constData());
    inEveryLook([&](const QString &tag) {
        shots.save(stack.get(), QStringLiteral("backend_dashboard_%1").arg(tag), 400);
        for (ReportKey key : pages) {
            openReport(key);
            shots.save(stack.get(), QStringLiteral("backend_%1_%2").arg(key.wire(), tag), 400);
            closeTop();
        }
    });
}

} // namespace
} // namespace quillomar::test
