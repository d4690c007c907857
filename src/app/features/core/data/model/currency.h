#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// The business's currency, nested in the business details. A plain value without a key of
// its own; stored only inside a BusinessDetailsModel.
class Currency final : public StoredObject {
public:
    static constexpr int kTypeId = 36;

    std::int64_t id = 0;
    QString country;
    QString currency; // the currency's name
    QString code;
    QString symbol;
    QString thousandSeparator;
    QString decimalSeparator;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Strict: "id" a JSON integer; "country", "currency", "code", "symbol",
    // "thousand_separator" and "decimal_separator" JSON strings; "created_at" and "updated_at"
    // strings, missing or null. Raises std::invalid_argument otherwise.
    static std::shared_ptr<Currency> fromMap(const nlohmann::json &json);

    int recordTypeId() const override { return kTypeId; }

    // The decimals of an amount in this currency: the minor unit of its ISO 4217 code (JPY 0,
    // KWD 3), 2 for a code the table does not know.
    int places() const { return placesOf(code); }
    static int placesOf(QStringView code);

    bool operator==(const Currency &other) const;
    std::size_t hash() const;
    // "Currency{ id: 1, country: ..., updatedAt: null,}"
    QString toString() const;
};

// Fields 0 to 8 in the order of the members; 0 to 6 required.
class CurrencyAdapter final : public RecordAdapter<Currency> {
protected:
    void writeRecord(BinaryWriter &writer, const Currency &record) const override;
    std::shared_ptr<Currency> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
