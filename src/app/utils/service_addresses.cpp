/*
 * Each address is looked up afresh on every call through one helper, so a changed environment
 * applies from the next call on.
 */
#include "utils/service_addresses.h"

namespace quillomar {

namespace {

QString setting(const char *name, const char *built)
{
    const QString given = qEnvironmentVariable(name).trimmed();
    return given.isEmpty() ? QString::fromUtf8(built) : given;
}

} // namespace

QUrl termsAddress()
{
    return QUrl(setting("QUILLOMAR_TERMS_URL", QUILLOMAR_TERMS_URL));
}

QString supportEmail()
{
    return setting("QUILLOMAR_SUPPORT_EMAIL", QUILLOMAR_SUPPORT_EMAIL);
}

} // namespace quillomar
