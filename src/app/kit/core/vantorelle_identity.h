#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

// The tracking values every kit request carries, in order: "app_user_id" (never in this
// program) and "attribution_id" when one is stored.
using VantorelleTrackingData = std::vector<std::pair<QString, QString>>;

// Where the kit's tracking values come from: its preference box "vantorelle_prefs" in the
// process-wide box database, filled once per process from the legacy box "tessoribe_prefs"
// with the keys it lacks.
class VantorelleIdentity {
public:
    VantorelleIdentity() = delete;

    static QCoro::Task<VantorelleTrackingData> getTrackingData();
    // The text stored under "attribution_id"; none when nothing is stored, the stored value is
    // not a text, or anything on the way fails.
    static QCoro::Task<std::optional<QString>> getAttributionId();
    // The application user's identifier; this program has none.
    static QCoro::Task<std::optional<QString>> getAppUserId();

    // Makes the box database ready for the kit once per process: opens it in the documents
    // directory when nothing opened it yet, then copies the legacy box's missing keys. A
    // failure to open leaves the kit unready, so that the next use tries again.
    static QCoro::Task<> ensureBoxReady();

    static inline const QString kPrefsBox = QStringLiteral("vantorelle_prefs");
    static inline const QString kLegacyPrefsBox = QStringLiteral("tessoribe_prefs");
    static inline const QString kAttributionIdKey = QStringLiteral("attribution_id");
    static inline const QString kAppUserIdKey = QStringLiteral("app_user_id");
};

} // namespace quillomar
