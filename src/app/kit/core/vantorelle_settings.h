#pragma once

#include <QString>
#include <QUrl>

namespace quillomar {

// What the application hands the maker's service kit: its key for the kit's back end and the
// back end's origin (scheme, host and optional port). Build settings by default; a test
// registers its own in the ServiceRegistry to point the kit at a test back-end.
struct VantorelleSettings {
    QString apiKey;
    QUrl origin;

    // The build's settings (QUILLOMAR_KIT_API_KEY, QUILLOMAR_KIT_ORIGIN).
    static VantorelleSettings fromBuild();
    // The registered settings, else the build's.
    static VantorelleSettings current();
};

// The program's version and build number joined by "_" ("1.4.0_1"): the version the
// application object carries (else the build's), the build number from the build.
QString vantorellePackageVersion();

} // namespace quillomar
