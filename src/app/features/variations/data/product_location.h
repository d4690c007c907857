#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

class Pivot;

// One business location that carries a product, with the location's data as the back-end sends
// it. Carried by a variation row (where it decides where the row may be sold) and by a product;
// the add-product dialog builds entries with only the id set. Every field may be empty.
class ProductLocation final : public StoredObject {
public:
    static constexpr int kTypeId = 50;

    std::optional<std::int64_t> id; // the location's number
    std::optional<QString> businessId;
    std::optional<QString> locationId; // the location's code
    std::optional<QString> name;
    std::optional<QString> landmark;
    std::optional<QString> country;
    std::optional<QString> state;
    std::optional<QString> city;
    std::optional<QString> zipCode;
    std::optional<QString> invoiceSchemeId;
    std::optional<QString> saleInvoiceSchemeId;
    std::optional<QString> invoiceLayoutId;
    std::optional<QString> saleInvoiceLayoutId;
    std::optional<QString> sellingPriceGroupId;
    std::optional<QString> printReceiptOnInvoice;
    std::optional<QString> receiptPrinterType;
    std::optional<QString> printerId; // text only
    std::optional<QString> mobile;
    std::optional<QString> alternateNumber;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<QString> featuredProducts; // text only
    std::optional<QString> isActive;
    std::optional<QString> defaultPaymentAccounts;
    std::optional<QString> customField1; // text only, as are the three below and the dates
    std::optional<QString> customField2;
    std::optional<QString> customField3;
    std::optional<QString> customField4;
    std::optional<QString> deletedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::shared_ptr<const Pivot> pivot;

    // Raises a RecordParseError when "id" is not a JSON integer (or null), a text-only key
    // holds anything but a string, or "pivot" anything but an object.
    static std::shared_ptr<ProductLocation> fromJson(const nlohmann::json &json);
    // Every key in table order, empty values as null; the pivot as its own JSON form.
    nlohmann::ordered_json toJson() const;
    // The id as decimal text, or "null" without one: how a product upload lists its locations.
    QString toApi() const;

    int recordTypeId() const override { return kTypeId; }
};

// 32 fields, the odd numbers 1 (id) to 63 (pivot).
class ProductLocationAdapter final : public RecordAdapter<ProductLocation> {
protected:
    void writeRecord(BinaryWriter &writer, const ProductLocation &record) const override;
    std::shared_ptr<ProductLocation> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
