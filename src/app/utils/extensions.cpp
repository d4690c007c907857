/*
 * Folds two forms of a missing value into one null QString.
 */
#include "utils/extensions.h"

namespace quillomar {

QString StringX::emptyIfNull(const std::optional<QString> &text)
{
    if (!text || *text == QLatin1String("null"))
        return QString();
    return *text;
}

} // namespace quillomar
