/*
 * Prefers settings registered in the ServiceRegistry over the compiled-in ones, and builds the
 * version text that the feedback controller uses by default.
 */
#include "kit/core/vantorelle_settings.h"

#include "runtime/service_registry.h"

#include <QCoreApplication>

namespace quillomar {

VantorelleSettings VantorelleSettings::fromBuild()
{
    return {QStringLiteral(QUILLOMAR_KIT_API_KEY), QUrl(QStringLiteral(QUILLOMAR_KIT_ORIGIN))};
}

VantorelleSettings VantorelleSettings::current()
{
    // This returns a copy, so a caller that keeps it does not see settings registered later.
    if (auto *registered = ServiceRegistry::instance().existing<VantorelleSettings>())
        return *registered;
    return fromBuild();
}

QString vantorellePackageVersion()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(QUILLOMAR_VERSION);
    return version + QLatin1Char('_') + QStringLiteral(QUILLOMAR_BUILD_NUMBER);
}

} // namespace quillomar
