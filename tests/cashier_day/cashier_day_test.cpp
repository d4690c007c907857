// A cashier's day run by the real application against the local back-end, checked afterwards on
// both sides.

#include "support/till_day.h"
#include "support/till_day_close.h"
#include "support/till_day_sales.h"

#include "features/sell/data/model/sell_lines.h"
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

// The day runs in the sample business (signed in with the sample account) and once in a
// business signed up on the spot, whose starter catalogue holds the products the day sells.
class CashierDayTest : public TillDay, public ::testing::WithParamInterface<bool> {
protected:
    bool signedUp() const { return GetParam(); }
};

bool allSynced(const QStringList &invoices)
{
    for (const QString &invoiceNo : invoices) {
        const auto stored = TillDay::storedSale(invoiceNo);
        if (!stored || !stored->isSync)
            return false;
    }
    return true;
}

// The back-end holds the sale once, with the device's total and payment lines to the cent, and
// the device marks it synced with the back-end's id.
void expectHeldOnceAsOnDevice(const test::SyncBackendFake &uploads, const QString &invoiceNo)
{
    SCOPED_TRACE(invoiceNo.toStdString());
    const auto sale = TillDay::storedSale(invoiceNo);
    ASSERT_NE(sale, nullptr);
    const auto *held = uploads.sale(invoiceNo);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->deliveries, 1);
    EXPECT_EQ(rowText(held->row, "invoice_no"), invoiceNo);
    ASSERT_TRUE(sale->finalTotal);
    EXPECT_EQ(textCents(rowText(held->row, "final_total")), textCents(*sale->finalTotal));

    // The payment lines as the back-end keeps them; the change given back is a row of its own.
    std::vector<std::pair<QString, qint64>> heldPayments;
    for (const auto &line : held->row["payment_lines"])
        if (rowText(line, "is_return") != QLatin1String("1"))
            heldPayments.emplace_back(rowText(line, "method"), textCents(rowText(line, "amount")));
    std::vector<std::pair<QString, qint64>> devicePayments;
    for (const auto &line : sale->payments)
        devicePayments.emplace_back(line->method, std::llround(line->amount * 100));
    EXPECT_EQ(heldPayments, devicePayments);

    EXPECT_TRUE(sale->isSync);
    ASSERT_TRUE(sale->transactionId);
    EXPECT_EQ(*sale->transactionId, held->id);
}

TEST_P(CashierDayTest, EveryRecordOfTheDayReachesTheBackEndOnceAsTheDeviceKeepsItAndTheRegisterCloses)
{
    startApplication();
    if (signedUp())
        ASSERT_NO_FATAL_FAILURE(signUp());
    else
        ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));

    // Two products scanned, sold for cash with change, uploaded once.
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const QString cash = payCash();
    ASSERT_FALSE(cash.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return allSynced({cash}); }, 10000));
    const auto &first = server->uploads(business);
    ASSERT_EQ(first.sales().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(expectHeldOnceAsOnDevice(server->uploads(business), cash));
    // A second push sends nothing again.
    pushNow();
    EXPECT_EQ(first.sales().size(), 1u);
    EXPECT_EQ(first.sale(cash)->deliveries, 1);

    // By card.
    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    const QString card = payByCard(*this);
    ASSERT_FALSE(card.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));

    // Half in cash, the rest by card.
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    ASSERT_NO_FATAL_FAILURE(scanProduct(4));
    const QString split = payCashAndCard(*this);
    ASSERT_FALSE(split.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));

    // A draft: kept, the cart clears, opened again from the drafts and paid by card. It stays
    // on the device until it is paid.
    ASSERT_NO_FATAL_FAILURE(scanProduct(5));
    ASSERT_NO_FATAL_FAILURE(scanProduct(9));
    const QString draft = saveDraft(*this);
    ASSERT_FALSE(draft.isEmpty()) << shown();
    pushNow();
    EXPECT_EQ(server->uploads(business).sale(draft), nullptr);
    ASSERT_NO_FATAL_FAILURE(openDraft(*this, draft));
    EXPECT_EQ(payByCard(*this), draft);
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));
    EXPECT_EQ(storedSale(draft)->status, QStringLiteral("final"));

    // Suspended: held on the back-end, listed there, resumed into the cart and paid in cash;
    // then no longer listed.
    EXPECT_EQ(listedSuspended(*this), QStringList());
    ASSERT_NO_FATAL_FAILURE(scanProduct(6));
    const QString suspended = suspendSale(*this, QStringLiteral("back after lunch"));
    ASSERT_FALSE(suspended.isEmpty()) << shown();
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return allSynced({suspended}); }, 10000)) << shown();
    const auto heldSuspended = storedSale(suspended)->transactionId;
    ASSERT_TRUE(heldSuspended);
    ASSERT_NO_FATAL_FAILURE(resumeSuspended(*this, *heldSuspended));
    const QString resumed = payCash();
    ASSERT_FALSE(resumed.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));
    EXPECT_NE(resumed, suspended);
    EXPECT_EQ(storedSale(resumed)->resumedTransactionId, heldSuspended);
    EXPECT_EQ(textCents(*storedSale(resumed)->finalTotal), textCents(*storedSale(suspended)->finalTotal));

    pushNow();
    ASSERT_TRUE(spinUntil([&] { return allSynced({card, split, draft, resumed}); }, 10000)) << shown();
    EXPECT_EQ(listedSuspended(*this), QStringList());

    // The line is down: two sales are kept on the device, the push fails without a word and
    // loses nothing; once the back-end is back, the push uploads them.
    stopBackend();
    ASSERT_NO_FATAL_FAILURE(scanProduct(7));
    const QString offline1 = payCash();
    ASSERT_FALSE(offline1.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));
    ASSERT_NO_FATAL_FAILURE(scanProduct(8));
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const QString offline2 = payCash();
    ASSERT_FALSE(offline2.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));
    pushNow();
    for (const QString &invoiceNo : {offline1, offline2}) {
        const auto kept = storedSale(invoiceNo);
        ASSERT_NE(kept, nullptr) << invoiceNo.toStdString();
        EXPECT_FALSE(kept->isSync);
        EXPECT_EQ(kept->status, QStringLiteral("final"));
    }
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(startBackend());
    EXPECT_EQ(server->uploads(business).sale(offline1), nullptr);
    EXPECT_EQ(server->uploads(business).sale(offline2), nullptr);
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return allSynced({offline1, offline2}); }, 10000)) << shown();

    // Both sides, every sale of the day; one more push changes nothing.
    pushNow();
    const QStringList day{cash, card, split, draft, suspended, resumed, offline1, offline2};
    EXPECT_EQ(server->uploads(business).sales().size(), std::size_t(day.size()));
    EXPECT_EQ(PosBoxManager::sellsBox().length(), day.size());
    for (const QString &invoiceNo : day)
        expectHeldOnceAsOnDevice(server->uploads(business), invoiceNo);
    // The suspended sale and the sale that completed it are one transaction of the back-end.
    EXPECT_EQ(server->uploads(business).sale(resumed)->id, *heldSuspended);
    if (signedUp())
        EXPECT_TRUE(server->uploads(backend::SampleBusiness::businessId).sales().empty())
            << "nothing of the new shop's day reaches the sample business";
    EXPECT_TRUE(redBanners.isEmpty()) << shown();

    // The day's end. A customer brings back one unit of the split sale's second line; the
    // cashier pays a delivery from the drawer; both go up with the next push.
    DayReturn refund;
    ASSERT_NO_FATAL_FAILURE(returnOneUnit(*this, split, 1, refund));
    EXPECT_GT(refund.refundCents, 0);
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("9.80"), expenseId));
    const qint64 expenseCents = 980;
    pushNow();
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto held = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
            const auto expense = storedExpense(expenseId);
            return held && held->isSync && expense && expense->synced;
        },
        10000))
        << shown();
    const auto &uploads = server->uploads(business);
    ASSERT_EQ(uploads.returns().size(), 1u);
    EXPECT_EQ(uploads.returns().front().deliveries, 1);
    EXPECT_EQ(textCents(rowText(uploads.returns().front().row, "final_total")), refund.refundCents);
    EXPECT_EQ(uploads.returns().front().row["return_parent_id"], uploads.sale(split)->id);
    ASSERT_EQ(uploads.expenses().size(), 1u);
    EXPECT_EQ(uploads.expenses().front().deliveries, 1);
    EXPECT_EQ(textCents(rowText(uploads.expenses().front().row, "final_total")), expenseCents);
    EXPECT_EQ(rowText(uploads.expenses().front().row, "local_id"), storedExpense(expenseId)->localId());

    // Every paid sale's receipt renders with its invoice number and total. The first one is a
    // till receipt (the branch's 80 mm roll) whose barcode and QR code a scanner reads.
    const QStringList paid{cash, card, split, draft, resumed, offline1, offline2};
    for (const QString &invoiceNo : paid) {
        QByteArray pdf;
        ASSERT_NO_FATAL_FAILURE(printSaleReceipt(*this, invoiceNo, pdf));
        if (invoiceNo == cash) {
            const auto scanned = scanReceipt(pdf, dir.path());
            if (!scanned)
                GTEST_SKIP() << "pdftoppm or zbarimg is not installed";
            EXPECT_NEAR(scanned->widthPixels, 945, 3) << "80 mm at 300 dpi";
            ASSERT_EQ(scanned->codes.size(), 2) << scanned->codes.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(scanned->codes[0], QStringLiteral("CODE-128:") + invoiceNo);
            EXPECT_TRUE(scanned->codes[1].startsWith(QLatin1String("QR-Code:")) && scanned->codes[1].contains(invoiceNo))
                << scanned->codes[1].toStdString();
        }
        const auto text = pdfText(pdf, dir.path());
        if (!text)
            GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
        const QString total = amountText(textCents(*storedSale(invoiceNo)->finalTotal));
        EXPECT_TRUE(text->contains(invoiceNo) && text->contains(total))
            << invoiceNo.toStdString() << " " << total.toStdString() << "\n" << text->toStdString();
    }

    // The register expects the float, plus the cash the sales left in the drawer (cash paid
    // less the change given), less the cash refund and the expense; the cashier counts that.
    qint64 expected = 15000 - refund.refundCents - expenseCents;
    for (const QString &invoiceNo : paid) {
        const auto sale = storedSale(invoiceNo);
        for (const auto &line : sale->payments)
            if (line->method == QLatin1String("cash"))
                expected += std::llround(line->amount * 100);
        expected -= std::llround(sale->changeReturn.value_or(0) * 100);
    }
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(closeRegister(*this, QString(), QStringLiteral("End of day"), closing));
    EXPECT_EQ(closing.offeredCountedCash.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-expected-cash")].toStdString(),
              amountText(expected).toStdString());
    const auto &closed = server->shifts(business).registers.back();
    EXPECT_EQ(closed.status.toStdString(), "closed");
    EXPECT_EQ(closed.closingAmount.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(std::llround(closed.expectedCash * 100), expected);

    // Nothing was sent twice on the way; the day ends on the sign-in screen.
    EXPECT_EQ(uploads.sales().size(), std::size_t(day.size()));
    for (const QString &invoiceNo : day)
        EXPECT_EQ(uploads.sale(invoiceNo)->deliveries, 1) << invoiceNo.toStdString();
    ASSERT_NO_FATAL_FAILURE(logOut(*this));
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

INSTANTIATE_TEST_SUITE_P(Businesses, CashierDayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("SignedUpBusiness") : std::string("SampleBusiness");
                         });

} // namespace
} // namespace quillomar::test
