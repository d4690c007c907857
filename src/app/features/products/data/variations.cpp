/*
 * Converts a variation record to JSON and to and from its stored binary form. The two tables of
 * field number, name and member are the shared core: toJson, writeRecord and readRecord run them
 * through different visitors, so a field added there reaches all three at once. The combo list
 * stands outside the tables, because its elements may be of different stored kinds, and the three
 * functions handle it between the two table calls. storedValueJson turns such an element into
 * JSON, calling itself for nested lists and maps and the record's own toJson for records.
 */
#include "features/products/data/variations.h"

#include "packages/pos_caching/record_fields.h"
#include "features/products/data/group_prices.h"
#include "features/products/data/media.h"
#include "features/products/data/product_variations.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/models/brand_list.h"

namespace quillomar {

using namespace fields;

namespace {

// The lambda is generic, so m can be const when writing and changeable when reading. The number is
// the field's place in the stored record and the string its JSON key; changing a number would make
// records already stored read back into the wrong member.
constexpr auto kTextFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::ValueText;
    v.text(0, "id", m.id, text);
    v.text(1, "name", m.name, text);
    v.text(2, "product_id", m.productId, text);
    v.text(3, "sub_sku", m.subSku, text);
    v.text(4, "product_variation_id", m.productVariationId, text);
    v.text(5, "woocommerce_variation_id", m.woocommerceVariationId, text);
    v.text(6, "variation_value_id", m.variationValueId, text);
    v.text(7, "default_purchase_price", m.defaultPurchasePrice, text);
    v.text(8, "dpp_inc_tax", m.dppIncTax, text);
    v.text(9, "profit_percent", m.profitPercent, text);
    v.text(10, "default_sell_price", m.defaultSellPrice, text);
    v.text(11, "sell_price_inc_tax", m.sellPriceIncTax, text);
    v.text(12, "last_post_date", m.lastPostDate, text);
    v.text(13, "created_at", m.createdAt, text);
    v.text(14, "updated_at", m.updatedAt, text);
    v.text(15, "deleted_at", m.deletedAt, text);
};
// Sits between the last text, 15, and the first record list, 17; a number used twice would clash
// in the stored record.
constexpr std::uint8_t kComboField = 16;
constexpr auto kListFields = [](auto &m, auto &v) {
    v.records(17, "variation_location_details", m.variationLocationDetails);
    v.records(18, "media", m.media);
    v.records(19, "group_prices", m.groupPrices);
};

template <typename R>
bool recordJson(const RecordPtr &record, OrderedJson &out)
{
    // A null record or one of another type casts to null, and then out is left as it was.
    const auto typed = std::dynamic_pointer_cast<const R>(record);
    if (typed)
        out = typed->toJson();
    return typed != nullptr;
}

// A stored value in its own JSON form; a nested record through its own writer (null for a
// record kind without one).
OrderedJson storedValueJson(const BoxValue &value)
{
    switch (value.kind()) {
    case BoxValue::Kind::Absent:
        return nullptr;
    case BoxValue::Kind::Integer:
        return value.integer();
    case BoxValue::Kind::Real:
        return value.real();
    case BoxValue::Kind::Boolean:
        return value.boolean();
    case BoxValue::Kind::Text:
        return value.text().toStdString();
    case BoxValue::Kind::List: {
        OrderedJson array = OrderedJson::array();
        for (const auto &element : value.list())
            array.push_back(storedValueJson(element));
        return array;
    }
    case BoxValue::Kind::Map: {
        OrderedJson object = OrderedJson::object();
        for (const auto &entry : value.map()) {
            // JSON keys must be text, so another kind of key is written out as its JSON: integer 5
            // becomes "5". If the same map also has the text key "5", the later entry replaces the
            // earlier.
            const QString key = entry.key.kind() == BoxValue::Kind::Text
                                    ? entry.key.text()
                                    : QString::fromStdString(storedValueJson(entry.key).dump());
            object[key.toStdString()] = storedValueJson(entry.value);
        }
        return object;
    }
    case BoxValue::Kind::Record: {
        // The || chain stops at the first type that matches; with no match out keeps its initial
        // null.
        OrderedJson out;
        const RecordPtr &record = value.record();
        (void)(recordJson<VariationModel>(record, out) || recordJson<VariationLocationDetail>(record, out)
            || recordJson<SellingPriceGroup>(record, out) || recordJson<ProductLocation>(record, out)
            || recordJson<Pivot>(record, out) || recordJson<Variations>(record, out)
            || recordJson<ProductVariations>(record, out) || recordJson<GroupPrices>(record, out)
            || recordJson<Media>(record, out) || recordJson<BrandList>(record, out));
        return out;
    }
    }
    return nullptr;
}

} // namespace

nlohmann::ordered_json Variations::toJson() const
{
    OrderedJson out = OrderedJson::object();
    JsonFieldWriter writer(out, /*omitAbsentLists=*/true);
    kTextFields(*this, writer);
    // An unset list leaves the key out, while a set but empty one gives [].
    if (comboVariations) {
        OrderedJson array = OrderedJson::array();
        for (const auto &element : *comboVariations)
            array.push_back(storedValueJson(element));
        out["combo_variations"] = std::move(array);
    }
    kListFields(*this, writer);
    return out;
}

void VariationsAdapter::writeRecord(BinaryWriter &writer, const Variations &record) const
{
    auto fields = writer.beginFields();
    StoredFieldWriter visitor(fields);
    kTextFields(record, visitor);
    if (record.comboVariations)
        fields.value(kComboField, BoxValue(*record.comboVariations));
    else
        fields.absent(kComboField);
    kListFields(record, visitor);
}

std::shared_ptr<Variations> VariationsAdapter::readRecord(const FieldSet &fields) const
{
    auto record = std::make_shared<Variations>();
    StoredFieldReader visitor(fields);
    kTextFields(*record, visitor);
    record->comboVariations = fields.optList(kComboField);
    kListFields(*record, visitor);
    return record;
}

} // namespace quillomar
