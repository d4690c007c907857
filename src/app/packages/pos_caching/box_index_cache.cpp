#include "packages/pos_caching/box_index_cache.h"

#include "packages/pos_caching/adapter_registry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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

// A checksum of the cache's bytes, the same in every run (Qt's hashes are seeded per
// process), fast enough for tens of megabytes: four lanes of 8-byte words, each multiplied and
// folded, so that the processor works on them side by side.
std::uint64_t checksum(const char *data, std::size_t size)
{
    constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    std::uint64_t lanes[4] = {size, kPrime, ~size, 0x632BE59BD9B4E019ull};
    const auto fold = [](std::uint64_t lane, std::uint64_t word) {
        lane = (lane ^ word) * kPrime;
        return lane ^ (lane >> 29);
    };
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, data + at + 8 * std::size_t(i), 8);
            lanes[i] = fold(lanes[i], word);
        }
    }
    std::uint64_t sum = 0;
    for (const std::uint64_t lane : lanes)
        sum = fold(sum, lane);
    for (; at < size; ++at)
        sum = fold(sum, std::uint8_t(data[at]));
    return sum;
}

// Reads the cache's bytes front to back; any read past the end marks it failed.
class Reader {
public:
    Reader(const char *data, std::size_t size) : at_(data), end_(data + size) {}
    bool failed() const { return failed_; }
    bool atEnd() const { return at_ == end_; }
    const char *position() const { return at_; }
    bool skip(std::size_t bytes) { return take(bytes); }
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

// Raised whenever an index function of a box changes what it computes, so that a cache written
// by the earlier rules is not taken.
constexpr std::uint64_t kIndexRules = 1;

std::uint64_t stampOf(const AdapterRegistry &registry)
{
    std::uint64_t stamp = 0xCBF29CE484222325ull;
    // The rules that computed the values: another version may compute them differently, and a
    // change to an index function bumps kIndexRules.
    stamp = mix(stamp, kIndexRules);
    stamp = mixText(stamp, QCoreApplication::applicationVersion().toUtf8().constData());
    // The adapters that decoded the records.
    for (int id = 0; id <= AdapterRegistry::kMaxTypeId; ++id) {
        if (const TypeAdapter *adapter = registry.find(id)) {
            stamp = mix(stamp, std::uint64_t(id));
            stamp = mixText(stamp, typeid(*adapter).name());
        }
    }
    return stamp;
}

Contents::Contents() = default;
Contents::~Contents() = default;
Contents::Contents(Contents &&) noexcept = default;
Contents &Contents::operator=(Contents &&) noexcept = default;

std::optional<Section> Contents::take(const QString &box)
{
    const auto it = sections_.find(box);
    if (it == sections_.end())
        return std::nullopt;
    Section section = std::move(it->second);
    sections_.erase(it);
    return section;
}

bool Contents::readRows(const Section &section,
                        const std::function<void(BoxKey &&key, qint64 rowId, RowValues &values)> &f) const
{
    if (!data_ && section.rows > 0)
        return false;
    Reader reader(data_ + section.offset, section.size);
    RowValues values;
    for (std::uint32_t r = 0; r < section.rows; ++r) {
        const auto kind = reader.number<std::uint8_t>();
        std::optional<BoxKey> key;
        if (kind == 0)
            key.emplace(reader.number<std::uint32_t>());
        else
            key.emplace(reader.text());
        const auto rowId = reader.number<std::int64_t>();
        const auto count = reader.number<std::uint32_t>();
        values.clear();
        for (std::uint32_t v = 0; v < count && !reader.failed(); ++v) {
            const auto index = reader.number<std::uint32_t>();
            if (index >= section.indexNames.size())
                return false;
            values.emplace_back(index, reader.text());
        }
        if (reader.failed())
            return false;
        f(std::move(*key), rowId, values);
    }
    return reader.atEnd();
}

std::vector<Section> Contents::split(const Section &section, std::size_t parts) const
{
    parts = std::min<std::size_t>(parts, section.rows);
    if (!data_ || parts < 2)
        return {section};
    std::vector<Section> out;
    Reader reader(data_ + section.offset, section.size);
    std::size_t begin = section.offset;
    std::uint32_t rowsBefore = 0;
    // Only the lengths are read: the rows are skipped to where each part begins.
    for (std::uint32_t r = 0; r < section.rows && !reader.failed(); ++r) {
        if (r == std::uint32_t(std::uint64_t(section.rows) * (out.size() + 1) / parts)) {
            const auto at = std::size_t(reader.position() - data_);
            Section part = section;
            part.rows = r - rowsBefore;
            part.offset = begin;
            part.size = at - begin;
            out.push_back(std::move(part));
            begin = at;
            rowsBefore = r;
        }
        if (reader.number<std::uint8_t>() == 0)
            reader.skip(sizeof(std::uint32_t));
        else
            reader.skip(std::size_t(reader.number<std::uint32_t>()) * 2);
        reader.skip(sizeof(std::int64_t));
        const auto count = reader.number<std::uint32_t>();
        for (std::uint32_t v = 0; v < count && !reader.failed(); ++v) {
            reader.skip(sizeof(std::uint32_t));
            reader.skip(std::size_t(reader.number<std::uint32_t>()) * 2);
        }
    }
    if (reader.failed())
        return {section};
    Section last = section;
    last.rows = section.rows - rowsBefore;
    last.offset = begin;
    last.size = section.offset + section.size - begin;
    out.push_back(std::move(last));
    return out;
}

Contents load(const QString &databaseFile, std::uint64_t stamp)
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
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return {};
    const std::size_t size = std::size_t(file->size());
    constexpr std::size_t kHeader = sizeof kMagic + sizeof(std::uint64_t) + 5 * sizeof(std::int64_t);
    constexpr std::size_t kTrailer = sizeof(std::uint64_t);
    if (size < kHeader + sizeof(std::uint32_t) + kTrailer)
        return {};
    // Mapped, not copied: the values are read once, into the boxes.
    const auto *data = reinterpret_cast<const char *>(file->map(0, qint64(size)));
    if (!data || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return {};
    const std::size_t bodySize = size - kTrailer;
    std::uint64_t storedSum = 0;
    std::memcpy(&storedSum, data + bodySize, sizeof storedSum);
    if (storedSum != checksum(data, bodySize))
        return {};

    Reader reader(data + sizeof kMagic, bodySize - sizeof kMagic);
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

    Contents contents;
    const auto count = reader.number<std::uint32_t>();
    for (std::uint32_t s = 0; s < count && !reader.failed(); ++s) {
        const QString name = reader.text();
        Section section;
        section.typeId = reader.number<std::int32_t>();
        const auto indexes = reader.number<std::uint32_t>();
        for (std::uint32_t i = 0; i < indexes && !reader.failed(); ++i)
            section.indexNames.push_back(reader.text());
        section.rows = reader.number<std::uint32_t>();
        section.size = std::size_t(reader.number<std::uint64_t>());
        section.offset = std::size_t(reader.position() - data);
        if (reader.failed() || !reader.skip(section.size))
            return {};
        contents.sections_.emplace(name, std::move(section));
    }
    if (reader.failed() || !reader.atEnd())
        return {};
    contents.data_ = data;
    contents.file_ = std::move(file);
    return contents;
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
    // The section's size in bytes, filled in when it ends.
    sizeAt_ = body_.size();
    number(std::uint64_t(0));
}

void Writer::endSection()
{
    const std::uint64_t size = std::uint64_t(body_.size() - sizeAt_ - qsizetype(sizeof(std::uint64_t)));
    std::memcpy(body_.data() + sizeAt_, &size, sizeof size);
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
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // product texts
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
