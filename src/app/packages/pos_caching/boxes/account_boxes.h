#pragma once

#include <QCoroTask>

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
};

} // namespace quillomar
