#pragma once

#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>

namespace quillomar {

// The last upload outcome of one category, as the pending-uploads dialog shows it.
struct PendingUploadStatus {
    bool succeeded = true;
    // The outcome's message, already translated with its parameters; empty on success.
    QString message;
    bool operator==(const PendingUploadStatus &) const = default;
};
// By category key: "SellRequests", "SellReturnRequests", "ExpenseRequests",
// "CustomersRequest", "ProductRequest", "InventoryStock".
using PendingUploadStatuses = std::map<QString, PendingUploadStatus>;

// What the pending-uploads dialog reads of the push job: its state, the last outcome per
// category, what it would gather now, and the button that starts a push. The push job
// provides it (registered under this type); the dialog writes nothing.
class PendingUploadsSource {
public:
    virtual ~PendingUploadsSource() = default;

    virtual Observable<bool> &isSyncing() = 0;
    virtual Observable<bool> &isOnline() = 0;
    virtual Observable<PendingUploadStatuses> &syncStatuses() = 0;

    // The sizes of what the push would gather: unsynced sales that are not drafts, expenses,
    // customers and products; and the keys (modelId) of the unsynced returns.
    virtual std::size_t unSyncedSellRequestCount() const = 0;
    virtual QStringList unSyncedSellReturnIds() const = 0;
    virtual std::size_t unSyncedExpensesCount() const = 0;
    virtual std::size_t unSyncedCustomersCount() const = 0;
    virtual std::size_t unSyncedProductsCount() const = 0;

    // The register and attendance changes that wait for the server (an opening or a closing,
    // a clock-in or a clock-out: the shift drawer sends them itself around each push), and
    // whether they wait for the cashier to sign in again. None without a shift drawer.
    struct WaitingShiftChanges {
        std::size_t count = 0;
        bool waitsForSignIn = false;
        bool operator==(const WaitingShiftChanges &) const = default;
    };
    virtual WaitingShiftChanges waitingShiftChanges() const { return {}; }

    // Starts a push now (the dialog follows it through isSyncing).
    virtual QCoro::Task<> syncNow() = 0;
};

} // namespace quillomar
