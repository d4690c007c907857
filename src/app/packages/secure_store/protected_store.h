#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillomar {

class KeychainBackend;
class SecretBox;

// Raised when the protected store cannot seal or keep a value (no device key: the keychain that
// holds it does not answer), or is used before it was opened.
class ProtectedStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Data protection of the operating-system user account: values sealed here can be opened only
// by the same user account on the same machine, because the key lives in that user's keychain
// (or, where no keychain answers, in a key file only that user can read).
//
// Two services:
//  - seal/unseal of bytes, for record fields kept in the box database (the device's client
//    secret, card data); the sealed bytes follow SecretBox's versioned format;
//  - named secret slots (the session token), kept sealed in a file of the store's own.
// Nothing here ever logs a clear value. seal, unseal, openText and readSecret may be called from
// any thread; writes and removals of secrets belong to the thread that opened the store.
class ProtectedStore {
public:
    virtual ~ProtectedStore() = default;

    // False when no device key could be had: sealing and writing secrets then raise, opening
    // gives nothing.
    virtual bool isAvailable() const = 0;

    // Raises a ProtectedStoreError when the store is not available.
    virtual QByteArray seal(const QByteArray &clear) const = 0;
    // The clear bytes; nothing for bytes sealed under another key (another user, another
    // machine), damaged bytes, or when the store is not available. Never raises.
    virtual std::optional<QByteArray> unseal(const QByteArray &sealed) const = 0;

    // The secret under `name`, or nothing when none is kept or it cannot be opened.
    virtual std::optional<QByteArray> readSecret(const QString &name) const = 0;
    // Both complete when the change is on the disk; raise a ProtectedStoreError otherwise (the
    // old value then stays). Removing works even when the store is not available.
    virtual void writeSecret(const QString &name, const QByteArray &value) = 0;
    virtual void removeSecret(const QString &name) = 0;

    // Text fields of stored records: the marker followed by the Base64 text of the sealed
    // UTF-8 bytes. An empty text stays empty. Raises when the store is not available.
    static inline const QString sealedTextMarker = QStringLiteral("qsealed1:");
    QString sealText(const QString &clear) const;
    // A stored text field: with the marker, the opened text or nothing when it cannot be opened
    // (a sealed value is never taken as clear text); without it, the text itself (written in
    // clear by an earlier version, to be sealed at its next write).
    std::optional<QString> openText(const QString &stored) const;
    static bool isSealedText(const QString &stored);
};

// The store with libsodium sealing under one device key. The secret slots live in one file
// (a JSON object of name -> Base64 of the sealed value, mode 0600) or, without a file, in
// memory only.
class SodiumProtectedStore : public ProtectedStore {
public:
    // `deviceKey` absent: the store is not available. `slotsFile` empty: slots in memory only.
    // A slots file that cannot be read as such is set aside (kept, never overwritten) and the
    // store starts without secrets; `recoveryNote()` then says so.
    SodiumProtectedStore(std::optional<QByteArray> deviceKey, QString slotsFile);
    ~SodiumProtectedStore() override;

    bool isAvailable() const override;
    QByteArray seal(const QByteArray &clear) const override;
    std::optional<QByteArray> unseal(const QByteArray &sealed) const override;
    std::optional<QByteArray> readSecret(const QString &name) const override;
    void writeSecret(const QString &name, const QByteArray &value) override;
    void removeSecret(const QString &name) override;

    // What happened at opening that the user or support should know (empty when nothing).
    QString recoveryNote() const { return recoveryNote_; }

protected:
    void setAvailable(bool available) { available_ = available; }

private:
    void loadSlots();
    void saveSlots(const std::map<QString, QByteArray> &slots);

    std::unique_ptr<SecretBox> box_;
    bool available_ = false;
    QString slotsFile_;
    std::map<QString, QByteArray> slots_; // name -> sealed bytes
    QString recoveryNote_;
};

// The store for tests: real sealing under a random (or given) key, secrets in memory.
class InMemoryProtectedStore final : public SodiumProtectedStore {
public:
    explicit InMemoryProtectedStore(std::optional<QByteArray> key = std::nullopt);
    // Simulates a keychain that stopped answering.
    using SodiumProtectedStore::setAvailable;
};

// Where and how the desktop store finds its device key.
struct ProtectedStoreOptions {
    // Holds the key file, the keychain marker and the secret slots; 0700.
    QString directory;
    // The desktop keychain; nullptr skips it (the key file is used).
    std::shared_ptr<KeychainBackend> keychain;
};

// Opens the application's protected store. It keeps nothing: the start-up opens the store once
// and hands it to what needs it (the preference file for the session token, the record
// adapters of the box database for sealed fields).
class ProtectedStoreManager {
public:
    // Opens the desktop store: device key from the user's keychain through QtKeychain (waiting
    // a bounded time), else from the key file; secrets in "<directory>/secrets". Never raises:
    // without a device key the store opens not available. Open a folder once per run: two
    // openings at the same time over a keychain without a key would each make a key of their
    // own, and values sealed under the first would be lost at the next start.
    static QCoro::Task<std::shared_ptr<ProtectedStore>> open();
    static QCoro::Task<std::shared_ptr<ProtectedStore>> open(ProtectedStoreOptions options);

    // The default folder: "quillomar/protected" under the user's generic data location.
    static QString defaultDirectory();
    static ProtectedStoreOptions defaultOptions();
};

} // namespace quillomar
