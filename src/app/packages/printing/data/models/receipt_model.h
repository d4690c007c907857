#pragma once

#include "packages/printing/data/models/invoice_layout.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillomar {

enum class ReceiptKind { sale, refund, quotation };

// One printed line of a receipt; every amount is already a money text.
struct ReceiptProductModel {
    QString name;
    QString sku;
    QString quantity;
    QString unitPrice;
    QString lineTotal;
    QString discount = QStringLiteral("0.00");
    QString note;

    bool operator==(const ReceiptProductModel &other) const = default;
};

// One printed payment: the stored method's wire name (the page translates it) and its amount.
struct ReceiptPaymentLineModel {
    QString method;
    QString amount;

    bool operator==(const ReceiptPaymentLineModel &other) const = default;
};

// A receipt ready to print: texts, lists of texts and the branch's layout only. Every amount
// is formatted and every name chosen by ReceiptMapper, so that the pages only lay texts out.
struct ReceiptModel {
    std::optional<QString> title;      // absent for a sale (the layout's heading is used)
    std::optional<QString> totalTitle; // absent except for a refund
    ReceiptKind kind = ReceiptKind::sale;
    QString number;
    QString customerName;
    QString customerMobile;
    QString subtotal = QStringLiteral("0.00");
    QString total = QStringLiteral("0.00");
    QString date;
    QString businessName;
    QString discount = QStringLiteral("0.00");
    QString shipping = QStringLiteral("0.00");
    QString adjustment = QStringLiteral("0.00");
    QString paid = QStringLiteral("0.00");
    QString due = QStringLiteral("0.00");
    QString change = QStringLiteral("0.00");
    std::vector<ReceiptProductModel> items;
    std::vector<ReceiptPaymentLineModel> payments;
    QString tax = QStringLiteral("0.00");
    std::int64_t pointsRedeemed = 0;
    QString pointsAmount = QStringLiteral("0.00");
    QString locationName;
    QStringList addressLines;
    QString mobile;
    QString alternateNumber;
    QString email;
    QString cashier;
    QString invoiceUrl;
    std::optional<InvoiceLayout> layout;

    bool operator==(const ReceiptModel &other) const = default;
};

} // namespace quillomar
