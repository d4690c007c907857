/*
 * Passes a picture address through a row of checks and gives back the trimmed text itself, not the
 * parsed URL's spelling of it.
 */
#include "utils/image_url.h"

#include <QUrl>

namespace quillomar {

std::optional<QString> ImageUrl::usable(const std::optional<QString> &text)
{
    const QString trimmed = text ? text->trimmed() : QString();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    const QUrl url(trimmed);
    // A relative path such as "/img/a.png" is a valid QUrl without a host, so it stops here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    if (url.path().toLower().endsWith(QLatin1String("/img/default.png")))
        return std::nullopt;
    return trimmed;
}

} // namespace quillomar
