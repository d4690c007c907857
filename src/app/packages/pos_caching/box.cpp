#include "packages/pos_caching/box.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"

namespace quillomar {

namespace {
void checkKey(const BoxKey &key)
{
    // A text key is stored as UTF-8; a lone surrogate would not survive that and two keys could
    // end up as one on disk.
    if (key.isText() && !key.text().isValidUtf16())
        throw BoxError("A box key must be valid text");
}
} // namespace

Box::Box(BoxDatabase &database, QString name, qint64 boxId, std::optional<int> typeId)
    : database_(database), name_(std::move(name)), boxId_(boxId), typeId_(typeId)
{
}

std::vector<BoxKey> Box::keys() const
{
    std::vector<BoxKey> out;
    out.reserve(entries_.size());
    for (const auto &[key, entry] : entries_)
        out.push_back(key);
    return out;
}

void Box::requireTyped(const char *operation) const
{
    if (!typeId_)
        throw BoxError(std::string(operation) + " needs a typed box; " + name_.toStdString()
                       + " holds JSON values");
}

void Box::requireUntyped(const char *operation) const
{
    if (typeId_)
        throw BoxError(std::string(operation) + " needs an untyped box; " + name_.toStdString()
                       + " holds records");
}

RecordPtr Box::record(const BoxKey &key) const
{
    requireTyped("record");
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.record;
}

std::vector<RecordPtr> Box::records() const
{
    requireTyped("records");
    std::vector<RecordPtr> out;
    out.reserve(entries_.size());
    for (const auto &[key, entry] : entries_)
        out.push_back(entry.record);
    return out;
}

void Box::put(const BoxKey &key, RecordPtr record)
{
    requireTyped("put");
    checkKey(key);
    if (!record)
        throw BoxError("No record to put into " + name_.toStdString());
    if (record->recordTypeId() != *typeId_)
        throw BoxError("The box " + name_.toStdString() + " holds type "
                       + std::to_string(*typeId_) + ", not "
                       + std::to_string(record->recordTypeId()));
    BinaryWriter writer(&database_.registry());
    writer.writeRecord(*record);
    putEncoded(key, writer.bytes(), Entry{std::move(record), {}});
}

void Box::putAll(const std::vector<std::pair<BoxKey, RecordPtr>> &entries)
{
    database_.transaction([&] {
        for (const auto &[key, record] : entries)
            put(key, record);
    });
}

std::optional<nlohmann::json> Box::value(const BoxKey &key) const
{
    requireUntyped("value");
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return std::nullopt;
    return it->second.json;
}

std::vector<nlohmann::json> Box::jsonValues() const
{
    requireUntyped("jsonValues");
    std::vector<nlohmann::json> out;
    out.reserve(entries_.size());
    for (const auto &[key, entry] : entries_)
        out.push_back(entry.json);
    return out;
}

void Box::putValue(const BoxKey &key, const nlohmann::json &value)
{
    requireUntyped("putValue");
    checkKey(key);
    BinaryWriter writer;
    writer.writeJson(value);
    // Kept in memory as it will read back from disk (an unsigned integer beyond the signed
    // range, for one, comes back as the largest signed one).
    BinaryReader reader(writer.bytes());
    Entry entry;
    entry.json = reader.readJson();
    putEncoded(key, writer.bytes(), std::move(entry));
}

void Box::putValues(const std::vector<std::pair<BoxKey, nlohmann::json>> &entries)
{
    database_.transaction([&] {
        for (const auto &[key, value] : entries)
            putValue(key, value);
    });
}

void Box::putEncoded(const BoxKey &key, const QByteArray &bytes, Entry entry)
{
    database_.transaction([&] {
        database_.upsertRow(boxId_, key, bytes);
        setEntry(key, std::move(entry));
    });
}

void Box::deleteKey(const BoxKey &key)
{
    deleteKeys({key});
}

void Box::deleteKeys(const std::vector<BoxKey> &keys)
{
    database_.transaction([&] {
        for (const auto &key : keys) {
            if (!containsKey(key))
                continue;
            database_.deleteRow(boxId_, key);
            eraseEntry(key);
        }
    });
}

void Box::clear()
{
    database_.transaction([&] {
        database_.deleteAllRows(boxId_);
        EntryMap cleared;
        cleared.swap(entries_);
        for (const auto &[key, entry] : cleared)
            detach(key, entry);
        database_.noteClear(*this, std::move(cleared));
    });
}

void Box::setEntry(const BoxKey &key, Entry entry)
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        database_.noteChange(*this, key, std::nullopt);
        const auto inserted = entries_.emplace(key, std::move(entry)).first;
        attach(key, inserted->second);
        return;
    }
    database_.noteChange(*this, key, it->second);
    detach(key, it->second);
    it->second = std::move(entry);
    attach(key, it->second);
}

void Box::eraseEntry(const BoxKey &key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    database_.noteChange(*this, key, it->second);
    detach(key, it->second);
    entries_.erase(it);
}

void Box::attach(const BoxKey &key, const Entry &entry) const
{
    if (entry.record) {
        entry.record->storedBoxName_ = name_;
        entry.record->storedKey_ = key;
    }
}

void Box::detach(const BoxKey &key, const Entry &entry) const
{
    if (entry.record && entry.record->storedKey_ == key && entry.record->storedBoxName_ == name_) {
        entry.record->storedBoxName_.clear();
        entry.record->storedKey_.reset();
    }
}

} // namespace quillomar
