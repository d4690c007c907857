#pragma once

#include "packages/pos_caching/box_index.h"
#include "packages/pos_caching/boxes/box_getter_mixin.h"
#include "packages/pos_caching/boxes/box_names.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class Box;
class BoxDatabase;
class TypeAdapter;

// A box of the stored format: its name and the adapter of its records (none for a box of JSON
// values). The record type id is the adapter's own. A box that the first screen reads at once
// is read while the database opens; the other large boxes finish opening on the thread pool
// (see PosBoxManager::openDatabase).
struct BoxSpec {
    const char *name;
    std::shared_ptr<const TypeAdapter> adapter;
    bool readFirst = false;
};

// An index that a typed box of the table keeps (see BoxIndex), by the box's name.
struct BoxIndexSpec {
    const char *box;
    BoxIndex index;
};

// What the box database is opened with, handed in by the composition root: the adapters of
// every record type (nested ones included) in registration order, the boxes in opening order,
// and the indexes the boxes keep. A box's adapter need not be repeated among the adapters.
struct BoxTable {
    std::vector<std::shared_ptr<const TypeAdapter>> adapters;
    std::vector<BoxSpec> boxes;
    std::vector<BoxIndexSpec> indexes;
};

// The access point to the local box database. The database itself is process-wide: opened
// once at start-up and left open for the whole run. PosBoxManager holds no state and is never
// made: everything is reached through its static members (PosBoxManager::sellsBox()). It knows
// boxes by name only; what the records are is the adapters' business.
class PosBoxManager : public PosBoxGetter {
public:
    PosBoxManager() = delete;

    static constexpr const char *kDatabaseFileName = "boxes.sqlite3";

    // "quillomar/db" under the user's documents directory.
    static QString defaultDirectory();

    // Creates the directory (owner-only), opens the database file in it, registers the
    // table's adapters and opens every box of the table in order, with its indexes (an index
    // of a box that is not in the table, or not typed, raises a BoxError); the large boxes that
    // the index cache holds, except those read first, finish opening on the thread pool, by their
    // first use (see BoxDatabase::startOpeningBox). addAdapters registers
    // adapters first, which then keep their type ids (tests give stand-ins for record types).
    // Unreadable stored values are quarantined, never fatal. Raises a BoxError when the set-up
    // fails, leaving the database closed, and when the database is already open. A folder
    // that cannot be made, or a file that cannot be opened, raises a BoxOpenError with the
    // reason (see BoxDatabase::open).
    static void openDatabase(const QString &directory, const BoxTable &table,
                             const std::function<void(AdapterRegistry &)> &addAdapters = {});

    // Registers the table's adapters, then those of its boxes, skipping every type id that
    // already has one.
    static void registerAdapters(AdapterRegistry &registry, const BoxTable &table);
    // Writes the version text under the preference key "version".
    static QCoro::Task<> recordAppVersion(QString version);

    static bool isInitialized();
    // The open database; raises a BoxError before it is opened.
    static BoxDatabase &database();
    // Closes the database (end of the run, tests).
    static void closeDatabase();

    // The untyped box "shift_drawer_outbox_v1".
    static Box &shiftDrawerBox();
    // Any open box by name (the boxes without a getter: "media", "stock_reservations_v1",
    // "return_sync_attempts").
    static Box &box(const QString &name);
    static Box &box(const BoxName &name);
    // Writes to several boxes that belong together, committed as one (see
    // BoxDatabase::transaction).
    static void transaction(const std::function<void()> &work);
};

} // namespace quillomar
