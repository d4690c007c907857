/*
 * Checks a preference store that keeps its values in one JSON file, by writing through it, looking
 * at the raw bytes and opening it again as the next start would. Ordinary values go from write()
 * to the file through a function that the fixture can make fail, while the token goes to a
 * protected store instead. Stores opened one after another in a test share the fixture's folder
 * and secrets, so what the second one finds is what the first one kept. Tasks are run to their end
 * with runTask before the file is inspected, and that is also where a failed write or removal
 * raises its StorageError.
 */
#include "packages/cache_storage/atomic_file.h"
#include "packages/cache_storage/file_key_value_store.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/secure_store/protected_store.h"
#include "support/files.h"
#include "support/async.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillomar {
namespace {

using nlohmann::json;
using test::runTask;

using test::fileBytes;
using test::unixMode;

// A value holding `levels` arrays inside one another.
json nestedLists(int levels)
{
    // The empty array is level 1 and each pass wraps it once more, so nestedLists(3) gives [[[]]].
    // A count of 1 or less still gives [].
    json value = json::array();
    for (int i = 1; i < levels; ++i)
        value = json::array({std::move(value)});
    return value;
}

// The file closes when the function returns, so the bytes are on their way to disk before a store
// opens the path. A failed ASSERT leaves only this helper: the calling test is marked as failed
// but goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class PreferenceFileTest : public ::testing::Test {
protected:
    // The manager keeps its store in static state that outlives the fixture. Without this reset, a
    // later test in the same process would find the manager already initialised.
    void TearDown() override
    {
        CacheStorageManager::setCacheStorage(nullptr);
    }

    QString path() const { return dir.filePath(QStringLiteral("quillomar_storage.json")); }
    // The file is written as the application writes it, unless refuseWrites is set: then every
    // replacement fails as a full disk would.
    std::shared_ptr<FileKeyValueStore> open()
    {
        // The flag is looked up at each write and not when the store opens, so a test can switch
        // failures on and off for a store it already holds. The function captures the fixture, so
        // a store must not write after the fixture is gone. A refusal fills in the error and
        // returns before the target is touched.
        return FileKeyValueStore::open(path(), secrets, [this](const QString &target, const QByteArray &bytes, QString *error) {
            if (refuseWrites) {
                *error = QStringLiteral("no space left");
                return false;
            }
            return AtomicFile::write(target, bytes, AtomicFile::ownerOnly, error);
        });
    }
    bool refuseWrites = false;
    // Hidden files are listed too, so a leftover temporary file whose name begins with a dot would
    // also be noticed.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    // Each open() in a test hands over this same object, which is how a token can still be there
    // after the file store is reopened.
    std::shared_ptr<InMemoryProtectedStore> secrets = std::make_shared<InMemoryProtectedStore>();
};

TEST_F(PreferenceFileTest, ValuesSurviveReopeningWithIntegersAndRealsApart)
{
    const std::vector<std::pair<QString, json>> values = {
        {"whole", 25},
        {"real", 25.0},
        {"text", "25"},
        {"flag", false},
        {"big", 9007199254740993LL}, // 2^53 + 1 stays exact as an integer
        {"negative", -0.5},
        {"map", {{"paper", 80}, {"scale", 1.0}, {"name", "مطبخ"}}},
        {"list", json::array({1, 1.5, nullptr, "x"})},
    };
    {
        // The inner scope destroys this store before the file is examined, so the later reads can
        // only be answered from the disk.
        auto store = open();
        EXPECT_FALSE(store->read("whole").has_value()); // a fresh device holds nothing
        for (const auto &[key, value] : values)
            runTask(store->write(key, value));
    }
    const QByteArray bytes = fileBytes(path());
    EXPECT_TRUE(bytes.contains("\"real\":25.0")) << bytes.constData();
    // The closing brace proves that no ".0" follows the 25. It can stand there because the keys
    // are written in sorted order, and "whole" sorts after all the others although it was written
    // first.
    EXPECT_TRUE(bytes.contains("\"whole\":25}")) << bytes.constData();

    auto reopened = open();
    for (const auto &[key, value] : values) {
        const auto stored = reopened->read(key);
        ASSERT_TRUE(stored.has_value()) << key.toStdString();
        EXPECT_EQ(*stored, value) << key.toStdString();
        // The comparison above is not enough, since nlohmann treats the integer 25 and the real
        // 25.0 as equal. The number kinds have to be compared on their own.
        EXPECT_EQ(stored->is_number_float(), value.is_number_float()) << key.toStdString();
        EXPECT_EQ(stored->is_number_integer(), value.is_number_integer()) << key.toStdString();
    }
    EXPECT_TRUE(reopened->read("real")->is_number_float());
    EXPECT_TRUE(reopened->read("whole")->is_number_integer());
}

TEST_F(PreferenceFileTest, WritesAreVisibleAtOnceAndRemovalsReachTheFile)
{
    auto store = open();
    // The task is kept in a variable so that the store can be read between the call and its
    // completion. Memory has to change during the call itself, or code that reads straight after
    // writing would see the old value.
    auto pending = store->write(PreferenceKeys::clockedIn, false);
    EXPECT_EQ(store->read(PreferenceKeys::clockedIn), json(false)); // before anyone awaits the write
    runTask(std::move(pending));
    runTask(store->write(PreferenceKeys::userBusinessLocation, "3"));
    runTask(store->remove(PreferenceKeys::clockedIn));
    runTask(store->remove(QStringLiteral("never_written"))); // harmless

    EXPECT_FALSE(store->contains(PreferenceKeys::clockedIn));
    auto reopened = open();
    EXPECT_FALSE(reopened->contains(PreferenceKeys::clockedIn));
    EXPECT_EQ(reopened->readString(PreferenceKeys::userBusinessLocation), QStringLiteral("3"));
}

TEST_F(PreferenceFileTest, WriteReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    auto store = open();
    for (int i = 0; i < 20; ++i)
        runTask(store->write(QStringLiteral("k%1").arg(i), i));
    // Comparing the whole listing catches any extra file that one of the 20 replacements might
    // have left behind.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("quillomar_storage.json")});
    EXPECT_EQ(unixMode(path()), 0600u);
}

TEST_F(PreferenceFileTest, AFailedWriteLeavesTheOldFileAndTheOldValue)
{
    auto store = open();
    runTask(store->write(PreferenceKeys::appLocale, "en_US"));
    const QByteArray before = fileBytes(path());

    // The store is already open and holds "en_US" both in memory and on disk, so both operations
    // below have something to put back when the replacement fails.
    refuseWrites = true;
    EXPECT_THROW(runTask(store->write(PreferenceKeys::appLocale, "ar_EG")), StorageError);
    // A failed removal must restore the value as well. Otherwise the key would be gone until the
    // next start and then come back from the file.
    EXPECT_THROW(runTask(store->remove(PreferenceKeys::appLocale)), StorageError);
    refuseWrites = false;

    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("quillomar_storage.json")});
    EXPECT_EQ(store->read(PreferenceKeys::appLocale), json("en_US")); // memory matches the file
}

TEST_F(PreferenceFileTest, ValuesTheFileCannotHoldAreRefused)
{
    auto store = open();
    runTask(store->write("scale", 1.5));
    // JSON has no form for NaN or infinity, and nlohmann writes them as null, so such a number
    // would come back as something else. Text that is not valid UTF-8 makes its serialiser throw.
    // The third case hides the infinity in an array inside an object, so a check of the outermost
    // value alone would miss it.
    const std::vector<std::pair<const char *, json>> refused = {
        {"not a number", std::nan("")},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"nested infinity", json{{"a", json::array({-std::numeric_limits<double>::infinity()})}}},
        {"bad UTF-8", std::string("\xff\xfe")},
        // With the file's own object that makes 65 levels, which the next start would refuse.
        {"nested 64 levels", nestedLists(64)},
    };
    for (const auto &[name, value] : refused) {
        EXPECT_THROW(runTask(store->write("scale", value)), StorageError) << name;
        // Each refusal must leave the earlier 1.5 in place, which also gives the next case the
        // same starting point.
        EXPECT_EQ(store->read("scale"), json(1.5)) << name;
    }
    EXPECT_EQ(open()->read("scale"), json(1.5));

    // The deepest value a write takes reads back at the next start.
    runTask(store->write("deep", nestedLists(63)));
    auto reopened = open();
    // An empty note shows that the file was accepted and not set aside. The 63 arrays and the
    // file's own object make 64 levels, one fewer than the refused case above.
    EXPECT_TRUE(reopened->recoveryNote().isEmpty());
    EXPECT_EQ(reopened->read("deep"), nestedLists(63));
}

TEST_F(PreferenceFileTest, AFailedWriteKeepsItsRealCause)
{
    auto store = open();
    runTask(store->write(PreferenceKeys::appLocale, "en_US"));
    // The disk refuses the bytes: a file size limit makes the write fail with EFBIG.
    struct sigaction ignore {}, previous {};
    // By default SIGXFSZ ends the process. Once it is ignored, the write call returns with EFBIG
    // and the store can report it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit drops to 1024 bytes. The hard limit stays as it was, because an
    // unprivileged process could not raise it again afterwards.
    const struct rlimit small {1024, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked after the limit and the signal handler are restored. An
    // assertion that returned early in between would leave both changed for the rest of the
    // process. If nothing is thrown the message stays empty and the check below fails.
    QString message;
    try {
        // The value alone is 65536 bytes, far over the 1024 allowed, while the small file written
        // earlier was finished before the limit applied.
        runTask(store->write(PreferenceKeys::printerSettings, std::string(64 * 1024, 'x')));
    } catch (const StorageError &error) {
        message = QString::fromUtf8(error.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << "[" << message.toStdString() << "]";
    EXPECT_FALSE(store->contains(PreferenceKeys::printerSettings));
    EXPECT_EQ(open()->read(PreferenceKeys::appLocale), json("en_US"));
}

TEST_F(PreferenceFileTest, TheFolderItCreatesIsTheOwnersOnly)
{
    // None of these three nested folders exists yet, so opening the store has to create the whole
    // chain. The mode is checked on the innermost one.
    const QString folder = dir.filePath(QStringLiteral("documents/quillomar/cache"));
    FileKeyValueStore::open(folder + QStringLiteral("/quillomar_storage.json"), secrets);
    EXPECT_EQ(unixMode(folder), 0700u);
}

TEST_F(PreferenceFileTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const std::vector<QByteArray> damaged = {
        "{\"app_locale\":\"ar_EG\",\"clocked_in\":tr", // cut short
        "[1,2,3]",                                    // not an object
        "",                                           // empty
        QByteArray("\x00\x01\x02", 3),
        // Parses, but writing it back would recurse once per level.
        "{\"printer_settings\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
    };
    for (const QByteArray &bytes : damaged) {
        // The folder is emptied for each case. Otherwise the file set aside in the previous round
        // would still match the pattern and the count of 1 would fail.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeBytes(path(), bytes);

        auto store = open();
        EXPECT_FALSE(store->contains(PreferenceKeys::appLocale));
        EXPECT_FALSE(store->recoveryNote().isEmpty());
        // Recovery must leave a store that can be used: this write creates a fresh file at the
        // original path, next to the one set aside.
        runTask(store->write(PreferenceKeys::appLocale, "en_US"));

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("quillomar_storage.json.damaged-*")});
        ASSERT_EQ(aside.size(), 1) << bytes.toHex().constData();
        EXPECT_EQ(fileBytes(dir.filePath(aside.front())), bytes); // the user's bytes are kept as they were
        EXPECT_EQ(open()->read(PreferenceKeys::appLocale), json("en_US"));
    }
}

// Damaged content is recovered from, but a path that cannot be used must raise an error, since
// there would be nowhere to keep later values.
TEST_F(PreferenceFileTest, OpeningFailsWhenTheFolderOrTheFileCannotBeUsed)
{
    // A plain file stands where a parent folder is needed, so the folder below it cannot be
    // created.
    writeBytes(dir.filePath("plain_file"), "x");
    EXPECT_THROW(FileKeyValueStore::open(dir.filePath("plain_file/cache/quillomar_storage.json"), secrets), StorageError);

    QDir(dir.path()).mkpath(QStringLiteral("quillomar_storage.json")); // a folder where the file belongs
    EXPECT_THROW(open(), StorageError);
}

TEST_F(PreferenceFileTest, TheManagerRaisesBeforeInitAndKeepsTheStoreItOpened)
{
    EXPECT_FALSE(CacheStorageManager::isInitialized());
    EXPECT_THROW(CacheStorageManager::cacheStorage(), StorageError);

    runTask(CacheStorageManager::init(secrets));
    // The reference is held across the second init, so replacing the store there would leave it
    // dangling. The address comparison below checks that this does not happen.
    KeyValueStore &store = CacheStorageManager::cacheStorage();
    runTask(store.write(PreferenceKeys::version, "1.0.0"));
    runTask(CacheStorageManager::init(secrets)); // a second opening keeps the open store
    EXPECT_EQ(&CacheStorageManager::cacheStorage(), &store);

    // init is given no path, so the file lands under the documents location and not in the
    // temporary folder. That is why the test removes it itself at the end.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             + QStringLiteral("/quillomar/cache/quillomar_storage.json");
    EXPECT_EQ(dynamic_cast<FileKeyValueStore &>(store).path(), expected);
    EXPECT_TRUE(fileBytes(expected).contains("\"version\":\"1.0.0\""));
    QFile::remove(expected);
}

TEST_F(PreferenceFileTest, TheTokenNeverReachesTheFile)
{
    const QByteArray secret = "Bearer eyJ0eXAiOiJKV1Qi.s3cr3t";
    auto store = open();
    runTask(store->write(PreferenceKeys::token, secret.constData()));
    // An ordinary value is written as well so that the file surely has content. Without it, the
    // two checks for absent text could pass on a missing file.
    runTask(store->write(PreferenceKeys::appLocale, "en_US"));

    EXPECT_EQ(store->readString(PreferenceKeys::token), QString::fromLatin1(secret));
    EXPECT_TRUE(store->contains(PreferenceKeys::token));
    EXPECT_FALSE(fileBytes(path()).contains("s3cr3t"));
    EXPECT_FALSE(fileBytes(path()).contains("\"token\""));

    EXPECT_EQ(open()->readString(PreferenceKeys::token), QString::fromLatin1(secret)); // kept across starts

    runTask(store->remove(PreferenceKeys::token));
    EXPECT_FALSE(store->contains(PreferenceKeys::token));
    EXPECT_FALSE(store->read(PreferenceKeys::token).has_value());
}

TEST_F(PreferenceFileTest, AClearTokenFromAnOlderFileMovesToTheProtectedStore)
{
    writeBytes(path(), R"({"app_locale":"ar_EG","token":"Bearer old-clear-token","clocked_in":true})");

    // The move happens while the store opens: the clear token is already gone from the file before
    // anything else is written, and its neighbours are kept.
    auto store = open();
    EXPECT_EQ(store->readString(PreferenceKeys::token), QStringLiteral("Bearer old-clear-token"));
    EXPECT_FALSE(fileBytes(path()).contains("old-clear-token"));
    EXPECT_EQ(store->read(PreferenceKeys::appLocale), json("ar_EG"));
    EXPECT_EQ(store->read(PreferenceKeys::clockedIn), json(true));
    // The secret is held as JSON text, so the quotation marks are part of the stored bytes.
    EXPECT_EQ(secrets->readSecret(PreferenceKeys::token), QByteArray("\"Bearer old-clear-token\""));
}

TEST_F(PreferenceFileTest, AClearTokenStaysUntilTheProtectedStoreCanTakeItAndLogOutRemovesIt)
{
    writeBytes(path(), R"({"token":"Bearer old-clear-token"})");
    // This must come before open(), because opening is when the token would be moved.
    secrets->setAvailable(false);

    auto store = open();
    EXPECT_TRUE(fileBytes(path()).contains("old-clear-token")); // not lost while it cannot be protected
    // A new token is refused outright and does not fall back to the file, even though an old clear
    // one is still there.
    EXPECT_THROW(runTask(store->write(PreferenceKeys::token, "Bearer new")), StorageError);

    // Removal must work without the protected store, or a user could not log out while it is
    // unavailable.
    runTask(store->remove(PreferenceKeys::token)); // log-out
    EXPECT_FALSE(fileBytes(path()).contains("old-clear-token"));
    EXPECT_FALSE(store->contains(PreferenceKeys::token));
}

} // namespace
} // namespace quillomar
