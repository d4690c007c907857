#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quillomar {

// The desktop keychain as the device key needs it: read and write one binary entry.
class KeychainBackend {
public:
    enum class Status {
        Found,      // read: the entry is there (`data`)
        NotFound,   // read: the keychain answered and holds no such entry
        Stored,     // write: the entry is stored
        Unreachable // no keychain answered in time, or it refused (`error` says why)
    };
    struct Reply {
        Status status = Status::Unreachable;
        QByteArray data;
        QString error;
    };

    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<Reply> read(const QString &key) = 0;
    virtual QCoro::Task<Reply> write(const QString &key, const QByteArray &data) = 0;
};

// The keychain through QtKeychain (Secret Service or KWallet on Linux, the login keychain on
// macOS, the credential store on Windows), never with QtKeychain's clear-text fall-back. A job
// that has not answered within `timeout` counts as no keychain: on machines without one
// (CI, containers) the jobs may fail at once or hang on a service that never comes.
class QtKeychainBackend final : public KeychainBackend {
public:
    explicit QtKeychainBackend(QString service = QStringLiteral("Quillomar POS"),
                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    QCoro::Task<Reply> read(const QString &key) override;
    QCoro::Task<Reply> write(const QString &key, const QByteArray &data) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
};

// Where the device key came from.
enum class DeviceKeySource { Keychain, KeyFile, Unavailable };

struct DeviceKey {
    std::optional<QByteArray> key;
    DeviceKeySource source = DeviceKeySource::Unavailable;
    // What went wrong or was repaired, for the log and support (empty when nothing).
    QString note;
    // How the key came to be where it is when that is the expected fall-back (no keychain on
    // this desktop, so a key file): worth one line of information, not a warning.
    QString information;
};

// Finds (or creates) the random 32-byte device key:
//  1. A key file in `directory` (mode 0600, folder 0700) wins: once the store fell back to it,
//     it stays with it, so the key never forks between two places.
//  2. Otherwise the keychain entry "device-key". When the keychain answers without one, a new
//     key is stored there and a marker file records that the key lives in the keychain.
//  3. When no keychain answers: without the marker, a new key file is created; with the marker
//     the key exists but cannot be reached now, so no new key is made (that would leave every
//     value sealed so far unreadable for good) and the store opens not available.
// A damaged key file (wrong size) is set aside and replaced; values sealed under it are lost.
class DeviceKeyLoader {
public:
    DeviceKeyLoader(QString directory, std::shared_ptr<KeychainBackend> keychain);
    QCoro::Task<DeviceKey> load();

    static inline const QString keychainEntry = QStringLiteral("device-key");
    static inline const QString keyFileName = QStringLiteral("device.key");
    static inline const QString keychainMarkerName = QStringLiteral("device-key.in-keychain");

private:
    std::optional<QByteArray> readKeyFile(QString &note) const;
    std::optional<QByteArray> createKeyFile(QString &note) const;

    QString directory_;
    std::shared_ptr<KeychainBackend> keychain_;
};

} // namespace quillomar
