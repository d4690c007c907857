/*
 * Drives the reports screens in tests against scripted JSON replies. SetUp fills the reply table,
 * startNavigation builds the window and its routes, and openDashboard and openReport open pages
 * and wait for their loads to end. The test never makes the controller itself: ControllerBinding
 * registers it for the reports route, and the helpers then find it through the service registry.
 * The report routes bring no binding, so a report page needs the reports page open beneath it. A
 * test changes the replies first, then calls startNavigation, openDashboard and openReport in that
 * order, and closeTop to go back.
 */
#pragma once

// The reports page and the report pages over a controller whose back-end answers from tables
// the test fills, inside a navigator laid out like the application's, so that pages are
// opened, stacked and closed the way the program does it.

#include "binding/bindings.h"
#include "features/reports/presentation/report_detail_screen.h"
#include "features/reports/presentation/report_page.h"
#include "features/reports/presentation/reports_screen.h"
#include "navigation/navigator.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "widgets/widget_test_support.h"
#include "report_controller_fixture.h"

#include <QCoroTimer>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>

namespace quillomar::test {

// n products, the i-th (from 0) sold n − i times at a price of 1 + i.
inline nlohmann::json screensTopProducts(int n)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        rows.push_back({{"name", "Product " + std::to_string(i + 1)},
                        {"sku", "SKU-" + std::to_string(i + 1)},
                        {"category", i % 2 ? "Bakery" : "Drinks"},
                        {"quantity", n - i},
                        {"revenue", (n - i) * (1 + i)}});
    // For n = 4 the quantities are 4, 3, 2, 1 and total 4 * 5 / 2 = 10, so the summary agrees with
    // the rows. The revenue total is a fixed figure and does not follow n.
    return {{"summary", {{"total_quantity", n * (n + 1) / 2}, {"total_revenue", 1234.5}, {"products_count", n}}},
            {"rows", rows}};
}

// One row and one chart point per day from 1 March 2025, so days must stay within 31 to give valid
// dates.
inline nlohmann::json screensSalesSummary(int days = 14)
{
    nlohmann::json series = nlohmann::json::array();
    nlohmann::json rows = nlohmann::json::array();
    for (int d = 1; d <= days; ++d) {
        const std::string date = QDate(2025, 3, d).toString(Qt::ISODate).toStdString();
        // Uneven but repeatable values from 100 to 189: day 1 gives 137, day 2 gives 174, and day
        // 3 wraps round to 121 (111 % 90 = 21).
        const double value = 100 + (d * 37) % 90;
        series.push_back({{"label", date}, {"value", value}});
        rows.push_back({{"date", date}, {"net_sales", value}});
    }
    nlohmann::json hours = nlohmann::json::array();
    for (int h = 8; h <= 20; ++h)
        hours.push_back({{"label", std::to_string(h)}, {"value", (h * 53) % 70}});
    return {{"summary",
             {{"net_sales", 1820.5}, {"invoices", 64}, {"average_sale", 28.45}, {"items_sold", 212}, {"gross_sales", 1900},
              {"discounts", 40}, {"returns", 39.5}, {"tax", 120}, {"shipping", 0}}},
            {"series", series},
            {"by_hour", hours},
            {"rows", rows}};
}

// Awaits the task, then sets the flag (a plain function: a coroutine lambda's captures would
// not outlive the lambda).
inline QCoro::Task<> markWhenDone(QCoro::Task<> task, bool *done)
{
    // The by-value parameter keeps the task alive in this coroutine's frame. If the task throws,
    // the flag stays false; the flag itself must outlive the coroutine.
    co_await std::move(task);
    *done = true;
}

class ReportScreensTest : public WidgetTest {
protected:
    void SetUp() override
    {
        // The replies set here are defaults. A test may replace them, but before it opens the page
        // that loads them.
        WidgetTest::SetUp();
        api = std::make_shared<ScriptedReportsApi>();
        store = std::make_shared<MemoryFiltersStore>();
        api->replies[ReportKey::topProducts] = screensTopProducts(4);
        api->replies[ReportKey::salesSummary] = screensSalesSummary();
        // The figures agree with each other: 200 + 100 = 300, 200 / 3 = 66.67 and 100 / 2 = 50.
        api->replies[ReportKey::salesByUser] = {
            {"summary", {{"total", 300}}},
            {"rows",
             {{{"name", "Amira"}, {"invoices", 3}, {"total", 200}, {"average_sale", 66.67}},
              {{"name", "Basil"}, {"invoices", 2}, {"total", 100}, {"average_sale", 50}}}}};
    }
    void TearDown() override
    {
        // The widgets and the navigator go before the base class tears down, while what its SetUp
        // prepared is still there.
        stack.reset();
        navigator.reset();
        WidgetTest::TearDown();
    }

    // The first route "/home" (an empty page), the reports page with a binding that opens the
    // visit's controller over the test's back-end, and one page per report.
    void startNavigation(int width = 1280, int height = 900)
    {
        stack = std::make_unique<QStackedWidget>();
        stack->resize(width, height);
        std::vector<AppRoute> routes;
        routes.push_back(AppRoute{QStringLiteral("/home"), [](QWidget *parent) { return new QWidget(parent); }, {}});
        routes.push_back(AppRoute{ReportRoutes::dashboard, [](QWidget *parent) { return new ReportsScreen(parent); }, [this] {
                                      return std::unique_ptr<Bindings>(new ControllerBinding(this));
                                  }});
        for (ReportKey key : ReportKey::all())
            routes.push_back(AppRoute{ReportRoutes::page(key),
                                      [key](QWidget *parent) { return new ReportDetailScreen(key, parent); }, {}});
        navigator = std::make_unique<Navigator>(stack.get(), std::move(routes));
        ReportRoutes reportRoutes;
        // The three callbacks capture the fixture and read navigator when they are called, so
        // after another startNavigation they act on the new navigator and not on the one that was
        // current when they were made.
        reportRoutes.push = [this](const QString &route) { return navigator->push(route); };
        reportRoutes.current = [this] { return navigator->currentRoute(); };
        reportRoutes.back = [this] { return navigator->pop(); };
        ServiceRegistry::instance().putPermanent<ReportRoutes>(std::make_shared<ReportRoutes>(reportRoutes));
        navigator->push(QStringLiteral("/home"));
        stack->show();
        drainEvents();
    }

    // Opens the reports page and waits for its catalogue and dashboard reports.
    ReportsScreen *openDashboard()
    {
        startDetached(ReportsScreen::open());
        drainEvents();
        auto *screen = qobject_cast<ReportsScreen *>(navigator->currentScreen());
        // With api->held set the wait is skipped, so a test can look at the page while its reports
        // are still loading. The result is null when the top screen is not the reports page.
        if (screen && !api->held)
            spinUntil([this] { return settled(); });
        drainEvents();
        return screen;
    }

    // Opens one report's page on top of the current one and waits until that report has left the
    // loading state. The reports page must be open already: without its controller the wait's
    // condition can never become true. Returns null if another kind of screen is on top.
    ReportDetailScreen *openReport(ReportKey key)
    {
        startDetached(ReportDetailScreen::open(key));
        drainEvents();
        auto *page = qobject_cast<ReportDetailScreen *>(navigator->currentScreen());
        if (page && !api->held)
            spinUntil([this, key] { return controller() && controller()->stateOf(key).value().status != ReportLoadStatus::loading; });
        drainEvents();
        return page;
    }

    // Pages leave with deleteLater, which only an event loop's own turn would run.
    void flushDeletes()
    {
        drainEvents();
        // A null receiver delivers the pending deletions of all objects. The turn before lets the
        // closing page post its deletion, and the turn after handles what the destructors posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }
    void closeTop()
    {
        navigator->pop();
        flushDeletes();
    }

    // True once the catalogue and the two dashboard reports have stopped loading, whether they
    // succeeded or failed. A missing controller counts as not settled, since the page may not have
    // run its binding yet.
    bool settled() const
    {
        auto *c = controller();
        if (!c || c->catalog.value().status == ReportLoadStatus::loading)
            return false;
        // A report the controller does not allow is passed over, so the wait does not hang on it.
        for (ReportKey key : {ReportKey::topProducts, ReportKey::salesSummary})
            if (c->allows(key) && c->stateOf(key).value().status == ReportLoadStatus::loading)
                return false;
        return true;
    }

    ReportsController *controller() const { return ServiceRegistry::instance().existing<ReportsController>(); }

    template <typename T = QWidget>
    T *visible(const QString &name) const
    {
        QWidget *top = navigator ? navigator->currentScreen() : nullptr;
        if (!top)
            return nullptr;
        // Searches the current screen and not the whole stack, because pages lower down may hold
        // widgets of the same name. isVisibleTo asks about visibility relative to that screen, so
        // a widget hidden inside it is skipped even if it comes first.
        for (T *widget : top->findChildren<T *>(name))
            if (widget->isVisibleTo(top))
                return widget;
        return nullptr;
    }

    class ControllerBinding final : public Bindings {
    public:
        explicit ControllerBinding(ReportScreensTest *test) : test_(test) {}
        void dependencies() override
        {
            ReportsController::Operations collaborators;
            collaborators.filtersStore = test_->store;
            collaborators.online = [] { return true; };
            // A fixed clock, 31 March 2025 at 09:00, keeps date ranges and pictures the same on
            // whatever day the tests run.
            collaborators.now = [] { return QDateTime(QDate(2025, 3, 31), QTime(9, 0)); };
            // Copies the pointer to the fixture instead of capturing the binding, so the callback
            // stays valid if the binding is destroyed before the controller.
            collaborators.offerSignIn = [test = test_] { ++test->signIns; };
            ServiceRegistry::instance().put<ReportsController>(std::make_shared<ReportsController>(
                test_->api, QStringLiteral("Cold Brew"), collaborators));
        }

    private:
        ReportScreensTest *test_;
    };

    std::shared_ptr<ScriptedReportsApi> api;
    // Shared with the controller, so a test can fill the store beforehand or inspect it
    // afterwards.
    std::shared_ptr<MemoryFiltersStore> store;
    std::unique_ptr<QStackedWidget> stack;
    std::unique_ptr<Navigator> navigator;
    // Counts how often the controller offered to sign in.
    int signIns = 0;
};

} // namespace quillomar::test
