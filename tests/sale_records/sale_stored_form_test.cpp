// The stored form of sales and their lines: golden bytes, the field-0 test that tells sales
// from returns, required fields, sealed card data and round trips.
#include "sale_support.h"

#include "binding/box_table.h"
#include "features/sell_return/sell_return.h"
#include "support/app_adapters.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_online/core/sell_request_model_adapter.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <limits>

namespace quillomar::test {
namespace {

class SaleStoredFormTest : public ::testing::Test {
protected:
    void SetUp() override { registry_ = appAdapters(newProtectedStore()); }

    QByteArray encode(const StoredObject &record) const
    {
        BinaryWriter writer(&registry_);
        registry_.find(record.recordTypeId())->write(writer, record);
        return writer.bytes();
    }
    RecordPtr decode(const QByteArray &bytes, int typeId) const
    {
        BinaryReader reader(bytes, &registry_);
        RecordPtr record = registry_.find(typeId)->read(reader);
        reader.expectEnd();
        return record;
    }
    // The same through one given adapter (nested records through the registry).
    QByteArray encodeWith(const TypeAdapter &adapter, const StoredObject &record) const
    {
        BinaryWriter writer(&registry_);
        adapter.write(writer, record);
        return writer.bytes();
    }
    RecordPtr decodeWith(const TypeAdapter &adapter, const QByteArray &bytes) const
    {
        BinaryReader reader(bytes, &registry_);
        RecordPtr record = adapter.read(reader);
        reader.expectEnd();
        return record;
    }
    template <typename T>
    std::shared_ptr<const T> decodeAs(const QByteArray &bytes) const
    {
        auto typed = std::dynamic_pointer_cast<const T>(decode(bytes, T::kTypeId));
        EXPECT_TRUE(typed);
        return typed;
    }
    QByteArray fieldsOnly(const std::function<void(FieldsWriter &)> &write) const
    {
        BinaryWriter writer(&registry_);
        auto fields = writer.beginFields();
        write(fields);
        return writer.bytes();
    }

    AdapterRegistry registry_;
};

Bytes &absentFields(Bytes &b, int from, int to)
{
    for (int n = from; n <= to; ++n)
        b.field(std::uint8_t(n)).absent();
    return b;
}

TEST_F(SaleStoredFormTest, SaleIsStoredFieldByFieldAsTheGoldenBytes)
{
    Bytes b;
    b.byte(54);
    b.field(0).integer(1).field(1).text("2").field(2).text("7")
        .field(3).text("2026-03-01 09:15:02.123").field(4).text("POS-1001")
        .field(5).text("final").field(6).absent().field(7).absent().field(8).real(0.0)
        .field(9).text("fixed").field(10).text("Bon app\xc3\xa9tit");
    absentFields(b, 11, 16).field(17).real(0.0);
    absentFields(b, 18, 38).field(39).real(9.15);
    // Field 40: one product line (type 26, 17 fields).
    b.field(40).list(1).record(26).byte(17)
        .field(0).text("15").field(1).integer(31).field(2).integer(2).field(3).real(10.5)
        .field(4).integer(3).field(5).real(1.5).field(6).text("fixed").field(7).absent()
        .field(8).text("no sugar");
    absentFields(b, 9, 13).field(14).flag(false).field(15).real(12.075).field(16).absent();
    // Field 41: one cash payment (type 27, 17 fields).
    b.field(41).list(1).record(27).byte(17).field(0).real(30.0).field(1).text("cash");
    absentFields(b, 2, 14).field(15).text("2026-03-01 09:15:02.123").field(16).absent();
    b.field(42).flag(false).field(43).text("20.85");
    absentFields(b, 44, 50).field(51).flag(false).field(60).absent().field(61).absent();

    const auto sale = sampleSale();
    EXPECT_EQ(encode(*sale).toHex(), b.bytes().toHex());

    // Every field that may be present, to check each one's number and stored kind.
    auto full = std::make_shared<SellsRequest>(*sale);
    full->isQuotation = true;
    full->taxRateId = 4;
    full->commissionAgent = 5;
    full->packingCharge = 6;
    full->sellingPriceGroupId = QStringLiteral("g");
    full->rpRedeemed = 8;
    full->rpRedeemedAmount = 0.8_money;
    full->tableId = 9;
    full->changeReturn = 1.25_money;
    full->isSync = true;
    full->tableName = QStringLiteral("T9");
    full->transactionId = 4400;
    full->isReturned = true;
    full->isCreditSale = 1;
    full->resumedTransactionId = 4399;
    BinaryReader reader(encode(*full), &registry_);
    const FieldSet fields = reader.readFields();
    EXPECT_EQ(fields.size(), 54);
    EXPECT_EQ(fields.optFlag(6), true);
    EXPECT_EQ(fields.optInteger(7), 4);
    EXPECT_EQ(fields.optInteger(12), 5);
    EXPECT_EQ(fields.optInteger(18), 6);
    EXPECT_EQ(fields.optText(20), QStringLiteral("g"));
    EXPECT_EQ(fields.optInteger(29), 8);
    EXPECT_EQ(fields.optReal(30), 0.8);
    EXPECT_EQ(fields.optInteger(37), 9);
    EXPECT_EQ(fields.optReal(39), 1.25);
    EXPECT_EQ(fields.optText(45), QStringLiteral("T9"));
    EXPECT_EQ(fields.optInteger(50), 4400);
    EXPECT_EQ(fields.flag(51), true);
    EXPECT_EQ(fields.optInteger(60), 1);
    EXPECT_EQ(fields.optInteger(61), 4399);
    for (int unused = 52; unused < 60; ++unused)
        EXPECT_FALSE(fields.contains(std::uint8_t(unused))) << unused;
}

TEST_F(SaleStoredFormTest, SalesRoundTripExactly)
{
    const auto sale = sampleSale();
    auto line = std::make_shared<ProductSellLine>(*sale->products.front());
    line->quantity = 2.5;
    line->modifier = QStringList{QStringLiteral("41"), QStringLiteral("42")};
    line->modifierPrice = QStringList{QStringLiteral("1.5"), QStringLiteral("0")};
    line->modifierQuantity = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    line->modifierSetId = QStringList{QStringLiteral("9"), QStringLiteral("9")};
    line->isModifier = true;
    line->quantityReturned = 0;
    line->sellLineId = 77;
    line->subUnitId = 2;
    auto card = std::make_shared<PaymentSellLine>(10_money, QStringLiteral("card"));
    card->cardNumber = QStringLiteral("4111111111111111");
    card->cardHolderName = QStringLiteral("LEILA HADDAD");
    card->transactionNo1 = QStringLiteral("TX-1");
    card->reservedNumber = 3;
    card->businessId = QStringLiteral("12");
    auto changed = sale->copyWith({.isSynced = true,
                                   .payments = std::vector<PaymentSellLinePtr>{card},
                                   .products = std::vector<ProductSellLinePtr>{line},
                                   .transactionId = 901});
    changed->isReturned = false;
    changed->isCreditSale = 1;
    changed->resumedTransactionId = 55;

    for (const auto &original : {sale, changed}) {
        const auto back = decodeAs<SellsRequest>(encode(*original));
        EXPECT_TRUE(*back == *original);
        EXPECT_EQ(back->toJson().dump(), original->toJson().dump());
    }
    const auto back = decodeAs<SellsRequest>(encode(*changed));
    EXPECT_EQ(back->products.front()->modifierSetId, line->modifierSetId);
    EXPECT_EQ(back->payments.front()->cardNumber, card->cardNumber);
    EXPECT_TRUE(back->isSync);
    EXPECT_FALSE(back->isReturned);

    // A whole change amount (as an earlier version may have stored it) reads as the real.
    const auto stored = encode(*sale);
    const QByteArray realChange = Bytes().field(39).real(9.15).bytes();
    ASSERT_TRUE(stored.contains(realChange));
    QByteArray wholeChange = stored;
    wholeChange.replace(realChange, Bytes().field(39).integer(9).bytes());
    EXPECT_EQ(decodeAs<SellsRequest>(wholeChange)->changeReturn, 9_money);
}

TEST_F(SaleStoredFormTest, CardDataNeverReachesTheStoredBytes)
{
    auto card = std::make_shared<PaymentSellLine>(25_money, QStringLiteral("card"));
    card->cardNumber = QStringLiteral("5500005555555559");
    card->cardHolderName = QStringLiteral("SAMI KARIM");
    card->cardType = QStringLiteral("visa");
    auto sale = sampleSale()->copyWith({.payments = std::vector<PaymentSellLinePtr>{card}});

    for (const QByteArray &bytes : {encode(*card), encode(*sale)}) {
        EXPECT_FALSE(bytes.contains("5500005555555559"));
        EXPECT_FALSE(bytes.contains("SAMI KARIM"));
        EXPECT_TRUE(bytes.contains("visa"));
    }
    const auto back = decodeAs<SellsRequest>(encode(*sale));
    EXPECT_EQ(back->payments.front()->cardNumber, QStringLiteral("5500005555555559"));
    EXPECT_EQ(back->toJson()["sells"][0]["payments"][0]["card_holder_name"], "SAMI KARIM");

    // Written in clear by an earlier version: read as it is, sealed at the next write.
    const QByteArray legacy = fieldsOnly([](FieldsWriter &f) {
        f.real(0, 5.0).text(1, QStringLiteral("card")).text(3, QStringLiteral("4000000000000002"));
    });
    const auto legacyLine = decodeAs<PaymentSellLine>(legacy);
    EXPECT_EQ(legacyLine->cardNumber, QStringLiteral("4000000000000002"));
    EXPECT_FALSE(encode(*legacyLine).contains("4000000000000002"));

    // No working protected store: the write fails rather than storing the card in clear.
    auto broken = std::make_shared<InMemoryProtectedStore>();
    broken->setAvailable(false);
    registry_ = appAdapters(broken);
    EXPECT_THROW(encode(*sale), BoxError);
    EXPECT_NO_THROW(encode(*sampleSale()));
}

// Amounts kept as reals by an earlier build: one worked out with more than four places reads
// as the amount rounded at four (and is written back so); a stored real that is no amount
// fails the record instead of reading as some other figure.
TEST_F(SaleStoredFormTest, StoredAmountsReadAsExactAmounts)
{
    struct Case {
        double stored;
        std::optional<Money> read; // nothing: the record cannot be read
    };
    const Case cases[] = {
        {20.85, 20.85_money},
        {8.695652173913043, 8.6957_money},
        {0.00005, 0.0001_money},
        {-2.34565, -2.3457_money},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {1e19, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const QByteArray bytes = fieldsOnly([&](FieldsWriter &f) { f.real(0, c.stored).text(1, QStringLiteral("cash")); });
        if (!c.read) {
            EXPECT_THROW(decode(bytes, PaymentSellLine::kTypeId), DecodeError);
            continue;
        }
        const auto line = decodeAs<PaymentSellLine>(bytes);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->amount, *c.read);
        // Written back as the real that spells the amount.
        EXPECT_TRUE(encode(*line).contains(Bytes().field(0).real(c.read->toDouble()).bytes()));
    }
}

// The sale's total is held as an amount and stored and sent as its decimal text: a text another
// build stored reads as the amount it spells and is written back in the one form; a text that
// spells no amount leaves the sale readable, without a total.
TEST_F(SaleStoredFormTest, TheTotalIsStoredAndSentAsItsDecimalText)
{
    const QByteArray golden = encode(*sampleSale());
    const QByteArray goldenTotal = Bytes().field(43).text("20.85").bytes();
    ASSERT_TRUE(golden.contains(goldenTotal));
    struct Case {
        const char *stored;
        std::optional<Money> read;
        const char *written; // nothing: written absent, sent as null
    };
    const Case cases[] = {
        {"20.85", 20.85_money, "20.85"},    {"100.0", 100_money, "100.0"},       {"100.0000", 100_money, "100.0"},
        {"12.3456", 12.3456_money, "12.3456"}, {"0.0", 0_money, "0.0"},        {"n/a", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        QByteArray bytes = golden;
        bytes.replace(goldenTotal, Bytes().field(43).text(c.stored).bytes());
        const auto sale = decodeAs<SellsRequest>(bytes);
        ASSERT_TRUE(sale);
        EXPECT_EQ(sale->finalTotal, c.read);
        const QByteArray written = encode(*sale);
        const auto sent = sale->toJson()["sells"][0]["final_total"];
        if (c.written) {
            EXPECT_TRUE(written.contains(Bytes().field(43).text(c.written).bytes()));
            EXPECT_EQ(sent, c.written);
        } else {
            EXPECT_TRUE(written.contains(Bytes().field(43).absent().bytes()));
            EXPECT_TRUE(sent.is_null());
        }
    }
}

// A record that calls itself a return but is none of the till's returns.
class FakeReturn final : public SellRequestModel {
public:
    QString modelId() const override { return QStringLiteral("RN-1001"); }
    bool isSynced() const override { return false; }
    nlohmann::ordered_json toJson() const override { return nlohmann::ordered_json::object(); }
    SellRequestModelType type() const override { return SellRequestModelType::sellReturn; }
};

TEST_F(SaleStoredFormTest, FieldZeroTellsSalesFromReturns)
{
    const SellsRequestModelAdapter adapter;
    const QByteArray saleBytes = encode(*sampleSale());
    const QByteArray returnLike = fieldsOnly([](FieldsWriter &f) {
        f.integer(0, 0).text(3, QStringLiteral("1001")).flag(7, true);
    });

    // Field 0 holding 0 (as an integer or a real): the return reads it, never the sale.
    const auto asReturn =
        std::dynamic_pointer_cast<const SellReturnRequest>(decodeWith(adapter, returnLike));
    ASSERT_TRUE(asReturn);
    EXPECT_EQ(asReturn->invoiceNo, QStringLiteral("1001"));
    EXPECT_TRUE(asReturn->isSync);
    const auto realZero = fieldsOnly([](FieldsWriter &f) { f.real(0, 0.0).flag(7, false); });
    EXPECT_TRUE(std::dynamic_pointer_cast<const SellReturnRequest>(decodeWith(adapter, realZero)));
    // A return is written by the return itself, the same bytes as its own stored form.
    BinaryWriter own(&registry_);
    SellReturnRequest::writeStored(own, *asReturn);
    EXPECT_EQ(encodeWith(adapter, *asReturn), own.bytes());
    EXPECT_TRUE(*std::dynamic_pointer_cast<const SellReturnRequest>(
                    decodeWith(adapter, encodeWith(adapter, *asReturn))) == *asReturn);
    // Something that is neither a sale nor one of the till's returns is refused.
    EXPECT_THROW(encodeWith(adapter, FakeReturn()), BoxError);

    // Anything else is a sale, written by the sale itself.
    const auto asSale = decodeWith(adapter, saleBytes);
    ASSERT_TRUE(std::dynamic_pointer_cast<const SellsRequest>(asSale));
    EXPECT_EQ(encodeWith(adapter, *asSale), saleBytes);
    BinaryWriter ownSale(&registry_);
    SellsRequest::writeStored(ownSale, *sampleSale());
    EXPECT_EQ(ownSale.bytes(), saleBytes);

    // Field 0 absent or of another kind: taken as a sale, which then cannot be read.
    struct Case {
        const char *name;
        std::function<void(FieldsWriter &)> write;
    };
    const auto rest = [](FieldsWriter &f) {
        f.text(2, QStringLiteral("7")).field(40).beginList(0);
        f.field(41).beginList(0);
        f.flag(42, false).flag(51, false);
    };
    const std::vector<Case> broken = {
        {"field 0 absent", [&](FieldsWriter &f) { rest(f); }},
        {"field 0 text", [&](FieldsWriter &f) { f.text(0, QStringLiteral("0")); rest(f); }},
        {"contact id missing", [](FieldsWriter &f) {
             f.integer(0, 1).field(40).beginList(0);
             f.field(41).beginList(0);
             f.flag(42, false).flag(51, false);
         }},
        {"contact id a number", [](FieldsWriter &f) {
             f.integer(0, 1).integer(2, 7).field(40).beginList(0);
             f.field(41).beginList(0);
             f.flag(42, false).flag(51, false);
         }},
        {"is_sync missing", [](FieldsWriter &f) {
             f.integer(0, 1).text(2, QStringLiteral("7")).field(40).beginList(0);
             f.field(41).beginList(0);
             f.flag(51, false);
         }},
        {"payments missing", [](FieldsWriter &f) {
             f.integer(0, 1).text(2, QStringLiteral("7")).field(40).beginList(0);
             f.flag(42, false).flag(51, false);
         }},
    };
    for (const auto &c : broken)
        EXPECT_THROW(decode(fieldsOnly(c.write), 39), DecodeError) << c.name;
    const auto minimal = fieldsOnly([&](FieldsWriter &f) { f.integer(0, 1); rest(f); });
    EXPECT_NO_THROW(decode(minimal, 39));

    // Short input fails in the reader.
    EXPECT_THROW(decode(saleBytes.left(saleBytes.size() - 3), 39), DecodeError);
}

TEST(SaleBox, SalesSurviveReopeningTheDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    const auto protectedStore = newProtectedStore();
    const QString dbDir = dir.filePath(QStringLiteral("db"));
    runTask(openBoxDatabase(dbDir, protectedStore));
    auto card = std::make_shared<PaymentSellLine>(20.85_money, QStringLiteral("card"));
    card->cardNumber = QStringLiteral("4242424242424242");
    const auto sale = sampleSale()->copyWith({.payments = std::vector<PaymentSellLinePtr>{card}});
    PosBoxManager::box(QStringLiteral("SellsRequest")).put(sale->modelId(), sale);
    PosBoxManager::closeDatabase();

    runTask(openBoxDatabase(dbDir, protectedStore));
    const auto back = PosBoxManager::box(QStringLiteral("SellsRequest"))
                          .get<SellsRequest>(QStringLiteral("POS-1001"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *sale);
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar::test
