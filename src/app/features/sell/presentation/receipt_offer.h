#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quillomar {

class AlertDialog;

// After a sale or a return was stored with automatic printing off, the cashier is asked whether
// a receipt should be printed. The question is not awaited by the caller: it stays open over
// the screen while the till goes on, and a print is started only when the cashier confirms.
namespace ReceiptOffer {

// The offer for a stored sale: "print_receipt" runs print with the invoice number (the caller
// decides how a receipt is printed), "skip" closes. Shown over context's window; without a
// screen nothing is shown and null is answered.
AlertDialog *offerSaleReceipt(QWidget *context, const QString &invoiceNo, std::function<void(const QString &)> print);

// The offer for a stored return: "print_receipt" runs print with the return's model id.
AlertDialog *offerReturnReceipt(QWidget *context, const QString &modelId, std::function<void(const QString &)> print);

} // namespace ReceiptOffer

} // namespace quillomar
