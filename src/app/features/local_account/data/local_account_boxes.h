#pragma once

#include "features/core/core.h"
#include "packages/pos_caching/box_index.h"
#include "packages/pos_caching/boxes/account_boxes.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace quillomar {

class SellRequestModel;

// The signed-in account's boxes in the local box database: what of them still waits for the
// back-end, and emptying them. The box database must be open ("SellsRequest",
// "add_expenses_request", "contacts" and "products" at least, each keeping pendingWorkIndex;
// the two untyped boxes are consulted only when open). A clearing refused because of the
// state of the local data raises a StateError and clears nothing.
class LocalAccountBoxes final : public AccountBoxes, public PendingWorkIndex {
public:
    static constexpr const char *kPendingWorkMessage =
        "Sync pending offline changes before changing accounts.";
    static constexpr const char *kNoDemoSessionMessage = "No demo session: local data was kept.";
    static constexpr const char *kNotDemoDataMessage =
        "The local data does not belong to the demo business; it was kept.";

    // Decides whether one stored shift-drawer state (a JSON map) blocks log-out, raising for a
    // value it cannot read. Without one, the shift drawer's own reading of its states decides.
    using ShiftDrawerStateCheck = std::function<bool(const nlohmann::json &)>;

    explicit LocalAccountBoxes(ShiftDrawerStateCheck blocksLogout = {});

    // The index of what waits for the back-end (see PendingWorkIndex), which the checks below
    // read instead of the boxes; a sale is a local draft as isLocalDraft says.
    static BoxIndex pendingWorkIndex();
    // The sales box's index of its unsent returns: with the pending-work index it tells how
    // many of the unsent records are sales without reading one.
    static BoxIndex unsentReturnsIndex();

    // The stock reservation box holds a reservation.
    bool hasInventoryReservations() const;
    // A stored shift-drawer state blocks log-out. A stored value that cannot be read is moved to
    // the quarantine (and logged) instead of blocking log-out for good.
    bool hasShiftDrawerSessionRisk() const;
    // Anything local still waits for the back-end, local drafts included.
    bool hasPendingSync() const override;
    // As hasPendingSync, without the unsynced local drafts.
    bool hasUnsentUploads() const override;
    // The number of unsynced sales with the status "draft".
    int localDraftCount() const override;
    QString keptRecordNames() const override;
    bool hasPendingSyncBesidesKept() const override;
    static bool isLocalDraft(const SellRequestModel &record);

    // ---- clearing (each runs as one transaction: every box is emptied, or none is)

    // The boxes of the signed-in account, in opening order.
    static const std::vector<const char *> &accountBoxes();
    // Raises StateError(kPendingWorkMessage) while hasPendingSync holds; otherwise empties the
    // account boxes and gives the return journal its marker again.
    QCoro::Task<> clearBoxes() override;
    // clearBoxes, then the device configuration "client".
    QCoro::Task<> deleteConfig();
    // The local data belongs to that demonstration business (or is empty and nothing waits).
    bool demoOwnsCache(std::int64_t businessId) const;
    // Empties everything the demonstration wrote, unsent records included. Raises StateError
    // for an id below 1 or when the data belongs to another business.
    QCoro::Task<> clearDemoBoxes(std::int64_t businessId);

private:
    // With keptAside, the records kept after a refusal (KeptUploads::stillKept) and the stock
    // they hold do not count.
    bool pendingWork(bool countDrafts, bool keptAside = false) const;
    void clearAccountBoxes() const;

    ShiftDrawerStateCheck blocksLogout_;
};

} // namespace quillomar
