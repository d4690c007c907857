// The end of a cashier's day run by the real application against the local back-end: a return
// and an expense after the day's sales, the register closed with the counted cash, the receipts
// printed, the log-out; then both sides checked.

#include "support/till_day.h"
#include "support/till_day_close.h"

#include "features/expenses/data/model/expense_request.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillomar::test {
namespace {

using ClosingDayTest = TillDay;

TEST_F(ClosingDayTest, ReturnExpenseAndClosingAgreeOnBothSidesAndTheReceiptsRender)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    const qint64 openingCents = 15000;
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));

    // Two cash sales, the first with two lines.
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const QString first = payCash();
    ASSERT_FALSE(first.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    const QString second = payCash();
    ASSERT_FALSE(second.isEmpty()) << shown();
    const QStringList invoices{first, second};
    std::map<QString, qint64> totals;
    for (const QString &invoice : invoices)
        totals[invoice] = textCents(*storedSale(invoice)->finalTotal);

    pushNow();
    for (const QString &invoice : invoices)
        ASSERT_TRUE(spinUntil([&] { return storedSale(invoice) && storedSale(invoice)->isSync; }, 10000)) << shown();

    // Part of the first sale comes back: one unit of its second line.
    DayReturn refund;
    ASSERT_NO_FATAL_FAILURE(returnOneUnit(*this, first, 1, refund));
    EXPECT_GT(refund.refundCents, 0);
    EXPECT_LT(refund.refundCents, totals[first]);
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("12.35"), expenseId));
    const qint64 expenseCents = 1235;

    pushNow();
    const auto returnSynced = [&] {
        const auto held = PosBoxManager().sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
        return held && held->isSync;
    };
    ASSERT_TRUE(spinUntil(returnSynced, 10000)) << shown();
    ASSERT_TRUE(spinUntil([&] { return storedExpense(expenseId) && storedExpense(expenseId)->synced; }, 10000))
        << shown();

    // The receipts of the day show their sales' totals.
    for (const QString &invoice : invoices) {
        QByteArray pdf;
        ASSERT_NO_FATAL_FAILURE(printSaleReceipt(*this, invoice, pdf));
        const auto text = pdfText(pdf, dir.path());
        if (!text)
            GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
        EXPECT_TRUE(text->contains(invoice)) << invoice.toStdString() << "\n" << text->toStdString();
        EXPECT_TRUE(text->contains(amountText(totals[invoice]))) << amountText(totals[invoice]).toStdString() << "\n"
                                                                 << text->toStdString();
    }

    // The closing dialog expects the float, plus the cash sales, less the cash refund and the
    // cash expense; the cashier counts exactly that.
    const qint64 expected = openingCents + totals[first] + totals[second] - refund.refundCents - expenseCents;
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(closeRegister(*this, QString(), QStringLiteral("Counted twice, all in order"), closing));
    EXPECT_EQ(closing.offeredCountedCash.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-expected-cash")].toStdString(),
              amountText(expected).toStdString());
    for (const char *row : {"register-sales-cash", "register-total-sales"})
        EXPECT_EQ(closing.summaryRows[QString::fromLatin1(row)].toStdString(),
                  amountText(totals[first] + totals[second]).toStdString())
            << row;

    // The back-end's register is closed with the counted cash, and what it booked on it comes to
    // the same expected cash.
    const test::ShiftBackendFake::Register *closedRegister = nullptr;
    for (const auto &reg : server->shifts().registers)
        closedRegister = &reg;
    ASSERT_NE(closedRegister, nullptr);
    EXPECT_EQ(closedRegister->status.toStdString(), "closed");
    EXPECT_EQ(closedRegister->closingAmount.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(std::llround(closedRegister->expectedCash * 100), expected);

    // The back-end holds each sale, the return and the expense once, with the device's amounts;
    // the device marks each synced (a sale with the back-end's id, the return with the id of the
    // sale it returns).
    const auto &uploads = server->uploads();
    ASSERT_EQ(uploads.sales().size(), 2u);
    for (const QString &invoice : invoices) {
        const auto *held = uploads.sale(invoice);
        ASSERT_NE(held, nullptr) << invoice.toStdString();
        EXPECT_EQ(held->deliveries, 1);
        EXPECT_EQ(textCents(rowText(held->row, "final_total")), totals[invoice]);
        const auto synced = storedSale(invoice);
        ASSERT_TRUE(synced && synced->isSync && synced->transactionId);
        EXPECT_EQ(*synced->transactionId, held->id);
    }
    ASSERT_EQ(uploads.returns().size(), 1u);
    const auto &heldReturn = uploads.returns().front();
    EXPECT_EQ(heldReturn.deliveries, 1);
    EXPECT_EQ(textCents(rowText(heldReturn.row, "final_total")), refund.refundCents);
    EXPECT_EQ(heldReturn.row["return_parent_id"], uploads.sale(first)->id);
    const auto deviceReturn = PosBoxManager().sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
    ASSERT_TRUE(deviceReturn && deviceReturn->isSync && deviceReturn->transactionId);
    EXPECT_EQ(*deviceReturn->transactionId, uploads.sale(first)->id);
    ASSERT_EQ(uploads.expenses().size(), 1u);
    const auto &heldExpense = uploads.expenses().front();
    EXPECT_EQ(heldExpense.deliveries, 1);
    EXPECT_EQ(textCents(rowText(heldExpense.row, "final_total")), expenseCents);
    EXPECT_EQ(rowText(heldExpense.row, "local_id"), storedExpense(expenseId)->localId());

    // The day ends on the sign-in screen.
    ASSERT_NO_FATAL_FAILURE(logOut(*this));
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

// The same steps in another order and without a push of their own: the expense first, the
// return straight after the sale, the receipt after the closing. Closing the register uploads
// what waits first, so the closing figures and the back-end still hold everything once.
TEST_F(ClosingDayTest, StepsInAnotherOrderWithoutAPushStillCloseOnEverything)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("80.5")));
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("4.2"), expenseId));
    ASSERT_NO_FATAL_FAILURE(scanProduct(5));
    ASSERT_NO_FATAL_FAILURE(scanProduct(6));
    const QString sale = payCash();
    ASSERT_FALSE(sale.isEmpty()) << shown();
    const qint64 total = textCents(*storedSale(sale)->finalTotal);
    DayReturn refund;
    ASSERT_NO_FATAL_FAILURE(returnOneUnit(*this, sale, 0, refund));

    const qint64 expected = 8050 + total - refund.refundCents - 420;
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(closeRegister(*this, QString(), QString(), closing));
    EXPECT_EQ(closing.offeredCountedCash.toStdString(), amountText(expected).toStdString());

    QByteArray pdf;
    ASSERT_NO_FATAL_FAILURE(printSaleReceipt(*this, sale, pdf));
    if (const auto text = pdfText(pdf, dir.path()))
        EXPECT_TRUE(text->contains(amountText(total))) << text->toStdString();

    const auto &uploads = server->uploads();
    ASSERT_EQ(uploads.sales().size(), 1u);
    ASSERT_EQ(uploads.returns().size(), 1u);
    ASSERT_EQ(uploads.expenses().size(), 1u);
    EXPECT_EQ(textCents(rowText(uploads.sale(sale)->row, "final_total")), total);
    EXPECT_EQ(textCents(rowText(uploads.returns().front().row, "final_total")), refund.refundCents);
    EXPECT_EQ(textCents(rowText(uploads.expenses().front().row, "final_total")), 420);
    EXPECT_EQ(server->shifts().registers.back().closingAmount.toStdString(), amountText(expected).toStdString());

    ASSERT_NO_FATAL_FAILURE(logOut(*this));
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

} // namespace
} // namespace quillomar::test
