/*
 * Reads the tracking values from the kit's preference box. getTrackingData asks for the user first
 * and the attribution second, and the latter passes through ensureBoxReady, so the database is
 * open and the legacy keys are copied before the first read. The boxReady flag in
 * VantorelleCoreState lets later reads skip that work.
 */
#include "kit/core/vantorelle_identity.h"

#include "kit/core/vantorelle_core.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/error_text.h"

#include <QDebug>
#include <QStandardPaths>

namespace quillomar {

namespace {

// Copies every key of the legacy box that the kit's box lacks; the legacy box stays as it is.
// Any error ends the copy silently; what was copied stays copied.
void migrateLegacyPrefs()
{
    try {
        BoxDatabase &database = PosBoxManager::database();
        Box &legacy = database.openUntypedBox(VantorelleIdentity::kLegacyPrefsBox);
        if (legacy.isEmpty())
            return;
        Box &prefs = database.openUntypedBox(VantorelleIdentity::kPrefsBox);
        for (const BoxKey &key : legacy.keys()) {
            // A key the kit's box already holds keeps its value, so repeating the copy in a later
            // process adds just what is still absent.
            if (prefs.containsKey(key))
                continue;
            if (const std::optional<nlohmann::json> value = legacy.value(key))
                prefs.putValue(key, *value);
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "Vantorelle legacy preferences not migrated:" << error.what();
    }
}

} // namespace

QCoro::Task<> VantorelleIdentity::ensureBoxReady()
{
    VantorelleCoreState &core = VantorelleCore::state();
    // Nothing between this test and the setting of the flag waits, so overlapping calls on one
    // thread do the work once.
    if (core.boxReady)
        co_return;
    if (!PosBoxManager::isInitialized()) {
        const QString home = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        PosBoxManager::openDatabase(home, BoxTable{});
    }
    migrateLegacyPrefs();
    // Set after the copy, whose std::exception errors have been swallowed by then: a partial copy
    // still counts as ready, whereas an error from openDatabase leaves before this point.
    core.boxReady = true;
}

QCoro::Task<std::optional<QString>> VantorelleIdentity::getAttributionId()
{
    try {
        co_await ensureBoxReady();
        Box &prefs = PosBoxManager::database().openUntypedBox(kPrefsBox);
        const std::optional<nlohmann::json> value = prefs.value(kAttributionIdKey);
        // A stored number such as 5 ends quietly in no value; without the type test, get would
        // throw and cause the warning below.
        if (value && value->is_string())
            co_return QString::fromStdString(value->get<std::string>());
    } catch (...) {
        // Tracking goes on without the attribution, as before one was ever stored.
        warnCurrentError(u"Service kit: the attribution id could not be read");
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VantorelleIdentity::getAppUserId()
{
    co_return std::nullopt;
}

QCoro::Task<VantorelleTrackingData> VantorelleIdentity::getTrackingData()
{
    VantorelleTrackingData data;
    if (const std::optional<QString> user = co_await getAppUserId())
        data.emplace_back(kAppUserIdKey, *user);
    // Absent values add no entry, so with nothing stored the list is empty and the interceptor
    // sets no tracking headers.
    if (const std::optional<QString> attribution = co_await getAttributionId())
        data.emplace_back(kAttributionIdKey, *attribution);
    co_return data;
}

} // namespace quillomar
