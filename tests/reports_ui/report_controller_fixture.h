/*
 * Runs a real reports controller against scripted answers, a fixed clock and an in-memory filter
 * store. SetUp creates only the back-end and the store, so a test can fill the tables first and
 * then call start(), which builds the controller and waits for the catalogue. A request is counted
 * on arrival, waits while it is held, and reads the tables only after the wait. A test can
 * therefore hold a request, look at the loading state, set the outcome and let it go.
 */
#pragma once

// A reports controller over a back-end that answers from tables the test fills, with the
// filters kept in memory: what the report screens' tests start from.

#include "features/reports/controller/reports_controller.h"
#include "support/async.h"
#include "support/report_filters_store.h"
#include "widgets/widget_test_support.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillomar::test {

// Answers the catalogue and each report from its tables; while `held` a request waits.
class ScriptedReportsApi final : public ReportsApi {
public:
    QCoro::Task<ReportCatalog> catalog() override
    {
        ++catalogCalls;
        // The wait is a poll every 2 ms on the event loop, so clearing `held` takes effect only
        // once the test lets events run.
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (catalogFailure)
            throw ReportFailure(*catalogFailure);
        co_return ReportCatalog::fromResponse(catalogBody);
    }
    QCoro::Task<ReportResult> report(ReportKey key, ReportQuery) override
    {
        ++calls[key.value()];
        while (held || heldKeys.count(key.value()))
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        // A failure wins over a reply for the same report and stays in force until the test
        // removes it.
        if (const auto failure = failures.find(key.value()); failure != failures.end())
            throw ReportFailure(failure->second);
        // A report without a reply still succeeds, with an empty data object.
        const auto body = replies.find(key.value());
        co_return ReportResult::fromResponse(
            key, {{"data", body == replies.end() ? nlohmann::json::object() : body->second}});
    }

    void allow(std::vector<const char *> keys)
    {
        // Replaces the whole list of reports but leaves the locations, currency and date of the
        // catalogue as they are.
        catalogBody["data"]["reports"] = nlohmann::json::array();
        for (const char *key : keys)
            catalogBody["data"]["reports"].push_back(key);
    }

    nlohmann::json catalogBody = {{"data",
                                   {{"reports",
                                     {"top_products", "sales_summary", "profit_loss", "payment_methods", "sales_by_user",
                                      "stock"}},
                                    {"locations", {{{"id", 3}, {"name", "Main street"}}, {{"id", 4}, {"name", "Harbour"}}}},
                                    {"currency", {{"symbol", "$"}, {"precision", 2}}},
                                    {"today", "2025-03-31"}}}};
    std::map<ReportKey::Value, nlohmann::json> replies;
    std::map<ReportKey::Value, ReportFailureKind> failures;
    std::optional<ReportFailureKind> catalogFailure;
    // The reports whose replies wait until they leave this set (the catalogue's does not).
    std::set<ReportKey::Value> heldKeys;
    std::map<ReportKey::Value, int> calls;
    int catalogCalls = 0;
    bool held = false;

    int reportCalls() const
    {
        int total = 0;
        for (const auto &[key, count] : calls)
            total += count;
        return total;
    }
};

// The controller of one visit, started on 10 June 2025 with its catalogue loaded.
class ReportControllerTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        api = std::make_shared<ScriptedReportsApi>();
        store = std::make_shared<MemoryFiltersStore>();
    }
    void TearDown() override
    {
        // The controller goes first, while what the base class set up still stands.
        controller.reset();
        WidgetTest::TearDown();
    }
    void start()
    {
        ReportsController::Operations collaborators;
        collaborators.filtersStore = store;
        collaborators.online = [] { return true; };
        collaborators.now = [] { return QDateTime(QDate(2025, 6, 10), QTime(9, 0)); };
        collaborators.offerSignIn = [] {};
        controller = std::make_unique<ReportsController>(api, QStringLiteral("Cold Brew"), collaborators);
        controller->start();
        // A fatal assertion in a helper ends only the helper: if the catalogue never becomes
        // ready, the test is marked failed but its body runs on after start().
        ASSERT_TRUE(spinUntil([this] { return controller->catalog.value().status == ReportLoadStatus::ready; }));
        drainEvents();
    }

    std::shared_ptr<ScriptedReportsApi> api;
    std::shared_ptr<MemoryFiltersStore> store;
    std::unique_ptr<ReportsController> controller;
};

} // namespace quillomar::test
