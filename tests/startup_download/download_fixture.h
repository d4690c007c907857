#pragma once

// A fresh box database and preference store, the loopback test back-end serving the sample
// business, a configured device with a session token, and a download controller over them.
#include "backend/loopback_server.h"
#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/splash/data/startup_download_requests.h"
#include "features/splash/pos_cache_syncer_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/splash/startup_download.h"
#include "networking/http_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/download_backend_fake.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(store_);
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        ASSERT_TRUE(backend_.listen());
        fake_ = std::make_unique<DownloadBackendFake>(backend_);
        http_ = std::make_shared<HttpService>(backend_.baseUrl());
        http_->onInit();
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
        PosBoxManager().configBox().put(
            BoxKey(ConfigModel::kBoxKey),
            std::make_shared<ConfigModel>(QStringLiteral("secret-1"), QStringLiteral("client-1"),
                                          QStringLiteral("TH-"), 0, 0, QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
        runTask(store_->write(PreferenceKeys::token, token.toStdString()));
    }

    QString baseUrl() const { return http_->baseUrl().toString(); }

    std::shared_ptr<StartupCacheGuard> guard() const
    {
        return std::make_shared<StartupCacheGuard>(StartupCacheGuard::standard(baseUrl()));
    }

    // A controller over fresh requests; the session digest is taken now, as a download does.
    std::unique_ptr<PosCacheSyncerController> makeController()
    {
        const auto g = guard();
        return std::make_unique<PosCacheSyncerController>(
            defineCacheableRequests(context_), http_, downloadOperations(g, g->session(), {}));
    }

    // Runs a whole download and gives its controller.
    std::unique_ptr<PosCacheSyncerController> download()
    {
        auto controller = makeController();
        runTask(controller->synchronize());
        return controller;
    }

    // The recorded GET requests of one route (query excluded), in order.
    std::vector<RecordedRequest> requestsTo(const QString &path) const { return backend_.requestsTo("GET", path); }

    static const CacheableRequest *stateOf(const PosCacheSyncerController &controller, const QString &path)
    {
        for (const auto &[key, state] : controller.requestStates())
            if (key == path)
                return &state;
        return nullptr;
    }

    QTemporaryDir dir_;
    std::shared_ptr<InMemoryKeyValueStore> store_;
    TestBackend backend_;
    std::unique_ptr<DownloadBackendFake> fake_;
    std::shared_ptr<HttpService> http_;
    StartupDownloadContext context_;
};

} // namespace quillomar::test
