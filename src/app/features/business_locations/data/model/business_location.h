#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

// One branch of the signed-in business (box "business_locations"): ids and code, name and
// address, contact numbers, invoice and printer settings, the payment methods it accepts with
// their default accounts (JSON text) and its receipt layout (JSON text). Every field is text
// and may be empty (absent); a record built empty stands for "no branch".
class BusinessLocation final : public CacheableModel {
public:
    static constexpr int kTypeId = 20;

    std::optional<QString> id;                     // 0
    std::optional<QString> businessId;             // 1
    std::optional<QString> locationId;             // 2
    std::optional<QString> name;                   // 3
    std::optional<QString> landmark;               // 4
    std::optional<QString> country;                // 5
    std::optional<QString> state;                  // 6
    std::optional<QString> city;                   // 7
    std::optional<QString> zipCode;                // 8
    std::optional<QString> invoiceSchemeId;        // 9
    std::optional<QString> invoiceLayoutId;        // 10
    std::optional<QString> saleInvoiceLayoutId;    // 11
    std::optional<QString> sellingPriceGroupId;    // 12
    std::optional<QString> printReceiptOnInvoice;  // 13
    std::optional<QString> receiptPrinterType;     // 14
    std::optional<QString> printerId;              // 15
    std::optional<QString> mobile;                 // 16
    std::optional<QString> alternateNumber;        // 17
    std::optional<QString> email;                  // 18
    std::optional<QString> website;                // 19
    std::optional<QString> featuredProducts;       // 20
    std::optional<QString> isActive;               // 21
    std::optional<QString> defaultPaymentAccounts; // 22: compact JSON text of an object
    std::optional<QString> customField1;           // 23
    std::optional<QString> customField2;           // 24
    std::optional<QString> customField3;           // 25
    std::optional<QString> customField4;           // 26
    std::optional<QString> deletedAt;              // 27
    std::optional<QString> createdAt;              // 28
    std::optional<QString> updatedAt;              // 29
    std::optional<QString> invoiceLayout;          // 30: JSON text of an object

    // Fills a record from one back-end location object. Never fails: a missing or null value
    // gives the text "null"; the payment methods and the layout go through
    // paymentAccountsFromJson and layoutJson.
    static std::shared_ptr<BusinessLocation> fromJson(const nlohmann::json &json);
    // From "payment_methods" (a list of {name, account_id}: every listed method enabled with
    // its account), else "default_payment_accounts" as JSON text.
    static std::optional<QString> paymentAccountsFromJson(const nlohmann::json &json);
    // An object as its JSON text; a text that begins with "{" (after blanks) unchanged;
    // anything else empty.
    static std::optional<QString> layoutJson(const nlohmann::json &value);

    // The 30 keys "id" to "updated_at" in field order (absent values as null), then
    // "invoice_layout" decoded, only when it decodes.
    nlohmann::ordered_json toJson() const;

    // The id; raises std::logic_error for a record without one.
    QString modelId() const override;
    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 30 in order, every one text or empty.
class BusinessLocationAdapter final : public RecordAdapter<BusinessLocation> {
protected:
    void writeRecord(BinaryWriter &writer, const BusinessLocation &record) const override;
    std::shared_ptr<BusinessLocation> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
