/*
 * Turns a record into the bytes and index values that a later put writes. prepare serializes the
 * record, decodes the bytes again and passes the decoded copy to indexValues, which runs each
 * index function. All of it is const and works on local values, apart from the staging arena a
 * caller may pass in.
 */
#include "packages/pos_caching/prepared_record.h"

#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/staging_arena.h"
#include "packages/pos_caching/stored_value_decoding.h"

#include <QHashFunctions>

#include <algorithm>
#include <string>

namespace quillomar {

RecordPreparer::RecordPreparer(QString boxName, int typeId,
                               std::shared_ptr<const AdapterRegistry> registry,
                               std::vector<BoxIndex> indexes)
    : boxName_(std::move(boxName)),
      typeId_(typeId),
      registry_(std::move(registry)),
      indexes_(std::move(indexes))
{
}

PreparedRecord RecordPreparer::prepare(const BoxKey &key, const StoredObject &record,
                                       StagingArena *staging) const
{
    // Checked before anything is written, since the bytes would otherwise carry a type the box
    // does not hold.
    if (record.recordTypeId() != typeId_)
        throw BoxError("The box " + boxName_.toStdString() + " holds type "
                       + std::to_string(typeId_) + ", not "
                       + std::to_string(record.recordTypeId()));
    BinaryWriter writer(registry_.get());
    writer.writeRecord(record);
    PreparedRecord prepared;
    // A copy of its own size: the writer's buffer has room to spare.
    prepared.bytes_ = staging ? staging->copy(writer.bytes().constData(), writer.bytes().size())
                              : QByteArray(writer.bytes().constData(), writer.bytes().size());
    // Read back once: the check that the bytes are a readable record of the box's type, and the
    // record the index values come from, as a put of these bytes would take them.
    const RecordPtr readBack = decodeStoredRecord(prepared.bytes_.constData(), prepared.bytes_.size(),
                                                  registry_.get(), nullptr, typeId_);
    prepared.indexed_ = indexValues(key, *readBack);
    // Only the texts move into the arena. The hashes taken earlier still hold, because each copy
    // has equal text.
    if (staging) {
        for (auto &value : prepared.indexed_)
            value.value = staging->copy(QStringView(value.value));
    }
    // shared_from_this needs the preparer to be owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    prepared.preparedBy_ = shared_from_this();
    return prepared;
}

std::vector<IndexedValue> RecordPreparer::indexValues(const BoxKey &key,
                                                      const StoredObject &record) const
{
    std::vector<IndexedValue> out;
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const BoxIndex &index = indexes_[i];
        BoxIndex::Values values;
        // The index function is supplied from outside, so its error is rethrown with the index,
        // box and key that it concerns.
        try {
            values = index.values(key, record);
        } catch (const std::exception &error) {
            throw BoxError("The index " + index.name.toStdString() + " of the box "
                           + boxName_.toStdString() + " failed on "
                           + key.toDisplayString().toStdString() + ": " + error.what());
        }
        // unique drops only neighbouring repeats, hence the sort first: b, a, b becomes a, b, b
        // and then a, b.
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        // Braced initializers run left to right, so the hash is taken before the value is moved
        // away.
        for (auto &value : values)
            out.push_back({i, qHash(value), std::move(value)});
    }
    return out;
}

} // namespace quillomar
