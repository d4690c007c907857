/*
 * Pins the two shapes an expense leaves the program in, upload JSON and stored bytes, and what the
 * loader accepts back. The tests start from formExpense and change single fields, so each expected
 * map or record differs from the base for a visible reason. Stored-form tests need the adapters
 * registered first, because writer and reader both work through the same registry. A record is
 * written with its type tag, read back through that tag, cast to its class and compared by value.
 * Expense categories get the same round trip, plus a set of maps that must be refused.
 */
#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/payment_account/data/model/payment_line.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

using test::operator""_money;

using json = nlohmann::json;

// Nine fields are set and the rest stay at their defaults, so the first test can show which unset
// fields still reach the upload map: tax_id goes out as null, while contact_id has no key.
ExpenseRequest formExpense()
{
    ExpenseRequest e;
    e.id = 1767000000123456;
    e.locationId = 2;
    e.finalTotal = 42.75_money;
    e.transactionDate = QStringLiteral("2026-01-05 09:30:00");
    e.expenseFor = 8;
    e.additionalNotes = QStringLiteral("taxi");
    // A present but empty list is different from no list: it uploads as [] here and as null after
    // a reset, and storage must keep the two apart.
    e.payment = ExpenseRequest::Payments{};
    e.expenseCategoryId = 3;
    e.refNo = QString();
    return e;
}

// ordered_json iterates in insertion order, so comparing this vector checks the key order as well
// as the key set; plain json would hand the keys back sorted.
std::vector<std::string> keysOf(const nlohmann::ordered_json &map)
{
    std::vector<std::string> keys;
    for (const auto &item : map.items())
        keys.push_back(item.key());
    return keys;
}

TEST(ExpenseRecord, UploadMapOfAFormExpense)
{
    const auto e = formExpense();
    EXPECT_EQ(e.toJson().dump(),
              R"({"local_id":"1767000000123456 Expense","location_id":2,"final_total":42.75,)"
              R"("transaction_date":"2026-01-05 09:30:00","tax_id":null,"expense_for":8,)"
              R"("additional_notes":"taxi","payment":[],"expense_category_id":3})");
}

TEST(ExpenseRecord, OptionalKeysAppearOnlyWhenPresentAndInOrder)
{
    auto e = formExpense();
    e.refNo = QStringLiteral("R-1");
    // Clearing the date drops its key, whereas clearing the payment below keeps the key with a
    // null value.
    e.transactionDate.reset();
    e.contactId = 4;
    // Zero is still a present value, so is_refund must appear; testing the number for truth
    // instead of presence would lose it.
    e.isRefund = 0;
    e.isRecurring = 1;
    e.recurInterval = 2;
    e.recurIntervalType = QStringLiteral("months");
    e.subscriptionRepeatOn = 5;
    e.subscriptionNo = QStringLiteral("S1");
    e.recurRepetitions = 6;
    e.payment.reset();
    const auto map = e.toJson();
    EXPECT_EQ(keysOf(map),
              (std::vector<std::string>{
                  "local_id", "ref_no", "location_id", "final_total", "tax_id", "expense_for",
                  "contact_id", "additional_notes", "is_refund", "is_recurring",
                  "recur_interval", "recur_interval_type", "subscription_repeat_on",
                  "subscription_no", "recur_repetitions", "payment", "expense_category_id"}));
    EXPECT_TRUE(map["payment"].is_null());
}

TEST(ExpenseRecord, SyncedExpenseKeepsLocalIdButIsKeyedByTheBareNumber)
{
    auto e = formExpense();
    EXPECT_EQ(e.modelId(), QStringLiteral("1767000000123456 Expense"));
    e.synced = true;
    EXPECT_EQ(e.modelId(), QStringLiteral("1767000000123456"));
    EXPECT_EQ(e.toJson()["local_id"], "1767000000123456 Expense");
    EXPECT_FALSE(e.toJson().contains("synced"));
}

class ExpenseStoredForm : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so registration always starts from an empty
    // registry.
    void SetUp() override { PosBoxManager::registerAdapters(registry_, appBoxTable(test::newProtectedStore())); }
    QByteArray write(const StoredObject &record)
    {
        BinaryWriter writer(&registry_);
        writer.writeRecord(record);
        return writer.takeBytes();
    }
    // The atEnd check catches a reader that returns a plausible record but leaves bytes behind,
    // which would shift whatever is read next.
    RecordPtr read(const QByteArray &bytes)
    {
        BinaryReader reader(bytes, &registry_);
        auto record = reader.read().record();
        EXPECT_TRUE(reader.atEnd());
        return record;
    }
    AdapterRegistry registry_;
};

TEST_F(ExpenseStoredForm, AllNineteenFieldsReadBackWithPayments)
{
    auto e = std::make_shared<ExpenseRequest>(formExpense());
    // 0x48 is 72, the sum 32 + 40, and 0x13 is 19. The count covers all fields even though this
    // expense leaves ten of them unset.
    const QByteArray emptyPayments = write(*e);
    // tag 32 + 40, then the count 19 and field 0 first
    EXPECT_EQ(emptyPayments.left(3).toHex(), QByteArray("481300"));
    auto back = std::dynamic_pointer_cast<const ExpenseRequest>(read(emptyPayments));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *e);
    ASSERT_TRUE(back->payment.has_value());
    EXPECT_TRUE(back->payment->empty());

    auto full = std::make_shared<ExpenseRequest>(formExpense());
    // These ten fields and the nine from formExpense make up the nineteen, so a field lost by the
    // writer or the reader shows up in the comparison.
    full->synced = true;
    full->taxId = 1;
    full->contactId = 2;
    full->isRefund = 0;
    full->isRecurring = 0;
    full->recurInterval = 1;
    full->recurIntervalType = QStringLiteral("days");
    full->subscriptionRepeatOn = 3;
    full->subscriptionNo = QStringLiteral("S");
    full->recurRepetitions = 4;
    full->refNo = QStringLiteral("R-9");
    auto pay = std::make_shared<PaymentLine>(QStringLiteral("42.75"), QStringLiteral("cash"),
                                             QStringLiteral("2026-01-05 09:30:00"));
    pay->accountId = 6;
    full->payment = ExpenseRequest::Payments{pay};
    back = std::dynamic_pointer_cast<const ExpenseRequest>(read(write(*full)));
    ASSERT_TRUE(back);
    // The reader builds new payment objects, so this holds only if equality compares the payment
    // lines by content and not by pointer.
    EXPECT_TRUE(*back == *full);
    EXPECT_EQ(back->modelId(), QStringLiteral("1767000000123456"));

    full->payment.reset();
    back = std::dynamic_pointer_cast<const ExpenseRequest>(read(write(*full)));
    EXPECT_FALSE(back->payment.has_value());
}

TEST_F(ExpenseStoredForm, MissingRequiredFieldsFailToLoad)
{
    // An expense record holding only field 0.
    QByteArray bytes;
    // The bytes are the type tag 72, a count of one, field number 0 and the value kind 1 for an
    // integer, whose payload is an eight-byte double.
    bytes.append(char(32 + 40)).append(char(1)).append(char(0)).append(char(1));
    const double id = 5;
    bytes.append(reinterpret_cast<const char *>(&id), 8);
    EXPECT_THROW(read(bytes), DecodeError);
    // A buffer cut short.
    EXPECT_THROW(read(write(formExpense()).chopped(3)), BoxError);
}

TEST(ExpenseCategoryRecord, DownloadedMapsAreCheckedAndKept)
{
    const auto c = ExpenseCategory::fromMap(json::parse(
        R"({"id": 3, "name": "Fuel", "code": null, "parent_id": 1, "created_at": "a",
            "updated_at": "b", "sub_categories": [{"id": 4}]})"));
    // The map has no business_id, and that becomes the text "null", while the missing deleted_at
    // stays a real null. The numeric parent_id 1 turns into the text "1".
    EXPECT_EQ(c->businessId, QStringLiteral("null"));
    EXPECT_EQ(c->parentId, QStringLiteral("1"));
    EXPECT_EQ(c->toJson().dump(),
              R"({"id":3,"name":"Fuel","business_id":"null","code":null,"parent_id":"1",)"
              R"("deleted_at":null,"created_at":"a","updated_at":"b","sub_categories":[{"id":4}]})");

    AdapterRegistry registry;
    PosBoxManager::registerAdapters(registry, appBoxTable(test::newProtectedStore()));
    BinaryWriter writer(&registry);
    writer.writeRecord(*c);
    BinaryReader reader(writer.bytes(), &registry);
    const auto back = std::dynamic_pointer_cast<const ExpenseCategory>(reader.read().record());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *c);

    // In order: sub_categories missing, id as text, name as a number, code as a number. Unlike
    // parent_id, these fields are not converted.
    const char *rejected[] = {
        R"({"id": 3, "name": "Fuel", "created_at": "a", "updated_at": "b"})",
        R"({"id": "3", "name": "Fuel", "created_at": "a", "updated_at": "b", "sub_categories": []})",
        R"({"id": 3, "name": 7, "created_at": "a", "updated_at": "b", "sub_categories": []})",
        R"({"id": 3, "name": "F", "code": 1, "created_at": "a", "updated_at": "b", "sub_categories": []})",
    };
    for (const char *map : rejected) {
        SCOPED_TRACE(map);
        EXPECT_THROW(ExpenseCategory::fromMap(json::parse(map)), std::invalid_argument);
    }
}

} // namespace
} // namespace quillomar
