#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

// A product category with its sub-categories, kept in the box "category" under its id and
// nested in a product as its category. Two categories are equal only when they are the same
// object.
class CategoryModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 47;
    using Children = std::vector<std::shared_ptr<const CategoryModel>>;

    std::int64_t id = 0;
    QString name;
    QString businessId;
    QString shortCode;
    QString parentId;
    std::optional<QString> createdBy;
    std::optional<QString> woocommerceCatId;
    QString categoryType;
    std::optional<QString> description;
    std::optional<QString> slug;
    std::optional<QString> deletedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<Children> subCategories;

    // "id" is a JSON integer or any value whose text is a decimal integer (the string "12");
    // missing, null, 7.0 or other text fails. The texts that are never absent read a missing
    // or null value as the empty text. In "sub_categories" only the objects are read, each as
    // a category. Raises a RecordParseError on the first key that breaks its rule.
    static std::shared_ptr<CategoryModel> fromJson(const nlohmann::json &json);
    // Every key in table order, absent values as null; the sub-categories as their own JSON.
    nlohmann::ordered_json toJson() const;

    // The id in decimal.
    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }
};

// Fields 1 to 14 in table order. The id and the texts that are never absent are required.
class CategoryModelAdapter final : public RecordAdapter<CategoryModel> {
protected:
    void writeRecord(BinaryWriter &writer, const CategoryModel &record) const override;
    std::shared_ptr<CategoryModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
