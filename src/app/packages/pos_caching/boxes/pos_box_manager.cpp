/*
 * Opens the process-wide box database from a table of adapters, boxes and indexes, and hands out
 * its boxes by name. openDatabase fills an adapter registry, checks the indexes against the table,
 * opens the file, then opens or starts opening the boxes in table order. The finished database
 * goes into a shared slot among the process singletons. Every getter reaches that slot through
 * database(), which throws while it is empty, so openDatabase has to come first and closeDatabase
 * last.
 */
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "runtime/process_singletons.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace quillomar {

namespace {

// Returns the slot by reference, so that opening can assign it and closing can reset it in place.
std::shared_ptr<BoxDatabase> &installedDatabase()
{
    return processSingletons().boxDatabase;
}

} // namespace

QString PosBoxManager::defaultDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without this check an empty location would give "/quillomar/db", a path at the root of the
    // file system.
    if (documents.isEmpty())
        throw BoxError("There is no documents directory");
    return documents + QStringLiteral("/quillomar/db");
}

void PosBoxManager::registerAdapters(AdapterRegistry &registry, const BoxTable &table)
{
    // A type that already has an adapter keeps it: tests give stand-ins first.
    const auto add = [&registry](const std::shared_ptr<const TypeAdapter> &adapter) {
        // An untyped box brings a null adapter, which is skipped. An adapter listed both on its
        // own and with its box is registered once, by whichever comes first.
        if (adapter && !registry.isRegistered(adapter->typeId()))
            registry.registerAdapter(adapter);
    };
    for (const auto &adapter : table.adapters)
        add(adapter);
    for (const auto &box : table.boxes)
        add(box.adapter);
}

void PosBoxManager::openDatabase(const QString &directory, const BoxTable &table,
                                 const std::function<void(AdapterRegistry &)> &addAdapters)
{
    // Replacing an open database would leave callers holding Box references into the old one.
    if (isInitialized())
        throw BoxError("The box database is already open");

    // mkpath also succeeds when the directory already exists, so later starts pass here too.
    if (!QDir().mkpath(directory))
        throw BoxOpenError(BoxOpenError::Reason::NotWritable, directory.toStdString(),
                           "Cannot create the directory " + directory.toStdString());
    // The database is not encrypted: only this user account may look into its directory.
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner);

    auto registry = std::make_shared<AdapterRegistry>();
    if (addAdapters)
        addAdapters(*registry);
    registerAdapters(*registry, table);
    // Checked before the file is opened, so a wrong table fails without touching the stored data.
    // Names are compared with strcmp because they are char pointers, and == would compare
    // addresses.
    for (const auto &index : table.indexes) {
        const auto typed = std::find_if(table.boxes.begin(), table.boxes.end(), [&](const BoxSpec &box) {
            return box.adapter && std::strcmp(box.name, index.box) == 0;
        });
        if (typed == table.boxes.end())
            throw BoxError("The index " + index.index.name.toStdString() + " names "
                           + std::string(index.box) + ", which is no typed box of the table");
    }
    auto database = BoxDatabase::open(directory + QLatin1Char('/') + kDatabaseFileName, registry);
    for (const auto &box : table.boxes) {
        const QString name = QString::fromLatin1(box.name);
        if (!box.adapter) {
            database->openUntypedBox(name);
            continue;
        }
        // Collects this box's indexes in table order; a box that no index names gets an empty
        // list.
        std::vector<BoxIndex> indexes;
        for (const auto &index : table.indexes) {
            if (std::strcmp(index.box, box.name) == 0)
                indexes.push_back(index.index);
        }
        // The box the first screen reads at once is read here, by this thread (the quickest
        // reader while it would wait anyway); every other large box that the index cache holds
        // is read on the thread pool meanwhile, ready by its first use.
        if (box.readFirst)
            database->openBox(name, box.adapter->typeId(), std::move(indexes));
        else
            database->startOpeningBox(name, box.adapter->typeId(), std::move(indexes));
    }
    // Installed last: if a box fails to open, the exception leaves the slot empty and
    // isInitialized() stays false.
    installedDatabase() = std::move(database);
}

// The version is taken by value so that the coroutine owns its text across the suspension.
QCoro::Task<> PosBoxManager::recordAppVersion(QString version)
{
    co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::version,
                                                       version.toStdString());
}

bool PosBoxManager::isInitialized()
{
    return installedDatabase() != nullptr;
}

BoxDatabase &PosBoxManager::database()
{
    if (!installedDatabase())
        throw BoxError("The box database is not open");
    return *installedDatabase();
}

// Empties the slot, after which openDatabase may run again. Box references obtained earlier must
// not be used past this point.
void PosBoxManager::closeDatabase()
{
    installedDatabase().reset();
}

Box &PosBoxManager::shiftDrawerBox()
{
    return box(box_names::shiftDrawerOutbox);
}

Box &PosBoxManager::box(const QString &name)
{
    return database().box(name);
}

Box &PosBoxManager::box(const BoxName &name)
{
    return box(QString::fromLatin1(name.name));
}

void PosBoxManager::transaction(const std::function<void()> &work)
{
    database().transaction(work);
}

} // namespace quillomar
