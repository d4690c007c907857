#pragma once

#include <QString>

#include <array>
#include <vector>

namespace quillomar {

// Every key of the preference file, with who writes, reads and removes it.
namespace PreferenceKeys {

// Session token, the complete "Authorization" value (token type, a blank, access token).
// Written at sign-in; read before every back-end request, by the push job and the start-up
// cache guard; removed at log-out, re-authentication, demo exit and account deletion. Kept in
// the protected store, never in the file.
inline const QString token = QStringLiteral("token");
// Application version text of the last start; written at start-up, read by nobody.
inline const QString version = QStringLiteral("version");
// Never written by the application; read as "created_at" of the batch upload when present;
// removed when an account's session is cleared.
inline const QString timeStamp = QStringLiteral("time_stamp");
// Flag; only false is ever written (a local clock-out); true counts as clocked in.
inline const QString clockedIn = QStringLiteral("clocked_in");
// Id of the branch chosen in the header bar.
inline const QString userBusinessLocation = QStringLiteral("user_business_location");
// Never written or read; removed with the account's session keys.
inline const QString userSellingGroup = QStringLiteral("user_selling_group");
// Never written or read; removed with the account's session keys.
inline const QString cashRegister = QStringLiteral("cash_register");
// Code of the chosen interface language.
inline const QString appLocale = QStringLiteral("app_locale");
// Flag: the user's answer to the usage-report question; present once asked.
inline const QString telemetryConsent = QStringLiteral("telemetry_consent");
// Map of the demonstration session.
inline const QString demoSession = QStringLiteral("demo_session");
// Text id of this device for demonstration mode, created on first use and kept.
inline const QString demoDeviceId = QStringLiteral("demo_device_id");
// Id of the demonstration business this device started through the back-end's demo service;
// only that business's account is deleted when the demonstration ends.
inline const QString demoStartedBusiness = QStringLiteral("demo_started_business");
// Id of the business whose demonstration tour was shown.
inline const QString demoTourSeenBusiness = QStringLiteral("demo_tour_seen_business");
// Map of the last report filters.
inline const QString reportsFilters = QStringLiteral("reports_filters");
// Map of the printer settings.
inline const QString printerSettings = QStringLiteral("printer_settings");
// Start-up cache marker (map, version 1).
inline const QString verifiedInitialCacheV1 = QStringLiteral("verified_initial_cache_v1");
// Owner of the unsent queue (map, version 1).
inline const QString verifiedEmptyQueueOwnerV1 = QStringLiteral("verified_empty_queue_owner_v1");

// The five keys of a signed-in session that first sign-in, demonstration entry and exit and
// re-authentication remove, in the order they remove them.
inline const std::array<QString, 5> sessionKeys = {clockedIn, timeStamp, userBusinessLocation,
                                                    userSellingGroup, cashRegister};

// The keys of a signed-in account that leaving a demonstration and deleting the account remove,
// in the order they remove them: the token, the session keys, then the start-up markers.
inline const std::vector<QString> &accountKeys()
{
    static const std::vector<QString> keys = [] {
        std::vector<QString> all{token};
        all.insert(all.end(), sessionKeys.begin(), sessionKeys.end());
        all.push_back(verifiedInitialCacheV1);
        all.push_back(verifiedEmptyQueueOwnerV1);
        return all;
    }();
    return keys;
}

// Keys whose values live in the protected store instead of the file.
inline bool isProtected(const QString &key)
{
    return key == token;
}

} // namespace PreferenceKeys

} // namespace quillomar
