#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillomar {

// A register identity that is missing, no decimal integer, or not above 0.
class RegisterFormatError : public std::invalid_argument {
public:
    RegisterFormatError() : std::invalid_argument("Register identity is missing or invalid.") {}
};

// One cash register of the business as the back-end lists them (box "cash_register").
class CashRegisterModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 31;

    std::int64_t id = 0;               // 0, always above 0
    QString status;                    // 1: "open" marks an open register; empty when not sent
    QString locationId;                // 2: empty when not sent
    std::optional<QString> businessId; // 3
    std::optional<QString> userId;     // 4: who opened the register
    std::optional<QString> updatedAt;  // 5
    std::optional<QString> createdAt;  // 6

    // "id" as the number 12 or the text "12"; raises RegisterFormatError when it is missing,
    // no decimal integer (12.5, abc) or not above 0. Every other value is taken as text.
    static std::shared_ptr<CashRegisterModel> fromMap(const nlohmann::json &json);

    // "id", "status", "location_id", "business_id", "user_id", "updated_at", "created_at".
    nlohmann::ordered_json toJson() const;

    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }

    bool operator==(const CashRegisterModel &other) const;
    std::size_t hash() const;
    QString toString() const;
};

// Fields 0 to 6 in order; 0 to 2 required.
class CashRegisterModelAdapter final : public RecordAdapter<CashRegisterModel> {
protected:
    void writeRecord(BinaryWriter &writer, const CashRegisterModel &record) const override;
    std::shared_ptr<CashRegisterModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
