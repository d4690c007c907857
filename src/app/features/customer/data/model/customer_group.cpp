/*
 * Converts a customer group between back-end JSON, an outgoing JSON form and the stored record,
 * and compares, hashes and prints it. Equality and hash share one tuple of fields, and storing and
 * loading share one field list, so each pair stays in step. The JSON forms do not mirror each
 * other: fromMap reads snake-case keys and toJson writes camel-case ones, so feeding toJson's
 * output back to fromMap would not restore fields such as businessId.
 */
#include "features/customer/data/model/customer_group.h"

#include "features/core/core.h"
#include "packages/pos_caching/record_fields.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {
// Every field, in order: what equality compares and the hash combines.
auto fieldsOf(const CustomerGroupModel &g)
{
    // std::tie holds references, not copies, so the result is usable only while g is alive; both
    // callers use it up within one expression. A new field must be added here to count in equality
    // and hash.
    return std::tie(g.id, g.businessId, g.name, g.amount, g.priceCalculationType,
                    g.sellingPriceGroupId, g.createdBy, g.createdAt, g.updatedAt);
}
} // namespace

std::shared_ptr<CustomerGroupModel> CustomerGroupModel::fromMap(const nlohmann::json &json)
{
    auto g = std::make_shared<CustomerGroupModel>();
    // Read first, so a bad id raises before any other field is looked at.
    g->id = fields::readInteger(json, "id", "CustomerGroupModel");
    g->businessId = backendTextOrNullWord(json, "business_id");
    g->name = backendTextOrNullWord(json, "name");
    g->amount = backendTextOrNullWord(json, "amount");
    g->priceCalculationType = backendTextOrNullWord(json, "price_calculation_type");
    // A missing value sets this optional to the word "null" instead of leaving it absent. The same
    // holds for createdAt and updatedAt, so after fromMap none of the three is empty.
    g->sellingPriceGroupId = backendTextOrNullWord(json, "selling_price_group_id");
    g->createdBy = backendTextOrNullWord(json, "created_by");
    g->createdAt = backendTextOrNullWord(json, "created_at");
    g->updatedAt = backendTextOrNullWord(json, "updated_at");
    return g;
}

nlohmann::ordered_json CustomerGroupModel::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["businessId"] = businessId.toStdString();
    json["name"] = name.toStdString();
    json["amount"] = amount.toStdString();
    json["priceCalculationType"] = priceCalculationType.toStdString();
    // Only the optional fields can become JSON null. The plain strings are written as text even
    // when they are empty.
    json["sellingPriceGroupId"] = textOrNull(sellingPriceGroupId);
    json["createdBy"] = createdBy.toStdString();
    json["createdAt"] = textOrNull(createdAt);
    json["updatedAt"] = textOrNull(updatedAt);
    return json;
}

bool CustomerGroupModel::operator==(const CustomerGroupModel &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

std::size_t CustomerGroupModel::hash() const
{
    return recordjson::hashFields(fieldsOf(*this));
}

QString CustomerGroupModel::toString() const
{
    using recordjson::valueText;
    return QStringLiteral("CustomerGroupModel{ id: ") + valueText(id)
        + QStringLiteral(", businessId: ") + businessId + QStringLiteral(", name: ") + name
        + QStringLiteral(", amount: ") + amount + QStringLiteral(", priceCalculationType: ")
        + priceCalculationType + QStringLiteral(", sellingPriceGroupId: ")
        + valueText(sellingPriceGroupId) + QStringLiteral(", createdBy: ") + createdBy
        + QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(", updatedAt: ")
        + valueText(updatedAt) + QStringLiteral(",}");
}

namespace {

// Fields in number order; 0 to 4 and 6 required.
constexpr auto kGroupFields = [](auto &m, auto &v) {
    // The required fields are those the class holds as plain values, and 5, 7 and 8 are the
    // std::optional ones. The names are the snake-case keys that fromMap reads, not the keys
    // toJson writes.
    v.integer(0, "id", m.id);
    v.text(1, "business_id", m.businessId);
    v.text(2, "name", m.name);
    v.text(3, "amount", m.amount);
    v.text(4, "price_calculation_type", m.priceCalculationType);
    v.text(5, "selling_price_group_id", m.sellingPriceGroupId);
    v.text(6, "created_by", m.createdBy);
    v.text(7, "created_at", m.createdAt);
    v.text(8, "updated_at", m.updatedAt);
};

} // namespace

void CustomerGroupModelAdapter::writeRecord(BinaryWriter &writer,
                                            const CustomerGroupModel &record) const
{
    fields::writeStoredFields(writer, record, kGroupFields);
}

std::shared_ptr<CustomerGroupModel>
CustomerGroupModelAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<CustomerGroupModel>(stored, kGroupFields);
}

} // namespace quillomar
