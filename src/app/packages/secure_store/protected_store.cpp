/*
 * Seals and opens values under the device key and keeps a set of named secrets in one JSON file.
 * The text functions build on seal() and unseal(), adding a marker that tells sealed text from
 * clear text. SodiumProtectedStore holds the secrets in memory in sealed form, loads them once on
 * construction and rewrites the whole file on each change. ProtectedStoreManager::open() joins the
 * parts: it waits for the device key, builds the store with or without one, and logs what happened
 * on the way.
 */
#include "packages/secure_store/protected_store.h"

#include "packages/cache_storage/atomic_file.h"
#include "packages/secure_store/device_key.h"
#include "packages/secure_store/secret_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace quillomar {

// ---- ProtectedStore: text fields ----

QString ProtectedStore::sealText(const QString &clear) const
{
    // Empty text is stored as it is, so it needs no key and stays recognisable as empty. Other
    // text goes through seal(), which raises in SodiumProtectedStore when there is no key.
    if (clear.isEmpty())
        return clear;
    return sealedTextMarker + QString::fromLatin1(seal(clear.toUtf8()).toBase64());
}

std::optional<QString> ProtectedStore::openText(const QString &stored) const
{
    // Text without the marker is passed through unchanged, so fields stored in clear remain
    // readable. An empty result therefore means that marked text could not be decoded or opened,
    // not that the field was blank.
    if (!isSealedText(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(sealedTextMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto clear = unseal(*decoded);
    if (!clear)
        return std::nullopt;
    return QString::fromUtf8(*clear);
}

bool ProtectedStore::isSealedText(const QString &stored)
{
    return stored.startsWith(sealedTextMarker);
}

// ---- SodiumProtectedStore ----

SodiumProtectedStore::SodiumProtectedStore(std::optional<QByteArray> deviceKey, QString slotsFile)
    : slotsFile_(std::move(slotsFile))
{
    if (deviceKey) {
        box_ = std::make_unique<SecretBox>(*deviceKey);
        available_ = true;
    }
    // Runs even without a device key. The slots are loaded still sealed, so they survive in memory
    // and can be written back unchanged when another one is removed.
    loadSlots();
}

SodiumProtectedStore::~SodiumProtectedStore() = default;

bool SodiumProtectedStore::isAvailable() const
{
    return available_ && box_;
}

QByteArray SodiumProtectedStore::seal(const QByteArray &clear) const
{
    if (!isAvailable())
        throw ProtectedStoreError("the protected store is not available: no device key");
    return box_->seal(clear);
}

std::optional<QByteArray> SodiumProtectedStore::unseal(const QByteArray &sealed) const
{
    if (!isAvailable())
        return std::nullopt;
    return box_->unseal(sealed);
}

// An empty result covers a name that is not stored, a store without a key and a value that does
// not open under the current key; callers cannot tell these apart.
std::optional<QByteArray> SodiumProtectedStore::readSecret(const QString &name) const
{
    const auto it = slots_.find(name);
    if (it == slots_.end())
        return std::nullopt;
    return unseal(it->second);
}

void SodiumProtectedStore::writeSecret(const QString &name, const QByteArray &value)
{
    // The change is made on a copy and adopted only after the file has been saved. If seal() or
    // saveSlots() raises, slots_ still matches what was there before.
    auto slots = slots_;
    slots[name] = seal(value);
    saveSlots(slots);
    slots_ = std::move(slots);
}

void SodiumProtectedStore::removeSecret(const QString &name)
{
    // An unknown name returns early and leaves the file untouched. Removing needs no device key,
    // since the remaining values are saved in their sealed form.
    if (!slots_.count(name))
        return;
    auto slots = slots_;
    slots.erase(name);
    saveSlots(slots);
    slots_ = std::move(slots);
}

void SodiumProtectedStore::loadSlots()
{
    if (slotsFile_.isEmpty() || !QFile::exists(slotsFile_))
        return;
    QFile file(slotsFile_);
    if (!file.open(QIODevice::ReadOnly)) {
        recoveryNote_ = QStringLiteral("the secrets file cannot be read: %1").arg(file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        const auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!doc.is_object())
            throw std::runtime_error("not an object");
        // Filled separately and moved into slots_ only when every entry has decoded. One value
        // that is not a string or not valid Base64 raises, and the whole file is then treated as
        // damaged.
        std::map<QString, QByteArray> slots;
        for (const auto &[name, value] : doc.items()) {
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.get<std::string>()),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw std::runtime_error("bad slot");
            slots[QString::fromStdString(name)] = *decoded;
        }
        slots_ = std::move(slots);
    } catch (const std::exception &) {
        // Keep the bytes for support rather than overwrite them at the next write.
        const QString aside = AtomicFile::setAside(slotsFile_);
        recoveryNote_ = QStringLiteral("the secrets file was damaged; it was kept as %1 and the store started "
                                       "without secrets (sign in again)")
                            .arg(aside.isEmpty() ? QStringLiteral("nothing: it could not be moved") : aside);
    }
}

void SodiumProtectedStore::saveSlots(const std::map<QString, QByteArray> &slots)
{
    // Without a path the secrets live only as long as the object, which is how
    // InMemoryProtectedStore works.
    if (slotsFile_.isEmpty())
        return;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto &[name, sealed] : slots)
        doc[name.toStdString()] = sealed.toBase64().toStdString();
    QString error;
    const QString directory = QFileInfo(slotsFile_).absolutePath();
    // The directory has to exist before the file can be written in it. Either failure raises with
    // the reason, which keeps writeSecret() and removeSecret() from adopting the change.
    if (!AtomicFile::ensurePrivateDirectory(directory, &error)
        || !AtomicFile::write(slotsFile_, QByteArray::fromStdString(doc.dump()), AtomicFile::ownerOnly, &error))
        throw ProtectedStoreError(error.toStdString());
}

// ---- InMemoryProtectedStore ----

InMemoryProtectedStore::InMemoryProtectedStore(std::optional<QByteArray> key)
    : SodiumProtectedStore(key ? *key : SecretBox::generateKey(), QString())
{
}

// ---- ProtectedStoreManager ----

namespace {

const char *sourceName(DeviceKeySource source)
{
    // There is no default case, so compilers that check switches over enumerations can point out a
    // source added later.
    switch (source) {
    case DeviceKeySource::Keychain:
        return "keychain";
    case DeviceKeySource::KeyFile:
        return "key file";
    case DeviceKeySource::Unavailable:
        break;
    }
    return "none";
}

} // namespace

// Returns an empty string when the platform offers no data location. open() then skips restricting
// the parent directory and gives the store no secrets file.
QString ProtectedStoreManager::defaultDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/quillomar/protected");
}

ProtectedStoreOptions ProtectedStoreManager::defaultOptions()
{
    return {defaultDirectory(), std::make_shared<QtKeychainBackend>()};
}

QCoro::Task<std::shared_ptr<ProtectedStore>> ProtectedStoreManager::open()
{
    ProtectedStoreOptions options = defaultOptions();
    if (!options.directory.isEmpty())
        AtomicFile::restrictParentDirectory(options.directory);
    co_return co_await open(std::move(options));
}

QCoro::Task<std::shared_ptr<ProtectedStore>> ProtectedStoreManager::open(ProtectedStoreOptions options)
{
    // The temporary loader lives until the end of this full expression, and so through the whole
    // wait, which load() relies on.
    const DeviceKey key = co_await DeviceKeyLoader(options.directory, options.keychain).load();
    const QString slotsFile = options.directory.isEmpty() ? QString() : QDir(options.directory).filePath(QStringLiteral("secrets"));
    auto store = std::make_shared<SodiumProtectedStore>(key.key, slotsFile);
    if (!key.information.isEmpty())
        qInfo().noquote() << "protected store:" << key.information;
    if (!key.note.isEmpty())
        qWarning().noquote() << "protected store:" << key.note;
    if (!store->recoveryNote().isEmpty())
        qWarning().noquote() << "protected store:" << store->recoveryNote();
    // Only the origin of the key is logged, never its bytes. Without a key this reads "none", and
    // the store is still returned, so callers have to check isAvailable() before sealing.
    qInfo("protected store: device key from the %s", sourceName(key.source));
    co_return store;
}

} // namespace quillomar
