#pragma once

#include "packages/pos_caching/boxes/box_getter_mixin.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class Box;
class BoxDatabase;
class TypeAdapter;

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
    // BoxError when the database is already open.
    QCoro::Task<> initDatabase() const;
    QCoro::Task<> initDatabase(QString directory) const;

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
};

} // namespace quillomar
