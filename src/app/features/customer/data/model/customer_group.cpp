#include "features/customer/data/model/customer_group.h"

#include "features/core/data/model/record_json.h"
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
    return std::tie(g.id, g.businessId, g.name, g.amount, g.priceCalculationType,
                    g.sellingPriceGroupId, g.createdBy, g.createdAt, g.updatedAt);
}
} // namespace

std::shared_ptr<CustomerGroupModel> CustomerGroupModel::fromMap(const nlohmann::json &json)
{
    auto g = std::make_shared<CustomerGroupModel>();
    g->id = fields::readInteger(json, "id", "CustomerGroupModel");
    g->businessId = backendTextOrNullWord(json, "business_id");
    g->name = backendTextOrNullWord(json, "name");
    g->amount = backendTextOrNullWord(json, "amount");
    g->priceCalculationType = backendTextOrNullWord(json, "price_calculation_type");
    g->sellingPriceGroupId = backendTextOrNullWord(json, "selling_price_group_id");
    g->createdBy = backendTextOrNullWord(json, "created_by");
    g->createdAt = backendTextOrNullWord(json, "created_at");
    g->updatedAt = backendTextOrNullWord(json, "updated_at");
    return g;
}

nlohmann::ordered_json CustomerGroupModel::toJson() const
{
    using recordjson::textOrNull;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["businessId"] = businessId.toStdString();
    json["name"] = name.toStdString();
    json["amount"] = amount.toStdString();
    json["priceCalculationType"] = priceCalculationType.toStdString();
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

void CustomerGroupModelAdapter::writeRecord(BinaryWriter &writer,
                                            const CustomerGroupModel &r) const
{
    writer.beginFields()
        .integer(0, r.id)
        .text(1, r.businessId)
        .text(2, r.name)
        .text(3, r.amount)
        .text(4, r.priceCalculationType)
        .text(5, r.sellingPriceGroupId)
        .text(6, r.createdBy)
        .text(7, r.createdAt)
        .text(8, r.updatedAt);
}

std::shared_ptr<CustomerGroupModel> CustomerGroupModelAdapter::readRecord(const FieldSet &f) const
{
    auto g = std::make_shared<CustomerGroupModel>();
    g->id = f.integer(0);
    g->businessId = f.text(1);
    g->name = f.text(2);
    g->amount = f.text(3);
    g->priceCalculationType = f.text(4);
    g->sellingPriceGroupId = f.optText(5);
    g->createdBy = f.text(6);
    g->createdAt = f.optText(7);
    g->updatedAt = f.optText(8);
    return g;
}

} // namespace quillomar
