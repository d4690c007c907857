#pragma once

#include "kit/apps/vantorelle_app_item.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace quillomar {

// The apps module's stored API key, set from the kit settings when the module registers.
class AppsConstants {
public:
    static QString apiKey();
    static void setApiKey(const QString &key);
    // The key is not empty.
    static bool isApiValid();
};

// Fetches the maker's apps. Apps come through the kit's native bridge, which this platform
// lacks, so fetching always fails.
class AppsApiService {
public:
    // With a key or a configured core: the core's state error when it is not configured, else
    // the unsupported-operation error "Apps require the Vantorelle native bridge
    // (iOS/Android).". Without either: the state error "API key is required to load apps.".
    // No request is made.
    QCoro::Task<std::vector<VantorelleAppItem>> fetchApps();

    static inline const QString kNoBridge = QStringLiteral("Apps require the Vantorelle native bridge (iOS/Android).");
    static inline const QString kNoKey = QStringLiteral("API key is required to load apps.");
};

} // namespace quillomar
