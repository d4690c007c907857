#pragma once

#include "packages/pos_caching/box_index.h"
#include "packages/pos_caching/box_key.h"
#include "packages/pos_caching/stored_object.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class Box;
class RecordPreparer;
class StagingArena;

// One value of a record in one of its box's indexes (the index by its position in the box).
struct IndexedValue {
    std::size_t index;
    std::size_t hash; // qHash of the value
    QString value;
};

// A record made ready for Box::putPrepared ahead of the put, on any thread, by the box's
// RecordPreparer: its stored form, known to read back as a record of the box's type, and its
// values in the box's indexes, so that the put only writes them.
class PreparedRecord {
public:
    PreparedRecord() = default;

    bool isEmpty() const { return bytes_.isEmpty(); }
    // The stored form, as BinaryWriter::writeRecord writes it.
    const QByteArray &bytes() const { return bytes_; }

private:
    friend class Box;
    friend class BoxWriteBatch;
    friend class RecordPreparer;

    QByteArray bytes_;
    std::vector<IndexedValue> indexed_;
    // The preparer that made it: its index values hold for that box only.
    std::shared_ptr<const RecordPreparer> preparedBy_;
};

// What one typed box needs of a record before it is put, worked out on any thread. It holds
// its own copies of what it reads (the registry, the box's type and index functions), so it
// may outlive its box, and it changes nothing: several threads may use it at once.
class RecordPreparer : public std::enable_shared_from_this<RecordPreparer> {
public:
    RecordPreparer(QString boxName, int typeId, std::shared_ptr<const AdapterRegistry> registry,
                   std::vector<BoxIndex> indexes);

    // The record written in its stored form and read back; the index values come from what was
    // read, as at a put of the bytes. Raises when the record is of another type than the box's,
    // when its bytes do not read back, or when an index fails on it (a BoxError naming the
    // index): such a record is for Box::put, which deals with each of these. With a staging
    // arena, the bytes and the index values' texts are kept in it (see StagingArena).
    PreparedRecord prepare(const BoxKey &key, const StoredObject &record,
                           StagingArena *staging = nullptr) const;

    // The record's values in every index of the box, sorted and without repeats per index.
    // Raises a BoxError when an index fails.
    std::vector<IndexedValue> indexValues(const BoxKey &key, const StoredObject &record) const;

    int typeId() const { return typeId_; }
    const AdapterRegistry &registry() const { return *registry_; }

private:
    QString boxName_;
    int typeId_;
    std::shared_ptr<const AdapterRegistry> registry_;
    std::vector<BoxIndex> indexes_;
};

} // namespace quillomar
