#pragma once

#include "runtime/lifecycle_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

namespace quillomar {

class ConfigModel;

// Invoice numbering: the device's invoice prefix followed by a running counter, and the daily
// order number, both kept in the device configuration record (box "client", key 0).
//
// The manager keeps no copy of that record. A sign-in, the demonstration or an account deletion
// may write a new record at any time, so every text and every advance reads the stored record
// afresh, and an advance changes only the counter fields of what it just read: the prefix,
// client id and secret that someone else wrote are never put back. Without a stored record
// nothing is written and the texts are empty.
class InvoiceManager : public LifecycleController {
public:
    static constexpr const char *kMissingConfigurationMessage = "Invoice configuration is missing.";

    InvoiceManager() = default;
    ~InvoiceManager() override = default;

    // Starts initialize without waiting for it.
    void onInit() override;
    // Resets the daily order number when the stored record last moved on another day.
    QCoro::Task<> initialize();

    // The current invoice number: prefix and counter; empty without a stored record.
    QString invoiceNo() const;
    // The counter as decimal text; empty without a stored record.
    QString invoiceIncrementalNo() const;
    // The daily order number as decimal text; empty without a stored record.
    QString orderNo() const;
    // The current invoice number for a sale about to be built. Raises a StateError with
    // kMissingConfigurationMessage when there is none, so that no sale is ever built under an
    // empty number.
    QString requireInvoiceNo() const;

    // When the number is the current invoice number, advances the counters, stores them and
    // answers true; otherwise answers false and changes nothing.
    virtual QCoro::Task<bool> onInvoiceSaved(QString invoiceNo);
    // Advances both counters unconditionally. Raises a StateError without a stored record.
    QCoro::Task<> onSellCreated();
    // Raises the counter to at least the number. Does nothing without a stored record.
    QCoro::Task<> setInvoiceNo(std::int64_t number);

private:
    static std::shared_ptr<const ConfigModel> storedConfig();
    // Advances the counters of the stored record; false when there is none.
    static bool advance(const QDateTime &now);
};

} // namespace quillomar
