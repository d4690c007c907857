#pragma once

#include <QString>
#include <QUrl>

namespace quillomar {

// The service kit's configuration, built once by VantorelleCore::initialize.
struct VantorelleConfig {
    // The application's key for the kit back end.
    QString apiKey;
    // An option of the kit; false, and nothing reads it.
    bool debug = false;
    // The kit back end's version-1 and version-2 addresses: "/api/v1" and "/api/v2" on its host.
    QUrl v1BaseUrl;
    QUrl v2BaseUrl;

    // The configuration of the given settings.
    static VantorelleConfig fromSettings(const QString &apiKey, const QUrl &origin);
};

} // namespace quillomar
