/*
 * Converts a payment account between the JSON it is read from, the JSON it is written to and its
 * stored binary record. fromMap reads snake-case keys while toJson writes camel-case ones, so the
 * output of toJson is not input for fromMap. Equality and hash share one field list, and the
 * adapter's writing and reading share another, which keeps each pair in step. A new field has to
 * be added to both lists as well as to fromMap, toJson and toString.
 */
#include "features/payment_account/data/model/payment_account.h"

#include "features/core/core.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {
constexpr const char *kRecord = "PaymentAccount";

// Every field, in order: what equality compares and the hash combines.
auto fieldsOf(const PaymentAccount &a)
{
    // std::tie holds references, not copies, so the tuple must not outlive the account it was made
    // from.
    return std::tie(a.id, a.businessId, a.name, a.accountNumber, a.accountTypeId, a.createdBy,
                    a.isClosed, a.note, a.deletedAt, a.createdAt, a.updatedAt);
}
} // namespace

std::shared_ptr<PaymentAccount> PaymentAccount::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    // The rule is chosen per field: ids and the account number may arrive as numbers or text,
    // while a name, note or date that is not a string is refused.
    constexpr auto anyValue = fields::TextRule::ValueText;
    constexpr auto textOnly = fields::TextRule::StringOnly;
    auto a = std::make_shared<PaymentAccount>();
    a->id = fields::readWholeNumber(json, "id", kRecord);
    a->businessId = fields::readText(json, "business_id", anyValue, kRecord);
    a->name = fields::readText(json, "name", textOnly, kRecord);
    a->accountNumber = fields::readText(json, "account_number", anyValue, kRecord);
    a->accountTypeId = fields::readText(json, "account_type_id", anyValue, kRecord);
    a->createdBy = fields::readText(json, "created_by", anyValue, kRecord);
    // When there is no value to read, the default false stays and the account counts as open.
    if (const nlohmann::json *closed = fields::presentMember(json, "is_closed", kRecord))
        a->isClosed = fields::flagOf(*closed, fields::FlagRule::One);
    a->note = fields::readText(json, "note", textOnly, kRecord);
    a->deletedAt = fields::readText(json, "deleted_at", textOnly, kRecord);
    a->createdAt = fields::readText(json, "created_at", textOnly, kRecord);
    a->updatedAt = fields::readText(json, "updated_at", textOnly, kRecord);
    return a;
}

nlohmann::ordered_json PaymentAccount::toJson() const
{
    using namespace recordjson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Each key is written whether or not its field is set, and ordered_json keeps the order of
    // these lines in the output.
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
    // Accounts without an id share one model id, so it cannot tell them apart.
    return recordjson::valueText(id);
}

bool PaymentAccount::operator==(const PaymentAccount &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

std::size_t PaymentAccount::hash() const
{
    // Uses the same fields as operator==, so equal accounts hash alike. The fields are public and
    // can change, and changing one changes the hash.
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

namespace {

// Fields in number order.
constexpr auto kAccountFields = [](auto &m, auto &v) {
    // The numbers identify the fields in stored records. A new field takes 11, and the existing
    // numbers must stay as they are, or records already stored would be read into the wrong
    // fields. The generic parameters let this one list serve both writing and reading.
    v.integer(0, "id", m.id);
    v.text(1, "business_id", m.businessId);
    v.text(2, "name", m.name);
    v.text(3, "account_number", m.accountNumber);
    v.text(4, "account_type_id", m.accountTypeId);
    v.text(5, "created_by", m.createdBy);
    v.flag(6, "is_closed", m.isClosed);
    v.text(7, "note", m.note);
    v.text(8, "deleted_at", m.deletedAt);
    v.text(9, "created_at", m.createdAt);
    v.text(10, "updated_at", m.updatedAt);
};

} // namespace

void PaymentAccountAdapter::writeRecord(BinaryWriter &writer, const PaymentAccount &record) const
{
    fields::writeStoredFields(writer, record, kAccountFields);
}

std::shared_ptr<PaymentAccount> PaymentAccountAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<PaymentAccount>(stored, kAccountFields);
}

} // namespace quillomar
