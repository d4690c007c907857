#pragma once

#include <QCoroTask>
#include <QString>

namespace quillomar {

// Invoice numbering, as the event-bus manager uses it after a sale was stored.
class InvoiceManager {
public:
    virtual ~InvoiceManager() = default;

    // When the number is the current invoice number, advances the counters, stores them and
    // answers true; otherwise answers false.
    virtual QCoro::Task<bool> onInvoiceSaved(QString invoiceNo) = 0;
};

} // namespace quillomar
