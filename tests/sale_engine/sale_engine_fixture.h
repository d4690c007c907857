#pragma once

#include "binding/box_table.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "support/app_adapters.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// A fresh box database in a temporary folder, an in-memory preference store and a fake clock
// for every test.
class SaleEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        Clock::setCurrent(&clock);
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), protectedStore_));
    }
    void TearDown() override
    {
        drainEvents();
        PosBoxManager::closeDatabase();
        Clock::setCurrent(nullptr);
        CacheStorageManager::setCacheStorage(nullptr);
    }

    FakeClock clock;

private:
    QTemporaryDir dir_;
    std::shared_ptr<ProtectedStore> protectedStore_ = test::newProtectedStore();
};

} // namespace quillomar::test
