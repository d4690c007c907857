/*
 * Converts a user between back-end JSON, the stored record and a printable text, and compares and
 * hashes it. One table of text fields drives all of these: each function loops over it and adds by
 * hand the id and whichever non-text fields it needs. The integer field 13 belongs between the
 * text fields 12 and 14, so the loops that care about order insert it after number 12. Flags in
 * the table choose which fields are written to JSON or compared; storage ignores those flags.
 */
#include "features/core/data/model/user_model.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/record_fields.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_error.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <array>

namespace quillomar {

namespace {

constexpr const char *kRecord = "UserModel";

using TextMember = std::optional<QString> UserModel::*;
struct TextField {
    // The number under which the field is stored, so renumbering a row would make records already
    // in a box read wrongly.
    std::uint8_t number;
    TextMember member;
    // Serves both as the JSON key and as the field name in the stored-field list.
    const char *key;
    // Printed by toString alone.
    const char *label;
    bool anyValue; // the text form of any value; otherwise a JSON string or nothing
    bool written;  // part of the JSON form
    bool compared; // part of equality and hash
};

// Built once, on the first call. The rows must stay in ascending order, because the numbers 12 and
// 16 are the cues for inserting fields 13 and 17. The array size must equal the number of rows: a
// larger size compiles, but leaves rows with a null member pointer and a null key, which the loops
// would then use.
const std::array<TextField, 21> &textFields()
{
    using M = UserModel;
    static const std::array<TextField, 21> fields = {{
        {1, &M::userType, "user_type", "userType", false, true, true},
        {2, &M::surname, "surname", "surname", false, true, true},
        {3, &M::firstName, "first_name", "firstName", false, true, true},
        {4, &M::lastName, "last_name", "lastName", false, true, true},
        {5, &M::username, "username", "username", false, true, true},
        {6, &M::email, "email", "email", false, true, true},
        {7, &M::language, "language", "language", false, true, true},
        {8, &M::contactNo, "contact_no", "contactNo", false, true, true},
        {9, &M::address, "address", "address", false, true, true},
        {10, &M::businessId, "business_id", "businessId", true, true, true},
        {11, &M::maxSalesDiscountPercent, "max_sales_discount_percent", "maxSalesDiscountPercent",
         false, true, true},
        {12, &M::allowLogin, "allow_login", "allowLogin", true, true, true},
        // 13 essentialsDepartmentId is an integer.
        {14, &M::status, "status", "status", false, true, true},
        {15, &M::crmContactId, "crm_contact_id", "crmContactId", false, true, true},
        {16, &M::cmmsnPercent, "cmmsn_percent", "cmmsnPercent", false, true, true},
        // 17 isCmmsnAgent is a flag.
        {18, &M::selectedContacts, "selected_contacts", "selectedContacts", true, true, true},
        {19, &M::dob, "dob", "dob", false, true, true},
        {20, &M::gender, "gender", "gender", false, true, true},
        {21, &M::maritalStatus, "marital_status", "maritalStatus", false, true, true},
        {22, &M::logo, "logo", "logo", false, false, false},
        {23, &M::fcmToken, "fcm_token", "fcmToken", false, false, false},
    }};
    return fields;
}

} // namespace

std::shared_ptr<UserModel> UserModel::fromMap(const nlohmann::json &json)
{
    using namespace recordjson;
    auto u = std::make_shared<UserModel>();
    u->id = fields::readInteger(json, "id", kRecord);
    // A JSON number 7 under "business_id" becomes the text "7", while the same 7 under "surname"
    // raises std::invalid_argument.
    for (const auto &field : textFields()) {
        const auto rule =
            field.anyValue ? fields::TextRule::ValueText : fields::TextRule::StringOnly;
        (*u).*(field.member) = fields::readText(json, field.key, rule, kRecord);
    }
    u->essentialsDepartmentId = fields::readWholeNumber(json, "essentials_department_id", kRecord);

    // The flag ends up true or false, never absent: a missing key gives false, so toJson does not
    // write null for a user read here.
    const nlohmann::json *agent = fields::presentMember(json, "is_cmmsn_agent", kRecord);
    // Only ever a number here: true or "1" is no agent.
    u->isCmmsnAgent = agent && agent->is_number() && fields::flagOf(*agent, fields::FlagRule::One);

    u->isAdmin = fields::flagAt(json, "is_admin", fields::FlagRule::One);

    const nlohmann::json *permissions = fields::presentMember(json, "all_permissions", kRecord);
    // Anything but an array leaves the permissions absent, while an empty array gives an empty
    // list. Both grant nothing in can(), but toJson writes null for the first and an empty array
    // for the second.
    if (permissions && permissions->is_array()) {
        QStringList list;
        list.reserve(qsizetype(permissions->size()));
        // An element without a text form is kept as the word "null", so the list is as long as the
        // array.
        for (const auto &element : *permissions)
            list.append(backendText(element).value_or(QStringLiteral("null")));
        u->allPermissions = std::move(list);
    }
    return u;
}

bool UserModel::can(const QString &permission) const
{
    // An absent flag counts as not being an administrator.
    if (isAdmin.value_or(false))
        return true;
    // An absent list grants nothing. The comparison is case-sensitive, so an entry that differs
    // only in case does not match.
    return allPermissions && allPermissions->contains(permission);
}

nlohmann::ordered_json UserModel::toJson() const
{
    using namespace recordjson;
    // ordered_json keeps the order of insertion, so the order of the statements below is the order
    // of the keys.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    for (const auto &field : textFields()) {
        if (!field.written)
            continue;
        json[field.key] = textOrNull(this->*(field.member));
        // Number 12 is "allow_login", so the department lands between it and "status", number 14.
        if (field.number == 12)
            json["essentials_department_id"] = wholeOrNull(essentialsDepartmentId);
    }
    json["is_cmmsn_agent"] = flagOrNull(isCmmsnAgent);
    json["is_admin"] = flagOrNull(isAdmin);
    if (allPermissions) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto &permission : *allPermissions)
            list.push_back(permission.toStdString());
        json["all_permissions"] = std::move(list);
    } else {
        json["all_permissions"] = nullptr;
    }
    return json;
}

// Two users can be equal while their permissions or administrator flag differ, so equality does
// not tell whether a user's rights have changed.
bool UserModel::operator==(const UserModel &other) const
{
    if (id != other.id || essentialsDepartmentId != other.essentialsDepartmentId)
        return false;
    for (const auto &field : textFields()) {
        if (field.compared && this->*(field.member) != other.*(field.member))
            return false;
    }
    return true;
}

// Combines just the fields that operator== compares, so equal users hash alike. A field hashed
// here but not compared there would break that.
std::size_t UserModel::hash() const
{
    using recordjson::hashCombine;
    using recordjson::hashOf;
    std::size_t seed = 0;
    hashCombine(seed, hashOf(id));
    for (const auto &field : textFields()) {
        if (!field.compared)
            continue;
        hashCombine(seed, hashOf(this->*(field.member)));
        if (field.number == 12)
            hashCombine(seed, hashOf(essentialsDepartmentId));
    }
    return seed;
}

// Follows the compared flag, so logo and fcmToken do not appear. For id 5 the text starts
// "UserResponse{ id: 5, userType: " and ends with a comma directly before the brace.
QString UserModel::toString() const
{
    using recordjson::valueText;
    QString text = QStringLiteral("UserResponse{ id: ") + valueText(id);
    for (const auto &field : textFields()) {
        if (!field.compared)
            continue;
        text += QStringLiteral(", ") + QLatin1String(field.label) + QStringLiteral(": ")
            + valueText(this->*(field.member));
        if (field.number == 12)
            text += QStringLiteral(", essentialsDepartmentId: ") + valueText(essentialsDepartmentId);
    }
    return text + QStringLiteral(",}");
}

namespace {

// Fields in number order; 0 required. The text fields come from the table, with 13 and 17
// between them.
constexpr auto kUserFields = [](auto &m, auto &v) {
    // The same list serves writeRecord and readRecord, so the two cannot drift apart on a number,
    // a name or a type.
    v.integer(0, "id", m.id);
    // The written flag is not consulted here: logo and fcmToken are stored although toJson leaves
    // them out.
    for (const auto &field : textFields()) {
        v.text(field.number, field.key, m.*(field.member));
        if (field.number == 12)
            v.integer(13, "essentials_department_id", m.essentialsDepartmentId);
        else if (field.number == 16)
            v.flag(17, "is_cmmsn_agent", m.isCmmsnAgent);
    }
    v.flag(24, "is_admin", m.isAdmin);
    v.texts(25, "all_permissions", m.allPermissions);
};

} // namespace

void UserModelAdapter::writeRecord(BinaryWriter &writer, const UserModel &record) const
{
    fields::writeStoredFields(writer, record, kUserFields);
}

std::shared_ptr<UserModel> UserModelAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<UserModel>(stored, kUserFields);
}

} // namespace quillomar
