// A cashier's day run by the real application against the local back-end, checked afterwards on
// both sides.

#include "support/till_day.h"
#include "support/money_literal.h"
#include "support/till_day_close.h"
#include "support/till_day_sales.h"
#include "cashier_day/discounted_cart.h"

#include "features/sell/data/model/sell_lines.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "features/core/data/repository/business_currency.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/order/data/model/order_model.h"
#include "features/reports/data/reports_api.h"
#include "features/reports/domain/report_formatter.h"
#include "networking/http_service.h"
#include "support/async.h"
#include "utils/money.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>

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
    const auto held = uploads.sale(invoiceNo);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->deliveries, 1);
    EXPECT_EQ(rowText(held->row, "invoice_no"), invoiceNo);
    ASSERT_TRUE(sale->finalTotal);
    EXPECT_EQ(textCents(rowText(held->row, "final_total")), textCents(decimalText(sale->finalTotal)));

    // The payment lines as the back-end keeps them; the change given back is a row of its own.
    std::vector<std::pair<QString, qint64>> heldPayments;
    for (const auto &line : held->row["payment_lines"])
        if (rowText(line, "is_return") != QLatin1String("1"))
            heldPayments.emplace_back(rowText(line, "method"), textCents(rowText(line, "amount")));
    std::vector<std::pair<QString, qint64>> devicePayments;
    for (const auto &line : sale->payments)
        devicePayments.emplace_back(line->method, qint64(line->amount.rounded(2).units() / 100));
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
    ASSERT_TRUE(spinUntil([&] { return allSynced({cash}); }, TillDay::kPatienceMs));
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
    EXPECT_FALSE(server->uploads(business).sale(draft).has_value());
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
    ASSERT_TRUE(spinUntil([&] { return allSynced({suspended}); }, TillDay::kPatienceMs)) << shown();
    const auto heldSuspended = storedSale(suspended)->transactionId;
    ASSERT_TRUE(heldSuspended);
    ASSERT_NO_FATAL_FAILURE(resumeSuspended(*this, *heldSuspended));
    const QString resumed = payCash();
    ASSERT_FALSE(resumed.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceipt(*this));
    EXPECT_NE(resumed, suspended);
    EXPECT_EQ(storedSale(resumed)->resumedTransactionId, heldSuspended);
    EXPECT_EQ(textCents(decimalText(storedSale(resumed)->finalTotal)), textCents(decimalText(storedSale(suspended)->finalTotal)));

    pushNow();
    ASSERT_TRUE(spinUntil([&] { return allSynced({card, split, draft, resumed}); }, TillDay::kPatienceMs)) << shown();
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
    EXPECT_FALSE(server->uploads(business).sale(offline1).has_value());
    EXPECT_FALSE(server->uploads(business).sale(offline2).has_value());
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return allSynced({offline1, offline2}); }, TillDay::kPatienceMs)) << shown();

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
        TillDay::kPatienceMs))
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
        const QString total = amountText(textCents(decimalText(storedSale(invoiceNo)->finalTotal)));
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
                expected += qint64(line->amount.rounded(2).units() / 100);
        expected -= qint64(sale->changeReturn.value_or(Money()).rounded(2).units() / 100);
    }
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(closeRegister(*this, QString(), QStringLiteral("End of day"), closing));
    EXPECT_EQ(closing.offeredCountedCash.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-expected-cash")].toStdString(),
              amountText(expected).toStdString());
    const auto closed = server->shifts(business).registers().back();
    EXPECT_EQ(closed.status.toStdString(), "closed");
    EXPECT_EQ(closed.closingAmount.toStdString(), amountText(expected).toStdString());
    EXPECT_EQ(closed.expectedCash, backend::Exact::ofUnits4(expected * 100));

    // Nothing was sent twice on the way; the day ends on the sign-in screen.
    EXPECT_EQ(uploads.sales().size(), std::size_t(day.size()));
    for (const QString &invoiceNo : day)
        EXPECT_EQ(uploads.sale(invoiceNo)->deliveries, 1) << invoiceNo.toStdString();
    ASSERT_NO_FATAL_FAILURE(logOut(*this));
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

// A day of a business whose currency has `places` decimals: a sale with a discounted line and a
// unit price past the currency's places, one with an invoice discount, one paid half in cash and
// half by card, a partial return of the discounted line and one of the invoice-discounted sale.
// The cart, the receipts, the register's expected cash, what the back-end stored and its reports
// agree to the smallest unit; every amount shown has the currency's places and the parts add up
// to the wholes.
struct DayCurrency {
    const char *code;
    int places;
};

class MoneyPlacesDayTest : public TillDay, public ::testing::WithParamInterface<DayCurrency> {
protected:
    MoneyPlacesDayTest()
    {
        currency = GetParam().code;
        places = GetParam().places;
    }

    // The amount as a whole number of the smallest unit, exactly.
    qint64 units(double amount) const { return textUnits(moneyText(amount, Money::kPlaces), places); }
    qint64 units(const Money &amount) const { return textUnits(amount.text(Money::kPlaces), places); }
    // A figure as the till shows it: exactly the currency's places, no more and no fewer.
    void expectShown(const QString &text, const char *what) const
    {
        static const QRegularExpression amount(QStringLiteral("^-?[0-9,]+(\\.([0-9]+))?$"));
        const auto match = amount.match(text.trimmed().remove(QChar(0x200E)));
        ASSERT_TRUE(match.hasMatch()) << what << ": " << text.toStdString();
        EXPECT_EQ(match.captured(2).size(), places) << what << ": " << text.toStdString();
    }
    // What the till shows as payable.
    qint64 payableShown()
    {
        auto *label = control<QLabel>(QStringLiteral("payable-amount"));
        EXPECT_NE(label, nullptr);
        if (!label)
            return -1;
        const QString text = label->text().section(QLatin1Char(' '), 0, 0);
        expectShown(text, "payable");
        return textUnits(QString(text).remove(QLatin1Char(',')), places);
    }
    // The cart's lines each in the currency's places and the payable their sum less `off`.
    void expectCartAddsUp(qint64 off)
    {
        qint64 lines = 0;
        for (const OrderModel &line : cart().orders())
            lines += units(line.subTotal);
        ASSERT_TRUE(spinUntil([&] { return payableShown() == lines - off; }, TillDay::kPatienceMs))
            << payableShown() << " shown for lines of " << lines << " less " << off;
    }
    // A report of today as the till's own reports service fetches it.
    ReportResult report(ReportKey key)
    {
        NetworkReportsApi api(registry().find<BaseHttpService>());
        return runTask(api.report(key, ReportFilters().queryFor(key, std::nullopt, QDate::currentDate())));
    }
};

// The value after a label of a line of a receipt's text ("Tax (included)   1.234", "Discount
// (-) 2.46"); empty when no line has that label.
QString receiptFigure(const QString &text, const QString &label)
{
    const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(label) + QStringLiteral("\\s+(?:\\(-\\)\\s*)?(\\S+)\\s*$"),
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

TEST_P(MoneyPlacesDayTest, EveryAmountOfTheDayIsInTheCurrencysPlacesAndAgreesOnTheTillTheReceiptsAndTheBackEnd)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_EQ(currencyPlaces(), places) << "the till reads the currency from the business details";
    const qint64 unit = qint64(std::llround(std::pow(10.0, places)));
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    auto &summary = *registry().find<InvoiceSummaryController>();

    // A line 0.5 off each unit before tax, seven of them; a unit price with four decimals, three.
    ASSERT_NO_FATAL_FAILURE(discountedCart(*this, 2.3456));
    ASSERT_NO_FATAL_FAILURE(expectCartAddsUp(0));
    const QString lineSale = payCash();
    ASSERT_FALSE(lineSale.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(*this));

    // 10 % off the whole invoice of three lines.
    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    ASSERT_NO_FATAL_FAILURE(scanProduct(4));
    ASSERT_NO_FATAL_FAILURE(scanProduct(11));
    cart().onUpdateQuantity(cart().orders()[0].uuid, 3);
    ASSERT_TRUE(spinUntil([&] { return summary.subTotal() == cart().itemsSubtotal(); }, TillDay::kPatienceMs));
    ASSERT_FALSE(summary.setAdjustments(DiscountType::percentage, Money::fromWhole(10), Money()).has_value());
    const qint64 invoiceOff = units(summary.subTotal().percent(Money::fromWhole(10), places));
    ASSERT_NO_FATAL_FAILURE(expectCartAddsUp(invoiceOff));
    const QString invoiceSale = payByCard(*this);
    ASSERT_FALSE(invoiceSale.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(*this));

    // Half in cash, the rest by card.
    ASSERT_NO_FATAL_FAILURE(scanProduct(5));
    ASSERT_NO_FATAL_FAILURE(scanProduct(6));
    cart().onUpdateQuantity(cart().orders()[1].uuid, 3);
    ASSERT_NO_FATAL_FAILURE(expectCartAddsUp(0));
    const QString split = payCashAndCard(*this);
    ASSERT_FALSE(split.isEmpty()) << shown();
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(*this));

    const QStringList sales{lineSale, invoiceSale, split};
    std::map<QString, qint64> totals;
    qint64 salesTotal = 0;
    qint64 cashIn = 0;
    for (const QString &invoice : sales) {
        const auto sale = storedSale(invoice);
        totals[invoice] = textUnits(decimalText(sale->finalTotal), places);
        salesTotal += totals[invoice];
        qint64 paid = 0;
        for (const auto &payment : sale->payments) {
            paid += units(payment->amount);
            if (payment->method == QLatin1String("cash"))
                cashIn += units(payment->amount);
        }
        const qint64 change = units(sale->changeReturn.value_or(Money()));
        cashIn -= change;
        EXPECT_EQ(paid - change, totals[invoice]) << invoice.toStdString() << ": the payments add up to the total";
    }
    pushNow();
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(sales.begin(), sales.end(), [](const QString &i) { return storedSale(i)->isSync; });
    }, TillDay::kPatienceMs)) << shown();

    // The receipts: the total as stored, the subtotal less the discount is the total, and the tax
    // is that of what was paid; every figure in the currency's places.
    qint64 receiptTax = 0;
    for (const QString &invoice : sales) {
        SCOPED_TRACE(invoice.toStdString());
        QByteArray pdf;
        ASSERT_NO_FATAL_FAILURE(printSaleReceipt(*this, invoice, pdf));
        const auto text = pdfText(pdf, dir.path());
        if (!text)
            GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
        std::map<QString, qint64> figures;
        for (const char *label : {"Subtotal", "Discount", "Tax (included)", "Total"}) {
            const QString figure = receiptFigure(*text, QString::fromLatin1(label));
            if (figure.isEmpty() && QLatin1String(label) == QLatin1String("Discount"))
                continue;
            ASSERT_NO_FATAL_FAILURE(expectShown(figure, label)) << text->toStdString();
            figures[QString::fromLatin1(label)] = textUnits(QString(figure).remove(QLatin1Char(',')), places);
        }
        EXPECT_EQ(figures["Total"], totals[invoice]) << text->toStdString();
        EXPECT_EQ(figures["Subtotal"] - figures["Discount"], figures["Total"]) << text->toStdString();
        receiptTax += figures["Tax (included)"];
    }

    // The back-end holds each sale with the device's total, and its reports count the day as the
    // receipts do before anything comes back.
    for (const QString &invoice : sales)
        EXPECT_EQ(textUnits(rowText(server->uploads(business).sale(invoice)->row, "final_total"), places), totals[invoice]);
    ReportResult before = report(ReportKey::salesSummary);
    EXPECT_EQ(units(before.summaryValue(QStringLiteral("net_sales"))), salesTotal);
    EXPECT_EQ(units(before.summaryValue(QStringLiteral("tax"))), receiptTax) << "the tax of what was paid";

    // Two units of the discounted line come back: its rounded total shared by units. One unit of
    // the invoice-discounted sale's first line: that share less the discount's share of it. The
    // back-end takes both as the till priced them.
    const auto discountedLine = *storedSale(lineSale)->products[0];
    const Money lineTotal =
        discountedLine.netUnitPriceIncTax().times(Money::orZero(discountedLine.quantity), places);
    DayReturn lineBack;
    ASSERT_NO_FATAL_FAILURE(returnUnits(*this, lineSale, 0, 2, lineBack));
    EXPECT_EQ(lineBack.refundCents, units(lineTotal.share(Money::fromWhole(2), Money::fromWhole(7), places)));
    DayReturn invoiceBack;
    ASSERT_NO_FATAL_FAILURE(returnUnits(*this, invoiceSale, 0, 1, invoiceBack));
    {
        const auto sale = storedSale(invoiceSale);
        Money lines;
        for (const auto &line : sale->products)
            lines += line->netUnitPriceIncTax().times(Money::orZero(line->quantity), places);
        const auto &first = *sale->products[0];
        const Money value = first.netUnitPriceIncTax()
                                .times(Money::orZero(first.quantity), places)
                                .share(Money::fromWhole(1), Money::orZero(first.quantity), places);
        const Money off = lines - Money(Money::Rep(totals[invoiceSale]) * (Money::kOne / unit));
        EXPECT_EQ(invoiceBack.refundCents, units(value - off.share(value, lines, places)))
            << "the invoice discount's share comes off the refund";
    }
    const qint64 refunds = lineBack.refundCents + invoiceBack.refundCents;
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return server->uploads(business).returns().size() == 2; }, TillDay::kPatienceMs))
        << "the back-end takes both refunds: " << shown();
    for (const auto &held : server->uploads(business).returns())
        EXPECT_TRUE(textUnits(rowText(held.row, "final_total"), places) == lineBack.refundCents
                    || textUnits(rowText(held.row, "final_total"), places) == invoiceBack.refundCents);

    // The register expects the float and the cash the sales left, less the cash refunds.
    const qint64 expected = 150 * unit + cashIn - refunds;
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(closeRegister(*this, QString(), QString(), closing));
    EXPECT_EQ(closing.offeredCountedCash.toStdString(), unitsText(expected, places).toStdString());
    for (const auto &[row, text] : closing.summaryRows)
        if (!text.isEmpty() && (text.front().isDigit() || text.front() == QLatin1Char('-')))
            expectShown(text, row.toUtf8().constData());
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-expected-cash")].toStdString(),
              unitsText(expected, places).toStdString());
    EXPECT_EQ(closing.summaryRows[QStringLiteral("register-total-sales")].toStdString(),
              unitsText(salesTotal, places).toStdString());
    EXPECT_EQ(textUnits(server->shifts(business).registers().back().closingAmount, places), expected);

    // The reports after the returns, as the till shows them: every figure in the currency's
    // places, the rows adding up to their totals, the sales summary, the tax report and the
    // profit counting the same sales and returns.
    const ReportFormatter format(runTask(NetworkReportsApi(registry().find<BaseHttpService>()).catalog()).currency());
    EXPECT_EQ(format.currency().precision, places);
    const auto sumOf = [&](const std::vector<ReportRow> &rows, const char *column) {
        static const QRegularExpression number(QStringLiteral("-?[0-9][0-9,]*(\\.[0-9]+)?"));
        qint64 sum = 0;
        for (const ReportRow &row : rows) {
            const double value = row.number(QString::fromLatin1(column)).value_or(0);
            expectShown(number.match(ReportFormatter::plain(format.money(row.money(QString::fromLatin1(column)).value_or(Money())))).captured(0), column);
            sum += units(value);
        }
        return sum;
    };
    const ReportResult day = report(ReportKey::salesSummary);
    const qint64 net = units(day.summaryValue(QStringLiteral("net_sales")));
    EXPECT_EQ(net, salesTotal - refunds);
    EXPECT_EQ(units(day.summaryValue(QStringLiteral("returns"))), refunds);
    qint64 series = 0;
    for (const auto &point : day.series())
        series += units(point.value);
    EXPECT_EQ(series, net);
    const ReportResult tax = report(ReportKey::tax);
    const qint64 outputTax = units(tax.summaryValue(QStringLiteral("output_tax")));
    EXPECT_EQ(sumOf(tax.rows(), "tax_amount"), outputTax);
    EXPECT_EQ(sumOf(tax.rows(), "taxable_amount") + outputTax, net);
    EXPECT_EQ(units(day.summaryValue(QStringLiteral("tax"))), outputTax);
    EXPECT_EQ(units(report(ReportKey::profitLoss).summaryValue(QStringLiteral("net_sales"))), net - outputTax);
    const ReportResult methods = report(ReportKey::paymentMethods);
    EXPECT_EQ(sumOf(methods.rows(), "amount"), units(methods.summaryValue(QStringLiteral("total"))));
    const ReportResult top = report(ReportKey::topProducts);
    EXPECT_EQ(sumOf(top.topByRevenue(), "revenue"), units(top.summaryValue(QStringLiteral("total_revenue"))));
    for (const ReportResult *result : {&day, &tax, &methods, &top})
        for (const auto &[figure, value] : result->summary())
            if (value && figure != QLatin1String("invoices") && figure != QLatin1String("items_sold")
                && figure != QLatin1String("total_quantity") && figure != QLatin1String("products_count"))
                units(*value);

    ASSERT_NO_FATAL_FAILURE(logOut(*this));
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

INSTANTIATE_TEST_SUITE_P(Currencies, MoneyPlacesDayTest,
                         ::testing::Values(DayCurrency{"USD", 2}, DayCurrency{"KWD", 3}, DayCurrency{"JPY", 0}),
                         [](const ::testing::TestParamInfo<DayCurrency> &info) { return std::string(info.param.code); });

INSTANTIATE_TEST_SUITE_P(Businesses, CashierDayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("SignedUpBusiness") : std::string("SampleBusiness");
                         });

} // namespace
} // namespace quillomar::test
