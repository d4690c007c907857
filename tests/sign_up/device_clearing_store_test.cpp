// The standard device clearing after a deletion, on a real box database and preference store:
// the account and its configuration go, so do the session, its keys and the cache markers;
// what belongs to the device stays.
#include "binding/box_table.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/config_model.h"
#include "features/delete_account/domain/delete_account_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Fills an in-memory preference store and a box database in a temporary folder, runs the standard
// clearing on them and checks what is left. The configuration and business boxes must be empty and
// the keys listed by deletionPreferenceKeys gone, while three device keys survive. The store and
// the database are set up through static calls, so they must be in place before the clearing and
// are released at the end.
TEST(DeviceClearingStoreTest, StandardClearingEmptiesTheAccountAndKeepsTheDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto preferences = std::make_shared<InMemoryKeyValueStore>();
    CacheStorageManager::setCacheStorage(preferences);
    runTask(openBoxDatabase(dir.filePath(QStringLiteral("db")), std::make_shared<InMemoryProtectedStore>()));
    PosBoxManager::configBox().put(ConfigModel::kBoxKey,
                          std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("I-"), 1,
                                                        2, QDateTime(QDate(2026, 1, 1), QTime(8, 0))));
    auto business = std::make_shared<BusinessDetailsModel>();
    business->id = 7;
    business->ownerId = QStringLiteral("3");
    PosBoxManager::businessDetailsBox().put(business->modelId(), business);
    std::vector<QString> kept{PreferenceKeys::demoDeviceId, PreferenceKeys::appLocale, PreferenceKeys::printerSettings};
    // The list comes from the program itself, so a key added there is written and checked here
    // too.
    for (const QString &key : deletionPreferenceKeys())
        runTask(preferences->write(key, nlohmann::json("x")));
    for (const QString &key : kept)
        runTask(preferences->write(key, nlohmann::json("keep")));

    // Asked before the clearing, while the business with owner id 3 is still stored.
    EXPECT_EQ(DeleteAccountController::currentAccountKind(), AccountKind::staff);
    bool demoCleared = false;
    DeviceClearing steps = DeviceClearing::standard();
    // Only this step is replaced; the others stay standard. The flag shows that it was run.
    steps.clearDemoRecord = [&demoCleared]() -> QCoro::Task<> {
        demoCleared = true;
        co_return;
    };
    EXPECT_TRUE(runTask(clearDeviceAfterDeletion(std::move(steps))));

    EXPECT_TRUE(PosBoxManager::configBox().isEmpty());
    EXPECT_TRUE(PosBoxManager::businessDetailsBox().isEmpty());
    EXPECT_TRUE(demoCleared);
    for (const QString &key : deletionPreferenceKeys())
        EXPECT_FALSE(preferences->contains(key)) << key.toStdString();
    for (const QString &key : kept)
        EXPECT_TRUE(preferences->contains(key)) << key.toStdString();
    // Closed before the temporary folder that holds its files is removed at the end of the scope.
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar::test
