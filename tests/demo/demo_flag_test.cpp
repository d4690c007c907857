// Following the demo flag of downloaded business details: which values mark a demo, when the
// stored record is kept, replaced or dropped, and that the running controller follows it.
#include "features/demo/domain/demo_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "runtime/service_registry.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

class DemoFlagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(prefs);
    }
    void TearDown() override
    {
        ServiceRegistry::instance().reset();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    std::optional<DemoSession> stored() const { return DemoSessionStore().read(); }
    void store(std::int64_t id, std::optional<QDateTime> expiry)
    {
        DemoSession session;
        session.businessId = id;
        session.expiresAt = expiry;
        runTask(prefs->write(DemoSessionStore::sessionKey, session.toMap()));
    }

    std::shared_ptr<InMemoryKeyValueStore> prefs;
};

TEST_F(DemoFlagTest, WhichValuesMarkADemo)
{
    struct Case {
        const char *name;
        nlohmann::json flag;
        bool demo;
    };
    const std::vector<Case> cases{
        {"true", true, true},   {"1", 1, true},     {"text 1", "1", true}, {"text true", "true", true},
        {"false", false, false}, {"0", 0, false},   {"yes", "yes", false}, {"1.0", 1.0, false},
    };
    for (const Case &c : cases) {
        runTask(prefs->remove(DemoSessionStore::sessionKey));
        runTask(applyDemoFlagFromBusinessDetails(nlohmann::json{{"id", 8}, {"is_demo", c.flag}}));
        EXPECT_EQ(stored().has_value(), c.demo) << c.name;
    }
}

TEST_F(DemoFlagTest, SameBusinessKeepsItsRecordAndAFalseFlagDropsIt)
{
    const QDateTime expiry(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);
    store(8, expiry);
    runTask(prefs->write(QStringLiteral("token"), "Bearer abc"));

    // Details of the same business without the flag change nothing.
    runTask(applyDemoFlagFromBusinessDetails(nlohmann::json{{"id", 8}}));
    EXPECT_EQ(stored()->expiresAt, expiry);
    EXPECT_FALSE(stored()->tokenHash);

    // Marked as a demo without an expiry: the stored expiry stays, the token is fingerprinted.
    runTask(applyDemoFlagFromBusinessDetails(nlohmann::json{{"id", "8"}, {"is_demo", true}}));
    EXPECT_EQ(stored()->expiresAt, expiry);
    EXPECT_TRUE(stored()->ownsToken(QStringLiteral("Bearer abc")));
    EXPECT_FALSE(stored()->ownsToken(QStringLiteral("Bearer other")));

    // Another business marked as a demo without an expiry stores none.
    runTask(applyDemoFlagFromBusinessDetails(nlohmann::json{{"id", 9}, {"is_demo", 1}}));
    EXPECT_EQ(stored()->businessId, 9);
    EXPECT_FALSE(stored()->expiresAt);

    // A running controller follows the record: the banner goes when the flag says no demo.
    DemoController::Operations ops;
    auto controller = std::make_shared<DemoController>(nullptr, ops);
    ServiceRegistry::instance().putPermanent<DemoEntry>(controller);
    EXPECT_TRUE(controller->isActive());
    runTask(applyDemoFlagFromBusinessDetails(nlohmann::json{{"id", 9}, {"is_demo", false}}));
    EXPECT_FALSE(stored());
    EXPECT_FALSE(controller->isActive());

    // Ids below 1 and objects that are no object are ignored.
    store(9, std::nullopt);
    runTask(applyDemoFlagFromBusinessDetails(nlohmann::json{{"id", 0}, {"is_demo", false}}));
    runTask(applyDemoFlagFromBusinessDetails(nlohmann::json::array({9})));
    EXPECT_TRUE(stored());
}

} // namespace
} // namespace quillomar::test
