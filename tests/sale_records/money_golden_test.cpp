// Golden forms of the amounts the till writes: the texts that go on the wire and the bytes that
// are stored. Money is written by one writer; these pin what it gives for amounts a shop
// already holds, so that stored records and the back-end keep reading them as before.
#include "sale_support.h"

#include "features/expenses/data/model/expense_request.h"
#include "features/sell_return/domain/partial_return_service.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "support/app_adapters.h"
#include "utils/backend_value.h"
#include "utils/money.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>

namespace quillomar::test {
namespace {

// A final cash sale of whole cents: three of one item at 11.50 with tax, 20 % off.
std::shared_ptr<SellsRequest> centsSale()
{
    auto sale = sampleSale();
    auto line = std::make_shared<ProductSellLine>(*sale->products.front());
    line->sellLineId = 901;
    line->quantity = 3;
    line->unitPrice = 10.0_money;
    line->unitPriceIncTax = 11.5_money;
    line->discountAmount = 0.0_money;
    line->note.reset();
    sale->products = {line};
    sale->changeReturn = 2.4_money;
    sale->discountAmount = 20.0_money;
    sale->discountType = QStringLiteral("percentage");
    sale->finalTotal = 27.6_money;
    sale->invoiceNo = QStringLiteral("POS-1002");
    sale->salesNote.reset();
    sale->transactionId = 5001;
    sale->isSync = true;
    return sale;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

TEST(MoneyGolden, UploadOfASaleAReturnAndAnExpenseIsExactText)
{
    const auto sale = centsSale();
    const ReturnableSale returnable = PartialReturnService::evaluate(sale, {});
    ASSERT_FALSE(returnable.blockReason);
    const auto refund = PartialReturnService::build(
        returnable, {{0, 1.0}}, QStringLiteral("Walk-in"),
        std::chrono::sys_time<std::chrono::microseconds>(std::chrono::microseconds(1772356502123000)));

    // The date follows the machine's time zone; the amounts are what is pinned.
    refund->transactionDate = QStringLiteral("2026-03-01 09:15:02.123");

    auto expense = std::make_shared<ExpenseRequest>();
    expense->id = 1772356502123456;
    expense->locationId = 2;
    expense->finalTotal = 12.35_money;
    expense->transactionDate = QStringLiteral("2026-03-01 09:20:00");
    expense->expenseCategoryId = 4;

    auto unsent = std::make_shared<SellsRequest>(*sale);
    unsent->isSync = false;
    unsent->transactionId.reset();
    SyncManagerCompactRequest request;
    request.sellRequests = {unsent};
    request.expenseRequests = {expense};
    const std::string body = request.toMap().dump();
    EXPECT_EQ(body,
              R"({"sell_requests":[{"sells":[{"location_id":"2","user_id":null,"contact_id":"7",)"
              R"("selling_price_group_id":null,"products":[{"product_id":"15","variation_id":31,"quantity":3,)"
              R"("unit_price":10.0,"unit_price_inc_tax":11.5,"children_type":"","sell_line_id":901,)"
              R"("tax_rate_id":3,"discount_amount":0.0,"discount_type":"fixed"}],)"
              R"("payments":[{"amount":30.0,"method":"cash","account_id":null}],"final_total":"27.6",)"
              R"("transaction_date":"2026-03-01 09:15:02.123","invoice_no":"POS-1002","status":"final",)"
              R"("discount_amount":20.0,"discount_type":"percentage","shipping_charges":0.0,)"
              R"("change_return":2.4,"local_id":"POS-1002"}]}],"sell_return_requests":[],)"
              R"("expense_requests":[{"local_id":"1772356502123456 Expense","location_id":2,)"
              R"("final_total":12.35,"transaction_date":"2026-03-01 09:20:00","tax_id":null,)"
              R"("expense_for":null,"additional_notes":null,"payment":null,"expense_category_id":4}],)"
              R"("add_customer_requests":[],"product_requests":[]})");
    EXPECT_EQ(refund->toJson().dump(),
              R"({"is_sync":false,"sell_type":0,"transaction_id":5001,)"
              R"("transaction_date":"2026-03-01 09:15:02.123","invoice_no":"POS-1002","discount_amount":20,)"
              R"("discount_type":"percentage","products":[{"sell_line_id":901,"quantity":1,)"
              R"("unit_price_inc_tax":11.5,"product_id":"15","variation_id":"31"}],"final_total":9.2,)"
              R"("location_id":"2","customer_name":"Walk-in","return_key":"hg8xc4h3w8"})");

    const AdapterRegistry registry = appAdapters(newProtectedStore());
    BinaryWriter writer(&registry);
    writer.writeRecord(*refund);
    EXPECT_EQ(hex(writer.bytes()).toStdString(),
              "470c000100000000000000000101000000000089b340020417000000323032362d30332d30312030393a31353a30322e313233"
              "030408000000504f532d313030320401000000000000344005040a00000070657263656e74616765060a010000003d"
              "0500010000000000288c400101000000000000f03f02020000000000002740030402000000313504040200000033"
              "310703000802666666666666224009040700000057616c6b2d696e0a0401000000320b040a00000068673878633468337738");
}

// The texts the till writes for amounts that already have whole cents.
TEST(MoneyGolden, AmountTextsOfWholeCents)
{
    struct Case {
        double value;
        const char *total;  // a sale's "final_total"
        const char *cents;  // the register's "amount" and "closing_amount"
        const char *four;   // a customer's balance due
    };
    const Case cases[] = {
        {100.0, "100.0", "100.00", "100.0000"},
        {20.85, "20.85", "20.85", "20.8500"},
        {29.75, "29.75", "29.75", "29.7500"},
        {0.5, "0.5", "0.50", "0.5000"},
        {-12.5, "-12.5", "-12.50", "-12.5000"},
        {1234567.89, "1234567.89", "1234567.89", "1234567.8900"},
        {0.0, "0.0", "0.00", "0.0000"},
        {0.1 + 0.2, "0.3", "0.30", "0.3000"}, // the one text that changed: the cent the customer pays
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numberText(roundedMoney(c.value, 2)).toStdString(), c.total) << c.value;
        EXPECT_EQ(moneyText(c.value, 2).toStdString(), c.cents) << c.value;
        EXPECT_EQ(Money::orZero(c.value).text(Money::kPlaces).toStdString(), c.four) << c.value;
    }
    // Amounts as the back-end writes them read as the same four-decimal amount.
    for (const char *text : {"29.7500", "29.75", " 29.750 ", "2.975e1"})
        EXPECT_EQ(backendDecimal4(QStringView(QString::fromLatin1(text)))->units(), 297500) << text;
}

} // namespace
} // namespace quillomar::test
