#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

// A media file of a full variation record. Only ever read from the box database (it has no
// JSON reader). modelType and modelId name the record the file belongs to; Media is not a
// box record itself, so modelId is a plain field here.
class Media final : public StoredObject {
public:
    static constexpr int kTypeId = 17;

    std::optional<QString> id;
    std::optional<QString> businessId;
    std::optional<QString> fileName;
    std::optional<QString> description;
    std::optional<QString> uploadedBy;
    std::optional<QString> modelType;
    std::optional<QString> modelMediaType;
    std::optional<QString> woocommerceMediaId;
    std::optional<QString> modelId;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> displayName;
    std::optional<QString> displayUrl;

    // All thirteen keys in table order, absent values as null.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 12 in table order.
class MediaAdapter final : public RecordAdapter<Media> {
protected:
    void writeRecord(BinaryWriter &writer, const Media &record) const override;
    std::shared_ptr<Media> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
