#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace quillomar {

// How a sale that a payment dialog asked for ended.
enum class SaleOutcome {
    stored, // the sale is in the store
    failed, // the sale engine refused or could not store it
    unknown, // no answer came in time and the store does not hold it: it may still arrive
};

// Settles once; the waiter resumes on its signal.
class SaleOutcomeLatch : public QObject {
    Q_OBJECT
public:
    void settle(SaleOutcome outcome);
    // Resumes the waiter on the next turn of the event loop.
    void wake();
    bool isSettled() const { return settled_; }
    SaleOutcome outcome() const { return outcome_; }

Q_SIGNALS:
    void settled();

private:
    bool settled_ = false;
    SaleOutcome outcome_ = SaleOutcome::unknown;
};

struct SaleOutcomeWait {
    static constexpr qint64 kTimeoutMs = 30000;

    // The number the sale will be stored under (the open invoice's); empty when it cannot be
    // known, and then any sale-created or error event decides.
    QString invoiceNo;
    // Whether the store holds a sale under that number; asked when the time is up.
    std::function<bool(const QString &invoiceNo)> isStored;
    qint64 timeoutMs = kTimeoutMs;
};

// Subscribes to the event bus, runs the action (which posts the sale's event) and waits, on
// the process clock, for the outcome of that sale: a sale-created event under its number, an
// error event about its number, or a checkout warning (those refuse the open invoice and carry
// no number). Errors about other invoices or none, such as an unrelated banner, are not its
// outcome. When the time is up the store is asked: a stored sale counts as stored, otherwise
// the outcome is unknown. A failure of the action passes on to the caller.
QCoro::Task<SaleOutcome> awaitSaleOutcome(std::function<void()> action, SaleOutcomeWait wait);

// The number the next sale built from the open invoice will carry: the edited sale's number,
// else the device's current invoice number; empty when neither is known.
QString openInvoiceNumber();
// Whether the sales box holds a sale under that number (false when it cannot be read).
bool isSaleStored(const QString &invoiceNo);

} // namespace quillomar
