#pragma once

#include "packages/cache_storage/preference_keys.h"

#include <QCoroTask>
#include <QString>

namespace quillomar {

// The user's answer to the usage-report question, kept in the preference file under
// "telemetry_consent" as true or false. A missing key means the user was never asked.
// Stateless; every failure of the preference file reads as false.
class CacheTelemetryConsentStore {
public:
    static inline const QString &kKey = PreferenceKeys::telemetryConsent;

    // The stored answer; false when absent or when the preference file cannot be read.
    bool consent() const;
    // Whether an answer is stored; false when the preference file cannot be read.
    bool asked() const;
    // Stores the answer; true when written, false when the write failed.
    QCoro::Task<bool> save(bool value) const;
};

} // namespace quillomar
