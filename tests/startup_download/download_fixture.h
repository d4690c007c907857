#pragma once

// A fresh box database and preference store, the loopback test back-end serving the sample
// business, a configured device with a session token, and a download controller over them; for
// the dialogs, the English tables, the light theme, a window and a stand-in push job.
#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/splash/data/startup_download_requests.h"
#include "features/splash/pos_cache_syncer_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/splash/startup_download.h"
#include "features/sync_to_online/presentation/sync_to_online_dialog.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/download_backend_fake.h"
#include "support/loopback_client.h"
#include "support/qt_printers.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace quillomar::test {

class DownloadTest : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(store_);
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        ASSERT_TRUE(startLoopback());
        fake_ = std::make_unique<DownloadBackendFake>(backend);
        configureDevice();
    }
    void TearDown() override
    {
        drainEvents();
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    void configureDevice(const QString &token = QStringLiteral("Bearer abc"))
    {
        PosBoxManager::configBox().put(
            BoxKey(ConfigModel::kBoxKey),
            std::make_shared<ConfigModel>(QStringLiteral("secret-1"), QStringLiteral("client-1"),
                                          QStringLiteral("TH-"), 0, 0, QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
        runTask(store_->write(PreferenceKeys::token, token.toStdString()));
    }

    QString baseUrl() const { return http->baseUrl().toString(); }

    std::shared_ptr<StartupCacheGuard> guard() const
    {
        return std::make_shared<StartupCacheGuard>(StartupCacheGuard::standard(baseUrl()));
    }

    // A controller over fresh requests; the session digest is taken now, as a download does.
    std::unique_ptr<PosCacheSyncerController> makeController()
    {
        const auto g = guard();
        return std::make_unique<PosCacheSyncerController>(
            defineCacheableRequests(context_), http, downloadOperations(g, g->session(), {}));
    }

    // Runs a whole download and gives its controller.
    std::unique_ptr<PosCacheSyncerController> download()
    {
        auto controller = makeController();
        runTask(controller->synchronize());
        return controller;
    }

    // The recorded GET requests of one route (query excluded), in order.
    std::vector<RecordedRequest> requestsTo(const QString &path) const { return backend.requestsTo("GET", path); }

    static const CacheableRequest *stateOf(const PosCacheSyncerController &controller, const QString &path)
    {
        for (const auto &[key, state] : controller.requestStates())
            if (key == path)
                return &state;
        return nullptr;
    }

    QTemporaryDir dir_;
    std::shared_ptr<InMemoryKeyValueStore> store_;
    std::unique_ptr<DownloadBackendFake> fake_;
    StartupDownloadContext context_;
};

// The download's screens: the English tables and the light theme over the download's set-up.
class DownloadUiTest : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        startInterface();
    }
    void TearDown() override
    {
        endInterface();
        DownloadTest::TearDown();
    }
};

// The same with a shown window for a dialog to open over.
class DownloadDialogTest : public DownloadUiTest {
protected:
    void SetUp() override
    {
        DownloadUiTest::SetUp();
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 800);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        DownloadUiTest::TearDown();
    }

    std::unique_ptr<QWidget> window_;
};

// The push job as the pending-uploads dialog reads it.
class FakePendingUploads final : public PendingUploadsSource {
public:
    Observable<bool> &isSyncing() override { return syncing; }
    Observable<bool> &isOnline() override { return online; }
    Observable<PendingUploadStatuses> &syncStatuses() override { return statuses; }
    std::size_t unSyncedSellRequestCount() const override { return sales; }
    QStringList unSyncedSellReturnIds() const override { return returns; }
    std::size_t unSyncedExpensesCount() const override { return expenses; }
    std::size_t unSyncedCustomersCount() const override { return customers; }
    std::size_t unSyncedProductsCount() const override { return products; }
    WaitingShiftChanges waitingShiftChanges() const override { return shift; }
    QCoro::Task<> syncNow() override
    {
        ++pushes;
        syncing.set(true);
        co_return;
    }

    Observable<bool> syncing{false};
    Observable<bool> online{true};
    Observable<PendingUploadStatuses> statuses;
    std::size_t sales = 0, expenses = 0, customers = 0, products = 0;
    QStringList returns;
    WaitingShiftChanges shift;
    int pushes = 0;
};

} // namespace quillomar::test
