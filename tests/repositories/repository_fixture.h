#pragma once

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// A fresh box database in a temporary directory for every test.
class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), protectedStore_));
    }
    void TearDown() override
    {
        drainEvents();
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Closes the box database and opens it again, as a restart does.
    void reopen()
    {
        PosBoxManager::closeDatabase();
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), protectedStore_));
    }

    // The keys of a list of records, in list order.
    template <typename List>
    static QStringList keysOf(const List &records)
    {
        QStringList keys;
        for (const auto &record : records)
            keys.append(record->modelId());
        return keys;
    }

private:
    QTemporaryDir dir_;
    // One device key across a restart, as on a real till.
    std::shared_ptr<ProtectedStore> protectedStore_ = test::newProtectedStore();
};

} // namespace quillomar::test
