#pragma once

#include "binding/box_table.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// A fresh box database in a temporary folder and an in-memory preference store; the print
// language is English unless a test switches the interface to Arabic.
class ReceiptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), protectedStore_));
        LocalizationState::registerFresh();
        useArabic(false);
    }
    void TearDown() override
    {
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    static void useArabic(bool arabic)
    {
        LocalizationService::setInterfaceLookupLocale(arabic ? AppLocale(QStringLiteral("ar"), QStringLiteral("EG"))
                                                             : AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    }

private:
    QTemporaryDir dir_;
    std::shared_ptr<ProtectedStore> protectedStore_ = test::newProtectedStore();
};

} // namespace quillomar::test
