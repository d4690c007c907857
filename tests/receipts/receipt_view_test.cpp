/*
 * Checks which rows and texts ReceiptView::compose makes from a ReceiptModel. The compose tests
 * start from the sale built by viewSale, change some fields and compare the result. Where labels
 * is used, the fields become texts such as "Paid: 100.00" and are compared in order, so a missing,
 * extra or moved row fails. The cases run from no layout, through a layout with many switches, to
 * refunds and quotations; the last test calls the zero and date helpers directly.
 */
#include "packages/printing/data/models/receipt_view.h"
#include "receipts/receipts_fixture.h"

#include <gmock/gmock.h>

namespace quillomar::test {
namespace {

ReceiptModel viewSale()
{
    ReceiptModel m;
    m.kind = ReceiptKind::sale;
    m.number = QStringLiteral("INV-1");
    m.date = QStringLiteral("2024-05-01 14:30");
    m.businessName = QStringLiteral("Shop");
    m.locationName = QStringLiteral("North");
    m.addressLines = {QStringLiteral("Tower 3"), QStringLiteral("Cairo")};
    m.mobile = QStringLiteral("0100");
    m.email = QStringLiteral("a@b.c");
    m.customerName = QStringLiteral("Mona");
    m.customerMobile = QStringLiteral("0111");
    // Only spaces, and the test without a layout expects no cashier row.
    m.cashier = QStringLiteral("  ");
    m.subtotal = QStringLiteral("100.00");
    m.discount = QStringLiteral("1,250.00");
    m.tax = QStringLiteral("14.00");
    m.total = QStringLiteral("90.00");
    m.paid = QStringLiteral("100.00");
    m.due = QStringLiteral("0.00");
    m.change = QStringLiteral("10.00");
    m.pointsAmount = QStringLiteral("5.00");
    // Covers a known method, a numbered custom one, an unknown key whose underscore becomes a
    // space, and a name already capitalised. They add up to the 100.00 paid, which is 10.00 over
    // the total.
    m.payments = {{QStringLiteral("cash"), QStringLiteral("60.00")},
                  {QStringLiteral("custom_pay_3"), QStringLiteral("30.00")},
                  {QStringLiteral("gift_card"), QStringLiteral("5.00")},
                  {QStringLiteral("Cash"), QStringLiteral("5.00")}};
    return m;
}

std::vector<QString> labels(const std::vector<ReceiptField> &fields)
{
    std::vector<QString> out;
    for (const auto &f : fields)
        out.push_back(f.text());
    return out;
}

TEST_F(ReceiptsTest, ViewOfASaleWithoutLayout)
{
    const ReceiptView view = ReceiptView::compose(viewSale());
    EXPECT_FALSE(view.showLogo);
    EXPECT_FALSE(view.showBarcode());
    EXPECT_FALSE(view.showQrCode());
    EXPECT_TRUE(view.title.isEmpty());
    EXPECT_EQ(view.businessName, QStringLiteral("Shop"));
    // The e-mail is set in the model but does not appear without a layout.
    EXPECT_EQ(view.contactLines, (QStringList{"Tower 3", "Cairo", "Mobile: 0100"}));
    EXPECT_THAT(labels(view.infoFields),
                ::testing::ElementsAre("Invoice No.: INV-1", "Date: 2024-05-01 14:30", "Customer: Mona",
                                       "Mobile: 0111"));
    // The model holds the discount and points as positive texts; the view adds the "(-)". No
    // points count is set, so that label has no number in brackets.
    EXPECT_THAT(labels(view.totals),
                ::testing::ElementsAre("Subtotal: 100.00", "Discount: (-) 1,250.00", "Reward points redeemed: (-) 5.00",
                                       "Tax (included): 14.00", "Total: 90.00"));
    EXPECT_TRUE(view.totals.back().emphasised);
    // The two cash payments stay separate rows. The due of 0.00 gives no row, while the change of
    // 10.00 does.
    EXPECT_THAT(labels(view.payments),
                ::testing::ElementsAre("Cash: 60.00", "Custom payment 3: 30.00", "gift card: 5.00", "Cash: 5.00",
                                       "Paid: 100.00", "Change: 10.00"));
    EXPECT_EQ(view.payments[3].label, QStringLiteral("Cash"));
    EXPECT_EQ(view.itemHeader, QStringLiteral("Item"));
    EXPECT_EQ(view.totalHeader, QStringLiteral("Total"));
}

TEST_F(ReceiptsTest, ViewWithALayout)
{
    ReceiptModel m = viewSale();
    // Not a number, so the expected totals have no discount row.
    m.discount = QStringLiteral("abc");
    m.pointsRedeemed = 40;
    m.due = QStringLiteral("3.00");
    m.change = QStringLiteral("0.00");
    m.invoiceUrl.clear();
    m.cashier = QStringLiteral(" Ali ");
    m.shipping = QStringLiteral("7.50");
    m.adjustment = QStringLiteral("0.30");
    // Switches come both as true or false and as 1 or 0. The blank total_due_label falls back to
    // "Due", and the paragraph tags are stripped from the header text.
    m.layout = *InvoiceLayout::tryParse(std::optional<QString>(QStringLiteral(R"({
        "show_time":false,"show_payments":false,"show_barcode":1,"show_qr_code":1,"show_cashier":1,
        "invoice_heading":"Tax invoice","invoice_no_prefix":"No.","total_due_label":"  ","show_email":1,
        "show_logo":1,"logo_url":"https://x.test/l.png","header_text":"<p>Hello</p>","footer_text":"Bye",
        "show_business_name":0,"show_customer":0,"show_tax":0})")));
    const ReceiptView view = ReceiptView::compose(m);
    EXPECT_TRUE(view.showLogo);
    EXPECT_EQ(view.title, QStringLiteral("Tax invoice"));
    EXPECT_TRUE(view.businessName.isEmpty());
    EXPECT_EQ(view.headerLines, QStringList{"Hello"});
    EXPECT_EQ(view.footerLines, QStringList{"Bye"});
    EXPECT_EQ(view.contactLines, (QStringList{"Tower 3", "Cairo", "a@b.c"}));
    // Hiding the customer removes both the name and the customer's mobile; show_time cuts the date
    // to its day, and the cashier's name is trimmed.
    EXPECT_THAT(labels(view.infoFields), ::testing::ElementsAre("No.: INV-1", "Date: 2024-05-01", "Cashier: Ali"));
    // show_tax removes the 14.00 tax row, but the adjustment of 0.30 keeps its own row.
    EXPECT_THAT(labels(view.totals),
                ::testing::ElementsAre("Subtotal: 100.00", "Reward points redeemed (40): (-) 5.00", "Shipping: 7.50",
                                       "Tax and adjustments: 0.30", "Total: 90.00"));
    // show_payments hides the single methods only; the paid and due sums stay.
    EXPECT_THAT(labels(view.payments), ::testing::ElementsAre("Paid: 100.00", "Due: 3.00"));
    EXPECT_TRUE(view.payments[1].emphasised);
    EXPECT_EQ(view.barcodeData, QStringLiteral("INV-1"));
    // With no invoice address the QR code falls back to the invoice number; once one is set below,
    // it wins.
    EXPECT_EQ(view.qrData, QStringLiteral("INV-1"));
    m.invoiceUrl = QStringLiteral("https://x.test/i/1");
    EXPECT_EQ(ReceiptView::compose(m).qrData, QStringLiteral("https://x.test/i/1"));
    m.layout->invoiceHeading = QStringLiteral(" ");
    // Unlike the due label, a heading of one space is kept as it is; only an empty one gives no
    // title.
    EXPECT_EQ(ReceiptView::compose(m).title, QStringLiteral(" "));
    m.layout->invoiceHeading.clear();
    EXPECT_TRUE(ReceiptView::compose(m).title.isEmpty());
}

TEST_F(ReceiptsTest, ViewOfRefundsAndQuotationsHasNoPayments)
{
    ReceiptModel m = viewSale();
    m.kind = ReceiptKind::refund;
    m.title = QStringLiteral("Return / Refund");
    m.totalTitle = QStringLiteral("Refund total");
    m.total = QStringLiteral("-40.00");
    ReceiptView view = ReceiptView::compose(m);
    EXPECT_EQ(view.infoFields[0].label, QStringLiteral("Return No."));
    EXPECT_EQ(view.totals.back().text(), QStringLiteral("Refund total: -40.00"));
    // The model still carries four payments and a paid sum, so the kind alone empties this list.
    EXPECT_TRUE(view.payments.empty());
    EXPECT_EQ(view.title, QStringLiteral("Return / Refund"));

    m.kind = ReceiptKind::quotation;
    // Cleared so that the refund's wording does not carry over into the quotation.
    m.totalTitle.reset();
    view = ReceiptView::compose(m);
    EXPECT_EQ(view.infoFields[0].label, QStringLiteral("Quotation No."));
    EXPECT_TRUE(view.payments.empty());
}

TEST(ReceiptViewRules, ZeroTestAndDatePart)
{
    EXPECT_TRUE(ReceiptView::isZero(QStringLiteral("0.00")));
    EXPECT_TRUE(ReceiptView::isZero(QStringLiteral("0.000")));
    EXPECT_TRUE(ReceiptView::isZero(QStringLiteral("0")));
    // Texts come at the currency's places: 0.004 dinar is an amount.
    EXPECT_FALSE(ReceiptView::isZero(QStringLiteral("0.004")));
    // Text that is no number counts as zero.
    EXPECT_TRUE(ReceiptView::isZero(QStringLiteral("n/a")));
    // The thousands comma must not stop the parsing, or a real amount would pass for zero.
    EXPECT_FALSE(ReceiptView::isZero(QStringLiteral("1,250.00")));
    EXPECT_FALSE(ReceiptView::isZero(QStringLiteral("-0.01")));
    EXPECT_EQ(ReceiptView::dateOnly(QStringLiteral("2024-05-01 14:30")), QStringLiteral("2024-05-01"));
    // Text that does not start with a date comes back whole, not cut at the space.
    EXPECT_EQ(ReceiptView::dateOnly(QStringLiteral("yesterday 10:00")), QStringLiteral("yesterday 10:00"));
}

} // namespace
} // namespace quillomar::test
