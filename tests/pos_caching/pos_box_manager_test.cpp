// Start-up set-up of the box database.
#include "box_test_support.h"

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <typeinfo>

namespace quillomar::test {
namespace {

// Gives each test its own temporary folder and an in-memory key-value store, but opens no
// database. Tests call init() themselves, since some check what happens before opening or when
// opening fails. The manager and the cache storage are process-wide, so TearDown() clears both;
// otherwise the next test would find a database already open.
class PosBoxManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        prefs_ = std::make_shared<InMemoryKeyValueStore>();
        // Must be in place before init(), which records the application version in this store.
        CacheStorageManager::setCacheStorage(prefs_);
    }
    void TearDown() override
    {
        // Also runs after tests that have already closed the database, so closing with nothing
        // open has to be harmless.
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    QString dbDir() const { return dir_.filePath(QStringLiteral("db")); }
    QString dbFile() const { return dbDir() + QLatin1Char('/') + PosBoxManager::kDatabaseFileName; }
    void init() { runTaskOrThrow(openBoxDatabase(dbDir(), test::newProtectedStore())); }

    QTemporaryDir dir_;
    std::shared_ptr<InMemoryKeyValueStore> prefs_;
};

TEST_F(PosBoxManagerTest, FreshDeviceOpensEveryBoxEmptyAndRecordsTheVersion)
{
    // Before set-up a box accessor throws; it does not open the database on demand.
    EXPECT_THROW(PosBoxManager::brandBox(), BoxError);
    init();

    // A table built only for comparison, apart from the one init() opened. Adapters are therefore
    // compared by type id and class further down, not by address.
    const BoxTable table = appBoxTable(test::newProtectedStore());
    ASSERT_EQ(table.boxes.size(), 24u);
    for (const auto &definition : table.boxes) {
        SCOPED_TRACE(definition.name);
        Box &box = PosBoxManager::box(QString::fromLatin1(definition.name));
        // The return journal holds its first-run marker from the first start on.
        if (QLatin1String(definition.name) != QLatin1String(box_names::returnSyncJournal.name))
            EXPECT_TRUE(box.isEmpty());
        // An untyped box reports no type id at all, not some default number.
        EXPECT_EQ(box.recordTypeId(), definition.adapter
                                          ? std::optional<int>(definition.adapter->typeId())
                                          : std::nullopt);
    }
    // Type ids are part of the stored bytes: a record starts with its id plus 32, here 39 + 32 =
    // 71. With another id, sales already on a device would no longer match their adapter.
    EXPECT_EQ(PosBoxManager::sellsBox().recordTypeId(), 39);
    EXPECT_EQ(PosBoxManager::configBox().name(), QStringLiteral("client"));
    EXPECT_FALSE(PosBoxManager::shiftDrawerBox().isTyped());
    // Compares addresses: the named accessor and the lookup by name must hand out the same Box
    // object, not two views of one table.
    EXPECT_EQ(&PosBoxManager::brandBox(), &PosBoxManager::box(QStringLiteral("brand_list")));

    // The expected version is the application's own if one is set, else the version compiled in.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(QUILLOMAR_VERSION);
    EXPECT_EQ(prefs_->readString(QStringLiteral("version")), version);

    // 32 record types with distinct ids, BrandList and NotSync among the registered ones.
    std::set<int> ids;
    // The set drops repeated ids, so 32 in the set and 32 in the list together mean that no two
    // adapters share an id.
    for (const auto &adapter : table.adapters)
        ids.insert(adapter->typeId());
    EXPECT_EQ(ids.size(), 32u);
    EXPECT_EQ(table.adapters.size(), 32u);
    for (const auto &definition : table.boxes) {
        if (!definition.adapter)
            continue;
        // Looks up the adapter that decoding will really use for this id. The class is compared as
        // well, since another adapter under the same id would pass a check for presence alone.
        const TypeAdapter *registered = PosBoxManager::database().registry().find(definition.adapter->typeId());
        ASSERT_NE(registered, nullptr) << definition.name;
        EXPECT_EQ(typeid(*registered), typeid(*definition.adapter)) << definition.name;
    }
    EXPECT_TRUE(PosBoxManager::database().registry().isRegistered(6));
    EXPECT_TRUE(PosBoxManager::database().registry().isRegistered(21));

    // Set up once per run.
    EXPECT_THROW(runTaskOrThrow(openBoxDatabase(dbDir(), test::newProtectedStore())), BoxError);

    // Only the owner may enter the directory.
    EXPECT_EQ(QFile::permissions(dbDir()) & (QFileDevice::ReadOther | QFileDevice::ExeOther
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup),
              QFileDevice::Permissions());
}

TEST_F(PosBoxManagerTest, BrandsSurviveARestart)
{
    init();
    // The numeric id 7 becomes the text "7", which modelId() then gives as the key. A brand
    // without an id gives the empty text, and that is a valid key too.
    const auto brand = BrandList::fromJson(nlohmann::json::parse(R"({"id":7,"name":"Tea"})"));
    PosBoxManager::brandBox().put(brand->modelId(), brand);
    PosBoxManager::brandBox().put(BrandList().modelId(), std::make_shared<BrandList>());
    PosBoxManager::brandBox().put(QString(), test::brand({}, QStringLiteral("No id")));

    PosBoxManager::closeDatabase();
    init();
    const auto back = PosBoxManager::brandBox().get<BrandList>(QStringLiteral("7"));
    ASSERT_TRUE(back);
    // Comparing the dump also fixes the order of the keys and that absent fields are given as
    // null.
    EXPECT_EQ(back->toJson().dump(),
              R"({"id":"7","business_id":null,"name":"Tea","description":null})");
    // A second brand without an id replaced the first under the empty key.
    EXPECT_EQ(PosBoxManager::brandBox().length(), 2);
    EXPECT_EQ(PosBoxManager::brandBox().get<BrandList>(QString())->name, QStringLiteral("No id"));
}

TEST_F(PosBoxManagerTest, CorruptRecordIsQuarantinedAndStartUpContinues)
{
    init();
    for (const char *id : {"1", "2", "3"})
        PosBoxManager::brandBox().put(QString::fromLatin1(id),
                               brand(QString::fromLatin1(id), QStringLiteral("brand")));
    PosBoxManager::closeDatabase();
    // 26 is the brand's tag (32 + 6), 04 the field count, 00 the field number and 04 the text tag.
    // The length ff ff ff 7f is little-endian 2147483647, but only one byte follows, so decoding
    // must fail.
    const QByteArray damaged = hexBytes("26 04 00 04 ff ff ff 7f 37");
    overwriteStoredValue(dbFile(), "brand_list", "2", damaged);

    init();
    // Only the damaged entry leaves the box; its neighbours stay readable.
    EXPECT_EQ(PosBoxManager::brandBox().length(), 2);
    EXPECT_TRUE(PosBoxManager::brandBox().containsKey(QStringLiteral("1")));
    EXPECT_TRUE(PosBoxManager::brandBox().containsKey(QStringLiteral("3")));
    const auto quarantined = PosBoxManager::database().quarantinedRecords();
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(quarantined[0].box, QStringLiteral("brand_list"));
    EXPECT_EQ(quarantined[0].key, QStringLiteral("2"));
    // The stored bytes are kept unchanged, so nothing is lost by taking the record out of the box.
    EXPECT_EQ(quarantined[0].bytes, damaged);
}

TEST_F(PosBoxManagerTest, StoredRecordsOfTypesWithoutAdapterAreSetAsideNotLost)
{
    // The first opening only creates the file and the table of the products box, which the INSERT
    // needs as its target.
    init();
    PosBoxManager::closeDatabase();
    // A product record (type 1) written by a version that knows products.
    rawSql(dbFile(), "INSERT INTO " + boxTableOf(dbFile(), "products")
                         + "(key, value) VALUES ('p1', x'2100')");
    init();
    EXPECT_TRUE(PosBoxManager::productBox().isEmpty());
    const auto quarantined = PosBoxManager::database().quarantinedRecords();
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(quarantined[0].bytes, hexBytes("21 00"));
}

TEST_F(PosBoxManagerTest, FailedVersionWriteLeavesTheDatabaseClosed)
{
    prefs_->setFailWrites(true);
    // The version write fails during set-up. The manager must not stay half open, or the second
    // init() would be refused as a repeated set-up.
    EXPECT_ANY_THROW(init());
    EXPECT_FALSE(PosBoxManager::isInitialized());
    prefs_->setFailWrites(false);
    init();
    EXPECT_TRUE(PosBoxManager::isInitialized());
}

// Every index of a table belongs to a typed box of it; one that does not is a fault of the
// table, refused before the file is touched.
TEST_F(PosBoxManagerTest, IndexesOfBoxesThatAreNotInTheTableAreRefused)
{
    // Yields no values; only its being registered for a box matters here.
    const BoxIndex anyIndex = {QStringLiteral("name"),
                               [](const BoxKey &, const StoredObject &) { return BoxIndex::Values{}; }};
    // The two ways to be wrong: "missing" is not in the table, and "json" is in it but has no
    // adapter.
    for (const char *box : {"missing", "json"}) {
        SCOPED_TRACE(box);
        BoxTable table;
        table.boxes = {{"brand_list", std::make_shared<const BrandListAdapter>()}, {"json", nullptr}};
        table.indexes = {{box, anyIndex}};
        EXPECT_THROW(PosBoxManager::openDatabase(dbDir(), table), BoxError);
        EXPECT_FALSE(PosBoxManager::isInitialized());
        // The counterpart: the same table with the index on a typed box opens, so the refusal
        // above was due to the index. It also shows that the refusal left nothing open.
        table.indexes = {{"brand_list", anyIndex}};
        PosBoxManager::openDatabase(dbDir(), table);
        EXPECT_TRUE(PosBoxManager::brandBox().hasIndex(QStringLiteral("name")));
        // Without this the next round would meet an open database.
        PosBoxManager::closeDatabase();
    }
}

TEST_F(PosBoxManagerTest, DefaultDirectoryIsUnderTheDocumentsDirectory)
{
    // The test program runs with a private temporary home.
    EXPECT_TRUE(PosBoxManager::defaultDirectory().endsWith(QStringLiteral("/quillomar/db")));
    EXPECT_TRUE(PosBoxManager::defaultDirectory().startsWith(QDir::homePath()));
    // This form takes no directory, so the file must turn up under defaultDirectory().
    runTaskOrThrow(openBoxDatabase(test::newProtectedStore()));
    EXPECT_TRUE(QFile::exists(PosBoxManager::defaultDirectory() + QLatin1Char('/')
                              + PosBoxManager::kDatabaseFileName));
}

} // namespace
} // namespace quillomar::test
