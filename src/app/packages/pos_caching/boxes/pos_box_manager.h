#pragma once

#include "packages/pos_caching/boxes/box_getter_mixin.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class Box;
class BoxDatabase;
class SellRequestModel;
class TypeAdapter;

// A clearing operation refused because of the state of the local data; nothing was cleared.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The access point to the local box database. The database itself is process-wide: opened
// once by initDatabase at start-up and left open for the whole run. PosBoxManager holds no
// state, so any number of instances may be used.
class PosBoxManager : public PosBoxGetter {
public:
    static constexpr const char *kDatabaseFileName = "boxes.sqlite3";
    static constexpr const char *kStockReservationsBox = "stock_reservations_v1";
    static constexpr const char *kShiftDrawerOutboxBox = "shift_drawer_outbox_v1";
    static constexpr const char *kReturnSyncJournalBox = "return_sync_attempts";
    static constexpr const char *kMediaBox = "media";
    static constexpr const char *kConfigBox = "client";
    static constexpr const char *kSellsBox = "SellsRequest";
    // The return journal's values and its first-run marker.
    static constexpr const char *kReturnJournalMarker = "__initialized_v1__";
    static constexpr const char *kReturnAttempted = "attempted";
    static constexpr const char *kReturnLegacyUncertain = "legacy-uncertain";
    static constexpr const char *kWalkInCustomerName = "Walk-In Customer";
    static constexpr const char *kPendingWorkMessage =
        "Sync pending offline changes before changing accounts.";
    static constexpr const char *kNoDemoSessionMessage = "No demo session: local data was kept.";
    static constexpr const char *kNotDemoDataMessage =
        "The local data does not belong to the demo business; it was kept.";

    // A record type of the stored format: its fixed type id and, once the record is built, how
    // to make its adapter. Types without an adapter yet are skipped at registration; their
    // boxes open empty, since nothing can have written them.
    struct RecordType {
        int typeId;
        const char *recordName;
        std::shared_ptr<const TypeAdapter> (*makeAdapter)();
    };
    // A box of the stored format: its name and the type id of its records (none for a box of
    // JSON values).
    struct BoxDefinition {
        const char *name;
        std::optional<int> recordTypeId;
    };

    // The record types in registration order, and the boxes in opening order.
    static const std::vector<RecordType> &recordTypes();
    static const std::vector<BoxDefinition> &boxTable();

    // "quillomar/db" under the user's documents directory.
    static QString defaultDirectory();

    // The start-up set-up: creates the directory (owner-only), opens the database file in it,
    // registers every adapter, opens every box of the box table in order and records the
    // running version under the preference key "version" (so the preference store must be
    // open). Unreadable stored values are quarantined, never fatal. Raises a BoxError (or the
    // preference store's error) when the set-up fails, leaving the database closed; raises a
    // BoxError when the database is already open. A folder that cannot be made, or a file that
    // cannot be opened, raises a BoxOpenError with the reason (see BoxDatabase::open).
    QCoro::Task<> initDatabase() const;
    QCoro::Task<> initDatabase(QString directory) const;
    // As above, with adapters registered before the table's, which then keep their type ids
    // (tests give stand-ins for record types).
    QCoro::Task<> initDatabase(QString directory,
                               std::function<void(AdapterRegistry &)> addAdapters) const;

    // Registers the adapter of every record type that has one, in the table's order.
    static void registerAdapters(AdapterRegistry &registry);
    // Writes the version text under the preference key "version".
    QCoro::Task<> recordAppVersion(QString version) const;

    static bool isInitialized();
    // The open database; raises a BoxError before initDatabase.
    static BoxDatabase &database();
    // Closes the database (end of the run, tests).
    static void closeDatabase();

    // The untyped box "shift_drawer_outbox_v1".
    Box &shiftDrawerBox() const;
    // Any open box by name (the boxes without a getter: "media", "stock_reservations_v1",
    // "return_sync_attempts").
    Box &box(const QString &name) const;
    // Writes to several boxes that belong together, committed as one (see
    // BoxDatabase::transaction).
    void transaction(const std::function<void()> &work) const;

    // ---- pending work (synchronous; "SellsRequest", "add_expenses_request", "contacts" and
    // "products" must be open, the two untyped boxes are consulted only when open)

    // The stock reservation box holds a reservation.
    bool hasInventoryReservations() const;
    // A stored shift-drawer state blocks log-out or cannot be read.
    bool hasShiftDrawerSessionRisk() const;
    // Anything local still waits for the back-end, local drafts included.
    bool hasPendingSync() const;
    // As hasPendingSync, without the unsynced local drafts.
    bool hasUnsentUploads() const;
    // The number of unsynced sales with the status "draft".
    int localDraftCount() const;
    static bool isLocalDraft(const SellRequestModel &record);

    // Decides whether one stored shift-drawer state (a JSON map) blocks log-out. Installed by
    // the shift drawer feature; until then every stored state counts as a risk, since it cannot
    // be read here.
    static void setShiftDrawerStateCheck(std::function<bool(const nlohmann::json &)> blocksLogout);

    // ---- clearing (each runs as one transaction: every box is emptied, or none is)

    // The boxes of the signed-in account, in clearing order (the return journal first).
    static const std::vector<const char *> &accountBoxes();
    // Raises StateError(kPendingWorkMessage) while hasPendingSync holds; otherwise empties the
    // account boxes and gives the return journal its marker again.
    QCoro::Task<> clearBoxes() const;
    // clearBoxes, then the device configuration "client".
    QCoro::Task<> deleteConfig() const;
    // The local data belongs to that demonstration business (or is empty and nothing waits).
    bool demoOwnsCache(std::int64_t businessId) const;
    // Empties everything the demonstration wrote, unsent records included. Raises StateError
    // for an id below 1 or when the data belongs to another business.
    QCoro::Task<> clearDemoBoxes(std::int64_t businessId) const;

    // ---- the return journal "return_sync_attempts": model id of a return whose upload outcome
    // is still open -> "attempted" or "legacy-uncertain"; the marker key once initialised.
    Box &openReturnSyncJournal() const;
    // First run: marks every unsynced return already waiting "legacy-uncertain", then writes
    // the marker. Does nothing once the marker is there.
    void initializeReturnSyncJournal() const;

private:
    bool pendingWork(bool countDrafts) const;
    void clearAccountBoxes() const;
};

} // namespace quillomar
