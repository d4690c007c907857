/*
 * Gives record values their JSON, text and hash forms through overloads chosen by type. The
 * optional overloads handle absence themselves and pass a present value on to the plain one, so a
 * set optional prints and hashes like the bare value.
 */
#include "features/core/data/model/record_json.h"

#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace quillomar::recordjson {

nlohmann::ordered_json flagOrNull(const std::optional<bool> &value)
{
    if (!value)
        return nullptr;
    return *value;
}

QString valueText(const std::optional<QString> &value)
{
    // An absent value and the text null print alike; only equality tells them apart.
    return value ? *value : QStringLiteral("null");
}
QString valueText(const QString &value)
{
    return value;
}
QString valueText(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}
QString valueText(std::int64_t value)
{
    return QString::number(value);
}
QString valueText(const std::optional<bool> &value)
{
    return value ? valueText(*value) : QStringLiteral("null");
}
QString valueText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::size_t hashOf(const std::optional<QString> &value)
{
    // Absence has a fixed hash of its own instead of borrowing that of the empty text, which
    // equality treats as different.
    return value ? hashOf(*value) : 0x51ed2701u;
}
std::size_t hashOf(const QString &value)
{
    return std::size_t(qHash(value));
}
std::size_t hashOf(const std::optional<std::int64_t> &value)
{
    return value ? hashOf(*value) : 0x51ed2701u;
}
std::size_t hashOf(std::int64_t value)
{
    return std::hash<std::int64_t>{}(value);
}
std::size_t hashOf(const std::optional<bool> &value)
{
    return value ? hashOf(*value) : 0x51ed2701u;
}
std::size_t hashOf(bool value)
{
    // Together with the absent constant this gives the three states of an optional flag three
    // distinct hashes.
    return value ? 1231u : 1237u;
}

} // namespace quillomar::recordjson
