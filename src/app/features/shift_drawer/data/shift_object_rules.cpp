#include "features/shift_drawer/data/shift_object_rules.h"

#include "utils/backend_value.h"
#include "utils/stored_date_time.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quillomar::shift_rules {

std::optional<QString> textAt(const nlohmann::json &object, const char *key)
{
    try {
        return backendText(object, key);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

std::optional<QDateTime> timeAt(const nlohmann::json &object, const char *key)
{
    const auto text = textAt(object, key);
    return text ? parseStoredDateTime(*text) : std::nullopt;
}

std::optional<double> amountAt(const nlohmann::json &object, const char *key)
{
    const auto text = textAt(object, key);
    if (!text)
        return std::nullopt;
    const auto value = parseReal(*text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<QDateTime> openedAt(const nlohmann::json &object)
{
    if (const auto created = timeAt(object, "created_at"))
        return created;
    return timeAt(object, "clock_in_time");
}

bool isSameActor(const nlohmann::json &object, const ShiftIdentity &identity)
{
    const auto business = textAt(object, "business_id");
    const auto user = textAt(object, "user_id");
    const auto location = textAt(object, "location_id");
    return business && user && location && *business == identity.businessId && *user == identity.userId
        && *location == identity.locationId;
}

bool isConfirmedClose(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                      const ShiftIdentity &identity)
{
    if (!result.ok)
        return false;
    const auto &object = result.object();
    return sameText(textAt(object, "id"), state.registerServerId)
        && sameText(textAt(object, "local_id"), state.registerLocalId)
        && textAt(object, "status") == QLatin1String("closed") && isSameActor(object, identity);
}

bool isConfirmedClockOut(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                         const ShiftIdentity &identity)
{
    if (!result.ok)
        return false;
    const auto &object = result.object();
    const auto clockOut = textAt(object, "clock_out_time");
    return sameText(textAt(object, "id"), state.attendanceServerId)
        && sameText(textAt(object, "local_id"), state.attendanceLocalId)
        && textAt(object, "status") == QLatin1String("closed") && clockOut && !clockOut->isEmpty()
        && isSameActor(object, identity);
}

} // namespace quillomar::shift_rules
