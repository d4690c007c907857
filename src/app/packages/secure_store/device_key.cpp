/*
 * Obtains the key that stored values are sealed with and keeps it between starts in either the
 * desktop keychain or a private file. DeviceKeyLoader::load() drives the work: an existing key
 * file is read first, then the keychain backend is asked, and creating a key file is the last
 * resort. The keychain backend turns signal-driven QtKeychain jobs into awaitable replies with a
 * time limit. Failures travel as reply states and as text gathered in a note, so the caller gets a
 * DeviceKey without a key plus the reasons. The marker file is written only once the keychain is
 * known to hold a key.
 */
#include "packages/secure_store/device_key.h"

#include "packages/cache_storage/atomic_file.h"
#include "packages/secure_store/secret_box.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qt6keychain/keychain.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace quillomar {

namespace {

// Appends to what is there, one message per line, so a start that meets several problems reports
// them all.
void addNote(QString &note, const QString &line)
{
    if (!note.isEmpty())
        note += QLatin1Char('\n');
    note += line;
}

KeychainBackend::Reply unreachable(const QString &why)
{
    return {KeychainBackend::Status::Unreachable, {}, why};
}

} // namespace

// ---- QtKeychainBackend ----

QtKeychainBackend::QtKeychainBackend(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout)
{
}

QCoro::Task<KeychainBackend::Reply> QtKeychainBackend::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    // The job must outlive its finished signal, because error() and binaryData() are read after
    // the wait resumes. From here on this function owns it and has to release it on both paths
    // below.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start(); // runs on a later turn of the event loop, after the wait below is set up
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout_);
    // An empty result means the time limit passed while the job may still be running. Deleting it
    // here could pull it from under a pending answer, so ownership goes back to the job.
    if (!finished) {
        // A job that answers after all cleans itself up.
        job->setAutoDelete(true);
        co_return unreachable(QStringLiteral("the keychain did not answer in time"));
    }
    Reply reply;
    switch (job->error()) {
    case QKeychain::NoError:
        reply = {Status::Found, job->binaryData(), {}};
        break;
    case QKeychain::EntryNotFound:
        reply = {Status::NotFound, {}, {}};
        break;
    // Every other error, such as a locked or refused keychain, counts as unreachable and not as a
    // missing entry. The difference matters in load(), which generates a new key when the entry is
    // reported missing.
    default:
        reply = unreachable(job->errorString());
        break;
    }
    job->deleteLater();
    co_return reply;
}

// Same job ownership and time limit as read(). A timeout does not prove that nothing was stored,
// since the job may still finish later; load() then falls back to a key file, which wins on the
// next start.
QCoro::Task<KeychainBackend::Reply> QtKeychainBackend::write(const QString &key, const QByteArray &data)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setBinaryData(data);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout_);
    if (!finished) {
        job->setAutoDelete(true);
        co_return unreachable(QStringLiteral("the keychain did not answer in time"));
    }
    Reply reply = job->error() == QKeychain::NoError ? Reply{Status::Stored, {}, {}} : unreachable(job->errorString());
    job->deleteLater();
    co_return reply;
}

// ---- DeviceKeyLoader ----

DeviceKeyLoader::DeviceKeyLoader(QString directory, std::shared_ptr<KeychainBackend> keychain)
    : directory_(std::move(directory)), keychain_(std::move(keychain))
{
}

// Returns the key only when the file holds exactly keySize bytes. A file that cannot be opened
// stays where it is, while one of the wrong size is moved aside, which frees the path for
// createKeyFile().
std::optional<QByteArray> DeviceKeyLoader::readKeyFile(QString &note) const
{
    const QString path = QDir(directory_).filePath(keyFileName);
    constexpr auto modeBits = QFileDevice::Permissions::fromInt(0x7777); // owner, group, others
    if ((QFileInfo(path).permissions() & modeBits) != AtomicFile::ownerOnly) {
        // Someone widened it (a copy, a restore from a backup): close it again before use.
        if (!QFile::setPermissions(path, AtomicFile::ownerOnly))
            addNote(note, QStringLiteral("the key file could not be restricted to its owner"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        addNote(note, QStringLiteral("the key file cannot be read: %1").arg(file.errorString()));
        return std::nullopt;
    }
    // Asks for one byte more than a key so that an overlong file shows up: with 32-byte keys, a
    // 40-byte file yields 33 bytes and fails the size check instead of passing as its first 32.
    QByteArray key = file.read(SecretBox::keySize + 1);
    file.close();
    if (key.size() == SecretBox::keySize)
        return key;
    const QString aside = AtomicFile::setAside(path);
    addNote(note, QStringLiteral("the key file was damaged and has been replaced (kept as %1); "
                                 "values sealed under it cannot be opened any more")
                      .arg(aside.isEmpty() ? QStringLiteral("nothing: it could not be moved") : aside));
    return std::nullopt;
}

std::optional<QByteArray> DeviceKeyLoader::createKeyFile(QString &note) const
{
    QString error;
    if (!AtomicFile::ensurePrivateDirectory(directory_, &error)) {
        addNote(note, error);
        return std::nullopt;
    }
    const QString path = QDir(directory_).filePath(keyFileName);
    const QByteArray key = SecretBox::generateKey();
    QFile file(path);
    // Created exclusively and private from its first byte on; a second instance that races us
    // reads the key this one wrote instead of replacing it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, AtomicFile::ownerOnly)) {
        if (QFile::exists(path))
            return readKeyFile(note);
        addNote(note, QStringLiteral("the key file cannot be created: %1").arg(file.errorString()));
        return std::nullopt;
    }
    bool ok = file.write(key) == key.size() && file.flush();
#ifdef Q_OS_UNIX
    // flush() only hands the bytes to the system; fsync() waits until they reach the disk. Values
    // are sealed under this key as soon as it is returned, so losing the file in a power cut would
    // make them unreadable.
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    file.close();
    // A partly written file must not stay behind, or the next start would take it for a damaged
    // key. It is closed first because some platforms refuse to remove an open file.
    if (!ok) {
        QFile::remove(path);
        addNote(note, QStringLiteral("the key file cannot be written"));
        return std::nullopt;
    }
    return key;
}

// The coroutine uses the loader's members after each wait, so the loader must stay alive until the
// task has finished.
QCoro::Task<DeviceKey> DeviceKeyLoader::load()
{
    QString note;
    QString information;
    QString error;
    const bool directoryUsable = AtomicFile::ensurePrivateDirectory(directory_, &error);
    if (!directoryUsable)
        addNote(note, error);
    const QString keyFile = QDir(directory_).filePath(keyFileName);
    const QString marker = QDir(directory_).filePath(keychainMarkerName);

    if (QFile::exists(keyFile)) {
        if (auto key = readKeyFile(note))
            co_return DeviceKey{std::move(key), DeviceKeySource::KeyFile, note};
        // Succeeds after a damaged file was moved aside. If the file is still in place because it
        // could not be opened, the exclusive creation fails, so an unreadable key is never
        // overwritten. The keychain is not asked on this path.
        if (auto key = createKeyFile(note))
            co_return DeviceKey{std::move(key), DeviceKeySource::KeyFile, note};
        co_return DeviceKey{std::nullopt, DeviceKeySource::Unavailable, note};
    }

    if (keychain_) {
        const bool markerPresent = QFile::exists(marker);
        const auto found = co_await keychain_->read(keychainEntry);
        if (found.status == KeychainBackend::Status::Found && found.data.size() == SecretBox::keySize) {
            // Restores a missing marker, for instance after an earlier start failed to write it.
            // The result can be ignored: the key is already in hand, and the next start that finds
            // no marker tries again.
            if (!markerPresent && directoryUsable)
                AtomicFile::write(marker, QByteArrayLiteral("keychain\n"));
            co_return DeviceKey{found.data, DeviceKeySource::Keychain, note};
        }
        if (found.status == KeychainBackend::Status::Unreachable) {
            if (markerPresent) {
                addNote(note, QStringLiteral("the keychain that holds the device key does not answer (%1); "
                                             "sealed values stay closed until it does")
                                  .arg(found.error));
                co_return DeviceKey{std::nullopt, DeviceKeySource::Unavailable, note};
            }
            addNote(information, QStringLiteral("no keychain answered (%1); the device key is kept in a key file")
                                     .arg(found.error));
        } else {
            if (found.status == KeychainBackend::Status::Found)
                addNote(note, QStringLiteral("the keychain's device key was damaged and has been replaced; "
                                             "values sealed under it cannot be opened any more"));
            else if (markerPresent)
                addNote(note, QStringLiteral("the keychain no longer holds the device key; a new one was made "
                                             "and values sealed before cannot be opened any more"));
            // Reached when the keychain answered but gave no usable key, either because the entry
            // is missing or because its size is wrong. Writing under the same entry name replaces
            // a damaged one.
            const QByteArray key = SecretBox::generateKey();
            const auto stored = co_await keychain_->write(keychainEntry, key);
            if (stored.status == KeychainBackend::Status::Stored) {
                if (!directoryUsable || !AtomicFile::write(marker, QByteArrayLiteral("keychain\n")))
                    addNote(note, QStringLiteral("the keychain marker could not be written"));
                co_return DeviceKey{key, DeviceKeySource::Keychain, note};
            }
            addNote(information, QStringLiteral("the keychain refused the device key (%1); it is kept in a key file")
                                     .arg(stored.error));
        }
    }

    if (auto key = createKeyFile(note)) {
        // The key now lives in the file; a stale marker must not make a later start wait for
        // the keychain instead.
        QFile::remove(marker);
        co_return DeviceKey{std::move(key), DeviceKeySource::KeyFile, note, information};
    }
    // Without a key the fall-back did not work out, so its explanation joins the warnings instead
    // of being passed on as plain information.
    addNote(note, information);
    co_return DeviceKey{std::nullopt, DeviceKeySource::Unavailable, note};
}

} // namespace quillomar
