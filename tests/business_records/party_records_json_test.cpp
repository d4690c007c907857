// Back-end and JSON forms of users, clock entries, registers, branches, the device
// configuration, payment accounts, payment lines and the reply envelope.
#include "records_support.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/base_response.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/user_model.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/model/payment_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar::test {
namespace {

// The base user that userWith varies. business_id and allow_login are numbers and
// selected_contacts is a flag, although the model keeps all three as text. address, gender,
// marital_status, crm_contact_id and cmmsn_percent are left out, so the written form has to show
// them as null.
const char *kUser = R"({"id": 9, "user_type": "user", "surname": "Mr", "first_name": "Omar",
    "last_name": "Said", "username": "omar", "email": "o@x.test", "language": "en",
    "contact_no": null, "business_id": 7, "max_sales_discount_percent": "15.00",
    "allow_login": 1, "essentials_department_id": 2, "status": "active", "is_cmmsn_agent": 1,
    "selected_contacts": false, "dob": "1990-01-01", "logo": "u.png", "fcm_token": "t",
    "is_admin": 0, "all_permissions": ["view", 5]})";

nlohmann::json userWith(const char *key, const nlohmann::json &value)
{
    auto json = parsed(kUser);
    // A discarded value stands for an absent field, so the key is erased instead of being
    // assigned: userWith("id", kMissing) has no id at all, while a plain JSON null would leave the
    // key in place holding null.
    if (value.is_discarded())
        json.erase(key);
    else
        json[key] = value;
    return json;
}


TEST(UserJson, ReadsStrictlyAndWritesInOrder)
{
    const auto u = UserModel::fromMap(parsed(kUser));
    EXPECT_EQ(u->modelId(), QStringLiteral("9"));
    EXPECT_EQ(u->businessId, QStringLiteral("7"));
    EXPECT_EQ(u->allowLogin, QStringLiteral("1"));
    EXPECT_EQ(u->selectedContacts, QStringLiteral("false"));
    EXPECT_EQ(u->logo, QStringLiteral("u.png"));
    EXPECT_EQ(u->allPermissions, QStringList({QStringLiteral("view"), QStringLiteral("5")}));
    // The comparison is on the text, so key order counts too. logo was read but is not written,
    // nor is fcm_token. is_cmmsn_agent and is_admin come out as true and false though they arrived
    // as 1 and 0, whereas allow_login stays the text "1".
    EXPECT_EQ(compact(u->toJson()),
              R"({"id":9,"user_type":"user","surname":"Mr","first_name":"Omar",)"
              R"("last_name":"Said","username":"omar","email":"o@x.test","language":"en",)"
              R"("contact_no":null,"address":null,"business_id":"7",)"
              R"("max_sales_discount_percent":"15.00","allow_login":"1",)"
              R"("essentials_department_id":2,"status":"active","crm_contact_id":null,)"
              R"("cmmsn_percent":null,"selected_contacts":"false","dob":"1990-01-01",)"
              R"("gender":null,"marital_status":null,"is_cmmsn_agent":true,"is_admin":false,)"
              R"("all_permissions":["view","5"]})");

    // Each case changes one field of a user that is otherwise readable, so the exception can only
    // come from that field. The id 9.0 is refused although it is whole: nlohmann keeps floats
    // apart from integers. Text fields differ in strictness: business_id takes a number, but
    // contact_no and max_sales_discount_percent do not.
    const struct {
        const char *name;
        nlohmann::json object;
    } failing[] = {
        {"contact number as a number", userWith("contact_no", 12345)},
        {"id 9.0", userWith("id", 9.0)},
        {"id as text", userWith("id", "9")},
        {"id missing", userWith("id", kMissing)},
        {"department as text", userWith("essentials_department_id", "3")},
        {"surname a flag", userWith("surname", true)},
        {"discount a number", userWith("max_sales_discount_percent", 15)},
    };
    for (const auto &c : failing) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(UserModel::fromMap(c.object), std::invalid_argument);
    }
}

TEST(UserJson, AdministratorCommissionAndPermissions)
{
    // The flag is looser than the id: true, the text "1" and a number equal to 1, even 1.0, make
    // an administrator. The word "true" does not, and a missing field means no.
    const struct {
        nlohmann::json value;
        bool admin;
    } admins[] = {{true, true},      {1, true},  {1.0, true},  {"1", true},
                  {"true", false},   {0, false}, {"0", false}, {kMissing, false}};
    for (const auto &c : admins) {
        SCOPED_TRACE(c.value.dump());
        const auto u = UserModel::fromMap(userWith("is_admin", c.value));
        EXPECT_EQ(u->isAdmin, c.admin);
        // The base list holds only "view" and "5", so a yes for delete_everything can come from
        // the administrator flag alone.
        EXPECT_EQ(u->can(QStringLiteral("delete_everything")), c.admin);
    }

    // The commission flag does not share the administrator rule: here the text "1" reads as false,
    // while 1.0 still reads as true.
    EXPECT_EQ(UserModel::fromMap(userWith("is_cmmsn_agent", "1"))->isCmmsnAgent, false);
    EXPECT_EQ(UserModel::fromMap(userWith("is_cmmsn_agent", 1.0))->isCmmsnAgent, true);

    const auto lister = UserModel::fromMap(userWith("all_permissions", parsed(R"(["view","edit"])")));
    // Permission names are compared exactly, without folding case or trimming spaces.
    EXPECT_TRUE(lister->can(QStringLiteral("edit")));
    EXPECT_FALSE(lister->can(QStringLiteral("Edit")));
    EXPECT_FALSE(lister->can(QStringLiteral(" edit")));
    // An object, a lone text and a missing field each leave allPermissions absent, not empty, and
    // can() has to answer no without a list to search. The text "view" is not taken as a list of
    // one.
    for (const nlohmann::json &notAList : {parsed(R"({"a":"view"})"), nlohmann::json("view"),
                                           kMissing}) {
        const auto u = UserModel::fromMap(userWith("all_permissions", notAList));
        EXPECT_FALSE(u->allPermissions);
        EXPECT_FALSE(u->can(QStringLiteral("view")));
    }
    // can() must look at the administrator flag without needing the list: here the list is absent
    // and the answer is still yes.
    auto adminWithoutList = userWith("all_permissions", kMissing);
    adminWithoutList["is_admin"] = true;
    EXPECT_TRUE(UserModel::fromMap(adminWithoutList)->can(QStringLiteral("anything")));

    // Administrator flag, commission flag and permissions take no part in equality.
    auto other = userWith("is_admin", true);
    other["all_permissions"] = parsed(R"(["x"])");
    other["is_cmmsn_agent"] = 0;
    EXPECT_EQ(*UserModel::fromMap(other), *lister);
    EXPECT_EQ(UserModel::fromMap(other)->hash(), lister->hash());
    EXPECT_FALSE(*UserModel::fromMap(userWith("email", "p@x.test")) == *lister);
}

TEST(ClockJson, KeyAndJsonForm)
{
    ClockModel entry(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0)), true,
                     QStringLiteral("local_only"), QStringLiteral("clock_in"), QStringLiteral("9"),
                     QStringLiteral("7"), 3);
    // The key has a space between date and time, where toJson puts a T. Both write the
    // milliseconds even when they are zero.
    EXPECT_EQ(entry.modelId(), QStringLiteral("2026-01-05 09:00:00.000"));
    EXPECT_EQ(compact(entry.toJson()),
              R"({"date":"2026-01-05T09:00:00.000","success":true,"msg":"local_only",)"
              R"("type":"clock_in","userId":"9","businessId":"7","sequence":3})");
    // Shifting a copy by 250 milliseconds changes both its key and its equality, so two entries
    // within one second stay apart.
    ClockModel later = entry;
    later.date = entry.date.addMSecs(250);
    EXPECT_EQ(later.modelId(), QStringLiteral("2026-01-05 09:00:00.250"));
    EXPECT_FALSE(later == entry);
    EXPECT_EQ(ClockModel(entry), entry);
}

TEST(CashRegisterJson, IdentityRulesAndJsonForm)
{
    for (const char *good : {R"({"id": 12})", R"({"id": "12"})"}) {
        SCOPED_TRACE(good);
        const auto r = CashRegisterModel::fromMap(parsed(good));
        EXPECT_EQ(r->id, 12);
        EXPECT_EQ(r->modelId(), QStringLiteral("12"));
        EXPECT_EQ(r->status, QString()); // empty, not absent
        EXPECT_EQ(r->locationId, QString());
    }
    // Zero, a negative number, a fraction, letters, null and a missing id all end in the same
    // error: an id has to be a positive whole number.
    for (const char *bad : {R"({"id": 0})", R"({"id": -3})", R"({"id": 12.5})", R"({"id": "abc"})",
                            R"({"id": null})", R"({"status": "open"})"}) {
        SCOPED_TRACE(bad);
        // A plain try block instead of EXPECT_THROW, because the message is checked as well.
        // ADD_FAILURE is reached only when fromMap returns without throwing.
        try {
            CashRegisterModel::fromMap(parsed(bad));
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "Register identity is missing or invalid.");
        }
    }
    const auto r = CashRegisterModel::fromMap(parsed(
        R"({"id": 12, "status": "open", "location_id": 1, "business_id": 7, "user_id": null,
            "created_at": "2024-01-01 08:00:00"})"));
    // location_id and business_id turn from numbers into text. user_id was null and updated_at was
    // missing, and both are written as null; status and location_id differ, as a missing one is
    // read as empty text.
    EXPECT_EQ(compact(r->toJson()),
              R"({"id":12,"status":"open","location_id":"1","business_id":"7","user_id":null,)"
              R"("updated_at":null,"created_at":"2024-01-01 08:00:00"})");
}

TEST(BusinessLocationJson, TextFieldsKeepNullAsText)
{
    // city is null, and the fields other than id, name and city are missing. Apart from the two
    // checked below, they are all read as the four-letter text "null", which is then written like
    // any other value.
    const auto location = BusinessLocation::fromJson(parsed(R"({"id": 1, "name": "Main", "city": null})"));
    EXPECT_EQ(location->modelId(), QStringLiteral("1"));
    EXPECT_EQ(location->mobile, QStringLiteral("null"));
    EXPECT_EQ(location->city, QStringLiteral("null"));
    // These two are the exceptions: they stay absent. In the JSON the accounts appear as a real
    // null, while the invoice_layout key is left out.
    EXPECT_FALSE(location->defaultPaymentAccounts);
    EXPECT_FALSE(location->invoiceLayout);
    EXPECT_EQ(compact(location->toJson()),
              R"({"id":"1","business_id":"null","location_id":"null","name":"Main",)"
              R"("landmark":"null","country":"null","state":"null","city":"null",)"
              R"("zip_code":"null","invoice_scheme_id":"null","invoice_layout_id":"null",)"
              R"("sale_invoice_layout_id":"null","selling_price_group_id":"null",)"
              R"("print_receipt_on_invoice":"null","receipt_printer_type":"null",)"
              R"("printer_id":"null","mobile":"null","alternate_number":"null","email":"null",)"
              R"("website":"null","featured_products":"null","is_active":"null",)"
              R"("default_payment_accounts":null,"custom_field1":"null","custom_field2":"null",)"
              R"("custom_field3":"null","custom_field4":"null","deleted_at":"null",)"
              R"("created_at":"null","updated_at":"null"})");

    // An id missing from the input is the text "null", so modelId has something to return. A
    // default-built location has no id at all, and modelId throws.
    EXPECT_EQ(BusinessLocation::fromJson(parsed(R"({"name": "X"})"))->modelId(), QStringLiteral("null"));
    EXPECT_THROW(BusinessLocation().modelId(), std::logic_error);
}

TEST(BusinessLocationJson, PaymentAccountsAndLayout)
{
    // In the first case " cash " is trimmed, the blank name, the bare 5 and the entry without a
    // name are skipped, and card without an account_id gets a null account. In the second, the
    // later cash entry replaces the account 1 with "9", still as text, but cash stays ahead of
    // card.
    const struct {
        const char *name;
        const char *json;
        // An absent value and "{}" differ: "{}" comes from an empty payment_methods list, which
        // still wins over the defaults. The defaults are used when payment_methods is null or no
        // list.
        std::optional<QString> accounts;
    } accountCases[] = {
        {"listed methods", R"({"payment_methods": [{"name": " cash ", "account_id": 3}, {"name": ""}, 5,
                                                   {"name": "card"}, {"account_id": 8}]})",
         QStringLiteral(R"({"cash":{"is_enabled":1,"account":3},"card":{"is_enabled":1,"account":null}})")},
        {"a name seen again keeps its place", R"({"payment_methods": [{"name": "cash", "account_id": 1},
             {"name": "card", "account_id": 2}, {"name": "cash", "account_id": "9"}]})",
         QStringLiteral(R"({"cash":{"is_enabled":1,"account":"9"},"card":{"is_enabled":1,"account":2}})")},
        {"an empty list ignores the defaults",
         R"({"payment_methods": [], "default_payment_accounts": {"cash": {"is_enabled": 1}}})",
         QStringLiteral("{}")},
        {"null list: the defaults as JSON text",
         R"({"payment_methods": null, "default_payment_accounts": {"cash": {"is_enabled": 1}}})",
         QStringLiteral(R"({"cash":{"is_enabled":1}})")},
        {"an object is no list: the defaults' text unchanged",
         R"({"payment_methods": {"cash": 1}, "default_payment_accounts": "{\"cash\": 1}"})",
         QStringLiteral(R"({"cash": 1})")},
        {"nothing at all", R"({})", std::nullopt},
    };
    for (const auto &c : accountCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BusinessLocation::fromJson(parsed(c.json))->defaultPaymentAccounts, c.accounts);
    }

    const struct {
        const char *name;
        nlohmann::json layout;
        // The text kept by the model. A text layout is stored character for character, leading
        // spaces and key order included, and "{bad" is stored too, although toJson cannot write it
        // as an object.
        std::optional<QString> stored;
        const char *written; // the "invoice_layout" of toJson, or nullptr when left out
    } layoutCases[] = {
        {"an object", parsed(R"({"header": "Thanks"})"), QStringLiteral(R"({"header":"Thanks"})"),
         R"({"header":"Thanks"})"},
        {"text that begins with a brace", "  {\"b\":1,\"a\":2}", QStringLiteral("  {\"b\":1,\"a\":2}"),
         R"({"b":1,"a":2})"},
        {"a brace text that is no JSON", "{bad", QStringLiteral("{bad"), nullptr},
        {"a list", parsed("[1]"), std::nullopt, nullptr},
        {"a number", 5, std::nullopt, nullptr},
        {"other text", "layout", std::nullopt, nullptr},
    };
    for (const auto &c : layoutCases) {
        SCOPED_TRACE(c.name);
        nlohmann::json object = {{"id", 1}, {"invoice_layout", c.layout}};
        const auto location = BusinessLocation::fromJson(object);
        EXPECT_EQ(location->invoiceLayout, c.stored);
        const auto json = location->toJson();
        // A location writes 30 keys without a layout and 31 with one, so the count shows whether
        // invoice_layout was left out. Looking it up with json[...] instead would insert a null
        // when it is missing.
        EXPECT_EQ(json.size(), c.written ? 31u : 30u);
        if (c.written)
            EXPECT_EQ(json["invoice_layout"].dump(), c.written);
        EXPECT_EQ(json["updated_at"], "null");
    }
}

TEST(ConfigJson, ClearSecretInTheJsonForm)
{
    const ConfigModel config(QStringLiteral("s3cret"), QStringLiteral("client-1"),
                             QStringLiteral("INV-"), 4, 120,
                             QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
    EXPECT_EQ(compact(config.toJson()),
              R"({"clientSecret":"s3cret","clientId":"client-1","invoiceScheme":"INV-",)"
              R"("invoiceOrderNo":4,"invoiceIncrementalNo":120,"lastUpdate":"2026-01-05T09:30:00.000"})");
}

TEST(PaymentAccountJson, ReadsClosedFlagAndWritesText)
{
    const struct {
        nlohmann::json value;
        bool closed;
    } cases[] = {{true, true},      {"1", true}, {1, true},   {1.0, true},
                 {"true", false},   {0, false},  {"0", false}, {nlohmann::json(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.dump());
        nlohmann::json object = {{"id", 4}, {"is_closed", c.value}};
        EXPECT_EQ(PaymentAccount::fromMap(object)->isClosed, c.closed);
    }

    const auto account = PaymentAccount::fromMap(parsed(
        R"({"id": 4, "business_id": 7, "name": "Cash drawer", "account_number": 1001,
            "is_closed": 1, "created_at": "2024-01-01"})"));
    EXPECT_EQ(account->modelId(), QStringLiteral("4"));
    // The keys change from underscores on reading to camel case on writing, and the account number
    // 1001 and the closed flag go out as text.
    EXPECT_EQ(compact(account->toJson()),
              R"({"id":4,"businessId":"7","name":"Cash drawer","accountNumber":"1001",)"
              R"("accountTypeId":null,"createdBy":null,"isClosed":"1","note":null,)"
              R"("deletedAt":null,"createdAt":"2024-01-01","updatedAt":null})");
    EXPECT_EQ(*PaymentAccount::fromMap(parsed(R"({"id": 4, "business_id": "7", "name": "Cash drawer",
              "account_number": "1001", "is_closed": "1", "created_at": "2024-01-01"})")),
              *account);

    // An account may lack an id, unlike a user; its key is then the text "null".
    const auto noId = PaymentAccount::fromMap(parsed(R"({"name": "Bank"})"));
    EXPECT_EQ(noId->modelId(), QStringLiteral("null"));
    EXPECT_FALSE(noId->isClosed);

    // The id must be a JSON integer, so "4" and 4.0 are refused. name, note and deleted_at must be
    // texts: even the 0 in deleted_at is not converted, as a numeric account_number is.
    for (const char *bad : {R"({"id": "4"})", R"({"id": 4.0})", R"({"name": 5})",
                            R"({"note": true})", R"({"deleted_at": 0})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PaymentAccount::fromMap(parsed(bad)), std::invalid_argument);
    }
}

TEST(PaymentLineJson, UploadFormOrder)
{
    PaymentLine minimal(QStringLiteral("10.00"), QStringLiteral("cash"),
                        QStringLiteral("2026-01-05 09:00:00"));
    minimal.accountId = 3;
    EXPECT_EQ(compact(minimal.toJson()),
              R"({"amount":"10.00","method":"cash","paid_on":"2026-01-05 09:00:00","account_id":3})");

    // method and paidOn are plain texts that cannot be absent, so an empty one counts as not set
    // and its key is left out.
    PaymentLine noMethod = minimal;
    noMethod.method.clear();
    noMethod.paidOn.clear();
    EXPECT_EQ(compact(noMethod.toJson()), R"({"amount":"10.00","account_id":3})");

    PaymentLine full = minimal;
    full.bankAccountNumber = QStringLiteral("SA01");
    full.businessId = 7;
    full.cardHolderName = QStringLiteral("OMAR SAID");
    full.cardMonth = QStringLiteral("04");
    full.cardNumber = QStringLiteral("4111111111111111");
    full.cardSecurity = QStringLiteral("123");
    full.cardTransactionNumber = QStringLiteral("T9");
    full.cardType = QStringLiteral("visa");
    full.cardYear = QStringLiteral("2029");
    full.chequeNumber = QStringLiteral("C1");
    full.createdAt = QStringLiteral("2026-01-05");
    full.createdBy = 2;
    full.document = QStringLiteral("d.pdf");
    full.id = 11;
    // Zero is a value, not a missing one, and has to show up as is_return 0.
    full.isReturn = 0;
    full.note = QStringLiteral("n");
    full.parentId = 5;
    full.paymentFor = 6;
    full.paymentRefNo = QStringLiteral("R1");
    full.transactionId = 8;
    full.transactionNo = QStringLiteral("TX");
    full.updatedAt = QStringLiteral("2026-01-06");
    // The keys come in two alphabetical runs: amount to updated_at, then account_id to
    // transaction_no. A field inserted elsewhere in toJson fails here, as the comparison is on the
    // exact text.
    EXPECT_EQ(compact(full.toJson()),
              R"({"amount":"10.00","card_type":"visa","created_at":"2026-01-05","created_by":2,)"
              R"("id":11,"is_return":0,"method":"cash","paid_on":"2026-01-05 09:00:00",)"
              R"("transaction_id":8,"updated_at":"2026-01-06","account_id":3,)"
              R"("bank_account_number":"SA01","business_id":7,"card_holder_name":"OMAR SAID",)"
              R"("card_month":"04","card_number":"4111111111111111","card_security":"123",)"
              R"("card_transaction_number":"T9","card_year":"2029","cheque_number":"C1",)"
              R"("document":"d.pdf","note":"n","parent_id":5,"payment_for":6,)"
              R"("payment_ref_no":"R1","transaction_no":"TX"})");
}

TEST(EnvelopeJson, ReadsDataAndPaging)
{
    const auto list = BaseResponse::fromJson(parsed(
        R"({"data": [1, 2], "meta": {"current_page": 1, "path": "x", "per_page": 500,
            "total": 1200}, "statusCode": 200, "version": "1", "message": null})"));
    ASSERT_TRUE(list.meta);
    EXPECT_EQ(list.meta->total, 1200);
    EXPECT_EQ(list.data, parsed("[1, 2]"));
    EXPECT_EQ(compact(list.meta->toJson()),
              R"({"current_page":1,"from":null,"path":"x","per_page":500,"to":null,"total":1200})");

    const auto single = BaseResponse::fromJson(parsed(R"({"data": {"id": 1}})"));
    EXPECT_FALSE(single.meta);
    EXPECT_EQ(single.data, parsed(R"({"id": 1})"));
    // A null data is present and holds a JSON null; a missing key leaves data without a value.
    // Callers can tell the two replies apart.
    const auto nullData = BaseResponse::fromJson(parsed(R"({"data": null})"));
    ASSERT_TRUE(nullData.data);
    EXPECT_TRUE(nullData.data->is_null());
    EXPECT_FALSE(BaseResponse::fromJson(parsed("{}")).data);

    // meta may be missing but not null or a list, whereas message may be null, as in the first
    // reply above. Numbers are integers only, so 200.0 and 3.0 fail, and a reply that is itself a
    // list is refused.
    for (const char *bad : {R"({"meta": null})", R"({"meta": []})", R"({"statusCode": "200"})",
                            R"({"statusCode": 200.0})", R"({"message": 5})", R"({"version": 1})",
                            R"({"meta": {"total": 3.0}})", R"({"meta": {"path": 5}})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(BaseResponse::fromJson(parsed(bad)), std::invalid_argument);
    }
}

} // namespace
} // namespace quillomar::test
