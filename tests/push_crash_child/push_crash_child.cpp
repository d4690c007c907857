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
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_online/data/repository/pos_sell_repository_impl.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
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

// One run of the real push job over the open box database and the test's back-end.
QCoro::Task<> runOnePush(const std::shared_ptr<PosPushToOnlineSyncer> &push)
{
    co_await push->syncNow();
}

std::size_t unsentSales()
{
    std::size_t count = 0;
    for (const auto &sale : PosBoxManager::sellsBox().values<SellsRequest>())
        count += sale->isSynced() ? 0 : 1;
    return count;
}

QCoro::Task<int> live(QString folder, QUrl baseUrl, int life, int newSales)
{
    co_await openBoxDatabase(folder, pushCrashProtectedStore());
    for (int i = 0; i < newSales; ++i) {
        const auto sale = pushCrashSale(life, i);
        PosBoxManager::sellsBox().put(BoxKey(*sale->invoiceNo), sale);
        std::printf("made %s\n", qPrintable(*sale->invoiceNo));
        std::fflush(stdout);
    }
    auto store = std::make_shared<InMemoryKeyValueStore>();
    CacheStorageManager::setCacheStorage(store);
    co_await store->write(PreferenceKeys::token, "Bearer crash");
    auto http = std::make_shared<HttpService>(baseUrl);
    http->start();
    auto service = std::make_shared<NetworkingAppService>(http);
    service->start();
    auto push = std::make_shared<PosPushToOnlineSyncer>(std::make_shared<PosSellRepositoryImpl>(service));
    push->isOnline().set(true);
    for (int run = 1; run <= 40; ++run) {
        co_await runOnePush(push);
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
