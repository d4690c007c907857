#include "features/payment_account/data/model/payment_account.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {
constexpr const char *kRecord = "PaymentAccount";

// Every field, in order: what equality compares and the hash combines.
auto fieldsOf(const PaymentAccount &a)
{
    return std::tie(a.id, a.businessId, a.name, a.accountNumber, a.accountTypeId, a.createdBy,
                    a.isClosed, a.note, a.deletedAt, a.createdAt, a.updatedAt);
}
} // namespace

std::shared_ptr<PaymentAccount> PaymentAccount::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    auto a = std::make_shared<PaymentAccount>();
    a->id = strictInteger(json, "id", kRecord);
    a->businessId = text(json, "business_id", kRecord);
    a->name = strictText(json, "name", kRecord);
    a->accountNumber = text(json, "account_number", kRecord);
    a->accountTypeId = text(json, "account_type_id", kRecord);
    a->createdBy = text(json, "created_by", kRecord);
    if (const nlohmann::json *closed = presentMember(json, "is_closed", kRecord)) {
        a->isClosed = (closed->is_boolean() && closed->get<bool>()) || isNumberOne(*closed)
            || (closed->is_string() && closed->get_ref<const std::string &>() == "1");
    }
    a->note = strictText(json, "note", kRecord);
    a->deletedAt = strictText(json, "deleted_at", kRecord);
    a->createdAt = strictText(json, "created_at", kRecord);
    a->updatedAt = strictText(json, "updated_at", kRecord);
    return a;
}

nlohmann::ordered_json PaymentAccount::toJson() const
{
    using namespace recordjson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = wholeOrNull(id);
    json["businessId"] = textOrNull(businessId);
    json["name"] = textOrNull(name);
    json["accountNumber"] = textOrNull(accountNumber);
    json["accountTypeId"] = textOrNull(accountTypeId);
    json["createdBy"] = textOrNull(createdBy);
    json["isClosed"] = isClosed ? "1" : "0";
    json["note"] = textOrNull(note);
    json["deletedAt"] = textOrNull(deletedAt);
    json["createdAt"] = textOrNull(createdAt);
    json["updatedAt"] = textOrNull(updatedAt);
    return json;
}

QString PaymentAccount::modelId() const
{
    return recordjson::valueText(id);
}

bool PaymentAccount::operator==(const PaymentAccount &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

std::size_t PaymentAccount::hash() const
{
    return recordjson::hashFields(fieldsOf(*this));
}

QString PaymentAccount::toString() const
{
    using recordjson::valueText;
    return QStringLiteral("PaymentAccountData{ id: ") + valueText(id)
        + QStringLiteral(", businessId: ") + valueText(businessId) + QStringLiteral(", name: ")
        + valueText(name) + QStringLiteral(", accountNumber: ") + valueText(accountNumber)
        + QStringLiteral(", accountTypeId: ") + valueText(accountTypeId)
        + QStringLiteral(", createdBy: ") + valueText(createdBy) + QStringLiteral(", isClosed: ")
        + valueText(isClosed) + QStringLiteral(", note: ") + valueText(note)
        + QStringLiteral(", deletedAt: ") + valueText(deletedAt) + QStringLiteral(", createdAt: ")
        + valueText(createdAt) + QStringLiteral(", updatedAt: ") + valueText(updatedAt)
        + QStringLiteral(",}");
}

void PaymentAccountAdapter::writeRecord(BinaryWriter &writer, const PaymentAccount &r) const
{
    writer.beginFields()
        .integer(0, r.id)
        .text(1, r.businessId)
        .text(2, r.name)
        .text(3, r.accountNumber)
        .text(4, r.accountTypeId)
        .text(5, r.createdBy)
        .flag(6, r.isClosed)
        .text(7, r.note)
        .text(8, r.deletedAt)
        .text(9, r.createdAt)
        .text(10, r.updatedAt);
}

std::shared_ptr<PaymentAccount> PaymentAccountAdapter::readRecord(const FieldSet &f) const
{
    auto a = std::make_shared<PaymentAccount>();
    a->id = f.optInteger(0);
    a->businessId = f.optText(1);
    a->name = f.optText(2);
    a->accountNumber = f.optText(3);
    a->accountTypeId = f.optText(4);
    a->createdBy = f.optText(5);
    a->isClosed = f.flag(6);
    a->note = f.optText(7);
    a->deletedAt = f.optText(8);
    a->createdAt = f.optText(9);
    a->updatedAt = f.optText(10);
    return a;
}

} // namespace quillomar
