#pragma once

#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/stored_object.h"

#include <memory>
#include <string>

namespace quillomar {

class BinaryReader;
class BinaryWriter;
class FieldSet;

// Writes and reads one record type in the field-numbered form: a byte with the number of
// fields, then per field its number (one byte) and its tagged value. Registered in an
// AdapterRegistry under the record type's id (0 to 223).
//
// Adapters must be stateless and must not touch the user interface or anything else that
// belongs to the main thread: when a large box is opened, records are decoded on the thread
// pool, several at once. Whatever a reader needs (a device key, say) is loaded before the box
// database is opened and only read afterwards.
class TypeAdapter {
public:
    explicit TypeAdapter(int typeId) : typeId_(typeId) {}
    virtual ~TypeAdapter() = default;

    int typeId() const { return typeId_; }

    // Appends the record's encoding (without its tag). Raises a BoxError when the record is
    // not of this adapter's type.
    virtual void write(BinaryWriter &writer, const StoredObject &record) const = 0;
    // Builds the record from its collected fields. Raises a DecodeError when they cannot be
    // read. Every record is stored in the field form, so this is all an adapter reads.
    virtual std::shared_ptr<StoredObject> fromFields(const FieldSet &fields) const = 0;
    // Consumes one encoded record. Raises a DecodeError when the bytes cannot be read.
    std::shared_ptr<StoredObject> read(BinaryReader &reader) const;

private:
    int typeId_;
};

// The usual adapter: R is the record class (with its static kTypeId). The adapter writes the
// fields through BinaryWriter::beginFields and builds the record from the collected fields.
//
//     class BrandListAdapter final : public RecordAdapter<BrandList> {
//         void writeRecord(BinaryWriter &w, const BrandList &r) const override
//         { w.beginFields().text(0, r.id).text(1, r.businessId); }
//         std::shared_ptr<BrandList> readRecord(const FieldSet &f) const override
//         { auto r = std::make_shared<BrandList>(); r->id = f.optText(0); ...; return r; }
//     };
template <typename R>
class RecordAdapter : public TypeAdapter {
public:
    RecordAdapter() : TypeAdapter(R::kTypeId) {}

    void write(BinaryWriter &writer, const StoredObject &record) const final
    {
        const auto *typed = dynamic_cast<const R *>(&record);
        if (!typed)
            throw BoxError("The adapter of type " + std::to_string(typeId())
                           + " was given a record of another type");
        writeRecord(writer, *typed);
    }
    std::shared_ptr<StoredObject> fromFields(const FieldSet &fields) const final;

protected:
    virtual void writeRecord(BinaryWriter &writer, const R &record) const = 0;
    virtual std::shared_ptr<R> readRecord(const FieldSet &fields) const = 0;
};

} // namespace quillomar

#include "packages/pos_caching/binary_reader.h"

namespace quillomar {

inline std::shared_ptr<StoredObject> TypeAdapter::read(BinaryReader &reader) const
{
    return fromFields(reader.readFields());
}

template <typename R>
std::shared_ptr<StoredObject> RecordAdapter<R>::fromFields(const FieldSet &fields) const
{
    auto record = readRecord(fields);
    if (!record)
        throw DecodeError("The adapter of type " + std::to_string(typeId())
                          + " gave no record");
    return record;
}

} // namespace quillomar
