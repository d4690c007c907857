// The stored forms: field numbers, round trips of every adapter, missing fields, and the
// sealing of secrets and card data.
#include "records_support.h"

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/model/payment_line.h"
#include "features/core/data/model/checkout_settings.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace quillomar::test {
namespace {

using FieldList = std::vector<std::pair<int, BoxValue>>;

// Works on the raw bytes of single records, without boxes or files. encode gives the bytes,
// storedFields shows what is in them, and decode turns them back into a typed record. All go
// through registry_, whose adapters are tied to a protected store, so a test that swaps registry_
// changes which secrets can be opened from then on.
class StoredFormTest : public ::testing::Test {
protected:
    void SetUp() override { registry_ = appAdapters(store_); }

    QByteArray encode(const StoredObject &record) const
    {
        BinaryWriter writer(&registry_);
        // Calls the adapter directly, so the record's type has to be registered. The bytes start
        // with the field count, with no type id in front, which is why decode must be told the
        // type.
        registry_.find(record.recordTypeId())->write(writer, record);
        return writer.bytes();
    }
    // The fields as stored, in the order written.
    FieldList storedFields(const QByteArray &bytes) const
    {
        BinaryReader reader(bytes, &registry_);
        FieldList fields;
        // The layout is a count byte, then for each field a number byte and a value. The fields
        // are read generically, not through the record's own adapter, so sealed texts stay sealed
        // here.
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            fields.emplace_back(number, reader.read());
        }
        reader.expectEnd();
        return fields;
    }
    template <typename T>
    std::shared_ptr<const T> decode(const QByteArray &bytes, int typeId) const
    {
        BinaryReader reader(bytes, &registry_);
        auto record = registry_.find(typeId)->read(reader);
        reader.expectEnd();
        // The adapter returns a general record; one of another class gives a null pointer here and
        // a test failure.
        auto typed = std::dynamic_pointer_cast<const T>(RecordPtr(record));
        EXPECT_TRUE(typed);
        return typed;
    }
    template <typename T>
    std::shared_ptr<const T> roundTrip(const T &record) const
    {
        return decode<T>(encode(record), T::kTypeId);
    }
    // Bytes of a record written field by field.
    QByteArray fieldsOnly(const std::function<void(FieldsWriter &)> &write) const
    {
        BinaryWriter writer(&registry_);
        auto fields = writer.beginFields();
        write(fields);
        return writer.bytes();
    }

    std::shared_ptr<InMemoryProtectedStore> store_ = newProtectedStore();
    AdapterRegistry registry_;
};

// Keeps the written order and any repeats, so a comparison also catches fields written out of turn
// or twice.
std::vector<int> numbersOf(const FieldList &fields)
{
    std::vector<int> numbers;
    for (const auto &field : fields)
        numbers.push_back(field.first);
    return numbers;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> numbers;
    for (int i = from; i <= to; ++i)
        numbers.push_back(i);
    return numbers;
}

// A number that was not written gives the same empty value as a stored null. Cases that expect an
// empty value therefore rely on the separate check of the number list to prove the field is there.
BoxValue fieldValue(const FieldList &fields, int number)
{
    for (const auto &field : fields) {
        if (field.first == number)
            return field.second;
    }
    return BoxValue();
}

QString tag(int number)
{
    return QStringLiteral("f%1").arg(number);
}

std::shared_ptr<CustomerModel> fullCustomer()
{
    using M = CustomerModel;
    // Pairs each text member with its field number and fills it with that number's tag, so two
    // swapped fields in the adapter show up as a wrong value, such as f7 where f6 is expected.
    // Numbers 0 and 46 are the id and the synced flag, set below; nothing uses 48 to 59.
    const std::map<int, std::optional<QString> M::*> texts = {
        {1, &M::businessId}, {2, &M::type}, {3, &M::supplierBusinessName}, {4, &M::name},
        {5, &M::prefix}, {6, &M::firstName}, {7, &M::middleName}, {8, &M::lastName},
        {9, &M::email}, {10, &M::contactId}, {11, &M::contactStatus}, {12, &M::taxNumber},
        {13, &M::city}, {14, &M::state}, {15, &M::country}, {16, &M::addressLine1},
        {17, &M::addressLine2}, {18, &M::zipCode}, {19, &M::dob}, {20, &M::mobile},
        {21, &M::landline}, {22, &M::alternateNumber}, {23, &M::payTermNumber},
        {24, &M::payTermType}, {25, &M::creditLimit}, {26, &M::convertedBy},
        {27, &M::convertedOn}, {28, &M::balance}, {29, &M::totalRp}, {30, &M::totalRpUsed},
        {31, &M::totalRpExpired}, {32, &M::isDefault}, {33, &M::shippingAddress},
        {34, &M::shippingCustomFieldDetails}, {35, &M::isExport}, {36, &M::position},
        {37, &M::customerGroupId}, {38, &M::crmSource}, {39, &M::crmLifeStage},
        {40, &M::openingBalance}, {41, &M::openingBalancePaid}, {42, &M::totalPurchase},
        {43, &M::totalPurchaseReturn}, {44, &M::purchaseReturnPaid}, {45, &M::purchasePaid},
        {47, &M::modelUuid}, {60, &M::balanceDue},
    };
    auto c = std::make_shared<CustomerModel>();
    c->id = 4242;
    c->synced = true;
    for (const auto &[number, member] : texts)
        (*c).*member = tag(number);
    return c;
}

std::shared_ptr<BusinessLocation> fullLocation()
{
    using M = BusinessLocation;
    // Here the position in the list is the field number: id is 0, mobile is 16 and invoiceLayout
    // is 30. Inserting a member anywhere but at the end shifts every tag after it.
    const std::vector<std::optional<QString> M::*> members = {
        &M::id, &M::businessId, &M::locationId, &M::name, &M::landmark, &M::country, &M::state,
        &M::city, &M::zipCode, &M::invoiceSchemeId, &M::invoiceLayoutId, &M::saleInvoiceLayoutId,
        &M::sellingPriceGroupId, &M::printReceiptOnInvoice, &M::receiptPrinterType, &M::printerId,
        &M::mobile, &M::alternateNumber, &M::email, &M::website, &M::featuredProducts,
        &M::isActive, &M::defaultPaymentAccounts, &M::customField1, &M::customField2,
        &M::customField3, &M::customField4, &M::deletedAt, &M::createdAt, &M::updatedAt,
        &M::invoiceLayout,
    };
    auto l = std::make_shared<BusinessLocation>();
    for (std::size_t i = 0; i < members.size(); ++i)
        (*l).*(members[i]) = tag(int(i));
    l->mobile = QStringLiteral("null"); // the back-end's null, kept as text
    return l;
}

std::shared_ptr<UserModel> fullUser()
{
    // Read through fromMap, so the values also have to pass the strict reader. The tags follow the
    // field numbers; 0, 13, 17, 24 and 25 are the id, the department, the two flags and the
    // permission list, which do not hold tags.
    auto u = UserModel::fromMap(parsed(R"({"id": 9, "user_type": "f1", "surname": "f2",
        "first_name": "f3", "last_name": "f4", "username": "f5", "email": "f6", "language": "f7",
        "contact_no": "f8", "address": "f9", "business_id": "f10",
        "max_sales_discount_percent": "f11", "allow_login": "f12", "essentials_department_id": 13,
        "status": "f14", "crm_contact_id": "f15", "cmmsn_percent": "f16", "is_cmmsn_agent": 1,
        "selected_contacts": "f18", "dob": "f19", "gender": "f20", "marital_status": "f21",
        "logo": "f22", "fcm_token": "f23", "is_admin": true, "all_permissions": ["a", "b"]})"));
    return u;
}

std::shared_ptr<PaymentLine> fullPaymentLine()
{
    // Amount, method and paid date are set through the constructor and end up in fields 1, 17 and
    // 19. Tags such as f25 and numbers such as 16 match the field they are stored in; accountId
    // does not, as it holds 3 and sits in field 0.
    auto p = std::make_shared<PaymentLine>(QStringLiteral("12.50"), QStringLiteral("card"),
                                           QStringLiteral("2026-01-05 09:00:00"));
    p->accountId = 3;
    p->bankAccountNumber = QStringLiteral("f2");
    p->businessId = 7;
    p->cardHolderName = QStringLiteral("OMAR SAID");
    p->cardMonth = QStringLiteral("f5");
    // The sealing test searches the bytes for this number, the security code and the holder name,
    // so the values here must match the texts there.
    p->cardNumber = QStringLiteral("4111111111111111");
    p->cardSecurity = QStringLiteral("737");
    p->cardTransactionNumber = QStringLiteral("f8");
    p->cardType = QStringLiteral("f9");
    p->cardYear = QStringLiteral("f10");
    p->chequeNumber = QStringLiteral("f11");
    p->createdAt = QStringLiteral("f12");
    p->createdBy = 13;
    p->document = QStringLiteral("f14");
    p->id = 15;
    p->isReturn = 16;
    p->note = QStringLiteral("f18");
    p->parentId = 20;
    p->paymentFor = 21;
    p->paymentRefNo = QStringLiteral("f22");
    p->transactionId = 23;
    p->transactionNo = QStringLiteral("f24");
    p->updatedAt = QStringLiteral("f25");
    return p;
}

TEST_F(StoredFormTest, FieldNumbersOfEveryRecord)
{
    auto business = BusinessDetailsModel::fromMap(businessObject());
    // The secret is empty, which is stored as empty text without sealing, so field 0 can be
    // compared below.
    const auto config = std::make_shared<ConfigModel>(
        QString(), QStringLiteral("client-1"), QStringLiteral("INV-"), 4, 120,
        QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
    const auto clock = std::make_shared<ClockModel>(QDateTime(QDate(2026, 1, 5), QTime(9, 0)), true,
                                                    QStringLiteral("local_only"));
    const auto account = PaymentAccount::fromMap(parsed(R"({"id": 4, "is_closed": true, "note": "f7"})"));
    const auto group = CustomerGroupModel::fromMap(parsed(R"({"id": 5, "name": "VIP"})"));
    const auto line = fullPaymentLine();
    // With the three sealed card fields absent, field 4 can be checked as empty, and the byte
    // comparison at the end does not depend on what sealing produces.
    line->cardHolderName.reset();
    line->cardNumber.reset();
    line->cardSecurity.reset();

    // The numbers are in writing order, not sorted: 30 comes after 42. numbersOf keeps that order,
    // so moving a write in the adapter fails the test.
    std::vector<int> businessNumbers = range(0, 24);
    businessNumbers.insert(businessNumbers.end(), {40, 41, 42, 30, 43, 44});
    std::vector<int> customerNumbers = range(0, 47);
    customerNumbers.push_back(60);

    // Some spots show conversions made on reading: the business's owner_id 4 is stored as the text
    // "4" in field 5, keyboard_shortcuts as JSON text in field 40, a customer group's missing
    // fields 5 and 8 as "null", and the register's missing location as empty text while its field
    // 3 stays null. Dates are stored as milliseconds since the epoch.
    const struct {
        const char *name;
        std::shared_ptr<const StoredObject> record;
        std::vector<int> numbers;
        FieldList spots; // values at chosen field numbers
    } cases[] = {
        {"CustomerModel", fullCustomer(), customerNumbers,
         {{0, BoxValue(4242)}, {10, "f10"}, {40, "f40"}, {45, "f45"}, {46, BoxValue(true)},
          {47, "f47"}, {60, "f60"}}},
        {"CustomerGroupModel", group, range(0, 8),
         {{0, BoxValue(5)}, {2, "VIP"}, {5, "null"}, {8, "null"}}},
        {"BusinessDetailsModel", business, businessNumbers,
         {{0, BoxValue(12)}, {5, "4"}, {12, BoxValue()}, {24, BoxValue(true)},
          {40, R"({"pos":{}})"}, {42, BoxValue(true)}, {30, BoxValue(0)},
          {43, BoxValue(*business->encodedCheckoutSettings)}}},
        {"Currency", business->currency, range(0, 8),
         {{0, BoxValue(3)}, {4, "SR"}, {6, "."}, {7, BoxValue()}}},
        {"UserModel", fullUser(), range(0, 25),
         {{0, BoxValue(9)}, {11, "f11"}, {13, BoxValue(13)}, {17, BoxValue(true)}, {21, "f21"},
          {23, "f23"}, {24, BoxValue(true)}, {25, BoxValue(BoxList{"a", "b"})}}},
        {"ClockModel", clock, range(0, 6),
         {{0, BoxValue(clock->date.toMSecsSinceEpoch())}, {1, BoxValue(true)}, {2, "local_only"},
          {6, BoxValue()}}},
        {"CashRegisterModel",
         CashRegisterModel::fromMap(parsed(R"({"id": 2, "status": "open", "created_at": "f6"})")),
         range(0, 6), {{0, BoxValue(2)}, {1, "open"}, {2, ""}, {3, BoxValue()}, {6, "f6"}}},
        {"BusinessLocation", fullLocation(), range(0, 30),
         {{0, "f0"}, {16, "null"}, {22, "f22"}, {30, "f30"}}},
        {"ConfigModel", config, range(0, 5),
         {{0, ""}, {2, "INV-"}, {3, BoxValue(4)}, {4, BoxValue(120)},
          {5, BoxValue(config->lastUpdate.toMSecsSinceEpoch())}}},
        {"PaymentAccount", account, range(0, 10),
         {{0, BoxValue(4)}, {6, BoxValue(true)}, {7, "f7"}, {10, BoxValue()}}},
        {"PaymentLine", line, range(0, 25),
         {{0, BoxValue(3)}, {1, "12.50"}, {4, BoxValue()}, {16, BoxValue(16)}, {17, "card"},
          {19, "2026-01-05 09:00:00"}, {25, "f25"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encode(*c.record);
        const FieldList fields = storedFields(bytes);
        EXPECT_EQ(numbersOf(fields), c.numbers);
        for (const auto &[number, value] : c.spots) {
            SCOPED_TRACE(number);
            EXPECT_TRUE(fieldValue(fields, number) == value);
        }
        // Read back and written again, the record gives the very same bytes.
        BinaryReader reader(bytes, &registry_);
        const auto back = registry_.find(c.record->recordTypeId())->read(reader);
        // The spots check chosen fields only. Here a value in another field that is lost or
        // altered between reading and writing changes the bytes. Hex keeps a mismatch readable.
        EXPECT_EQ(encode(*back).toHex(), bytes.toHex());
    }
}

TEST_F(StoredFormTest, RoundTripsKeepEveryValue)
{
    const auto customer = roundTrip(*fullCustomer());
    EXPECT_EQ(customer->toJson(), fullCustomer()->toJson());
    EXPECT_EQ(customer->contactId, QStringLiteral("f10"));
    EXPECT_EQ(customer->modelUuid, QStringLiteral("f47"));
    EXPECT_EQ(customer->modelId(), QStringLiteral("4242"));

    const auto business = BusinessDetailsModel::fromMap(businessObject());
    const auto businessBack = roundTrip(*business);
    EXPECT_EQ(*businessBack, *business);
    EXPECT_TRUE(businessBack->isSample);
    EXPECT_EQ(businessBack->checkoutSettings(), business->checkoutSettings());

    const auto user = roundTrip(*fullUser());
    EXPECT_EQ(user->toJson(), fullUser()->toJson());
    // toJson leaves out logo and fcmToken, so the comparison above says nothing about them.
    EXPECT_EQ(user->logo, QStringLiteral("f22"));
    EXPECT_EQ(user->fcmToken, QStringLiteral("f23"));

    const auto location = roundTrip(*fullLocation());
    EXPECT_EQ(location->toJson(), fullLocation()->toJson());
    EXPECT_EQ(location->mobile, QStringLiteral("null"));
    // f30 is no JSON, so toJson leaves the layout out and it has to be compared on its own.
    EXPECT_EQ(location->invoiceLayout, QStringLiteral("f30"));

    // The 250 milliseconds would be lost if the date were stored in whole seconds, and the key
    // would change with them, as it is the date written as text.
    const ClockModel clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 250)), false,
                           std::nullopt, QStringLiteral("clock_out"), QStringLiteral("9"),
                           QStringLiteral("7"), 12);
    EXPECT_EQ(*roundTrip(clock), clock);
    EXPECT_EQ(roundTrip(clock)->modelId(), QStringLiteral("2026-01-05 09:00:00.250"));

    const auto line = roundTrip(*fullPaymentLine());
    EXPECT_EQ(line->toJson(), fullPaymentLine()->toJson());
}

TEST_F(StoredFormTest, MissingAndUnknownFields)
{
    // A contact written with only its synced flag (and a number this version does not know).
    const auto sparse = decode<CustomerModel>(fieldsOnly([](FieldsWriter &f) {
        // An unknown number has to be skipped, not refused, so that records from a newer version
        // remain readable.
        f.flag(46, false).text(99, QStringLiteral("later"));
    }), CustomerModel::kTypeId);
    EXPECT_FALSE(sparse->balanceDue);
    EXPECT_FALSE(sparse->id);
    // Without an id the key is no single number: with the other texts absent too, it comes out as
    // "null" three times over.
    EXPECT_EQ(sparse->modelId(), QStringLiteral("nullnullnull"));

    // A business record of an older version: no flags, no method, no checkout settings.
    const auto currency = BusinessDetailsModel::fromMap(businessObject())->currency;
    const auto older = decode<BusinessDetailsModel>(fieldsOnly([&](FieldsWriter &f) {
        f.integer(0, 12).text(1, QStringLiteral("Tea")).text(2, QStringLiteral("3")).record(23, currency);
    }), BusinessDetailsModel::kTypeId);
    EXPECT_FALSE(older->allowOverselling);
    EXPECT_FALSE(older->isDemo);
    EXPECT_FALSE(older->isSample);
    // A missing method falls back to 1, not to 0, which is a value of its own: the sample business
    // carries "0".
    EXPECT_EQ(older->itemAdditionMethod, 1);
    EXPECT_EQ(older->checkoutSettings(), CheckoutSettings::defaults());

    // Each record lacks one needed field or holds one of the wrong type. The stored form is
    // stricter than the back-end form: fromMap turns the permission 5 into "5", reads a register
    // without a status as empty text and an account without its flag as open, and fromJson turns a
    // location's id 1 into "1", while the adapters refuse all four.
    const struct {
        const char *name;
        int typeId;
        std::function<void(FieldsWriter &)> write;
    } unreadable[] = {
        {"contact without its synced flag", CustomerModel::kTypeId,
         [](FieldsWriter &f) { f.integer(0, 3); }},
        {"business without currency", BusinessDetailsModel::kTypeId,
         [](FieldsWriter &f) { f.integer(0, 12).text(1, QStringLiteral("Tea")).text(2, QStringLiteral("3")); }},
        {"location field holding a number", BusinessLocation::kTypeId,
         [](FieldsWriter &f) { f.integer(0, 1); }},
        {"user permissions that are no texts", UserModel::kTypeId,
         [](FieldsWriter &f) { f.integer(0, 1).value(25, BoxValue(BoxList{BoxValue(5)})); }},
        {"register without status", CashRegisterModel::kTypeId,
         [](FieldsWriter &f) { f.integer(0, 1).text(2, QStringLiteral("1")); }},
        {"account without its closed flag", PaymentAccount::kTypeId,
         [](FieldsWriter &f) { f.integer(0, 1); }},
        {"payment line without amount", PaymentLine::kTypeId,
         [](FieldsWriter &f) { f.text(17, QStringLiteral("cash")).text(19, QStringLiteral("x")); }},
    };
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = fieldsOnly(c.write);
        BinaryReader reader(bytes, &registry_);
        // The adapter gives up on the whole record instead of returning it half filled.
        EXPECT_THROW(registry_.find(c.typeId)->read(reader), DecodeError);
    }
}

TEST_F(StoredFormTest, SecretsAndCardDataAreSealed)
{
    const QByteArray secret = "s3cr3t-XYZ-0042";
    const ConfigModel config(QString::fromLatin1(secret), QStringLiteral("client-1"),
                             QStringLiteral("INV-"), 1, 2, QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    const QByteArray configBytes = encode(config);
    EXPECT_FALSE(configBytes.contains(secret));
    // The marker at the front tells sealed text from clear text; the secret of an older record,
    // further down, has none and is taken as it stands.
    EXPECT_TRUE(fieldValue(storedFields(configBytes), 0).text().startsWith(ProtectedStore::sealedTextMarker));
    EXPECT_EQ(decode<ConfigModel>(configBytes, ConfigModel::kTypeId)->clientSecret, QString::fromLatin1(secret));

    const auto line = fullPaymentLine();
    const QByteArray lineBytes = encode(*line);
    for (const QByteArray clear : {QByteArray("OMAR SAID"), QByteArray("4111111111111111"),
                                   QByteArray("737")})
        EXPECT_FALSE(lineBytes.contains(clear)) << clear.constData();
    const auto lineBack = decode<PaymentLine>(lineBytes, PaymentLine::kTypeId);
    EXPECT_EQ(lineBack->cardNumber, QStringLiteral("4111111111111111"));
    EXPECT_EQ(lineBack->cardSecurity, QStringLiteral("737"));
    EXPECT_EQ(lineBack->cardHolderName, QStringLiteral("OMAR SAID"));

    // Written in clear by an earlier version: read as it is, sealed at the next write.
    const QByteArray legacy = fieldsOnly([](FieldsWriter &f) {
        // The secret in field 0 is written as plain text here, bypassing the adapter that would
        // seal it. The date in field 5 is 0 milliseconds, the epoch.
        f.text(0, QStringLiteral("legacy-secret")).text(1, QStringLiteral("c")).text(2, QStringLiteral("S"))
            .integer(3, 1).integer(4, 1).integer(5, 0);
    });
    const auto legacyConfig = decode<ConfigModel>(legacy, ConfigModel::kTypeId);
    EXPECT_EQ(legacyConfig->clientSecret, QStringLiteral("legacy-secret"));
    EXPECT_FALSE(encode(*legacyConfig).contains("legacy-secret"));

    // Another user account (another device key): the sealed fields cannot be opened; the rest
    // of each record reads normally.
    registry_ = appAdapters(newProtectedStore());
    const auto foreignConfig = decode<ConfigModel>(configBytes, ConfigModel::kTypeId);
    // A secret that cannot be opened becomes empty here, because clientSecret is a plain text; the
    // card fields below are optional and become absent. Neither case throws, so the record is not
    // lost.
    EXPECT_EQ(foreignConfig->clientSecret, QString());
    EXPECT_EQ(foreignConfig->invoiceScheme, QStringLiteral("INV-"));
    EXPECT_EQ(foreignConfig->invoiceIncrementalNo, 2);
    const auto foreignLine = decode<PaymentLine>(lineBytes, PaymentLine::kTypeId);
    EXPECT_FALSE(foreignLine->cardNumber);
    EXPECT_FALSE(foreignLine->cardSecurity);
    EXPECT_FALSE(foreignLine->cardHolderName);
    EXPECT_EQ(foreignLine->amount, QStringLiteral("12.50"));
    EXPECT_EQ(foreignLine->cardMonth, QStringLiteral("f5"));

    // Without a working protected store nothing secret is written; empty values need none.
    auto broken = std::make_shared<InMemoryProtectedStore>();
    broken->setAvailable(false);
    registry_ = appAdapters(broken);
    // Writing has to fail here; falling back to clear text would put the secret into the stored
    // bytes.
    EXPECT_THROW(encode(config), BoxError);
    EXPECT_THROW(encode(*line), BoxError);
    // With the broken store still in place, a config whose secret is empty can be written and
    // read, since there is nothing to seal.
    ConfigModel noSecret = config;
    noSecret.clientSecret.clear();
    EXPECT_EQ(decode<ConfigModel>(encode(noSecret), ConfigModel::kTypeId)->clientSecret, QString());
    registry_ = appAdapters(nullptr);
    EXPECT_THROW(encode(config), BoxError);
}

// Adapters seal and open with the store they were built with, while other adapters over
// another store are in use: nothing they do goes through a store they were not handed.
TEST_F(StoredFormTest, AdaptersUseOnlyTheStoreTheyWereBuiltWith)
{
    // Two sets of adapters exist at once, each over its own store. Were the store held in a
    // global, building the second set would change what the first one does.
    const auto otherStore = newProtectedStore();
    const AdapterRegistry other = appAdapters(otherStore);
    const auto encodeWith = [](const AdapterRegistry &registry, const StoredObject &record) {
        BinaryWriter writer(&registry);
        registry.find(record.recordTypeId())->write(writer, record);
        return writer.bytes();
    };
    const ConfigModel config(QStringLiteral("secret-of-this-till"), QStringLiteral("client-1"),
                             QStringLiteral("INV-"), 1, 2, QDateTime(QDate(2026, 1, 5), QTime(8, 0)));

    // storedFields returns field 0 as it lies in the bytes, still sealed, so it can be handed to
    // either store.
    const QString mine = fieldValue(storedFields(encode(config)), 0).text();
    const QString theirs = fieldValue(storedFields(encodeWith(other, config)), 0).text();
    EXPECT_EQ(store_->openText(mine), config.clientSecret);
    // Opening a text sealed by another store gives no value and does not throw.
    EXPECT_EQ(otherStore->openText(mine), std::nullopt);
    EXPECT_EQ(otherStore->openText(theirs), config.clientSecret);
    EXPECT_EQ(decode<ConfigModel>(encodeWith(other, config), ConfigModel::kTypeId)->clientSecret, QString());
}

// Every record through the real box database: registered adapters, boxes of the right type,
// values that survive a reopening, and no secret in the files.
TEST(BusinessBoxes, RecordsSurviveReopeningAndSecretsStayOffDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // CacheStorageManager and PosBoxManager are reached through static calls, so what is set here
    // outlives the test's own objects. The key-value store is set before the database is opened,
    // and the end of the test closes the database before taking the store away.
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    const auto protectedStore = newProtectedStore();
    const QString dbDir = dir.filePath(QStringLiteral("db"));
    runTask(openBoxDatabase(dbDir, protectedStore));

    const QString secret = QStringLiteral("device-secret-7781");
    const auto config = std::make_shared<ConfigModel>(secret, QStringLiteral("client-1"),
                                                      QStringLiteral("INV-"), 3, 99,
                                                      QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    const auto business = BusinessDetailsModel::fromMap(businessObject());
    const auto customer = fullCustomer();
    const auto user = fullUser();
    const auto location = fullLocation();
    // The config goes under a fixed key. The business, the customer and the location go under
    // their own modelId, giving 12, 4242 and f0 for the lookups after reopening.
    PosBoxManager::configBox().put(ConfigModel::kBoxKey, config);
    PosBoxManager::businessDetailsBox().put(business->modelId(), business);
    PosBoxManager::customerBox().put(customer->modelId(), customer);
    PosBoxManager::customerGroupBox().put(QStringLiteral("5"),
                                 CustomerGroupModel::fromMap(parsed(R"({"id": 5})")));
    PosBoxManager::userBox().put(user->modelId(), user);
    // The same user goes into two boxes; this is the one read back after reopening, under 9.
    PosBoxManager::businessUsersBox().put(user->modelId(), user);
    PosBoxManager::clockBox().put(QStringLiteral("c1"),
                         std::make_shared<ClockModel>(QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
    PosBoxManager::cashRegisterBox().put(QStringLiteral("2"),
                                CashRegisterModel::fromMap(parsed(R"({"id": 2})")));
    PosBoxManager::businessLocationBox().put(location->modelId(), location);
    PosBoxManager::paymentAccountBox().put(QStringLiteral("4"),
                                  PaymentAccount::fromMap(parsed(R"({"id": 4})")));
    // Closing here separates the two halves: the files are inspected and reopened only once the
    // boxes are no longer in use.
    PosBoxManager::closeDatabase();

    QDirIterator files(dbDir, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
    }

    // The same protected store has to be passed again; with another one the config would still be
    // read, but its secret would come back empty.
    runTask(openBoxDatabase(dbDir, protectedStore));
    // An empty list shows that reopening set no record aside.
    EXPECT_TRUE(PosBoxManager::database().quarantinedRecords().empty());
    EXPECT_EQ(PosBoxManager::configBox().get<ConfigModel>(ConfigModel::kBoxKey)->clientSecret, secret);
    EXPECT_EQ(*PosBoxManager::businessDetailsBox().get<BusinessDetailsModel>(QStringLiteral("12")), *business);
    EXPECT_EQ(PosBoxManager::customerBox().get<CustomerModel>(QStringLiteral("4242"))->toJson(), customer->toJson());
    EXPECT_EQ(PosBoxManager::businessUsersBox().get<UserModel>(QStringLiteral("9"))->allPermissions, user->allPermissions);
    EXPECT_EQ(PosBoxManager::businessLocationBox().get<BusinessLocation>(QStringLiteral("f0"))->toJson(), location->toJson());
    // These four boxes got a record with little more than an id or a date, so only their number is
    // checked.
    EXPECT_EQ(PosBoxManager::customerGroupBox().length(), 1);
    EXPECT_EQ(PosBoxManager::clockBox().length(), 1);
    EXPECT_EQ(PosBoxManager::cashRegisterBox().length(), 1);
    EXPECT_EQ(PosBoxManager::paymentAccountBox().length(), 1);

    // Leaves no open database or key-value store behind for tests that run later in the same
    // process.
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar::test
