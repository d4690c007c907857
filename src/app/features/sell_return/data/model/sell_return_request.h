#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"
#include "utils/money.h"
#include "utils/whole_or_real.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillomar {

class BinaryWriter;
class FieldSet;

// A return map that cannot be turned into a return (bad quantity or price, no invoice).
class ReturnFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One returned line of a return.
class SellReturnProductRequest final : public StoredObject {
public:
    static constexpr int kTypeId = 29;

    std::optional<std::int64_t> sellLineId;  // 0
    WholeOrReal<double> quantity;            // 1
    // After the line discount, at the places it was worked out with (up to four).
    Money unitPriceIncTax;                   // 2
    std::optional<QString> productId;        // 3
    std::optional<QString> variationId;      // 4

    // From one line map: quantity and unit price are read from their text forms and must be
    // finite numbers (else ReturnFormatError "Invalid return quantity or unit price."); a
    // "sell_line_id" that is not a whole number leaves the line without one. Raises
    // std::invalid_argument when given something other than an object.
    static std::shared_ptr<SellReturnProductRequest> fromMap(const nlohmann::json &map);
    // "sell_line_id", "quantity", "unit_price_inc_tax", "product_id", "variation_id".
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
    bool operator==(const SellReturnProductRequest &other) const;
};

// Fields 0 to 4, all written; 1 and 2 are required on reading.
class SellReturnProductRequestAdapter final : public RecordAdapter<SellReturnProductRequest> {
protected:
    void writeRecord(BinaryWriter &writer, const SellReturnProductRequest &record) const override;
    std::shared_ptr<SellReturnProductRequest> readRecord(const FieldSet &fields) const override;
};

// A return of a final sale, kept in the sales box beside the sales (record type 39, field 0
// equal to 0).
class SellReturnRequest final : public SellRequestModel {
public:
    using Lines = std::vector<std::shared_ptr<const SellReturnProductRequest>>;

    // The amounts keep the number kind they came or were worked out as: whole ("final_total":
    // 21) or real (21.0, 12.5).
    const std::int64_t sellType = 0;                  // 0, always 0
    std::optional<std::int64_t> transactionId;        // 1: the returned sale's back-end id
    std::optional<QString> transactionDate;           // 2
    std::optional<QString> invoiceNo;                 // 3
    std::optional<WholeOrReal<Money>> discountAmount; // 4
    std::optional<QString> discountType;              // 5
    std::optional<Lines> products;                    // 6
    bool isSync = false;                              // 7
    std::optional<WholeOrReal<Money>> finalTotal;     // 8
    std::optional<QString> customerName;              // 9
    std::optional<QString> locationId;                // 10
    std::optional<QString> returnKey;                 // 11

    SellReturnRequest() = default;
    SellReturnRequest(std::optional<std::int64_t> transactionId,
                      std::optional<QString> transactionDate, std::optional<QString> invoiceNo,
                      std::optional<WholeOrReal<Money>> discountAmount,
                      std::optional<QString> discountType, std::optional<Lines> products,
                      bool isSync, std::optional<WholeOrReal<Money>> finalTotal,
                      std::optional<QString> customerName, std::optional<QString> locationId,
                      std::optional<QString> returnKey = std::nullopt);
    SellReturnRequest(const SellReturnRequest &other) = default;
    SellReturnRequest &operator=(const SellReturnRequest &) = delete;

    // From the return's own upload map (strict kinds; std::invalid_argument or a JSON type
    // error for a value of another kind, ReturnFormatError for a bad line).
    static std::shared_ptr<SellReturnRequest> fromJson(const nlohmann::json &map);
    // From a return row of the back-end: synced, without lines and without return key.
    // Raises ReturnFormatError "A return invoice requires an identity." without "invoice_no".
    // A row that names the till's identity of the return ("local_id", "RN-" ...) keeps it:
    // invoice number and return key from it, and the lines of its "return_lines" (sale line
    // and quantity, with product, variation and unit price when the row carries them; else
    // they await their sale, see awaitsLineDetails).
    static std::shared_ptr<SellReturnRequest> fromApi(const nlohmann::json &row);
    // Lines read from a back-end row that still need their product and price from the sale.
    bool awaitsLineDetails() const;
    nlohmann::ordered_json toJson() const override;

    // "RN-" and the invoice number, then "#" and the return key when it is not empty.
    QString modelId() const override;
    bool isSynced() const override { return isSync; }
    SellRequestModelType type() const override { return SellRequestModelType::sellReturn; }

    // The stored form inside the sales-box record (type 39): the count 12, then fields 0 to 11.
    // The sales-box adapter calls these for a record whose field 0 holds 0.
    static void writeStored(BinaryWriter &writer, const SellReturnRequest &record);
    // Field 7 must be a flag; every other field may be absent. Raises a DecodeError otherwise.
    static std::shared_ptr<SellReturnRequest> readStored(const FieldSet &fields);

    bool operator==(const SellReturnRequest &other) const;
};

} // namespace quillomar
