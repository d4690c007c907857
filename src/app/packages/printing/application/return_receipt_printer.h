#pragma once

#include "packages/printing/application/receipt_context_resolver.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quillomar {

// Prints a stored return, looked up by its storage key or its sale's invoice number, through
// the registered PrintReceiptUseCase. Never fails towards its caller: a missing return shows
// "invoice_not_found", any later failure "print_failed", through the alert sink.
class ReturnReceiptPrinter {
public:
    // Shows an already translated error.
    using AlertSink = std::function<void(const QString &message)>;

    explicit ReturnReceiptPrinter(AlertSink alertSink = {}, ReceiptContextResolver resolver = ReceiptContextResolver())
        : alertSink_(std::move(alertSink)), resolver_(std::move(resolver))
    {
    }

    QCoro::Task<> printReturn(QString id) const;

private:
    AlertSink alertSink_;
    ReceiptContextResolver resolver_;
};

} // namespace quillomar
