/*
 * Turns a ReceiptModel into the ordered rows and labels of a printed receipt. Visibility and
 * labels come from the branch's layout, or from the default layout when the model has none, and
 * blank labels fall back to the print translations. Within each list the rows are appended in
 * print order, so moving a push_back moves the row on paper. No amount is calculated here; the
 * money texts are only tested for zero and passed on.
 */
#include "packages/printing/data/models/receipt_view.h"

#include "localization/print_language.h"

#include <QRegularExpression>

#include <cmath>

namespace quillomar {

namespace {

QString tr(const char *key)
{
    return PrintTranslation::printTr(QString::fromLatin1(key));
}

// The layout's label when it is not blank (used as stored), else the print string.
QString labelOr(const QString &layoutLabel, const char *key)
{
    return layoutLabel.trimmed().isEmpty() ? tr(key) : layoutLabel;
}

} // namespace

bool ReceiptView::isZero(const QString &money)
{
    bool ok = false;
    // The copy is needed because remove edits the string in place. "1,234.50" is read as 1234.5
    // and "-5.00" is not zero, while an empty or unreadable text counts as zero and so loses its
    // row in compose.
    const double value = QString(money).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    // Texts arrive written at the currency's places, so anything but zero is shown.
    return !ok || !std::isfinite(value) || value == 0;
}

QString ReceiptView::dateOnly(const QString &date)
{
    // Only the shape is checked, not the calendar: "2024-05-03 14:20" gives "2024-05-03", while
    // "03/05/2024" does not match and is returned whole.
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    const auto match = day.match(date);
    return match.hasMatch() ? match.captured(0) : date;
}

QString ReceiptView::paymentMethodLabel(const QString &method)
{
    static const std::pair<const char *, const char *> known[] = {
        {"cash", "receipt_pay_cash"},     {"card", "receipt_pay_card"},
        {"cheque", "receipt_pay_cheque"}, {"bank_transfer", "receipt_pay_bank_transfer"},
        {"other", "receipt_pay_other"},   {"advance", "receipt_pay_advance"},
    };
    for (const auto &[wire, key] : known)
        if (method == QLatin1String(wire))
            return tr(key);
    // What follows the prefix becomes the number in the label, so "custom_pay_3" passes "3". Other
    // unknown names only lose their underscores, as "gift_card" becomes "gift card".
    const QString custom = QStringLiteral("custom_pay_");
    if (method.startsWith(custom))
        return PrintTranslation::printTrParams(QStringLiteral("receipt_pay_custom"),
                                               {{QStringLiteral("number"), method.mid(custom.size())}});
    return QString(method).replace(QLatin1Char('_'), QLatin1Char(' '));
}

ReceiptView ReceiptView::compose(const ReceiptModel &model)
{
    const InvoiceLayout &layout = model.layout ? *model.layout : InvoiceLayout::defaultLayout();
    ReceiptView view;

    // A logo needs a layout on the model itself; the default layout that stands in for a missing
    // one never turns it on.
    view.showLogo = model.layout && layout.showLogo && !layout.logoUrl.isEmpty();
    view.headerLines = layout.headerLines;
    view.businessName = layout.showBusinessName ? model.businessName : QString();
    view.locationName = layout.showLocationName ? model.locationName : QString();
    // The address lines are taken as they are, with no layout switch applied here; the switches
    // below govern only the numbers and the email.
    view.contactLines = model.addressLines;
    if (layout.showMobileNumber && !model.mobile.isEmpty())
        view.contactLines << tr("receipt_mobile") + QStringLiteral(": ") + model.mobile;
    if (layout.showAlternateNumber && !model.alternateNumber.isEmpty())
        view.contactLines << model.alternateNumber;
    if (layout.showEmail && !model.email.isEmpty())
        view.contactLines << model.email;
    view.subHeadingLines = layout.subHeadingLines;

    // The model's own title wins over the layout's heading. With neither a title nor a layout the
    // title stays empty, because the default layout's heading is not used.
    if (model.title && !model.title->trimmed().isEmpty())
        view.title = *model.title;
    else if (model.layout)
        view.title = model.layout->invoiceHeading;

    QString numberLabel;
    switch (model.kind) {
    case ReceiptKind::sale:
        numberLabel = labelOr(layout.invoiceNoPrefix, "receipt_invoice_no");
        break;
    case ReceiptKind::refund:
        numberLabel = labelOr(layout.cnNoLabel, "receipt_return_no");
        break;
    case ReceiptKind::quotation:
        numberLabel = labelOr(layout.quotationNoPrefix, "receipt_quotation_no");
        break;
    }
    view.infoFields.push_back({numberLabel, model.number});
    // The number and date rows are added even when their values are empty; the rows after them
    // need both a layout switch and a value.
    view.infoFields.push_back(
        {labelOr(layout.dateLabel, "receipt_date"), layout.showTime ? model.date : dateOnly(model.date)});
    if (layout.showCustomer && !model.customerName.isEmpty())
        view.infoFields.push_back({labelOr(layout.customerLabel, "receipt_customer"), model.customerName});
    // The mobile number shares the customer switch but has its own emptiness test, so it can
    // appear without a customer name.
    if (layout.showCustomer && !model.customerMobile.isEmpty())
        view.infoFields.push_back({tr("receipt_mobile"), model.customerMobile});
    if (layout.showCashier && !model.cashier.trimmed().isEmpty())
        view.infoFields.push_back({labelOr(layout.cashierLabel, "receipt_cashier"), model.cashier.trimmed()});

    view.itemHeader = labelOr(layout.tableProductLabel, "receipt_item");
    view.qtyHeader = labelOr(layout.tableQtyLabel, "receipt_qty");
    view.priceHeader = labelOr(layout.tableUnitPriceLabel, "receipt_price");
    view.totalHeader = labelOr(layout.tableSubtotalLabel, "receipt_line_total");
    view.items = model.items;
    view.showSku = layout.showSku;

    // The sign is put before the finished money text, so a discount of "5.00" prints as "(-)
    // 5.00".
    const QString minus = QStringLiteral("(-) ");
    view.totals.push_back({labelOr(layout.subTotalLabel, "receipt_subtotal"), model.subtotal});
    if (!isZero(model.discount))
        view.totals.push_back({labelOr(layout.discountLabel, "receipt_discount"), minus + model.discount});
    if (!isZero(model.pointsAmount)) {
        // The amount decides whether the row appears, the points only how it is labelled: with an
        // amount but fewer than one point the label carries no number.
        const QString label = model.pointsRedeemed < 1
                                  ? tr("receipt_reward_redeemed")
                                  : PrintTranslation::printTrParams(
                                        QStringLiteral("receipt_reward_redeemed_points"),
                                        {{QStringLiteral("points"), QString::number(model.pointsRedeemed)}});
        view.totals.push_back({label, minus + model.pointsAmount});
    }
    if (!isZero(model.shipping))
        view.totals.push_back({tr("receipt_shipping"), model.shipping});
    // The label says that the tax is included, and the amount carries no sign because it is
    // information rather than a further step towards the total.
    if (layout.showTax && !isZero(model.tax))
        view.totals.push_back(
            {labelOr(layout.taxLabel, "receipt_tax") + QLatin1Char(' ') + tr("receipt_tax_included"), model.tax});
    if (!isZero(model.adjustment))
        view.totals.push_back({tr("receipt_adjustments"), model.adjustment});
    view.totals.push_back(
        {model.totalTitle ? *model.totalTitle : labelOr(layout.totalLabel, "receipt_total"), model.total, true});

    // Refunds and quotations leave the payment list empty, whatever the layout or the model's
    // payments say.
    if (model.kind == ReceiptKind::sale) {
        if (layout.showPayments)
            for (const auto &payment : model.payments)
                view.payments.push_back({paymentMethodLabel(payment.method), payment.amount});
        // The paid row stands outside the showPayments switch, so a sale states the paid sum even
        // when the single payments are hidden.
        view.payments.push_back({labelOr(layout.paidLabel, "receipt_paid"), model.paid});
        if (!isZero(model.due))
            view.payments.push_back({labelOr(layout.totalDueLabel, "receipt_due"), model.due, true});
        if (!isZero(model.change))
            view.payments.push_back({labelOr(layout.changeReturnLabel, "receipt_change"), model.change});
    }

    if (layout.showBarcode)
        view.barcodeData = model.number;
    // Without an invoice address the code carries the receipt number; if that is empty too,
    // showQrCode is false.
    if (layout.showQrCode)
        view.qrData = model.invoiceUrl.isEmpty() ? model.number : model.invoiceUrl;
    view.footerLines = layout.footerLines;
    return view;
}

} // namespace quillomar
