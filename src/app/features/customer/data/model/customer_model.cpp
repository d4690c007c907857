/*
 * Converts a customer between back-end JSON, outgoing JSON and the stored record, copies it with
 * changes, and works out its model id. A table of text fields drives the conversions, and its
 * separate read and write keys let a field travel in one direction only. The id, the synced flag,
 * the local id and the balance due are handled beside the table. A customer is known by its id,
 * failing that by its local id, and failing both by a text joined from three of its fields.
 */
#include "features/customer/data/model/customer_model.h"

#include "features/core/core.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <array>

namespace quillomar {

namespace {

using TextMember = std::optional<QString> CustomerModel::*;
struct TextField {
    // The number under which the field is stored, so it must stay the same for records already in
    // a box.
    std::uint8_t number;
    TextMember member;
    const char *readKey;  // nullptr: not read from the back-end
    const char *writeKey; // nullptr: not written
};

// The text fields 1 to 45 in number order.
const std::array<TextField, 45> &textFields()
{
    using M = CustomerModel;
    // The row order is also the order of the keys in toJson. Each row needs at least one of its
    // two keys, because the stored-field list takes the write key and falls back to the read key.
    static const std::array<TextField, 45> fields = {{
        {1, &M::businessId, "business_id", "business_id"},
        {2, &M::type, "type", "type"},
        {3, &M::supplierBusinessName, "supplier_business_name", "supplier_business_name"},
        {4, &M::name, "name", "name"},
        {5, &M::prefix, "prefix", "prefix"},
        {6, &M::firstName, "first_name", "first_name"},
        {7, &M::middleName, "middle_name", "middle_name"},
        {8, &M::lastName, "last_name", "last_name"},
        {9, &M::email, "email", "email"},
        {10, &M::contactId, "contact_id", nullptr},
        {11, &M::contactStatus, nullptr, "contact_status"},
        {12, &M::taxNumber, nullptr, "tax_number"},
        {13, &M::city, "city", "city"},
        {14, &M::state, nullptr, "state"},
        {15, &M::country, "country", "country"},
        {16, &M::addressLine1, nullptr, "address_line_1"},
        {17, &M::addressLine2, nullptr, "address_line_2"},
        {18, &M::zipCode, nullptr, "zip_code"},
        {19, &M::dob, "dob", "dob"},
        {20, &M::mobile, "mobile", "mobile"},
        {21, &M::landline, "landline", "landline"},
        {22, &M::alternateNumber, nullptr, "alternate_number"},
        {23, &M::payTermNumber, nullptr, "pay_term_number"},
        {24, &M::payTermType, nullptr, "pay_term_type"},
        {25, &M::creditLimit, "credit_limit", "credit_limit"},
        {26, &M::convertedBy, nullptr, "converted_by"},
        {27, &M::convertedOn, nullptr, "converted_on"},
        {28, &M::balance, "balance", "balance"},
        {29, &M::totalRp, "total_rp", "total_rp"},
        {30, &M::totalRpUsed, "total_rp_used", "total_rp_used"},
        {31, &M::totalRpExpired, "total_rp_expired", "total_rp_expired"},
        {32, &M::isDefault, "is_default", "is_default"},
        {33, &M::shippingAddress, nullptr, "shipping_address"},
        {34, &M::shippingCustomFieldDetails, nullptr, "shipping_custom_field_details"},
        {35, &M::isExport, "is_export", "is_export"},
        {36, &M::position, "position", "position"},
        {37, &M::customerGroupId, "customer_group_id", "customer_group_id"},
        {38, &M::crmSource, nullptr, "crm_source"},
        {39, &M::crmLifeStage, nullptr, "crm_life_stage"},
        // Read and written under different keys.
        {40, &M::openingBalance, "open_balance", "opening_balance"},
        {41, &M::openingBalancePaid, nullptr, "opening_balance_paid"},
        {42, &M::totalPurchase, "total_purchase", "total_purchase"},
        {43, &M::totalPurchaseReturn, "total_purchase_return", "total_purchase_return"},
        {44, &M::purchaseReturnPaid, "purchase_return_paid", "purchase_return_paid"},
        {45, &M::purchasePaid, "purchase_paid", "purchase_paid"},
    }};
    return fields;
}

// An absent value means no change, so a field can be given new text, even empty text, but cannot
// be made absent again this way.
void replace(std::optional<QString> &field, const std::optional<QString> &value)
{
    if (value)
        field = value;
}

} // namespace

std::shared_ptr<CustomerModel> CustomerModel::fromApi(const nlohmann::json &json)
{
    auto c = std::make_shared<CustomerModel>();
    // When json is not an object each read gives nothing, and the result is a customer with no
    // data that is marked synced.
    const auto read = [&json](const char *key) -> std::optional<QString> {
        return json.is_object() ? backendText(json, key) : std::nullopt;
    };
    // Going through the text form lets the id arrive as the number 12 or as the text "12".
    if (const auto idText = read("id"))
        c->id = parseWholeNumber(*idText);
    for (const auto &field : textFields()) {
        // A field without a read key stays absent even if the back-end sends it: "city" is read,
        // but "state" is not.
        if (field.readKey)
            (*c).*(field.member) = read(field.readKey);
    }
    c->modelUuid = read("local_id");
    c->balanceDue = read("balance_due");
    // What came from the back-end is already known there, so it must not count as waiting for
    // upload.
    c->synced = true;
    return c;
}

nlohmann::ordered_json CustomerModel::toJson() const
{
    using namespace recordjson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    std::optional<QString> localId = modelUuid;
    // Fills in a copy, so the customer itself keeps its absent local id. The derived text is the
    // same one modelId() returns for such a customer. With id 12 and no local id nothing is
    // derived, and "local_id" is null.
    if (!localId && !id)
        localId = legacyModelId();
    json["local_id"] = textOrNull(localId);
    json["id"] = wholeOrNull(id);
    json["synced"] = synced;
    for (const auto &field : textFields()) {
        // contactId has no write key, so it is left out altogether instead of being written as
        // null.
        if (field.writeKey)
            json[field.writeKey] = textOrNull(this->*(field.member));
    }
    // Unlike the table fields, an absent balance due leaves out its key.
    if (balanceDue)
        json["balance_due"] = balanceDue->toStdString();
    return json;
}

std::shared_ptr<CustomerModel> CustomerModel::copyWith(const CustomerChanges &changes) const
{
    // Starting from a full copy carries over whatever is not replaced below, such as the id and
    // the balance due, and leaves this customer unchanged.
    auto copy = std::make_shared<CustomerModel>(*this);
    replace(copy->businessId, changes.businessId);
    replace(copy->creditLimit, changes.creditLimit);
    replace(copy->customerGroupId, changes.customerGroupId);
    replace(copy->dob, changes.dob);
    replace(copy->email, changes.email);
    replace(copy->firstName, changes.firstName);
    replace(copy->lastName, changes.lastName);
    replace(copy->middleName, changes.middleName);
    replace(copy->mobile, changes.mobile);
    // For a customer without an id this also changes what modelId() returns; with an id it does
    // not.
    replace(copy->modelUuid, changes.modelUuid);
    replace(copy->name, changes.name);
    replace(copy->prefix, changes.prefix);
    replace(copy->supplierBusinessName, changes.supplierBusinessName);
    // Tests for presence, not truth, so an explicit false also takes effect and marks the copy as
    // unsynced.
    if (changes.synced)
        copy->synced = *changes.synced;
    replace(copy->type, changes.type);
    return copy;
}

QString CustomerModel::modelId() const
{
    // The id wins over the local id, so a customer known as "a1" becomes "12" once it has the id
    // 12. Code that keeps model ids must expect that change.
    if (id)
        return QString::number(*id);
    if (modelUuid)
        return *modelUuid;
    return legacyModelId();
}

QString CustomerModel::legacyModelId() const
{
    using recordjson::valueText;
    // Built from the current values, so editing the first name, business or mobile of a customer
    // that has neither id changes its model id.
    return valueText(firstName) + valueText(businessId) + valueText(mobile);
}

namespace {

// Fields in number order; 46 required. The text fields 1 to 45 come from the table.
constexpr auto kCustomerFields = [](auto &m, auto &v) {
    // The id may be absent, so a customer known only by its local id can still be stored.
    v.integer(0, "id", m.id);
    // contactId is named by its read key, having no other, while openingBalance is named
    // "opening_balance", the key toJson writes.
    for (const auto &field : textFields())
        v.text(field.number, field.writeKey ? field.writeKey : field.readKey, m.*(field.member));
    v.flag(46, "synced", m.synced);
    v.text(47, "local_id", m.modelUuid);
    v.text(60, "balance_due", m.balanceDue);
};

} // namespace

void CustomerModelAdapter::writeRecord(BinaryWriter &writer, const CustomerModel &record) const
{
    // Writing passes a const record through the list and reading fills a new one, which is why
    // kCustomerFields takes its model as auto &.
    fields::writeStoredFields(writer, record, kCustomerFields);
}

std::shared_ptr<CustomerModel> CustomerModelAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<CustomerModel>(stored, kCustomerFields);
}

} // namespace quillomar
