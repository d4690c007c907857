// The device side of the push crash test: a till that keeps its boxes in a folder given by the
// test, makes a few new sales each time it starts, and runs the push job against the test's
// back-end until nothing is left unsent. The test kills it (SIGKILL) at random points and
// starts it again over the same folder.
//
//   push_crash_child <database folder> <back-end base address> <life number> <new sales>
//
// Exit 0: every sale of the device is synced. Exit 3: still unsent after the last run.
// Exit 2: bad arguments or a store that would not open.
#include "binding/box_table.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "networking/http_service.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"
#include "support/push_crash_device.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace quillomar::test {
namespace {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// runOnePush: the one call the crash test needs from the push job.
//
// STAND-IN. Until the push job (PosPushToOnlineSyncer) is on this branch, this is a minimal
// upload of our own so that the harness itself is exercised end to end: it sends every unsent
// sale in one batch, marks the acknowledged ones synced, and looks up by invoice number the
// ones whose answer was lost. Replace the whole body with one run of the real job, built over
// `service` and the open box database, for example
//     PosPushToOnlineSyncer job(...);  co_await job.runOnce();
// and nothing else in the crash test changes.
// ---------------------------------------------------------------------------------------------
QCoro::Task<> runOnePush(NetworkingAppService &service)
{
    Box &box = PosBoxManager().sellsBox();
    std::vector<std::shared_ptr<const SellsRequest>> sent;
    for (const auto &sale : box.values<SellsRequest>()) {
        if (!sale->isSynced() && !sale->isDraft() && sale->invoiceNo)
            sent.push_back(sale);
    }
    if (sent.empty())
        co_return;

    Json sells = Json::array();
    for (const auto &sale : sent) {
        Json element = sale->toJson()["sells"][0];
        element["local_id"] = sale->invoiceNo->toStdString();
        sells.push_back(std::move(element));
    }
    Json body = Json::object();
    body["sell_requests"] = Json::array({Json{{"sells", std::move(sells)}}});
    body["sell_return_requests"] = Json::array();
    body["expense_requests"] = Json::array();
    body["add_customer_requests"] = Json::array();
    body["product_requests"] = Json::array();

    std::map<QString, std::int64_t> serverIds;
    auto take = [&serverIds](const nlohmann::json &row) {
        if (row.is_object() && row.value("status_code", nlohmann::json()) == 200
            && row.value("status", nlohmann::json()) == "success" && row.value("sync_status", nlohmann::json()) == 0
            && row.contains("data") && row["data"].is_object() && row["data"].value("type", "") == "sell"
            && row["data"].contains("id") && row["data"]["id"].is_number_integer())
            serverIds[QString::fromStdString(row["data"].value("local_id", ""))] = row["data"]["id"].get<std::int64_t>();
    };
    try {
        const HttpResponse reply = co_await service.syncManger(std::move(body));
        if (reply.data.is_object() && reply.data.contains("data") && reply.data["data"].is_object()) {
            for (const auto &row : reply.data["data"].value("sell_requests", nlohmann::json::array()))
                take(row);
        }
    } catch (const std::exception &) {
        // The outcome is open: the look-ups below settle it.
    }
    for (const auto &sale : sent) {
        if (serverIds.count(*sale->invoiceNo))
            continue;
        try {
            const HttpResponse reply =
                co_await service.sells(QString::fromUtf8(QUrl::toPercentEncoding(*sale->invoiceNo)));
            std::vector<std::int64_t> found;
            if (reply.data.is_object() && reply.data.contains("data") && reply.data["data"].is_array()) {
                for (const auto &row : reply.data["data"]) {
                    if (row.is_object() && row.value("type", "") == "sell"
                        && row.value("local_id", "") == sale->invoiceNo->toStdString() && row["id"].is_number_integer())
                        found.push_back(row["id"].get<std::int64_t>());
                }
            }
            if (found.size() == 1)
                serverIds[*sale->invoiceNo] = found.front();
        } catch (const std::exception &) {
        }
    }
    for (const auto &sale : sent) {
        const auto id = serverIds.find(*sale->invoiceNo);
        const auto current = box.get<SellsRequest>(BoxKey(*sale->invoiceNo));
        if (id == serverIds.end() || !current || current->isSynced() || !(*current == *sale))
            continue;
        SellsRequest::Changes changes;
        changes.isSynced = true;
        changes.transactionId = id->second;
        box.put(BoxKey(*sale->invoiceNo), current->copyWith(changes));
    }
}

std::size_t unsentSales()
{
    std::size_t count = 0;
    for (const auto &sale : PosBoxManager().sellsBox().values<SellsRequest>())
        count += sale->isSynced() ? 0 : 1;
    return count;
}

QCoro::Task<int> live(QString folder, QUrl baseUrl, int life, int newSales)
{
    co_await openBoxDatabase(folder, pushCrashProtectedStore());
    for (int i = 0; i < newSales; ++i) {
        const auto sale = pushCrashSale(life, i);
        PosBoxManager().sellsBox().put(BoxKey(*sale->invoiceNo), sale);
        std::printf("made %s\n", qPrintable(*sale->invoiceNo));
        std::fflush(stdout);
    }
    auto http = std::make_shared<HttpService>(baseUrl);
    http->start();
    NetworkingAppService service(http);
    for (int run = 1; run <= 40; ++run) {
        co_await runOnePush(service);
        const std::size_t left = unsentSales();
        std::printf("run %d unsent %zu\n", run, left);
        std::fflush(stdout);
        if (left == 0)
            co_return 0;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return 3;
}

} // namespace
} // namespace quillomar::test

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    quillomar::CacheStorageManager::setCacheStorage(std::make_shared<quillomar::InMemoryKeyValueStore>());
    try {
        return quillomar::test::runTask(quillomar::test::live(args[1], QUrl(args[2]), args[3].toInt(), args[4].toInt()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "push_crash_child: %s\n", error.what());
        return 2;
    }
}
