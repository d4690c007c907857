#pragma once

#include "features/core/data/model/sealed_field.h"
#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>

namespace quillomar {

// The device configuration, kept at the integer key 0 of the box "client": the device's
// back-end client credentials, its invoice-number prefix and its two invoice counters. The
// client secret is clear in memory and sealed in the box database.
class ConfigModel final : public StoredObject {
public:
    static constexpr int kTypeId = 38;
    static constexpr std::uint32_t kBoxKey = 0;

    QString clientSecret;                  // 0, sealed when stored; empty when none
    QString clientId;                      // 1
    QString invoiceScheme;                 // 2: the device is set up when it is not empty
    std::int64_t invoiceOrderNo = 0;       // 3
    std::int64_t invoiceIncrementalNo = 0; // 4
    QDateTime lastUpdate;                  // 5, local time

    ConfigModel() = default;
    ConfigModel(QString clientSecret, QString clientId, QString invoiceScheme,
                std::int64_t invoiceOrderNo, std::int64_t invoiceIncrementalNo,
                QDateTime lastUpdate);

    // "clientSecret" (clear), "clientId", "invoiceScheme", "invoiceOrderNo",
    // "invoiceIncrementalNo", "lastUpdate" (local ISO text).
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 5 in order, all required; field 0 holds the sealed secret (still text). A sealed
// secret that cannot be opened reads as the empty text, the other fields normally.
class ConfigModelAdapter final : public RecordAdapter<ConfigModel> {
public:
    explicit ConfigModelAdapter(Sealer sealer) : sealer_(std::move(sealer)) {}

protected:
    void writeRecord(BinaryWriter &writer, const ConfigModel &record) const override;
    std::shared_ptr<ConfigModel> readRecord(const FieldSet &fields) const override;

private:
    Sealer sealer_;
};

} // namespace quillomar
