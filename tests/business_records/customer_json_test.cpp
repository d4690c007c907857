// Back-end and upload forms of contacts and customer groups.
#include "records_support.h"

#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar::test {
namespace {

// Each case pairs the id read from the JSON with the key modelId() gives. An integer, or a text
// holding one, becomes the id; "12a" and the real 15.0 leave it empty. With neither an id nor a
// local_id, the key joins first name, business id and mobile, writing a missing part as the word
// null: Ali, 3 and no mobile give "Ali3null".
TEST(CustomerJson, ReadsTextFormsAndIds)
{
    struct Case {
        const char *name;
        const char *json;
        std::optional<std::int64_t> id;
        const char *key;
    };
    const Case cases[] = {
        {"number id", R"({"id": 42, "first_name": "Sara"})", 42, "42"},
        {"text id", R"({"id": "42"})", 42, "42"},
        {"null id with a local id", R"({"id": null, "local_id": "9b2f6c1e-7d4a-4e0b-9a51-2f3c4d5e6f70"})",
         std::nullopt, "9b2f6c1e-7d4a-4e0b-9a51-2f3c4d5e6f70"},
        {"id that is no integer", R"({"id": "12a", "first_name": "Ali", "business_id": 3})",
         std::nullopt, "Ali3null"},
        {"real id", R"({"id": 15.0, "first_name": "Ali", "business_id": 3, "mobile": "0500"})",
         std::nullopt, "Ali30500"},
        {"no id at all", R"({"business_id": 3, "mobile": "0500"})", std::nullopt, "null30500"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto contact = CustomerModel::fromApi(parsed(c.json));
        EXPECT_EQ(contact->id, c.id);
        EXPECT_EQ(contact->modelId(), QString::fromUtf8(c.key));
        // A contact read from the back-end counts as synced even when no usable id came with it.
        EXPECT_TRUE(contact->isSynced());
    }
}

TEST(CustomerJson, ValuesKeepTheirTextFormAndUnreadKeysStayAbsent)
{
    const auto c = CustomerModel::fromApi(parsed(R"({
        "id": 7, "credit_limit": 250, "balance": 12.50, "total_rp": 25.0, "is_default": true,
        "opening_balance": "9", "tax_number": "300", "state": "Riyadh", "contact_id": "CO0007",
        "balance_due": "10.0000", "customer_group_id": null, "name": "Ali Hassan"})"));
    // Numbers and booleans end up as text. An unquoted 12.50 is parsed to a number first and so
    // loses its trailing zero, while 25.0 keeps its ".0" and does not turn into "25".
    EXPECT_EQ(c->creditLimit, QStringLiteral("250"));
    EXPECT_EQ(c->balance, QStringLiteral("12.5"));
    EXPECT_EQ(c->totalRp, QStringLiteral("25.0"));
    EXPECT_EQ(c->isDefault, QStringLiteral("true"));
    EXPECT_EQ(c->contactId, QStringLiteral("CO0007"));
    // A quoted amount is already text, so its four decimals survive.
    EXPECT_EQ(c->balanceDue, QStringLiteral("10.0000"));
    EXPECT_EQ(c->name, QStringLiteral("Ali Hassan"));
    // "opening_balance" is not the key it is read from; tax number and state are never read.
    EXPECT_FALSE(c->openingBalance);
    EXPECT_FALSE(c->taxNumber);
    EXPECT_FALSE(c->state);
    // A JSON null leaves the field absent; it does not become the text "null" as it does for
    // customer groups.
    EXPECT_FALSE(c->customerGroupId);

    // Reading uses "open_balance" but toJson() writes "opening_balance", so this field does not
    // survive feeding an upload form back into fromApi().
    EXPECT_EQ(CustomerModel::fromApi(parsed(R"({"open_balance": 40})"))->openingBalance,
              QStringLiteral("40"));
}

TEST(CustomerJson, UploadFormHasEveryKeyInOrder)
{
    CustomerModel c;
    c.id = 5;
    c.businessId = QStringLiteral("7");
    c.type = QStringLiteral("customer");
    c.name = QStringLiteral("Ali");
    c.firstName = QStringLiteral("Ali");
    c.mobile = QStringLiteral("0500");
    c.contactId = QStringLiteral("CO1"); // never written
    c.openingBalance = QStringLiteral("3");
    c.purchasePaid = QStringLiteral("1.5");
    c.synced = true;
    // The comparison is on the text, so both the set of keys and their order count. Absent fields
    // are written as null, except balance_due, which is left out altogether. local_id is null here
    // because the contact has a server id and no uuid.
    EXPECT_EQ(compact(c.toJson()),
              R"({"local_id":null,"id":5,"synced":true,"business_id":"7","type":"customer",)"
              R"("supplier_business_name":null,"name":"Ali","prefix":null,"first_name":"Ali",)"
              R"("middle_name":null,"last_name":null,"email":null,"contact_status":null,)"
              R"("tax_number":null,"city":null,"state":null,"country":null,"address_line_1":null,)"
              R"("address_line_2":null,"zip_code":null,"dob":null,"mobile":"0500","landline":null,)"
              R"("alternate_number":null,"pay_term_number":null,"pay_term_type":null,)"
              R"("credit_limit":null,"converted_by":null,"converted_on":null,"balance":null,)"
              R"("total_rp":null,"total_rp_used":null,"total_rp_expired":null,"is_default":null,)"
              R"("shipping_address":null,"shipping_custom_field_details":null,"is_export":null,)"
              R"("position":null,"customer_group_id":null,"crm_source":null,"crm_life_stage":null,)"
              R"("opening_balance":"3","opening_balance_paid":null,"total_purchase":null,)"
              R"("total_purchase_return":null,"purchase_return_paid":null,"purchase_paid":"1.5"})");
    // The upload form is what the push sends.
    EXPECT_EQ(c.toRequestJson(), c.toJson());

    struct Case {
        const char *name;
        std::optional<std::int64_t> id;
        std::optional<QString> uuid;
        // A nullptr here is a JSON null, which differs from the key being missing.
        nlohmann::ordered_json localId;
    };
    const Case cases[] = {
        {"server id, no uuid", 5, std::nullopt, nullptr},
        {"uuid wins", 5, QStringLiteral("u-1"), "u-1"},
        {"neither: the legacy key", std::nullopt, std::nullopt, "Ali70500"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case changes a copy, so the first name, business and mobile set above stay in place
        // and the last case can build "Ali" + "7" + "0500".
        CustomerModel v = c;
        v.id = k.id;
        v.modelUuid = k.uuid;
        EXPECT_EQ(v.toJson()["local_id"], k.localId);
    }

    // Giving balance_due a value adds it as the last key. Looking at the final element works
    // because the ordered JSON type keeps insertion order instead of sorting its keys.
    c.balanceDue = QStringLiteral("4.25");
    const auto withDue = c.toJson();
    EXPECT_EQ(withDue.back(), "4.25");
    EXPECT_EQ(std::prev(withDue.end()).key(), "balance_due");
}

// An absent optional in the changes means "keep", so copyWith() has no way to empty a field back
// to absent; the nearest it gets is an empty text.
TEST(CustomerJson, CopyWithNeverClears)
{
    CustomerModel c;
    c.id = 9;
    c.mobile = QStringLiteral("0500");
    c.name = QStringLiteral("Old");
    c.city = QStringLiteral("Jeddah");
    CustomerChanges changes;
    changes.name = QString();      // an empty name is a value
    changes.mobile = std::nullopt; // absent keeps the old mobile
    changes.synced = true;
    const auto copy = c.copyWith(changes);
    EXPECT_EQ(copy->name, QString());
    EXPECT_EQ(copy->mobile, QStringLiteral("0500"));
    EXPECT_EQ(copy->city, QStringLiteral("Jeddah"));
    EXPECT_EQ(copy->id, 9);
    EXPECT_TRUE(copy->synced);
    // The result is a separate object, and the contact it was copied from keeps its own flag.
    EXPECT_FALSE(c.synced);
}

// Group fields other than the id are plain texts, so both a null and a missing key turn into the
// four letters "null", and that text also reaches toJson() and toString().
TEST(CustomerGroupJson, ReadsWritesAndCompares)
{
    const char *object = R"({"id": 5, "business_id": 7, "name": "VIP", "amount": 10.0,
        "price_calculation_type": "percentage", "selling_price_group_id": null,
        "created_by": 1, "updated_at": "2024-05-01 10:00:00"})";
    const auto group = CustomerGroupModel::fromMap(parsed(object));
    EXPECT_EQ(group->id, 5);
    EXPECT_EQ(group->businessId, QStringLiteral("7"));
    EXPECT_EQ(group->amount, QStringLiteral("10.0"));
    EXPECT_EQ(group->sellingPriceGroupId, QStringLiteral("null"));
    EXPECT_EQ(group->createdAt, QStringLiteral("null")); // missing
    EXPECT_EQ(group->modelId(), QStringLiteral("5"));
    // The keys written are camelCase while fromMap() reads snake_case, so this output is not input
    // for fromMap().
    EXPECT_EQ(compact(group->toJson()),
              R"({"id":5,"businessId":"7","name":"VIP","amount":"10.0",)"
              R"("priceCalculationType":"percentage","sellingPriceGroupId":"null","createdBy":"1",)"
              R"("createdAt":"null","updatedAt":"2024-05-01 10:00:00"})");
    EXPECT_EQ(group->toString(),
              QStringLiteral("CustomerGroupModel{ id: 5, businessId: 7, name: VIP, amount: 10.0, "
                             "priceCalculationType: percentage, sellingPriceGroupId: null, "
                             "createdBy: 1, createdAt: null, updatedAt: 2024-05-01 10:00:00,}"));

    // A second parse gives a distinct object, so the checks below compare by value. Equal groups
    // must also hash alike, or hashed containers would treat them as different.
    const auto again = CustomerGroupModel::fromMap(parsed(object));
    EXPECT_EQ(*again, *group);
    EXPECT_EQ(again->hash(), group->hash());
    auto renamed = *again;
    renamed.name = QStringLiteral("Gold");
    EXPECT_FALSE(renamed == *group);

    // A group needs an integer id. Unlike a contact, it does not accept "5" as text, and a real
    // 5.0, a missing id, a null id or a document that is not an object all throw as well.
    for (const char *bad : {R"({"id": "5", "name": "VIP"})", R"({"id": 5.0})", R"({"name": "VIP"})",
                            R"({"id": null})", R"([1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CustomerGroupModel::fromMap(parsed(bad)), std::invalid_argument);
    }
}

} // namespace
} // namespace quillomar::test
