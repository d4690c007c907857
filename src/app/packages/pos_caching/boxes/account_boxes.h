#pragma once

#include <QCoroTask>
#include <QString>

namespace quillomar {

// The signed-in account's boxes as a session change sees them: what of them is not yet on the
// server, and emptying them.
class AccountBoxes {
public:
    virtual ~AccountBoxes() = default;

    // True when local work is not yet on the server (a held stock reservation, a blocking or
    // unreadable shift-drawer outbox entry, or an unsynced sale, return, expense, customer
    // other than the walk-in customer, or product; unsynced drafts count).
    virtual bool hasPendingSync() const = 0;
    // As hasPendingSync, except that unsynced drafts do not count.
    virtual bool hasUnsentUploads() const = 0;
    // The number of stored, unsynced sales with status "draft".
    virtual int localDraftCount() const = 0;
    // Empties every account box; fails, clearing nothing, while hasPendingSync holds.
    virtual QCoro::Task<> clearBoxes() = 0;

    // The records the server refused in their row that stay on this device ("A, B, C +2"):
    // syncing cannot clear them, so a sign-out may leave them here for the same account's next
    // sign-in. Empty when there are none.
    virtual QString keptRecordNames() const { return {}; }
    // As hasPendingSync, leaving those kept records (and the stock they hold) out.
    virtual bool hasPendingSyncBesidesKept() const { return hasPendingSync(); }
};

} // namespace quillomar
