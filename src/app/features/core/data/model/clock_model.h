#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// One clock-in or clock-out entry of a user, kept on the device in the box "clock_record"
// (under a key its writer chooses). There is no back-end form to read.
class ClockModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 33;

    QDateTime date;                    // 0, local time, required
    std::optional<bool> success;       // 1: only successful entries count for the session
    std::optional<QString> msg;        // 2
    std::optional<QString> type;       // 3: "clock_in" or "clock_out"
    std::optional<QString> userId;     // 4
    std::optional<QString> businessId; // 5
    std::optional<std::int64_t> sequence; // 6: increasing number of the entry on this device

    ClockModel() = default;
    explicit ClockModel(QDateTime date, std::optional<bool> success = std::nullopt,
                        std::optional<QString> msg = std::nullopt,
                        std::optional<QString> type = std::nullopt,
                        std::optional<QString> userId = std::nullopt,
                        std::optional<QString> businessId = std::nullopt,
                        std::optional<std::int64_t> sequence = std::nullopt);

    // "date" (local ISO text "yyyy-MM-ddTHH:mm:ss.zzz"), "success", "msg", "type", "userId",
    // "businessId", "sequence".
    nlohmann::ordered_json toJson() const;

    // The date as "yyyy-MM-dd HH:mm:ss.zzz" (local time).
    QString modelId() const override;
    int recordTypeId() const override { return kTypeId; }

    bool operator==(const ClockModel &other) const;
    std::size_t hash() const;
    QString toString() const;
};

// Fields 0 to 6 in order; the date (milliseconds since the Unix epoch) is required.
class ClockModelAdapter final : public RecordAdapter<ClockModel> {
protected:
    void writeRecord(BinaryWriter &writer, const ClockModel &record) const override;
    std::shared_ptr<ClockModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
