#pragma once

#include "packages/pos_caching/box_key.h"
#include "packages/pos_caching/stored_object.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

class BoxDatabase;

// One named box of the box database: a map from key to value, held decoded in memory in
// ascending key order and written through to the database file.
//
// A typed box holds records of one type id (put a record of another type and the put is
// refused); an untyped box holds JSON values. Reads are synchronous and come from memory.
// Writes are synchronous too: when put, deleteKeys or clear returns, the change is committed
// to disk (WAL, synchronous=FULL), so it survives a crash or a power cut. A write that fails
// raises a BoxError and leaves both the memory and the file as they were. Inside
// BoxDatabase::transaction the writes commit together at its end.
//
// A box lives as long as its database; clear empties it without closing it.
class Box {
public:
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    const QString &name() const { return name_; }
    bool isTyped() const { return typeId_.has_value(); }
    // The type id of the records of a typed box.
    std::optional<int> recordTypeId() const { return typeId_; }

    qsizetype length() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    bool containsKey(const BoxKey &key) const { return entries_.count(key) != 0; }
    // Every key in ascending order.
    std::vector<BoxKey> keys() const;

    // ---- typed boxes
    // The record under the key (the very instance that was put or loaded), or nullptr.
    RecordPtr record(const BoxKey &key) const;
    template <typename T>
    std::shared_ptr<const T> get(const BoxKey &key) const
    {
        return std::dynamic_pointer_cast<const T>(record(key));
    }
    // Every record in key order.
    std::vector<RecordPtr> records() const;
    template <typename T>
    std::vector<std::shared_ptr<const T>> values() const
    {
        std::vector<std::shared_ptr<const T>> out;
        out.reserve(entries_.size());
        for (const auto &[key, entry] : entries_) {
            if (auto typed = std::dynamic_pointer_cast<const T>(entry.record))
                out.push_back(std::move(typed));
        }
        return out;
    }
    // Calls f(key, record) for every entry in key order. f must not write to this box.
    template <typename F>
    void forEachRecord(F &&f) const
    {
        for (const auto &[key, entry] : entries_)
            f(key, entry.record);
    }
    void put(const BoxKey &key, RecordPtr record);
    // All in one transaction, in list order (a later duplicate key wins).
    void putAll(const std::vector<std::pair<BoxKey, RecordPtr>> &entries);

    // ---- untyped boxes
    std::optional<nlohmann::json> value(const BoxKey &key) const;
    std::vector<nlohmann::json> jsonValues() const;
    void putValue(const BoxKey &key, const nlohmann::json &value);
    void putValues(const std::vector<std::pair<BoxKey, nlohmann::json>> &entries);

    // ---- every box
    void deleteKey(const BoxKey &key);
    // All in one transaction; keys that are not present are skipped.
    void deleteKeys(const std::vector<BoxKey> &keys);
    // Empties the box; it stays open.
    void clear();
    // Every write is already on disk when it returns; kept for callers that ask for it.
    void flush() const {}

private:
    friend class BoxDatabase;
    struct Entry {
        RecordPtr record;
        nlohmann::json json;
    };
    using EntryMap = std::map<BoxKey, Entry>;

    Box(BoxDatabase &database, QString name, qint64 boxId, std::optional<int> typeId);

    void requireTyped(const char *operation) const;
    void requireUntyped(const char *operation) const;
    void putEncoded(const BoxKey &key, const QByteArray &bytes, Entry entry);
    // Memory changes (the database keeps what it needs to undo them).
    void setEntry(const BoxKey &key, Entry entry);
    void eraseEntry(const BoxKey &key);
    void attach(const BoxKey &key, const Entry &entry) const;
    void detach(const BoxKey &key, const Entry &entry) const;

    BoxDatabase &database_;
    QString name_;
    qint64 boxId_;
    std::optional<int> typeId_;
    EntryMap entries_;
};

} // namespace quillomar
