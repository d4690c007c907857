/*
 * Checks how secrets are sealed, where they are kept and where the device key comes from. The
 * tests begin with SecretBox alone, go on to stores that seal text and named secrets with such a
 * key, and end with the loader that picks a keychain or a key file. A fake keychain and a
 * temporary folder carry the state between loads, so loading or opening twice stands for two
 * starts of the program. What the first load leaves in them decides what the second may do.
 */
#include "packages/secure_store/device_key.h"
#include "packages/secure_store/protected_store.h"
#include "packages/secure_store/secret_box.h"
#include "support/files.h"
#include "support/async.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace quillomar {
namespace {

using test::runTask;

using test::fileBytes;
using test::unixMode;

// A keychain under the test's control: the real one is never touched.
class FakeKeychain final : public KeychainBackend {
public:
    // A missing entry and an unreachable keychain are reported apart because they lead the loader
    // different ways. After NotFound it can offer the keychain a new key, while Unreachable sends
    // it to the key file or, if the keychain already holds the key, to no key at all.
    QCoro::Task<Reply> read(const QString &key) override
    {
        ++reads;
        if (!reachable)
            co_return Reply{Status::Unreachable, {}, QStringLiteral("no service")};
        const auto it = entries.find(key);
        if (it == entries.end())
            co_return Reply{Status::NotFound, {}, {}};
        co_return Reply{Status::Found, it->second, {}};
    }
    // refuseWrites affects only this method, so a test can have a keychain that answers a read
    // with NotFound and then will not take the key.
    QCoro::Task<Reply> write(const QString &key, const QByteArray &data) override
    {
        if (!reachable || refuseWrites)
            co_return Reply{Status::Unreachable, {}, QStringLiteral("refused")};
        entries[key] = data;
        co_return Reply{Status::Stored, {}, {}};
    }

    std::map<QString, QByteArray> entries;
    bool reachable = true;
    bool refuseWrites = false;
    int reads = 0;
};

const QByteArray clearSecret = "4111111111111111";

TEST(SecretBoxTest, SealedBytesHideTheSecretAndFollowTheVersionedFormat)
{
    SecretBox box(SecretBox::generateKey());
    const QByteArray sealed = box.seal(clearSecret);
    EXPECT_FALSE(sealed.contains(clearSecret));
    EXPECT_FALSE(sealed.toBase64().contains(clearSecret.toBase64()));
    EXPECT_EQ(sealed.left(3), QByteArray("QS\x01", 3));
    // Sealing adds a fixed number of bytes, so the 16-byte secret becomes 16 + overhead and its
    // length can still be worked out from the sealed size.
    EXPECT_EQ(sealed.size(), clearSecret.size() + SecretBox::overhead);
    EXPECT_NE(box.seal(clearSecret), sealed); // a new nonce every time
    EXPECT_EQ(box.unseal(sealed), clearSecret);
    // An empty secret must come back as a present but empty value. A result without a value would
    // mean that the bytes did not open, and would not compare equal here.
    EXPECT_EQ(box.unseal(box.seal(QByteArray())), QByteArray());
    EXPECT_THROW(SecretBox(QByteArray(31, 'k')), std::invalid_argument);
}

TEST(SecretBoxTest, ForeignOrDamagedSealedBytesDoNotOpen)
{
    SecretBox box(SecretBox::generateKey());
    SecretBox foreign(SecretBox::generateKey());
    const QByteArray sealed = box.seal(clearSecret);
    // Flips the lowest bit of one byte in a copy, so the original stays whole for the next case.
    // One changed bit is the smallest damage that must be noticed.
    auto flipped = [&](int at) {
        QByteArray copy = sealed;
        copy[at] = char(copy[at] ^ 0x01);
        return copy;
    };
    // The offsets follow the layout: header, nonce, tag, then ciphertext. Byte 2 is the version
    // after the two letters, and headerSize + nonceSize is the first byte of the tag. A length of
    // overhead - 1 is one byte too short to hold even an empty secret.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"another key", foreign.seal(clearSecret)},
        {"version byte", flipped(2)},
        {"nonce", flipped(5)},
        {"tag", flipped(SecretBox::headerSize + SecretBox::nonceSize)},
        {"ciphertext", flipped(sealed.size() - 1)},
        {"cut short", sealed.left(sealed.size() - 1)},
        {"header only", sealed.left(SecretBox::overhead - 1)},
        {"empty", QByteArray()},
        {"clear text", clearSecret},
    };
    // Unsealing has to report each case as no value. An exception would fail the test just as an
    // opened secret would.
    for (const auto &[name, bytes] : cases)
        EXPECT_FALSE(box.unseal(bytes).has_value()) << name;
}

TEST(ProtectedStoreTest, SealedTextFieldsOpenOnlyWithTheSameKey)
{
    InMemoryProtectedStore store;
    InMemoryProtectedStore otherUser;
    // The last character lies outside ASCII, so the round trip also shows that the text's encoding
    // survives sealing.
    const QString sealed = store.sealText(QStringLiteral("client-secret-Ω"));
    EXPECT_TRUE(sealed.startsWith(ProtectedStore::sealedTextMarker));
    EXPECT_FALSE(sealed.contains(QStringLiteral("client-secret")));
    EXPECT_EQ(store.openText(sealed), QStringLiteral("client-secret-Ω"));

    // The marker decides the outcome. Text that carries it must open or give no value, while text
    // without it is handed back unchanged. The empty case expects an empty string, which is not
    // the same as no value.
    const std::vector<std::pair<const char *, std::pair<QString, std::optional<QString>>>> cases = {
        {"sealed by another user", {otherUser.sealText(QStringLiteral("x")), std::nullopt}},
        {"marker with bad Base64", {ProtectedStore::sealedTextMarker + QStringLiteral("@@@"), std::nullopt}},
        {"marker with nothing", {ProtectedStore::sealedTextMarker, std::nullopt}},
        {"clear text of an earlier version", {QStringLiteral("plain-secret"), QStringLiteral("plain-secret")}},
        {"empty", {QString(), QString()}},
    };
    for (const auto &[name, c] : cases)
        EXPECT_EQ(store.openText(c.first), c.second) << name;
    // Empty text is not sealed and gets no marker, which agrees with the empty case above: it
    // opens as empty again.
    EXPECT_EQ(store.sealText(QString()), QString());
}

TEST(ProtectedStoreTest, AStoreWithoutADeviceKeyRefusesToSealAndOpensNothing)
{
    InMemoryProtectedStore store;
    // Sealed while the key is still there, so that the failed unseal below can only come from the
    // missing key and not from bad bytes.
    const QByteArray sealed = store.seal(clearSecret);
    store.writeSecret(QStringLiteral("token"), "t");
    store.setAvailable(false);

    EXPECT_FALSE(store.isAvailable());
    EXPECT_THROW(store.seal(clearSecret), ProtectedStoreError);
    EXPECT_THROW(store.sealText(QStringLiteral("x")), ProtectedStoreError);
    EXPECT_THROW(store.writeSecret(QStringLiteral("token"), "u"), ProtectedStoreError);
    EXPECT_FALSE(store.unseal(sealed).has_value());
    EXPECT_FALSE(store.readSecret(QStringLiteral("token")).has_value());
    store.removeSecret(QStringLiteral("token")); // log-out still works
    // The key is brought back to show that the secret is really gone. While the store is
    // unavailable, a secret that still existed would read as nothing too.
    store.setAvailable(true);
    EXPECT_FALSE(store.readSecret(QStringLiteral("token")).has_value());
}

class SecretSlotsTest : public ::testing::Test {
protected:
    // Qt defines slots as a keyword macro, so a method of this name compiles only where those
    // keywords are turned off.
    QString slots() const { return dir.filePath(QStringLiteral("secrets")); }
    QTemporaryDir dir;
    // One key per test, shared by the stores opened in it. That makes a second store on the same
    // file behave like the next start for the same user.
    QByteArray key = SecretBox::generateKey();
};

TEST_F(SecretSlotsTest, SecretsAreStoredSealedInAPrivateFile)
{
    {
        SodiumProtectedStore store(key, slots());
        store.writeSecret(QStringLiteral("token"), "Bearer tok-" + clearSecret);
    }
    const QByteArray bytes = fileBytes(slots());
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(clearSecret));
    EXPECT_EQ(unixMode(slots()), 0600u);

    // A new store object has nothing in memory, so this value can only have come from the file and
    // been opened with the same key.
    EXPECT_EQ(SodiumProtectedStore(key, slots()).readSecret(QStringLiteral("token")), "Bearer tok-" + clearSecret);
    // The same file under another user's key reads as nothing.
    EXPECT_FALSE(SodiumProtectedStore(SecretBox::generateKey(), slots()).readSecret(QStringLiteral("token")).has_value());

    SodiumProtectedStore store(key, slots());
    store.removeSecret(QStringLiteral("token"));
    // Read through yet another store, to prove that the removal reached the file and not just the
    // memory of the store that made it.
    EXPECT_FALSE(SodiumProtectedStore(key, slots()).readSecret(QStringLiteral("token")).has_value());
}

TEST_F(SecretSlotsTest, ADamagedSecretsFileIsKeptAsideAndReadsAsNoSecrets)
{
    QFile file(slots());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // JSON that breaks off in the middle of a number. The file is closed before the store is made,
    // so the store sees these bytes and not an empty file.
    file.write("{\"token\": 12");
    file.close();

    SodiumProtectedStore store(key, slots());
    EXPECT_FALSE(store.readSecret(QStringLiteral("token")).has_value());
    EXPECT_FALSE(store.recoveryNote().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("secrets.damaged-*")}).size(), 1);
    // The store must remain usable after setting the damaged file aside, and what it writes now
    // must be readable by the next one.
    store.writeSecret(QStringLiteral("token"), "new");
    EXPECT_EQ(SodiumProtectedStore(key, slots()).readSecret(QStringLiteral("token")), QByteArray("new"));
}

class DeviceKeyTest : public ::testing::Test {
protected:
    // A new loader is made for each call, so only the folder and the fake keychain carry anything
    // from one load to the next.
    DeviceKey load() { return runTask(DeviceKeyLoader(folder, keychain).load()); }
    QString keyFile() const { return QDir(folder).filePath(DeviceKeyLoader::keyFileName); }
    QString marker() const { return QDir(folder).filePath(DeviceKeyLoader::keychainMarkerName); }

    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. The folder does not exist at first
    // and the loader has to create it.
    QString folder = dir.filePath(QStringLiteral("quillomar/protected"));
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
};

TEST_F(DeviceKeyTest, WithoutAKeychainTheKeyLivesInAFileOnlyTheUserCanRead)
{
    keychain->reachable = false;
    const DeviceKey first = load();
    ASSERT_EQ(first.source, DeviceKeySource::KeyFile);
    ASSERT_TRUE(first.key.has_value());
    EXPECT_EQ(first.key->size(), SecretBox::keySize);
    // The file holds the bare key bytes with no encoding or header, so its size is the key size.
    EXPECT_EQ(fileBytes(keyFile()), *first.key);
    EXPECT_EQ(unixMode(keyFile()), 0600u);
    EXPECT_EQ(unixMode(folder), 0700u);

    // Once in the file it stays there, even when a keychain answers later.
    keychain->reachable = true;
    // Adds read access for others, turning 0600 into 0604, to see whether the next load puts it
    // right.
    QFile::setPermissions(keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const DeviceKey second = load();
    EXPECT_EQ(second.source, DeviceKeySource::KeyFile);
    EXPECT_EQ(second.key, first.key);
    EXPECT_EQ(unixMode(keyFile()), 0600u); // widened permissions are closed again
    // The reachable keychain was not given a copy of the key, so the key file remains its only
    // home.
    EXPECT_TRUE(keychain->entries.empty());
}

TEST_F(DeviceKeyTest, AKeychainThatAnswersHoldsTheKeyAndNoKeyFileIsWritten)
{
    const DeviceKey first = load();
    ASSERT_EQ(first.source, DeviceKeySource::Keychain);
    EXPECT_EQ(keychain->entries.at(DeviceKeyLoader::keychainEntry), *first.key);
    EXPECT_FALSE(QFile::exists(keyFile()));
    // The marker records in the folder that the key went to the keychain. The next start needs it
    // to tell a keychain that holds the key but is silent from a system that has none.
    EXPECT_TRUE(QFile::exists(marker()));

    EXPECT_EQ(load().key, first.key);

    // The keychain holding our key stops answering: no second key is made behind its back.
    keychain->reachable = false;
    // Without a keychain entry of ours, an unreachable keychain would mean a new key file. Here a
    // new key could not open anything sealed with the first one, so the loader returns no key and
    // a note with the reason.
    const DeviceKey locked = load();
    EXPECT_EQ(locked.source, DeviceKeySource::Unavailable);
    EXPECT_FALSE(locked.key.has_value());
    EXPECT_FALSE(locked.note.isEmpty());
    EXPECT_FALSE(QFile::exists(keyFile()));
}

TEST_F(DeviceKeyTest, AKeychainThatRefusesTheKeyFallsBackToTheKeyFile)
{
    // Reading still works and finds no entry, so the loader gets as far as offering a new key and
    // falls back only when that is refused.
    keychain->refuseWrites = true;
    const DeviceKey key = load();
    EXPECT_EQ(key.source, DeviceKeySource::KeyFile);
    EXPECT_EQ(fileBytes(keyFile()), *key.key);
}

TEST_F(DeviceKeyTest, ADamagedKeyFileIsSetAsideAndReplaced)
{
    keychain->reachable = false;
    // No load has run yet, so the test has to create the folder before it can place a file there.
    QDir().mkpath(folder);
    QFile file(keyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Five bytes cannot be a key of keySize, so the length alone shows that the file is damaged.
    file.write("short");
    file.close();

    const DeviceKey key = load();
    EXPECT_EQ(key.source, DeviceKeySource::KeyFile);
    EXPECT_EQ(key.key->size(), SecretBox::keySize);
    EXPECT_FALSE(key.note.isEmpty());
    const QStringList aside = QDir(folder).entryList({QStringLiteral("device.key.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(QDir(folder).filePath(aside.front())), QByteArray("short"));
}

// What reached the debug log, with its level, while it is alive.
class TypedLog {
public:
    // The object is registered before the handler is installed, so the first message already finds
    // it. There is only one registration, so two of these logs must not be alive at the same time.
    TypedLog() { self() = this, previous_ = qInstallMessageHandler(&TypedLog::handle); }
    // Undone in the opposite order: Qt gets its earlier handler back first, and only then is the
    // pointer cleared.
    ~TypedLog() { qInstallMessageHandler(previous_), self() = nullptr; }
    // Returns a copy made under the lock, so the caller can walk through it while other messages
    // are still arriving.
    std::vector<std::pair<QtMsgType, QString>> entries() const
    {
        QMutexLocker lock(&mutex_);
        return entries_;
    }

private:
    // Qt takes a plain function as its message handler, with no room for an object, so the current
    // log has to be found through a static pointer.
    static TypedLog *&self()
    {
        static TypedLog *current = nullptr;
        return current;
    }
    // Messages are collected and not passed on to the earlier handler, so they do not show in the
    // test output while a log is alive.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (TypedLog *log = self()) {
            QMutexLocker lock(&log->mutex_);
            log->entries_.emplace_back(type, message);
        }
    }
    mutable QMutex mutex_;
    std::vector<std::pair<QtMsgType, QString>> entries_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(DeviceKeyTest, FallingBackToAKeyFileIsOneLineOfInformationNotAWarning)
{
    struct Case {
        const char *name;
        bool reachable;
        bool refuseWrites;
        const char *line;
    };
    const Case cases[] = {
        {"no keychain answers", false, false, "no keychain answered"},
        {"the keychain refuses the key", true, true, "the keychain refused the device key"},
    };
    for (const Case &c : cases) {
        // Each case must begin without a key file or marker. A key file left by the first case
        // would be used at once, and the keychain would not be asked to take a key.
        QDir(folder).removeRecursively();
        keychain->reachable = c.reachable;
        keychain->refuseWrites = c.refuseWrites;
        TypedLog log;
        runTask(ProtectedStoreManager::open({folder, keychain}));
        // This start finds the key file made by the one before and must say nothing more about the
        // fallback. The count of 1 below covers both starts together.
        runTask(ProtectedStoreManager::open({folder, keychain})); // the next start

        int fallBackLines = 0;
        for (const auto &[type, message] : log.entries()) {
            // Each message from either start is checked, so a warning on any subject fails the
            // case, not only one about the fallback.
            EXPECT_TRUE(type == QtInfoMsg || type == QtDebugMsg) << c.name << ": " << message.toStdString();
            if (message.contains(QLatin1String(c.line)))
                ++fallBackLines;
        }
        EXPECT_EQ(fallBackLines, 1) << c.name;
    }
}

TEST_F(DeviceKeyTest, TheStoreOpenedAtTheNextStartOpensWhatTheFirstKept)
{
    keychain->reachable = false;
    const auto store = runTask(ProtectedStoreManager::open({folder, keychain}));
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isAvailable());
    store->writeSecret(QStringLiteral("token"), "Bearer abc");
    const QByteArray sealed = store->seal("4111111111111111");

    // The next start of the program finds the same secret and the same device key.
    const auto next = runTask(ProtectedStoreManager::open({folder, keychain}));
    EXPECT_EQ(next->readSecret(QStringLiteral("token")), QByteArray("Bearer abc"));
    // The sealed bytes were kept by the test and not by the store, so opening them proves that
    // both starts use the same device key.
    EXPECT_EQ(next->unseal(sealed), QByteArray("4111111111111111"));
    EXPECT_EQ(unixMode(QDir(folder).filePath(QStringLiteral("secrets"))), 0600u);
}

} // namespace
} // namespace quillomar
