#pragma once

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace quillomar::test {

inline nlohmann::json json(const char *text)
{
    return nlohmann::json::parse(text);
}

// Compact text of a JSON form, key order as written.
inline std::string compact(const nlohmann::ordered_json &value)
{
    return value.dump();
}

// The adapters exactly as the application registers them at start-up.
inline std::shared_ptr<AdapterRegistry> appRegistry()
{
    auto registry = std::make_shared<AdapterRegistry>();
    PosBoxManager::registerAdapters(*registry, appBoxTable(test::newProtectedStore()));
    return registry;
}

// The record as the box database stores it (its adapter's bytes, without the tag).
inline QByteArray storedBytes(const StoredObject &record, const AdapterRegistry &registry)
{
    BinaryWriter writer(&registry);
    registry.find(record.recordTypeId())->write(writer, record);
    return writer.takeBytes();
}

// Writes the record nested (tag and bytes) and reads it back with the same registry.
template <typename T>
std::shared_ptr<const T> storedRoundTrip(const T &record, const AdapterRegistry &registry)
{
    BinaryWriter writer(&registry);
    writer.writeRecord(record);
    BinaryReader reader(writer.bytes(), &registry);
    const BoxValue value = reader.read();
    reader.expectEnd();
    if (value.kind() != BoxValue::Kind::Record)
        return nullptr;
    return std::dynamic_pointer_cast<const T>(value.record());
}

// Reads bytes of one record with the adapter of the type id.
inline std::shared_ptr<StoredObject> readStored(int typeId, const QByteArray &bytes,
                                                const AdapterRegistry &registry)
{
    BinaryReader reader(bytes, &registry);
    auto record = registry.find(typeId)->read(reader);
    reader.expectEnd();
    return record;
}

} // namespace quillomar::test
