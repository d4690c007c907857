/*
 * Converts categories to and from JSON and their stored form, with one field table behind the four
 * conversions. Parsing runs the table over a reader of its own, which replaces the handling of the
 * id and of the child list; toJson and the adapter hand the same table to the shared helpers. A
 * field added to the table therefore reaches JSON and storage together.
 */
#include "features/category/data/category_model.h"

#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

namespace quillomar {

using namespace fields;

namespace {

constexpr const char *kRecord = "CategoryModel";

// Each row ties a stored number and a JSON key to a member. Records already in the box are read by
// these numbers, so an existing number must not move to another member. The generic m lets the
// table take a const record for writing and a mutable one for reading.
constexpr auto kCategoryFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::ValueText;
    constexpr auto orEmpty = TextRule::TextOrEmpty;
    v.integer(1, "id", m.id);
    v.text(2, "name", m.name, orEmpty);
    v.text(3, "business_id", m.businessId, orEmpty);
    v.text(4, "short_code", m.shortCode, orEmpty);
    v.text(5, "parent_id", m.parentId, orEmpty);
    v.text(6, "created_by", m.createdBy, text);
    v.text(7, "woocommerce_cat_id", m.woocommerceCatId, text);
    v.text(8, "category_type", m.categoryType, orEmpty);
    v.text(9, "description", m.description, text);
    v.text(10, "slug", m.slug, text);
    v.text(11, "deleted_at", m.deletedAt, text);
    v.text(12, "created_at", m.createdAt, text);
    v.text(13, "updated_at", m.updatedAt, text);
    v.records(14, "sub_categories", m.subCategories);
};

// The category list is lenient where the other catalogue lists are strict: a numeric text is
// accepted as the id, and entries of "sub_categories" that are not objects are skipped.
class CategoryJsonReader : public JsonFieldReader {
public:
    explicit CategoryJsonReader(const Json &object) : JsonFieldReader(object, kRecord), object_(object)
    {
    }
    using JsonFieldReader::text;

    void integer(int, const char *key, std::int64_t &member)
    {
        const Json *value = presentMember(object_, key);
        std::optional<std::int64_t> id = value ? jsonInteger(*value) : std::nullopt;
        // Tried when the value is present but no JSON integer: " 12 " is trimmed and gives 12.
        if (!id && value)
            id = parseWholeNumber(backendText(*value).value_or(QString()).trimmed());
        if (!id)
            fail(kRecord, key,
                 "must be a whole number, not " + (value ? value->dump() : std::string("missing")));
        member = *id;
    }
    void records(int, const char *key, std::optional<CategoryModel::Children> &member)
    {
        const Json *value = presentMember(object_, key);
        // Null leaves the list absent, while [] gives a present list with no entries.
        if (!value) {
            member.reset();
            return;
        }
        if (!value->is_array())
            fail(kRecord, key, "must be a list");
        CategoryModel::Children children;
        for (const auto &element : *value) {
            // Recurses through fromJson, so a bad id in a child fails the whole category.
            if (element.is_object())
                children.push_back(CategoryModel::fromJson(element));
        }
        member = std::move(children);
    }

private:
    const Json &object_;
};

} // namespace

std::shared_ptr<CategoryModel> CategoryModel::fromJson(const nlohmann::json &json)
{
    // A named local, so that it stays alive while records calls back into fromJson for the
    // sub-categories.
    const NestingGuard guard(kRecord);
    auto category = std::make_shared<CategoryModel>();
    CategoryJsonReader reader(json);
    kCategoryFields(*category, reader);
    return category;
}

nlohmann::ordered_json CategoryModel::toJson() const
{
    return writeJsonFields(*this, kCategoryFields);
}

void CategoryModelAdapter::writeRecord(BinaryWriter &writer, const CategoryModel &record) const
{
    writeStoredFields(writer, record, kCategoryFields);
}

std::shared_ptr<CategoryModel> CategoryModelAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<CategoryModel>(fields, kCategoryFields);
}

} // namespace quillomar
