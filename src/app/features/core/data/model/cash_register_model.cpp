/*
 * Reads a cash register from the back-end's object, writes it as JSON and text, and maps it to its
 * stored fields. fromMap insists on an object with a positive id and raises a RegisterFormatError
 * otherwise. Equality and hash share one list of fields, and the adapter's two directions share
 * one table, so a new field has to go into both as well as into the JSON and text methods.
 */
#include "features/core/data/model/cash_register_model.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {
constexpr const char *kRecord = "CashRegisterModel";

// Every field, in order: what equality compares and the hash combines.
auto fieldsOf(const CashRegisterModel &r)
{
    // The tuple holds references into r, so it must not outlive the record; both callers use it up
    // within one expression. Because equality and hash take the same tuple, equal registers hash
    // alike.
    return std::tie(r.id, r.status, r.locationId, r.businessId, r.userId, r.updatedAt, r.createdAt);
}
} // namespace

std::shared_ptr<CashRegisterModel> CashRegisterModel::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    // Checked before any key is read, so that a list or a bare text raises the register's own
    // error.
    if (!json.is_object())
        throw RegisterFormatError();
    // The id is read through its text form, so 12 and "12" both give 12. A missing id, "abc", 0
    // and -3 all end in the same error.
    const auto id = parseWholeNumber(backendTextOrEmpty(json, "id"));
    if (!id || *id <= 0)
        throw RegisterFormatError();
    auto r = std::make_shared<CashRegisterModel>();
    r->id = *id;
    r->status = backendTextOrEmpty(json, "status");
    r->locationId = backendTextOrEmpty(json, "location_id");
    // Unlike status and location_id above, these four are optional members, so an absent value
    // stays distinct from an empty text.
    r->businessId = fields::readText(json, "business_id", fields::TextRule::ValueText, kRecord);
    r->userId = fields::readText(json, "user_id", fields::TextRule::ValueText, kRecord);
    r->updatedAt = fields::readText(json, "updated_at", fields::TextRule::ValueText, kRecord);
    r->createdAt = fields::readText(json, "created_at", fields::TextRule::ValueText, kRecord);
    return r;
}

nlohmann::ordered_json CashRegisterModel::toJson() const
{
    // The keys are the ones fromMap reads, in contrast to the camel-case keys of the business
    // record.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["status"] = status.toStdString();
    json["location_id"] = locationId.toStdString();
    json["business_id"] = textOrNull(businessId);
    json["user_id"] = textOrNull(userId);
    json["updated_at"] = textOrNull(updatedAt);
    json["created_at"] = textOrNull(createdAt);
    return json;
}

bool CashRegisterModel::operator==(const CashRegisterModel &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

std::size_t CashRegisterModel::hash() const
{
    return recordjson::hashFields(fieldsOf(*this));
}

QString CashRegisterModel::toString() const
{
    using recordjson::valueText;
    // The text opens with "CashRegisterResponse", not with the class name, which matters to anyone
    // searching for it.
    return QStringLiteral("CashRegisterResponse{ id: ") + valueText(id)
        + QStringLiteral(", status: ") + status + QStringLiteral(", locationId: ") + locationId
        + QStringLiteral(", businessId: ") + valueText(businessId) + QStringLiteral(", userId: ")
        + valueText(userId) + QStringLiteral(", updatedAt: ") + valueText(updatedAt)
        + QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(",}");
}

namespace {

// Fields in number order.
constexpr auto kRegisterFields = [](auto &m, auto &v) {
    // The numbers identify the fields in stored records, so an existing one must keep its member.
    // The names match the JSON keys, but this table does not drive fromMap or toJson, which list
    // their keys themselves.
    v.integer(0, "id", m.id);
    v.text(1, "status", m.status);
    v.text(2, "location_id", m.locationId);
    v.text(3, "business_id", m.businessId);
    v.text(4, "user_id", m.userId);
    v.text(5, "updated_at", m.updatedAt);
    v.text(6, "created_at", m.createdAt);
};

} // namespace

void CashRegisterModelAdapter::writeRecord(BinaryWriter &writer,
                                           const CashRegisterModel &record) const
{
    fields::writeStoredFields(writer, record, kRegisterFields);
}

std::shared_ptr<CashRegisterModel>
CashRegisterModelAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<CashRegisterModel>(stored, kRegisterFields);
}

} // namespace quillomar
