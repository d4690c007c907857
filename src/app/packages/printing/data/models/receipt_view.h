#pragma once

#include "packages/printing/data/models/receipt_model.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quillomar {

// One label and value row of a receipt; emphasised rows (the grand total, the amount due) are
// drawn larger with a bold value.
struct ReceiptField {
    QString label;
    QString value;
    bool emphasised = false;

    QString text() const { return label + QStringLiteral(": ") + value; }
    bool operator==(const ReceiptField &other) const = default;
};

// What a printed receipt says, the same for every paper: which rows appear, in which order,
// with which labels. The page painter only decides where and how large.
struct ReceiptView {
    bool showLogo = false;
    QStringList headerLines;
    QString businessName;
    QString locationName;
    QStringList contactLines;
    QStringList subHeadingLines;
    QString title;
    std::vector<ReceiptField> infoFields;
    QString itemHeader;
    QString qtyHeader;
    QString priceHeader;
    QString totalHeader;
    std::vector<ReceiptProductModel> items;
    bool showSku = false;
    std::vector<ReceiptField> totals;
    std::vector<ReceiptField> payments;
    QString barcodeData;
    QString qrData;
    QStringList footerLines;

    bool showBarcode() const { return !barcodeData.isEmpty(); }
    bool showQrCode() const { return !qrData.isEmpty(); }

    // The view of a model, with the layout's labels or the print strings. Never fails.
    static ReceiptView compose(const ReceiptModel &model);
    // The printed label of a payment method's wire name.
    static QString paymentMethodLabel(const QString &method);
    // A money text counts as zero when, commas dropped, it is no number or zero ("0", "0.00",
    // "0.000": texts are written at the currency's places, so 0.004 in dinars is not zero).
    static bool isZero(const QString &money);
    // The leading year-month-day of a date text, or the whole text.
    static QString dateOnly(const QString &date);
};

} // namespace quillomar
