#include "packages/pos_caching/box_index_cache.h"

#include "packages/pos_caching/adapter_registry.h"

#include <QDebug>
#include <QFile>
#include <QHashFunctions>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <typeinfo>

namespace quillomar::BoxIndexCache {

namespace {

constexpr char kMagic[8] = {'Q', 'B', 'X', 'I', 'D', 'X', '0', '1'};

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    // FNV-1a over the value's bytes: the stamps are a few dozen numbers and names.
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::uint64_t mixText(std::uint64_t hash, const char *text)
{
    for (; *text; ++text) {
        hash ^= std::uint8_t(*text);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// A checksum of the cache's bytes, fast enough for tens of megabytes.
std::uint64_t checksum(const char *data, std::size_t size)
{
    constexpr std::size_t kChunk = 1 << 20;
    std::uint64_t sum = size;
    for (std::size_t at = 0; at < size; at += kChunk)
        sum = mix(sum, qHashBits(data + at, std::min(kChunk, size - at), std::size_t(sum)));
    return sum;
}

// Reads the cache's bytes front to back; any read past the end marks it failed.
class Reader {
public:
    Reader(const char *data, std::size_t size) : at_(data), end_(data + size) {}
    bool failed() const { return failed_; }
    bool atEnd() const { return at_ == end_; }
    template <typename T>
    T number()
    {
        T value{};
        if (!take(sizeof value))
            return value;
        std::memcpy(&value, at_ - sizeof value, sizeof value);
        return value;
    }
    QString text()
    {
        const auto length = number<std::uint32_t>();
        if (failed_ || !take(std::size_t(length) * 2))
            return {};
        QString out(qsizetype(length), Qt::Uninitialized);
        std::memcpy(out.data(), at_ - std::size_t(length) * 2, std::size_t(length) * 2);
        return out;
    }

private:
    bool take(std::size_t bytes)
    {
        if (failed_ || std::size_t(end_ - at_) < bytes) {
            failed_ = true;
            return false;
        }
        at_ += bytes;
        return true;
    }
    const char *at_;
    const char *end_;
    bool failed_ = false;
};

} // namespace

std::optional<FileState> stateOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileState{std::int64_t(info.st_dev), std::int64_t(info.st_ino), std::int64_t(info.st_size),
                     nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

QString pathFor(const QString &databaseFile)
{
    return databaseFile + QStringLiteral(".index-cache");
}

std::uint64_t stampOf(const AdapterRegistry &registry)
{
    std::uint64_t stamp = 0xCBF29CE484222325ull;
    // The program that computed the values: another build may compute them differently.
    if (const auto program = stateOf(QStringLiteral("/proc/self/exe"))) {
        stamp = mix(stamp, std::uint64_t(program->inode));
        stamp = mix(stamp, std::uint64_t(program->size));
        stamp = mix(stamp, std::uint64_t(program->modifiedNs));
    }
    // The adapters that decoded the records.
    for (int id = 0; id <= AdapterRegistry::kMaxTypeId; ++id) {
        if (const TypeAdapter *adapter = registry.find(id)) {
            stamp = mix(stamp, std::uint64_t(id));
            stamp = mixText(stamp, typeid(*adapter).name());
        }
    }
    return stamp;
}

Sections load(const QString &databaseFile, std::uint64_t stamp)
{
    const QString path = pathFor(databaseFile);
    const auto cacheState = stateOf(path);
    const auto fileState = stateOf(databaseFile);
    if (!cacheState || !fileState)
        return {};
    // Committed writes still in a journal are not in the file's state.
    for (const char *suffix : {"-wal", "-journal"}) {
        const auto journal = stateOf(databaseFile + QLatin1String(suffix));
        if (journal && journal->size > 0)
            return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    constexpr std::size_t kHeader = sizeof kMagic + sizeof(std::uint64_t) + 5 * sizeof(std::int64_t);
    constexpr std::size_t kTrailer = sizeof(std::uint64_t);
    if (std::size_t(bytes.size()) < kHeader + sizeof(std::uint32_t) + kTrailer
        || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return {};
    const std::size_t bodySize = std::size_t(bytes.size()) - kTrailer;
    std::uint64_t storedSum = 0;
    std::memcpy(&storedSum, bytes.constData() + bodySize, sizeof storedSum);
    if (storedSum != checksum(bytes.constData(), bodySize))
        return {};

    Reader reader(bytes.constData() + sizeof kMagic, bodySize - sizeof kMagic);
    if (reader.number<std::uint64_t>() != stamp)
        return {};
    FileState written;
    written.device = reader.number<std::int64_t>();
    written.inode = reader.number<std::int64_t>();
    written.size = reader.number<std::int64_t>();
    written.modifiedNs = reader.number<std::int64_t>();
    written.changedNs = reader.number<std::int64_t>();
    // A change after the cache was written gets a ctime no earlier than the cache's own; the
    // writer made sure the file's recorded ctime is strictly earlier (see Writer::save).
    if (written != *fileState || written.changedNs >= cacheState->changedNs)
        return {};

    Sections sections;
    const auto count = reader.number<std::uint32_t>();
    for (std::uint32_t s = 0; s < count && !reader.failed(); ++s) {
        const QString name = reader.text();
        Section section;
        section.typeId = reader.number<std::int32_t>();
        const auto indexes = reader.number<std::uint32_t>();
        for (std::uint32_t i = 0; i < indexes && !reader.failed(); ++i)
            section.indexNames.push_back(reader.text());
        const auto rows = reader.number<std::uint32_t>();
        if (reader.failed() || rows > bodySize)
            return {};
        section.rows.reserve(rows);
        for (std::uint32_t r = 0; r < rows && !reader.failed(); ++r) {
            const auto kind = reader.number<std::uint8_t>();
            std::optional<BoxKey> key;
            if (kind == 0)
                key.emplace(reader.number<std::uint32_t>());
            else
                key.emplace(reader.text());
            Row row{std::move(*key), reader.number<std::int64_t>(), {}};
            const auto values = reader.number<std::uint32_t>();
            for (std::uint32_t v = 0; v < values && !reader.failed(); ++v) {
                const auto index = reader.number<std::uint32_t>();
                if (index >= indexes)
                    return {};
                row.values.emplace_back(index, reader.text());
            }
            section.rows.push_back(std::move(row));
        }
        sections.emplace(name, std::move(section));
    }
    if (reader.failed() || !reader.atEnd())
        return {};
    return sections;
}

template <typename T>
void Writer::number(T value)
{
    body_.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void Writer::text(const QString &text)
{
    number(std::uint32_t(text.size()));
    body_.append(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
}

void Writer::beginSection(const QString &box, int typeId, const std::vector<QString> &indexNames,
                          std::size_t rows)
{
    ++sections_;
    text(box);
    number(std::int32_t(typeId));
    number(std::uint32_t(indexNames.size()));
    for (const auto &name : indexNames)
        text(name);
    number(std::uint32_t(rows));
}

void Writer::row(const BoxKey &key, qint64 rowId, std::size_t values)
{
    if (key.isNumber()) {
        number(std::uint8_t(0));
        number(std::uint32_t(key.number()));
    } else {
        number(std::uint8_t(1));
        text(key.text());
    }
    number(std::int64_t(rowId));
    number(std::uint32_t(values));
}

void Writer::value(std::uint32_t index, const QString &value)
{
    number(index);
    text(value);
}

bool Writer::save(const QString &databaseFile, std::uint64_t stamp)
{
    const QString path = pathFor(databaseFile);
    const auto fileState = stateOf(databaseFile);
    if (!fileState || isEmpty()) {
        remove(databaseFile);
        return false;
    }
    QByteArray bytes;
    bytes.reserve(body_.size() + 128);
    bytes.append(kMagic, sizeof kMagic);
    const auto append = [&bytes](auto value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
    append(stamp);
    append(fileState->device);
    append(fileState->inode);
    append(fileState->size);
    append(fileState->modifiedNs);
    append(fileState->changedNs);
    append(sections_);
    bytes.append(body_);
    body_.clear();
    append(checksum(bytes.constData(), std::size_t(bytes.size())));

    // No sync: a cache cut short by a power loss fails its checksum and is rebuilt.
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.close();
        QFile::remove(temporary);
        remove(databaseFile);
        return false;
    }
    file.close();
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return false;
    }
    // The file's ctime must be strictly earlier than the cache's, or a change made within the
    // same tick of the file system's clock would go unseen (the clock is coarse, a few ms).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto cacheState = stateOf(path);
        if (!cacheState)
            return false;
        if (cacheState->changedNs > fileState->changedNs) {
            if (stateOf(databaseFile) == fileState)
                return true;
            break; // the file changed meanwhile
        }
        QThread::msleep(1);
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
    }
    remove(databaseFile);
    return false;
}

void remove(const QString &databaseFile)
{
    QFile::remove(pathFor(databaseFile));
}

} // namespace BoxIndexCache
