/*
 * Holds the behaviour of a clock entry: its JSON and text forms, its comparison, and its storage.
 * Both adapter methods run the single list kClockFields, so writing and reading cannot drift
 * apart. toJson is separate and uses its own key names, for example userId where the stored list
 * says user_id.
 */
#include "features/core/data/model/clock_model.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/stored_date_time.h"

#include <nlohmann/json.hpp>

namespace quillomar {

ClockModel::ClockModel(QDateTime date, std::optional<bool> success, std::optional<QString> msg,
                       std::optional<QString> type, std::optional<QString> userId,
                       std::optional<QString> businessId, std::optional<std::int64_t> sequence)
    : date(std::move(date)),
      success(success),
      msg(std::move(msg)),
      type(std::move(type)),
      userId(std::move(userId)),
      businessId(std::move(businessId)),
      sequence(sequence)
{
}

nlohmann::ordered_json ClockModel::toJson() const
{
    using namespace recordjson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // A default-constructed entry has an invalid date, which is written as null and not passed to
    // the formatter.
    json["date"] = date.isValid() ? nlohmann::ordered_json(storedDateTimeText(date, StoredDateTimeForm::IsoMilliseconds).toStdString())
                                  : nlohmann::ordered_json(nullptr);
    json["success"] = flagOrNull(success);
    json["msg"] = textOrNull(msg);
    json["type"] = textOrNull(type);
    json["userId"] = textOrNull(userId);
    json["businessId"] = textOrNull(businessId);
    json["sequence"] = wholeOrNull(sequence);
    return json;
}

QString ClockModel::modelId() const
{
    // Milliseconds are the clock's finest step, so the microsecond digits never appear.
    return storedDateTimeText(date, StoredDateTimeForm::Milliseconds);
}

bool ClockModel::operator==(const ClockModel &other) const
{
    // QDateTime compares moments in time, so the same instant expressed in two time zones counts
    // as equal.
    return date == other.date && success == other.success && msg == other.msg
        && type == other.type && userId == other.userId && businessId == other.businessId
        && sequence == other.sequence;
}

std::size_t ClockModel::hash() const
{
    // The date enters as milliseconds since the epoch, which do not depend on the time zone, so
    // valid dates that compare equal also hash alike.
    return recordjson::hashAll(std::int64_t(date.toMSecsSinceEpoch()), success, msg, type, userId,
                               businessId, sequence);
}

QString ClockModel::toString() const
{
    using recordjson::valueText;
    // The business id and the sequence are left out of this text although equality includes them,
    // so two unequal entries can print the same.
    return QStringLiteral("ClockModel{ date: ") + modelId() + QStringLiteral(", success: ")
        + valueText(success) + QStringLiteral(", msg: ") + valueText(msg)
        + QStringLiteral(", type: ") + valueText(type) + QStringLiteral(", userId: ")
        + valueText(userId) + QStringLiteral(",}");
}

namespace {

// Fields in number order; 0 required.
constexpr auto kClockFields = [](auto &m, auto &v) {
    // The number ties a member to its place in records already on the device; giving a number to
    // another member would change what those records mean.
    v.dateTime(0, "date", m.date);
    v.flag(1, "success", m.success);
    v.text(2, "msg", m.msg);
    v.text(3, "type", m.type);
    v.text(4, "user_id", m.userId);
    v.text(5, "business_id", m.businessId);
    v.integer(6, "sequence", m.sequence);
};

} // namespace

void ClockModelAdapter::writeRecord(BinaryWriter &writer, const ClockModel &record) const
{
    fields::writeStoredFields(writer, record, kClockFields);
}

std::shared_ptr<ClockModel> ClockModelAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<ClockModel>(stored, kClockFields);
}

} // namespace quillomar
