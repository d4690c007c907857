#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace quillomar {

class AdapterRegistry;
class ProtectedStore;
struct BoxTable;

// The box database as this application lays it out: the adapter of every record type and
// every box with the adapter of its records. Each type id is the adapter type's own. The
// adapters of records with protected fields seal and open them with `protectedStore`; without
// one, writing such a field fails and a sealed one reads as nothing.
BoxTable appBoxTable(std::shared_ptr<const ProtectedStore> protectedStore);

// The start-up set-up of the box database: opens it under the directory with the table of
// appBoxTable(protectedStore) (addAdapters registers stand-ins first, for tests), gives the
// return journal its first-run marks and records the running version under the preference key
// "version" (so the preference store must be open). Raises a BoxError (or the preference
// store's error) when a step fails, leaving the database closed; raises a BoxError when the
// database is already open.
QCoro::Task<> openBoxDatabase(std::shared_ptr<const ProtectedStore> protectedStore);
QCoro::Task<> openBoxDatabase(QString directory, std::shared_ptr<const ProtectedStore> protectedStore,
                              std::function<void(AdapterRegistry &)> addAdapters = {});

} // namespace quillomar
