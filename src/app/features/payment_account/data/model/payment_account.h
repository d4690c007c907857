#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// A payment account of the business as the back-end lists them (box "payment_accounts");
// accounts that are not closed are offered for payments and expenses.
class PaymentAccount final : public CacheableModel {
public:
    static constexpr int kTypeId = 42;

    std::optional<std::int64_t> id;        // 0
    std::optional<QString> businessId;     // 1
    std::optional<QString> name;           // 2
    std::optional<QString> accountNumber;  // 3
    std::optional<QString> accountTypeId;  // 4
    std::optional<QString> createdBy;      // 5
    bool isClosed = false;                 // 6
    std::optional<QString> note;           // 7
    std::optional<QString> deletedAt;      // 8
    std::optional<QString> createdAt;      // 9
    std::optional<QString> updatedAt;      // 10

    // "id" a JSON integer (or missing/null); "name", "note" and the dates JSON strings (or
    // missing/null); the others the text form of any value. "is_closed" closes the account
    // when it is true, the text "1" or the number 1. Raises std::invalid_argument otherwise.
    static std::shared_ptr<PaymentAccount> fromMap(const nlohmann::json &json);

    // Camel-case keys in field order; "isClosed" as the text "1" or "0".
    nlohmann::ordered_json toJson() const;

    // The id in decimal, or "null" for an account without id.
    QString modelId() const override;
    int recordTypeId() const override { return kTypeId; }

    bool operator==(const PaymentAccount &other) const;
    std::size_t hash() const;
    QString toString() const;
};

// Fields 0 to 10 in order; the flag 6 is required.
class PaymentAccountAdapter final : public RecordAdapter<PaymentAccount> {
protected:
    void writeRecord(BinaryWriter &writer, const PaymentAccount &record) const override;
    std::shared_ptr<PaymentAccount> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
