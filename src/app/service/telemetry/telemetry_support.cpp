/*
 * Looks up event parameters, turns service states into text, keeps the consent answer and supplies
 * a back-end without any effect. The three consent methods follow one pattern: they check that the
 * cache storage is initialized, then use it inside a try block. The back-end coroutines await
 * nothing, so a caller that awaits them is not held up.
 */
#include "service/telemetry/telemetry_backend.h"
#include "service/telemetry/telemetry_consent_store.h"
#include "service/telemetry/telemetry_types.h"

#include "packages/cache_storage/key_value_store.h"

namespace quillomar {

QVariant telemetryParam(const TelemetryParams &params, const QString &key)
{
    // Searching from the back makes the last duplicate win: with a=1, b=2, a=3, the key a gives 3
    // at the first comparison.
    for (auto it = params.crbegin(); it != params.crend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return QVariant();
}

QString toString(TelemetryState state)
{
    switch (state) {
    case TelemetryState::connecting:
        return QStringLiteral("connecting");
    case TelemetryState::ready:
        return QStringLiteral("ready");
    case TelemetryState::unavailable:
        return QStringLiteral("unavailable");
    // Leaves the switch for the final return, which also covers a value outside the enumerators.
    case TelemetryState::disabled:
        break;
    }
    return QStringLiteral("disabled");
}

bool CacheTelemetryConsentStore::consent() const
{
    try {
        if (!CacheStorageManager::isInitialized())
            return false;
        return CacheStorageManager::cacheStorage().readFlag(kKey);
    } catch (...) {
        return false;
    }
}

bool CacheTelemetryConsentStore::asked() const
{
    try {
        if (!CacheStorageManager::isInitialized())
            return false;
        return CacheStorageManager::cacheStorage().contains(kKey);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> CacheTelemetryConsentStore::save(bool value) const
{
    try {
        if (!CacheStorageManager::isInitialized())
            co_return false;
        // Awaited inside the try block, so an exception from the write becomes false and true is
        // reached only once the write has completed.
        co_await CacheStorageManager::cacheStorage().write(kKey, nlohmann::json(value));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> SdkTelemetryBackend::startVantorelle(QString)
{
    co_return false;
}

QCoro::Task<bool> SdkTelemetryBackend::startFirebase()
{
    co_return false;
}

QCoro::Task<> SdkTelemetryBackend::sendVantorelle(QString)
{
    co_return;
}

QCoro::Task<> SdkTelemetryBackend::logAnalytics(QString, TelemetryParams)
{
    co_return;
}

QCoro::Task<> SdkTelemetryBackend::logScreen(QString)
{
    co_return;
}

QCoro::Task<> SdkTelemetryBackend::setCollection(bool)
{
    co_return;
}

QCoro::Task<> SdkTelemetryBackend::recordError(ReportedError, QString, bool, QString)
{
    co_return;
}

QCoro::Task<> SdkTelemetryBackend::recordFrameworkError(FrameworkErrorDetails)
{
    co_return;
}

} // namespace quillomar
