// The end of a cashier's day run by the real application against the local back-end: a return
// and an expense after the day's sales, the register closed with the counted cash, the receipts
// printed, the log-out; then both sides checked.

#include "support/till_day.h"
#include "support/money_literal.h"
#include "support/till_day_close.h"
#include "cashier_day/discounted_cart.h"

#include "backend/report_builder.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/order/data/model/order_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/sync_to_online/pending_uploads_source.h"
#include "features/sync_to_online/presentation/sync_to_online_dialog.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"
#include "utils/money.h"

#include <gtest/gtest.h>

#include <optional>

#include <QDate>

#include <algorithm>
#include <cmath>

namespace quillomar::test {
namespace {

using ClosingDayTest = TillDay;

// The push job uploads now; the return and the expense are then marked synced.
void pushReturnAndExpense(TillDay &day, const DayReturn &refund, std::int64_t expenseId)
{
    day.pushNow();
    const auto returnSynced = [&] {
        const auto held = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
        return held && held->isSync;
    };
    ASSERT_TRUE(spinUntil(returnSynced, TillDay::kPatienceMs)) << day.shown();
    ASSERT_TRUE(spinUntil([&] { return storedExpense(expenseId) && storedExpense(expenseId)->synced; }, TillDay::kPatienceMs))
        << day.shown();
}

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
        totals[invoice] = textCents(decimalText(storedSale(invoice)->finalTotal));

    pushNow();
    for (const QString &invoice : invoices)
        ASSERT_TRUE(spinUntil([&] { return storedSale(invoice) && storedSale(invoice)->isSync; }, TillDay::kPatienceMs)) << shown();

    // Part of the first sale comes back: one unit of its second line.
    DayReturn refund;
    ASSERT_NO_FATAL_FAILURE(returnOneUnit(*this, first, 1, refund));
    EXPECT_GT(refund.refundCents, 0);
    EXPECT_LT(refund.refundCents, totals[first]);
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("12.35"), expenseId));
    const qint64 expenseCents = 1235;

    ASSERT_NO_FATAL_FAILURE(pushReturnAndExpense(*this, refund, expenseId));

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
    std::optional<test::ShiftBackendFake::Register> closedRegister;
    for (const auto &reg : server->shifts().registers())
        closedRegister = reg;
    ASSERT_TRUE(closedRegister.has_value());
    EXPECT_EQ(closedRegister->status.toStdString(), "closed");
    EXPECT_EQ(closedRegister->closingAmount.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(closedRegister->expectedCash, backend::Exact::ofUnits4(expected * 100));

    // The back-end holds each sale, the return and the expense once, with the device's amounts;
    // the device marks each synced (a sale with the back-end's id, the return with the id of the
    // sale it returns).
    const auto &uploads = server->uploads();
    ASSERT_EQ(uploads.sales().size(), 2u);
    for (const QString &invoice : invoices) {
        const auto held = uploads.sale(invoice);
        ASSERT_TRUE(held.has_value()) << invoice.toStdString();
        EXPECT_EQ(held->deliveries, 1);
        EXPECT_EQ(textCents(rowText(held->row, "final_total")), totals[invoice]);
        const auto synced = storedSale(invoice);
        ASSERT_TRUE(synced && synced->isSync && synced->transactionId);
        EXPECT_EQ(*synced->transactionId, held->id);
    }
    ASSERT_EQ(uploads.returns().size(), 1u);
    const auto heldReturn = uploads.returns().front();
    EXPECT_EQ(heldReturn.deliveries, 1);
    EXPECT_EQ(textCents(rowText(heldReturn.row, "final_total")), refund.refundCents);
    EXPECT_EQ(heldReturn.row["return_parent_id"], uploads.sale(first)->id);
    const auto deviceReturn = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
    ASSERT_TRUE(deviceReturn && deviceReturn->isSync && deviceReturn->transactionId);
    EXPECT_EQ(*deviceReturn->transactionId, uploads.sale(first)->id);
    ASSERT_EQ(uploads.expenses().size(), 1u);
    const auto heldExpense = uploads.expenses().front();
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
    const qint64 total = textCents(decimalText(storedSale(sale)->finalTotal));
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
    EXPECT_EQ(server->shifts().registers().back().closingAmount.toStdString(), amountText(expected).toStdString());

    ASSERT_NO_FATAL_FAILURE(logOut(*this));
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

// An amount as the device or the back-end holds it, exactly; nothing when it has more places
// than four or is no amount.
std::optional<Money> exactAmount(const QString &text)
{
    return Money::of(QStringView(text));
}

// A day whose amounts carry more places than the currency shows: a line discounted by 0.50
// before tax (with tax a fraction of a cent off each unit), a price with three decimals, a
// partial return of that line and an expense. Each sale's paid amount is its stored and
// uploaded total; the register's closing summary, the reports' net sales and the back-end's
// totals agree to the cent.
TEST_F(ClosingDayTest, AmountsBeyondTheCentAgreeToTheCentOnTheTillTheBackEndAndTheReports)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    const qint64 openingCents = 10000;
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("100")));

    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const std::vector<OrderModel> lines = cart().orders();
    ASSERT_EQ(lines.size(), 2u);
    const OrderModel &discounted = lines[0];
    ASSERT_TRUE(cart().applyLineEdit(discounted.uuid, QStringLiteral("fixed"), std::nullopt, moneyOf(0.5),
                                     discounted.unitPrice, discounted.unitPriceIncTax));
    cart().onUpdateQuantity(discounted.uuid, 7);
    const OrderModel &priced = lines[1];
    const Money typed = moneyOf(2.345);
    ASSERT_TRUE(cart().applyLineEdit(priced.uuid, std::nullopt, std::nullopt, Money(),
                                     priced.unitPrice.share(typed, priced.unitPriceIncTax, Money::kPlaces), typed));
    cart().onUpdateQuantity(priced.uuid, 3);
    // The panel follows the cart once the events of the edits are handled.
    const auto settled = [] {
        const auto &summary = registry().find<InvoiceSummaryController>();
        return summary && summary->subTotal() == cart().itemsSubtotal();
    };
    ASSERT_TRUE(spinUntil(settled, TillDay::kPatienceMs));
    // Each line's net unit price carries places beyond the cent; the line totals the cashier pays
    // are rounded once to the cent, and the sale's total is their sum.
    Money exact;
    Money unrounded;
    for (const OrderModel &line : cart().orders()) {
        exact += line.subTotal;
        unrounded += line.netUnitPriceIncTax().times(Money::fromWhole(line.quantity), Money::kPlaces);
        EXPECT_EQ(line.subTotal.units() % 100, 0) << line.subTotal.text(4).toStdString();
    }
    ASSERT_GT(unrounded.units() % 100, 0) << "the lines are worth a fraction of a cent: " << unrounded.text(4).toStdString();
    const QString mixed = payCash();
    ASSERT_FALSE(mixed.isEmpty()) << shown();

    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    const QString card = payByCard(*this);
    ASSERT_FALSE(card.isEmpty()) << shown();

    // What each sale was paid is its stored total, in whole cents; the mixed one is its lines'
    // value to the nearest cent.
    const QStringList invoices{mixed, card};
    std::map<QString, qint64> totals;
    for (const QString &invoice : invoices) {
        SCOPED_TRACE(invoice.toStdString());
        const auto sale = storedSale(invoice);
        ASSERT_TRUE(sale && sale->finalTotal);
        const auto total = exactAmount(decimalText(sale->finalTotal));
        ASSERT_TRUE(total) << decimalText(sale->finalTotal).toStdString();
        EXPECT_EQ(total->units() % 100, 0) << decimalText(sale->finalTotal).toStdString();
        Money paid;
        for (const auto &payment : sale->payments)
            paid += payment->amount;
        paid = paid - sale->changeReturn.value_or(Money());
        EXPECT_EQ(paid.text(4).toStdString(), total->text(4).toStdString());
        totals[invoice] = qint64(total->units() / 100);
    }
    EXPECT_EQ(Money(totals[mixed] * 100).text(2).toStdString(), exact.text(2).toStdString());

    pushNow();
    ASSERT_TRUE(spinUntil([&] { return storedSale(mixed)->isSync && storedSale(card)->isSync; }, TillDay::kPatienceMs)) << shown();

    // One unit of the three-decimal line comes back, refunded in cents.
    DayReturn refund;
    ASSERT_NO_FATAL_FAILURE(returnOneUnit(*this, mixed, 1, refund));
    const auto deviceReturn = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
    ASSERT_TRUE(deviceReturn && deviceReturn->finalTotal);
    const auto refunded = deviceReturn->finalTotal->value();
    EXPECT_EQ(refunded.units() % 100, 0);
    EXPECT_EQ(refund.refundCents, 235);
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("7.35"), expenseId));
    const qint64 expenseCents = 735;

    ASSERT_NO_FATAL_FAILURE(pushReturnAndExpense(*this, refund, expenseId));

    // The till's closing summary.
    const qint64 sales = totals[mixed] + totals[card];
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(closeRegister(*this, QString(), QString(), closing));
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-total-sales")].toStdString(), amountText(sales).toStdString());
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-expected-cash")].toStdString(),
              amountText(openingCents + totals[mixed] - refund.refundCents - expenseCents).toStdString());

    // The back-end's stored totals.
    const auto &uploads = server->uploads();
    qint64 held = 0;
    for (const QString &invoice : invoices) {
        ASSERT_TRUE(uploads.sale(invoice).has_value());
        EXPECT_EQ(exactAmount(rowText(uploads.sale(invoice)->row, "final_total"))->units(), totals[invoice] * 100);
        held += totals[invoice];
    }
    ASSERT_EQ(uploads.returns().size(), 1u);
    EXPECT_EQ(exactAmount(rowText(uploads.returns().front().row, "final_total"))->units(), refund.refundCents * 100);
    held -= refund.refundCents;

    // The reports' net sales of the day.
    backend::ReportBuilder reports;
    backend::ReportBuilder::Sources sources{uploads, server->shifts()};
    sources.productCount = 40;
    sources.today = QDate::currentDate();
    const auto reply = reports.report(sources, nlohmann::ordered_json{{"is_admin", true}}, QStringLiteral("sales_summary"), {});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    const QString netSales = rowText(reply.body["data"]["summary"], "net_sales");
    EXPECT_EQ(exactAmount(netSales)->units(), held * 100) << reply.body.dump();
    EXPECT_EQ(held, sales - refund.refundCents);
}

// A line discounted by 0.50 before tax (2.304 a unit with tax) and a price of three decimals,
// returned a few units at a time: each return is listed as unsent until it reaches the
// back-end, arrives there as the till stored it, and all of them together give back exactly
// what the sale was paid.
TEST_F(ClosingDayTest, ReturnsOfDiscountedLinesReachTheBackEndAndGiveBackWhatWasPaid)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("100")));
    ASSERT_NO_FATAL_FAILURE(discountedCart(*this, 2.345));
    ASSERT_TRUE(spinUntil(
        [] {
            const auto &summary = registry().find<InvoiceSummaryController>();
            return summary && summary->subTotal() == cart().itemsSubtotal();
        },
        TillDay::kPatienceMs));
    const QString invoice = payCash();
    ASSERT_FALSE(invoice.isEmpty()) << shown();
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return storedSale(invoice)->isSync; }, TillDay::kPatienceMs)) << shown();
    const qint64 paid = textCents(decimalText(storedSale(invoice)->finalTotal));

    struct Step {
        int line;
        int units;
    };
    const Step steps[] = {{0, 2}, {1, 1}, {0, 3}, {1, 2}, {0, 2}};
    qint64 refunded = 0;
    std::map<int, qint64> lineRefunds;
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << step.units << " of line " << step.line);
        DayReturn refund;
        ASSERT_NO_FATAL_FAILURE(returnUnits(*this, invoice, step.line, step.units, refund));
        lineRefunds[step.line] +=
            textCents(refund.lineRefundShown.section(QStringLiteral(": "), 1).section(QLatin1Char(' '), 0, 0));
        const auto pending = registry().tryFind<PendingUploadsSource>();
        ASSERT_TRUE(pending);
        EXPECT_TRUE(pending->unSyncedSellReturnIds().contains(refund.key)) << refund.key.toStdString();
        const auto rows = SyncToOnlineDialog::pendingRows(*pending, pending->syncStatuses()(),
                                                          SyncToOnlineDialog::uncertainReturnIds(), 0);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const SyncPendingRow &row) {
            return row.entity == QStringLiteral("SellReturnRequests") && row.count == 1;
        })) << "the pending uploads list the return";

        pushNow();
        const auto synced = [&] {
            const auto held = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
            return held && held->isSync;
        };
        ASSERT_TRUE(spinUntil(synced, TillDay::kPatienceMs)) << shown();
        EXPECT_FALSE(pending->unSyncedSellReturnIds().contains(refund.key));
        const auto &received = server->uploads().returns();
        const auto row = std::find_if(received.begin(), received.end(), [&](const auto &stored) {
            return rowText(stored.row, "local_id") == refund.key;
        });
        ASSERT_NE(row, received.end());
        EXPECT_EQ(exactAmount(rowText(row->row, "final_total"))->units(), refund.refundCents * 100);
        refunded += refund.refundCents;
    }
    EXPECT_EQ(refunded, paid);
    // Each line's returns, as the return dialog showed them, give back the line's total: its
    // quantity times its unit price after the discount, rounded once to the cent.
    const auto sale = storedSale(invoice);
    ASSERT_EQ(sale->products.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto &line = *sale->products[std::size_t(i)];
        const Money total = line.netUnitPriceIncTax().times(Money::orZero(line.quantity), 2);
        EXPECT_EQ(lineRefunds[i] * 100, qint64(total.units())) << "line " << i;
    }
}

} // namespace
} // namespace quillomar::test
