#include "features/core/data/model/clock_model.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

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
    json["date"] = date.isValid() ? nlohmann::ordered_json(isoLocalText(date).toStdString())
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
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

bool ClockModel::operator==(const ClockModel &other) const
{
    return date == other.date && success == other.success && msg == other.msg
        && type == other.type && userId == other.userId && businessId == other.businessId
        && sequence == other.sequence;
}

std::size_t ClockModel::hash() const
{
    return recordjson::hashAll(std::int64_t(date.toMSecsSinceEpoch()), success, msg, type, userId,
                               businessId, sequence);
}

QString ClockModel::toString() const
{
    using recordjson::valueText;
    return QStringLiteral("ClockModel{ date: ") + modelId() + QStringLiteral(", success: ")
        + valueText(success) + QStringLiteral(", msg: ") + valueText(msg)
        + QStringLiteral(", type: ") + valueText(type) + QStringLiteral(", userId: ")
        + valueText(userId) + QStringLiteral(",}");
}

void ClockModelAdapter::writeRecord(BinaryWriter &writer, const ClockModel &r) const
{
    writer.beginFields()
        .integer(0, recordjson::storedDateTime(r.date))
        .flag(1, r.success)
        .text(2, r.msg)
        .text(3, r.type)
        .text(4, r.userId)
        .text(5, r.businessId)
        .integer(6, r.sequence);
}

std::shared_ptr<ClockModel> ClockModelAdapter::readRecord(const FieldSet &f) const
{
    auto c = std::make_shared<ClockModel>();
    c->date = recordjson::dateTimeFromStored(f.integer(0));
    c->success = f.optFlag(1);
    c->msg = f.optText(2);
    c->type = f.optText(3);
    c->userId = f.optText(4);
    c->businessId = f.optText(5);
    c->sequence = f.optInteger(6);
    return c;
}

} // namespace quillomar
