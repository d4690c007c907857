#include "packages/pos_caching/box.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/stored_value_decoding.h"
#include "packages/pos_caching/unchanged_index_values.h"
#include "runtime/release_on_pool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHashFunctions>

#include <algorithm>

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

std::vector<BoxKey> Box::keysAfter(const std::optional<BoxKey> &after, std::size_t count) const
{
    std::vector<BoxKey> out;
    out.reserve(std::min(count, entries_.size()));
    for (auto it = after ? entries_.upper_bound(*after) : entries_.begin(); it != entries_.end() && out.size() < count; ++it)
        out.push_back(it->first);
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
    // A background write in progress ends first (see BoxDatabase::writeInBackground), before
    // the entry is looked up.
    database_.settle();
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : materialize(it->first, it->second);
}

std::vector<RecordPtr> Box::records() const
{
    requireTyped("records");
    std::vector<RecordPtr> out;
    out.reserve(entries_.size());
    visitRecords([&out](const BoxKey &, const RecordPtr &record) { out.push_back(record); });
    return out;
}

RecordPtr Box::materialize(const BoxKey &key, const Entry &entry) const
{
    if (RecordPtr live = entry.record.lock())
        return live;
    std::optional<QByteArray> bytes = entry.bytes;
    if (entry.bytes.isEmpty())
        bytes = database_.readStoredBytes(*this, key, entry);
    RecordPtr decoded;
    QString failure = QStringLiteral("its stored row is missing");
    if (bytes) {
        try {
            decoded = decodeStoredRecord(bytes->constData(), bytes->size(), &database_.registry(),
                                         &database_.readCache(), *typeId_);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (!decoded) {
        if (entry.checked)
            failDecode(key, failure);
        setAside(key, failure);
        return nullptr;
    }
    entry.checked = true;
    return adopt(key, entry, std::move(decoded));
}

void Box::setAside(const BoxKey &key, const QString &reason) const
{
    unreadable_.emplace_back(key, reason);
    // A whole-box read goes on over the entries: they are moved once it has finished.
    if (visiting_ == 0)
        quarantineUnreadable();
}

void Box::quarantineUnreadable() const
{
    const auto pending = std::exchange(unreadable_, {});
    for (const auto &[key, reason] : pending) {
        try {
            // A read found it: the box is not const to its database, only to the reader.
            const_cast<Box *>(this)->quarantine(key, reason);
        } catch (const std::exception &error) {
            // It stays in the box (and in the file) and is found again by the next read.
            qWarning().noquote() << "Box" << name_ << "key" << key.toDisplayString()
                                 << "cannot be read (" << reason
                                 << ") and could not be moved to the quarantine:" << error.what();
        }
    }
}

RecordPtr Box::adopt(const BoxKey &key, const Entry &entry, RecordPtr decoded) const
{
    // The box's weak reference goes to a small holder, not to the record itself: once the last
    // user lets go, the record's memory is freed whole instead of staying allocated for as long
    // as a weak reference to its control block remains.
    auto holder = std::make_shared<const RecordPtr>(std::move(decoded));
    RecordPtr handle(holder, holder->get());
    entry.record = handle;
    attach(key, entry);
    return handle;
}

void Box::failDecode(const BoxKey &key, const QString &reason) const
{
    throw DecodeError("The record " + key.toDisplayString().toStdString() + " of the box "
                      + name_.toStdString() + " cannot be read: " + reason.toStdString());
}

void Box::visitRecords(const std::function<void(const BoxKey &, const RecordPtr &)> &f) const
{
    // Before any entry is visited: a background write's changes are taken in here, never
    // halfway through the visit.
    database_.settle();
    if (!typeId_) {
        for (const auto &[key, entry] : entries_)
            f(key, nullptr);
        return;
    }
    // Records that turn out unreadable are moved to the quarantine once the visit is over:
    // the visit holds places in the entries meanwhile.
    struct Visiting {
        const Box &box;
        explicit Visiting(const Box &box) : box(box) { ++box.visiting_; }
        ~Visiting()
        {
            if (--box.visiting_ == 0 && !box.unreadable_.empty())
                box.quarantineUnreadable();
        }
    } visiting(*this);
    // A slice at a time: what is not in use is read from the file and decoded together (on the
    // thread pool when it is much), the next slice decodes while this one is handed to f, and
    // what f does not keep is let go on the thread pool before the slice after. So the box is
    // never decoded whole.
    constexpr std::size_t kSlice = 1024;
    struct Slice {
        std::vector<EntryMap::const_iterator> at;
        std::vector<RecordPtr> live;
        std::vector<std::size_t> missing;
        // The stored bytes of the missing records that are in the file (empty for one whose
        // bytes are in memory).
        std::vector<QByteArray> read;
        std::unique_ptr<StoredRecordDecoding> decoding;
    };
    // One set of caches for the whole visit: later slices find the repeats earlier ones saw.
    DecodeCachePool caches;
    auto it = entries_.begin();
    const auto nextSlice = [&]() -> std::unique_ptr<Slice> {
        if (it == entries_.end())
            return nullptr;
        auto slice = std::make_unique<Slice>();
        for (; it != entries_.end() && slice->at.size() < kSlice; ++it) {
            slice->live.push_back(it->second.record.lock());
            if (!slice->live.back())
                slice->missing.push_back(slice->at.size());
            slice->at.push_back(it);
        }
        std::vector<const QByteArray *> missingBytes;
        slice->read.resize(slice->missing.size());
        for (std::size_t k = 0; k < slice->missing.size(); ++k) {
            const auto &[key, entry] = *slice->at[slice->missing[k]];
            if (!entry.bytes.isEmpty()) {
                missingBytes.push_back(&entry.bytes);
                continue;
            }
            // A row that is gone reads as no bytes, which no record decodes from.
            if (auto bytes = database_.readStoredBytes(*this, key, entry))
                slice->read[k] = std::move(*bytes);
            missingBytes.push_back(&slice->read[k]);
        }
        if (!missingBytes.empty())
            slice->decoding = std::make_unique<StoredRecordDecoding>(
                std::move(missingBytes), &database_.registry(), *typeId_, caches,
                &database_.readCache());
        return slice;
    };
    const bool releaseElsewhere = backgroundPool().maxThreadCount() > 1;
    for (auto slice = nextSlice(); slice;) {
        auto following = nextSlice();
        if (slice->decoding) {
            slice->decoding->finish();
            auto &decoded = slice->decoding->records();
            for (std::size_t k = 0; k < slice->missing.size(); ++k) {
                const std::size_t i = slice->missing[k];
                const auto &[key, entry] = *slice->at[i];
                // f may have read this entry meanwhile: that instance stays the one.
                if (RecordPtr live = entry.record.lock()) {
                    slice->live[i] = std::move(live);
                    continue;
                }
                if (!decoded[k]) {
                    if (entry.checked)
                        failDecode(key, slice->decoding->errors()[k]);
                    setAside(key, slice->decoding->errors()[k]);
                    continue;
                }
                entry.checked = true;
                slice->live[i] = adopt(key, entry, std::move(decoded[k]));
            }
            slice->decoding.reset();
            slice->read.clear();
        }
        for (std::size_t i = 0; i < slice->at.size(); ++i) {
            if (slice->live[i]) // an unreadable record is left out
                f(slice->at[i]->first, slice->live[i]);
        }
        if (releaseElsewhere && slice->missing.size() >= 256) {
            // Freeing thousands of records is work of its own; records may be let go anywhere.
            releaseOnPool(std::move(slice->live));
        }
        slice = std::move(following);
    }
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
    // A copy of its own size: the writer's buffer has room to spare.
    const QByteArray bytes(writer.bytes().constData(), writer.bytes().size());
    Entry entry;
    entry.bytes = bytes;
    entry.record = record;
    entry.indexed = packUnlessHeld(texts_, indexValues(key, *record), entries_, key);
    try {
        decodeStoredRecord(bytes.constData(), bytes.size(), &database_.registry(),
                           &database_.readCache(), *typeId_);
    } catch (const std::exception &error) {
        // The adapter writes what it cannot read. The record stays readable as it was put for
        // as long as the box is open, and is quarantined when the box is next opened.
        qWarning().noquote() << "Box" << name_ << "key" << key.toDisplayString()
                             << "holds a record that will not read back:" << error.what();
        entry.pinned = record;
    }
    putEncoded(key, bytes, std::move(entry));
}

void Box::putStored(const BoxKey &key, const QByteArray &bytes)
{
    requireTyped("putStored");
    checkKey(key);
    // Read once: for the type check and the index values.
    const RecordPtr record = decodeStoredRecord(bytes.constData(), bytes.size(), &database_.registry(),
                                                &database_.readCache(), *typeId_);
    Entry entry;
    entry.bytes = bytes;
    entry.indexed = packUnlessHeld(texts_, indexValues(key, *record), entries_, key);
    putEncoded(key, bytes, std::move(entry));
}

std::shared_ptr<const RecordPreparer> Box::recordPreparer() const
{
    requireTyped("recordPreparer");
    return preparer_;
}

void Box::putPrepared(const BoxKey &key, PreparedRecord record)
{
    requireTyped("putPrepared");
    if (record.preparedBy_ != preparer_ || record.isEmpty()) {
        putStored(key, record.bytes_);
        return;
    }
    checkKey(key);
    const QByteArray bytes = record.bytes_;
    Entry entry;
    entry.bytes = std::move(record.bytes_);
    entry.indexed = packUnlessHeld(texts_, record.indexed_, entries_, key);
    putEncoded(key, bytes, std::move(entry));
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
        entry.rowId = database_.upsertRow(boxId_, key, bytes);
        setEntry(key, std::move(entry));
    });
    notifyWatchers();
}

void Box::deleteKey(const BoxKey &key)
{
    deleteKeys({key});
}

void Box::deleteKeys(const std::vector<BoxKey> &keys)
{
    bool deleted = false;
    database_.transaction([&] {
        for (const auto &key : keys) {
            if (!containsKey(key))
                continue;
            database_.deleteRow(boxId_, key);
            eraseEntry(key);
            deleted = true;
        }
    });
    if (deleted)
        notifyWatchers();
}

void Box::quarantine(const BoxKey &key, const QString &reason)
{
    if (!containsKey(key))
        return;
    database_.transaction([&] {
        database_.copyRowToQuarantine(*this, key, reason);
        database_.deleteRow(boxId_, key);
        eraseEntry(key);
    });
    notifyWatchers();
    qWarning().noquote() << "Box" << name_ << "key" << key.toDisplayString()
                         << "could not be used and was moved to the quarantine:" << reason;
}

void Box::clear()
{
    database_.transaction([&] {
        database_.deleteAllRows(boxId_);
        EntryMap cleared;
        cleared.swap(entries_);
        for (const auto &[key, entry] : cleared)
            detach(key, entry);
        std::vector<IndexPairs> clearedPairs;
        std::vector<bool> clearedBuilt;
        for (auto &index : indexes_) {
            clearedPairs.emplace_back(index.pairs.get_allocator());
            clearedPairs.back().swap(index.pairs);
            clearedBuilt.push_back(std::exchange(index.built, true)); // empty, like the box
        }
        database_.noteClear(*this, std::move(cleared), std::move(clearedPairs),
                            std::move(clearedBuilt));
        restartIndexLog();
    });
    notifyWatchers();
}

ObservableSubscription Box::watch(std::function<void()> onChange)
{
    const int id = nextWatcher_++;
    (*watchers_)[id] = std::move(onChange);
    return ObservableSubscription([weak = std::weak_ptr(watchers_), id] {
        if (auto watchers = weak.lock())
            watchers->erase(id);
    });
}

void Box::notifyWatchers() const
{
    if (watchers_->empty() || !QCoreApplication::instance())
        return;
    // Each watcher gets its own notice; one that ended meanwhile is skipped, and one that a
    // listener starts meanwhile waits for the next change.
    for (const auto &[id, unused] : *watchers_) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr(watchers_), id = id] {
                const auto watchers = weak.lock();
                if (!watchers)
                    return;
                const auto it = watchers->find(id);
                if (it == watchers->end())
                    return;
                const auto onChange = it->second; // the listener may end its own watch
                onChange();
            },
            Qt::QueuedConnection);
    }
}

void Box::logIndexChange(const BoxKey &key)
{
    if (indexes_.empty())
        return;
    indexLog_.push_back(key);
    // Beyond a quarter of the box a reader reads everything anyway: the older half goes.
    const std::size_t kept = std::max<std::size_t>(4096, entries_.size() / 4);
    if (indexLog_.size() > kept) {
        const std::size_t dropped = indexLog_.size() - kept / 2;
        indexLog_.erase(indexLog_.begin(), indexLog_.begin() + std::ptrdiff_t(dropped));
        logStart_ += dropped;
    }
}

void Box::restartIndexLog()
{
    logId_ = std::make_shared<const int>(0);
    logStart_ = 0;
    indexLog_.clear();
    indexLog_.shrink_to_fit();
}

std::optional<std::vector<BoxKey>> Box::indexChangesSince(const IndexMark &mark) const
{
    const auto log = mark.log.lock();
    if (!log || log.get() != static_cast<const void *>(logId_.get()) || mark.revision < logStart_
        || mark.revision > logStart_ + indexLog_.size())
        return std::nullopt;
    std::vector<BoxKey> out(indexLog_.begin() + std::ptrdiff_t(mark.revision - logStart_), indexLog_.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void Box::setEntry(const BoxKey &key, Entry entry)
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        // The box's own copy of the key: the caller's text may have been made anywhere.
        const auto inserted = entries_.emplace(texts_.keep(key), std::move(entry)).first;
        database_.noteChange(*this, inserted->first, std::nullopt);
        attach(inserted->first, inserted->second);
        addToIndexes(inserted->first, inserted->second);
        logIndexChange(inserted->first);
        return;
    }
    if (!entry.indexed.isSameRun(it->second.indexed))
        logIndexChange(it->first);
    detach(it->first, it->second);
    removeFromIndexes(it->first, it->second);
    // The replaced entry goes to the undo record as it is: no copy of its index values.
    database_.noteChange(*this, it->first, std::move(it->second));
    it->second = std::move(entry);
    attach(it->first, it->second);
    addToIndexes(it->first, it->second);
}

void Box::eraseEntry(const BoxKey &key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    database_.noteChange(*this, it->first, it->second);
    detach(it->first, it->second);
    removeFromIndexes(it->first, it->second);
    logIndexChange(it->first);
    entries_.erase(it);
}

void Box::attach(const BoxKey &key, const Entry &entry) const
{
    if (const RecordPtr record = entry.record.lock()) {
        record->storedBoxName_ = name_;
        record->storedKey_ = key;
    }
}

void Box::detach(const BoxKey &key, const Entry &entry) const
{
    const RecordPtr record = entry.record.lock();
    if (record && record->storedKey_ == key && record->storedBoxName_ == name_) {
        record->storedBoxName_.clear();
        record->storedKey_.reset();
    }
}

// ---- indexes

void Box::setIndexes(std::vector<BoxIndex> indexes)
{
    for (const auto &index : indexes)
        indexes_.emplace_back(index);
    if (typeId_)
        preparer_ = std::make_shared<const RecordPreparer>(name_, *typeId_, database_.sharedRegistry(),
                                                           std::move(indexes));
}

bool Box::IndexPairOrder::operator()(const IndexPair &a, const IndexPair &b) const
{
    if (a.hash != b.hash)
        return a.hash < b.hash;
    if (const int order = a.value.compare(b.value); order != 0)
        return order < 0;
    return a.key < b.key;
}

void Box::addToIndexes(const BoxKey &key, const Entry &entry)
{
    for (auto it = entry.indexed.begin(); it != entry.indexed.end(); ++it) {
        if (Index &index = indexes_[it.index()]; index.built) {
            QString value = (*it).value;
            const std::size_t hash = qHash(value);
            index.pairs.insert({hash, std::move(value), key});
        }
    }
}

void Box::removeFromIndexes(const BoxKey &key, const Entry &entry)
{
    for (auto it = entry.indexed.begin(); it != entry.indexed.end(); ++it) {
        if (Index &index = indexes_[it.index()]; index.built) {
            QString value = (*it).value;
            const std::size_t hash = qHash(value);
            index.pairs.erase({hash, std::move(value), key});
        }
    }
}

void Box::build(const Index &index) const
{
    const auto which = std::size_t(&index - indexes_.data());
    struct Pair {
        std::size_t hash;
        const BoxKey *key;
        QString value;
    };
    std::vector<Pair> pairs;
    for (const auto &[key, entry] : entries_) {
        for (auto it = entry.indexed.begin(); it != entry.indexed.end(); ++it) {
            if (it.index() == which) {
                QString value = (*it).value;
                const std::size_t hash = qHash(value);
                pairs.push_back({hash, &key, std::move(value)});
            }
        }
    }
    // Sorted first (comparing the hashes, and texts only where two hashes are equal), then each
    // pair goes in at the end: no search through the tree.
    std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        if (const int order = a.value.compare(b.value); order != 0)
            return order < 0;
        return *a.key < *b.key;
    });
    index.pairs.clear();
    for (auto &pair : pairs)
        index.pairs.insert(index.pairs.end(), {pair.hash, std::move(pair.value), *pair.key});
    index.built = true;
}

const Box::Index *Box::findIndex(const QString &name) const
{
    for (const auto &index : indexes_) {
        if (index.definition.name == name)
            return &index;
    }
    return nullptr;
}

std::size_t Box::indexPosition(const QString &name) const
{
    if (const Index *index = findIndex(name))
        return std::size_t(index - indexes_.data());
    throw BoxError("The box " + name_.toStdString() + " keeps no index " + name.toStdString());
}

const Box::IndexPairs &Box::requireIndex(const QString &name) const
{
    if (const Index *index = findIndex(name)) {
        if (!index->built)
            build(*index);
        return index->pairs;
    }
    throw BoxError("The box " + name_.toStdString() + " keeps no index " + name.toStdString());
}

Box::IndexPairs::const_iterator Box::firstOf(const IndexPairs &pairs, const QString &value)
{
    // Every key sorts after the number 0.
    return pairs.lower_bound({qHash(value), value, BoxKey(std::uint32_t(0))});
}

bool Box::indexContains(const QString &index, const QString &value) const
{
    const IndexPairs &pairs = requireIndex(index);
    const auto it = firstOf(pairs, value);
    return it != pairs.end() && it->value == value;
}

qsizetype Box::indexCount(const QString &index, const QString &value) const
{
    const IndexPairs &pairs = requireIndex(index);
    qsizetype count = 0;
    for (auto it = firstOf(pairs, value); it != pairs.end() && it->value == value; ++it)
        ++count;
    return count;
}

std::vector<BoxKey> Box::indexKeys(const QString &index, const QString &value) const
{
    const IndexPairs &pairs = requireIndex(index);
    std::vector<BoxKey> out;
    for (auto it = firstOf(pairs, value); it != pairs.end() && it->value == value; ++it)
        out.push_back(it->key);
    return out;
}

} // namespace quillomar
