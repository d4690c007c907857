#pragma once

#include "packages/pos_caching/box_key.h"
#include "packages/pos_caching/stored_object.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

class BoxDatabase;

// One named box of the box database: a map from key to value, held in memory in ascending key
// order and written through to the database file.
//
// A typed box holds records of one type id (put a record of another type and the put is
// refused); an untyped box holds JSON values. Reads are synchronous and come from memory.
// Writes are synchronous too: when put, deleteKeys or clear returns, the change is committed
// to disk (WAL, synchronous=FULL), so it survives a crash or a power cut. A write that fails
// raises a BoxError and leaves both the memory and the file as they were. Inside
// BoxDatabase::transaction the writes commit together at its end.
//
// A typed box keeps each record as its stored bytes and decodes it when it is read. The
// decoded instance is handed out again to every read for as long as anyone holds it (the box
// itself holds none), so a read gives the very instance that was put or read before whenever
// that instance is still in use, and a large box costs little more memory than its bytes.
// Whole-box reads (records, values, forEachRecord) decode what is not in use on the thread
// pool. Every record was decoded once when the box was opened (those that could not be were
// quarantined) or when it was put (one whose bytes do not read back is held as it was put, and
// quarantined at the next opening), so a read that fails to decode is a fault of the record's
// adapter: it raises a DecodeError naming the key and leaves the stored bytes as they are.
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
    // The record under the key (the very instance that was put or read, while it is in use),
    // or nullptr. Raises a DecodeError when the stored record cannot be read.
    RecordPtr record(const BoxKey &key) const;
    template <typename T>
    std::shared_ptr<const T> get(const BoxKey &key) const
    {
        return std::dynamic_pointer_cast<const T>(record(key));
    }
    // Every record in key order. Both this and values decode every record not in use and hand
    // them all out at once: over a large box, forEachRecord costs far less memory.
    std::vector<RecordPtr> records() const;
    template <typename T>
    std::vector<std::shared_ptr<const T>> values() const
    {
        std::vector<std::shared_ptr<const T>> out;
        out.reserve(entries_.size());
        visitRecords([&out](const BoxKey &, const RecordPtr &record) {
            if (auto typed = std::dynamic_pointer_cast<const T>(record))
                out.push_back(std::move(typed));
        });
        return out;
    }
    // Calls f(key, record) for every entry in key order. f must not write to this box. Records
    // are decoded a slice at a time, so the whole box is never in memory at once unless f
    // keeps it.
    template <typename F>
    void forEachRecord(F &&f) const
    {
        visitRecords([&f](const BoxKey &key, const RecordPtr &record) { f(key, record); });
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
        // Typed box: the record's stored bytes.
        QByteArray bytes;
        // Typed box: the decoded instance while anyone holds it.
        mutable std::weak_ptr<const StoredObject> record;
        // Typed box: a put record whose bytes do not read back, held as it was put.
        RecordPtr pinned;
        // Untyped box: the value.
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
    // The entry's record, decoded when no instance of it is in use.
    RecordPtr materialize(const BoxKey &key, const Entry &entry) const;
    // Makes a freshly decoded record the entry's instance and hands it out.
    RecordPtr adopt(const BoxKey &key, const Entry &entry, RecordPtr decoded) const;
    [[noreturn]] void failDecode(const BoxKey &key, const QString &reason) const;
    void visitRecords(const std::function<void(const BoxKey &, const RecordPtr &)> &f) const;

    BoxDatabase &database_;
    QString name_;
    qint64 boxId_;
    std::optional<int> typeId_;
    EntryMap entries_;
};

} // namespace quillomar
