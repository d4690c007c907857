/*
 * Lets a test store records in a real box database, run the push job over HTTP to a local
 * back-end, and compare what both sides hold afterwards. PushFixture builds the job on the client
 * that LoopbackClient starts; the test then chooses who answers the batches,
 * acknowledgeEverything, a StoringBackend or a handler of its own, before it pushes. The
 * ready-made answers share the row builders, so their sale rows have one shape. runStepping is for
 * tasks that wait on the fake clock. Clock, cache storage and box database are reached through
 * static calls, so TearDown has to release them.
 */
#pragma once

// The push job against the scripted test back-end: a fresh box database, a signed-in session
// (the preference "token"), the fake clock, and builders of the records made on a till.
#include "binding/box_table.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/products/data/product_model.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/variations/data/variation_model.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/data/repository/pos_sell_repository_impl.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
#include "runtime/clock.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/qt_printers.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace quillomar::test {

// The handlers are registered under exactly this text, so it must stay letter for letter the path
// the client posts to.
inline const QString kBatchPath = QStringLiteral("connector/api/sync-manger");
inline const QString kReturnPath = QStringLiteral("connector/api/sell-return");

// A final cash sale of customer 7 at branch 1: 2 x variation 31 of product 15 at 10, paid 20.
inline std::shared_ptr<SellsRequest> pushSale(const QString &invoiceNo, const QString &status = QStringLiteral("final"))
{
    // One date for the sale and its payment. Quantity, cash and total are set separately below and
    // must be kept in step by hand: three pieces at 10 would need 30 in both places.
    const QString date = QStringLiteral("2026-01-05 09:00:00.000");
    return SaleBuilder(invoiceNo)
        .status(status)
        .at(QStringLiteral("1"))
        .on(date)
        .coldBrews(2)
        .cash(20, date)
        .total(QStringLiteral("20.0"))
        .build();
}

// One accepted row of a batch reply.
inline nlohmann::json acceptedRow(nlohmann::json data)
{
    // Each row carries its own status inside the reply body, apart from the HTTP status of the
    // whole batch.
    return {{"status_code", 200}, {"status", "success"}, {"sync_status", 0}, {"data", std::move(data)}};
}

// The server's row of a sale entry of a batch body.
inline nlohmann::json saleRowOf(const nlohmann::json &entry, std::int64_t id)
{
    // A field missing from the entry comes back as null instead of throwing, so a row can be made
    // from an incomplete entry too.
    return {{"type", "sell"},
            {"id", id},
            {"local_id", entry.value("local_id", nlohmann::json())},
            {"invoice_no", entry.value("invoice_no", nlohmann::json())},
            {"location_id", entry.value("location_id", nlohmann::json())},
            {"status", entry.value("status", nlohmann::json())},
            {"final_total", entry.value("final_total", nlohmann::json())}};
}

// The server's copy of one sale entry of a batch, as "sell/<invoice>" gives it.
nlohmann::json storedServerSale(const nlohmann::json &entry, std::int64_t id)
{
    // Started as an explicit array, so that a sale without lines gives an empty list and not null.
    nlohmann::json lines = nlohmann::json::array();
    // The entry is const, and reading a missing key with [] is not allowed then: products,
    // payments and the fields read this way must be present. Only the discount may be absent and
    // becomes 0, "fixed".
    for (const auto &line : entry["products"])
        lines.push_back({{"product_id", line["product_id"]},
                         {"variation_id", line["variation_id"]},
                         {"quantity", line["quantity"]},
                         {"unit_price_before_discount", line["unit_price"]},
                         {"line_discount_amount", line.value("discount_amount", nlohmann::json(0))},
                         {"line_discount_type", line.value("discount_type", nlohmann::json("fixed"))}});
    nlohmann::json payments = nlohmann::json::array();
    for (const auto &payment : entry["payments"])
        payments.push_back({{"amount", payment["amount"]}, {"method", payment["method"]}, {"account_id", payment["account_id"]}});
    // The batch carries the contact id as text and this copy gives it as a number, "7" becoming 7.
    // Text that does not start with a number makes std::stoll throw.
    return {{"id", id},
            {"type", "sell"},
            {"invoice_no", entry["invoice_no"]},
            {"local_id", entry["local_id"]},
            {"contact_id", std::stoll(entry["contact_id"].get<std::string>())},
            {"location_id", entry["location_id"]},
            {"status", entry["status"]},
            {"final_total", entry["final_total"]},
            {"sell_lines", lines},
            {"payment_lines", payments}};
}

// A back-end that stores each sale once (a sale delivered again is recognised by its local
// id) and can be told how to misbehave on the next batch.
class StoringBackend {
public:
    // serverError and unauthorised answer before anything is stored. The others act after the
    // sales are stored, so the back-end then holds sales that the till may not know to be
    // accepted.
    enum class Fault { none, lostReply, serverError, timeOut, partialAck, duplicateRow, unauthorised };

    // The handlers capture this object, so it must outlive every request the test back-end may
    // still answer, and must not be moved.
    explicit StoringBackend(TestBackend &backend)
    {
        backend.on("POST", kBatchPath, [this](const RecordedRequest &request) { return batch(request); });
        backend.on("GET", QStringLiteral("connector/api/sell/*"), [this](const RecordedRequest &request) {
            if (onLookup)
                onLookup();
            // For connector/api/sell/AB-1 this is AB-1. It takes everything from the fourth part
            // to the end, so an invoice number with a slash in it stays whole.
            const QString invoice = QUrl::fromPercentEncoding(request.path.section(QLatin1Char('/'), 3).toUtf8());
            nlohmann::json rows = nlohmann::json::array();
            for (const auto &[localId, row] : stored)
                if (row["invoice_no"] == invoice.toStdString())
                    rows.push_back(row);
            // An invoice that is not stored gives an empty list under "data".
            return ScriptedReply::json({{"data", rows}});
        });
    }

    Fault next = Fault::none;
    // Called after a batch was stored and before its reply leaves.
    std::function<void()> onCommitted;
    // Called when a sale is looked up, before the answer leaves.
    std::function<void()> onLookup;
    // By local id. A test may read it after a push to see what the back-end holds.
    std::map<std::string, nlohmann::json> stored;
    // Counts sale entries, not batches, and repeats as well: three sales sent twice give 6 here
    // and 3 in stored.
    int deliveries = 0;

private:
    ScriptedReply batch(const RecordedRequest &request)
    {
        // Taken and cleared in one go, so a fault hits one batch and the retry is answered
        // normally. A lookup does not use it up.
        const Fault fault = std::exchange(next, Fault::none);
        if (fault == Fault::serverError)
            return ScriptedReply::json({{"message", "Server Error"}}, 500);
        if (fault == Fault::unauthorised)
            return ScriptedReply::json({{"message", "Unauthenticated."}}, 401);
        const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
        nlohmann::json rows = nlohmann::json::array();
        for (const auto &group : body["sell_requests"]) {
            for (const auto &entry : group["sells"]) {
                ++deliveries;
                const std::string localId = entry["local_id"];
                // A repeated sale keeps its first copy and id. The size is read before the new
                // entry is added, so the first sale gets 700 and the second 701.
                if (!stored.count(localId))
                    stored[localId] = storedServerSale(entry, 700 + std::int64_t(stored.size()));
                rows.push_back(acceptedRow(saleRowOf(entry, stored[localId]["id"])));
            }
        }
        // Must stay after the loop and before the replies below: a till killed in this callback
        // leaves its sales stored but unacknowledged.
        if (onCommitted)
            onCommitted();
        if (fault == Fault::lostReply)
            return ScriptedReply::json({{"message", "Bad Gateway"}}, 502);
        if (fault == Fault::timeOut)
            return ScriptedReply::never();
        // Acknowledges only the first sale though all were stored; with a single sale this equals
        // a normal reply.
        if (fault == Fault::partialAck && !rows.empty())
            rows = nlohmann::json::array({rows[0]});
        // Appends each row once more. The count is taken before the loop, since rows grows inside
        // it: two rows become four, in the order 1, 2, 1, 2.
        if (fault == Fault::duplicateRow)
            for (std::size_t i = 0, n = rows.size(); i < n; ++i)
                rows.push_back(rows[i]);
        return ScriptedReply::json({{"data", {{"sell_requests", rows}}}});
    }
};

class PushFixture : public ::testing::Test, public LoopbackClient {
protected:
    // The order matters: the token is written through store_, and the service, the repository and
    // the job are each built on the one before. A failed ASSERT leaves early with the later
    // members null; the test body is then skipped, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        Clock::setCurrent(&clock);
        store_ = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(store_);
        setToken(QStringLiteral("Bearer one"));
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        ASSERT_TRUE(startLoopback());
        auto timeouts = http->defaultTimeouts();
        // Short, so that a reply which never comes ends in a timeout within a test's patience. The
        // other timeouts keep their defaults.
        timeouts.receive = std::chrono::milliseconds(1500);
        http->setDefaultTimeouts(timeouts);
        network = std::make_shared<NetworkingAppService>(http);
        network->start();
        repository = std::make_shared<PosSellRepositoryImpl>(network);
        push = std::make_shared<PosPushToOnlineSyncer>(repository, collaborators);
        // Set by hand, so the job counts as online without any connectivity report.
        push->isOnline().set(true);
    }
    // Undoes SetUp from the top: the job goes first, while the client and the boxes it uses still
    // exist. The clock is a member of this fixture, so the global pointer to it has to be cleared
    // before the fixture is destroyed.
    void TearDown() override
    {
        push.reset();
        repository.reset();
        network.reset();
        stopLoopback();
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
        Clock::setCurrent(nullptr);
    }

    // Waits until the write is done, so a request made afterwards finds the new token. A test can
    // call it midway to change the session.
    void setToken(const QString &token) { runTask(store_->write(PreferenceKeys::token, token.toStdString())); }

    Box &sales() const { return PosBoxManager::sellsBox(); }
    std::shared_ptr<const SellsRequest> storedSale(const QString &invoiceNo) const
    {
        return sales().get<SellsRequest>(invoiceNo);
    }
    // The invoice number is the key, so storing the same number again replaces the record. After a
    // push this makes a synced sale unsent again.
    std::shared_ptr<SellsRequest> storeSale(const QString &invoiceNo, const QString &status = QStringLiteral("final"))
    {
        auto sale = pushSale(invoiceNo, status);
        sales().put(invoiceNo, sale);
        return sale;
    }

    // Acknowledges every sale, expense, customer and product of each batch with ids from 500.
    void acknowledgeEverything()
    {
        // Ids are handed out in the order sales, expenses, customers, products. A first batch of
        // three sales and one of each other kind gets 500 to 502, then 503, 504 and 505; the next
        // batch goes on from 506.
        backend.on("POST", kBatchPath, [this](const RecordedRequest &request) {
            const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
            nlohmann::json sells = nlohmann::json::array();
            for (const auto &group : body["sell_requests"])
                for (const auto &entry : group["sells"])
                    sells.push_back(acceptedRow(saleRowOf(entry, nextId++)));
            nlohmann::json expenses = nlohmann::json::array();
            for (const auto &expense : body["expense_requests"])
                expenses.push_back(acceptedRow({{"local_id", expense["local_id"]}, {"id", nextId++}}));
            nlohmann::json customers = nlohmann::json::array();
            for (const auto &customer : body["add_customer_requests"])
                customers.push_back(acceptedRow({{"local_id", customer["local_id"]},
                                                 {"id", nextId++},
                                                 {"name", customer["name"]},
                                                 {"first_name", customer["first_name"]}}));
            nlohmann::json products = nlohmann::json::array();
            for (const auto &product : body["product_requests"])
                products.push_back(acceptedRow(serverProduct(product, nextId++)));
            // Returns are never acknowledged here, whatever the batch holds.
            return ScriptedReply::json({{"data",
                                         {{"sell_requests", sells},
                                          {"sell_returns_request", nlohmann::json::array()},
                                          {"expense_requests", expenses},
                                          {"add_customer_requests", customers},
                                          {"product_requests", products}}}});
        });
    }
    // The server's copy of an uploaded product: one group with one row.
    static nlohmann::json serverProduct(const nlohmann::json &upload, std::int64_t id)
    {
        // The three ids are kept apart so that a mix-up shows: product 505 has variation 1505 in
        // group 2505. The row names its product as text, "505", while the product's own id is a
        // number.
        const nlohmann::json row = {{"id", id + 1000},
                                    {"variation_id", id + 1000},
                                    {"product_id", std::to_string(id)},
                                    {"name", "DUMMY"},
                                    {"sub_sku", "SKU-1"},
                                    {"default_sell_price", "4.0"},
                                    {"sell_price_inc_tax", "4.0"}};
        // Only the local id and the name come from the upload; prices and SKU are fixed, whatever
        // was sent.
        return {{"local_id", upload["local_id"]},
                {"id", id},
                {"name", upload["name"]},
                {"type", "single"},
                {"sku", "SKU-1"},
                {"product_variations",
                 nlohmann::json::array({{{"id", id + 2000}, {"name", "DUMMY"}, {"variations", nlohmann::json::array({row})}}})}};
    }

    // Declared before the other members, so it is destroyed after them, and the directory is
    // removed only once TearDown has closed the database in it.
    QTemporaryDir dir_;
    FakeClock clock;
    std::shared_ptr<InMemoryKeyValueStore> store_;
    std::shared_ptr<NetworkingAppService> network;
    std::shared_ptr<PosSellRepositoryImpl> repository;
    // Passed to the job in SetUp; empty defaults unless a derived fixture fills it before calling
    // this SetUp.
    PosPushToOnlineSyncer::Operations collaborators;
    std::shared_ptr<PosPushToOnlineSyncer> push;
    std::int64_t nextId = 500;
};

} // namespace quillomar::test

namespace quillomar::test {

// Runs the task on the event loop; `step` is called every 5 ms of real time (to move the fake
// clock, say) until the task ends, so that the local back-end always has time to answer
// before a step. Gives up after a minute of real time, which only a task that never ends
// reaches.
inline void runStepping(QCoro::Task<> task, const std::function<void()> &step)
{
    // Shared with the coroutine, so the flag stays valid even if the task ends after this function
    // has given up.
    auto done = std::make_shared<bool>(false);
    // Task and flag are passed as parameters because those live in the coroutine itself; captures
    // would live in the lambda object.
    auto wrapper = [](QCoro::Task<> inner, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        // If the task throws, the flag stays false and the failure shows as a task that did not
        // end.
        co_await std::move(inner);
        *finished = true;
    };
    // The task starts running here, up to its first wait. One that never waits is done before the
    // loop, and step is not called at all.
    auto running = wrapper(std::move(task), done);
    QDeadlineTimer limit(60000);
    QElapsedTimer sinceStep;
    sinceStep.start();
    while (!*done && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Turning the loop returns at once when nothing is pending, so the interval needs its own
        // timer. The flag is read again because those events may just have ended the task, and the
        // clock must not move after that.
        if (!*done && step && sinceStep.elapsed() >= 5) {
            step();
            sinceStep.restart();
        }
    }
    // Ends only this function on failure; the calling test goes on unless it checks for a fatal
    // failure itself.
    ASSERT_TRUE(*done) << "the task did not end";
}

} // namespace quillomar::test
