#pragma once

#include "features/core/data/model/currency.h"
#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

class CheckoutSettings;

// The settings of the signed-in business, as the back-end's "business-details" object gives
// them, with the values derived from it: the overselling flag, the shortcut table and the
// point-of-sale settings as JSON text, the demo flag, the item-addition method and the
// checkout settings in their encoded form. The box "business_details" holds one such record.
// Settings are held as text as the back-end sent them (numbers and flags in their text form).
class BusinessDetailsModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 35;

    std::int64_t id = 0;                              // 0
    QString name;                                     // 1
    QString currencyId;                               // 2
    std::optional<QString> startDate;                 // 3
    std::optional<QString> defaultProfitPercent;      // 4
    std::optional<QString> ownerId;                   // 5
    std::optional<QString> timeZone;                  // 6
    std::optional<QString> fyStartMonth;              // 7
    std::optional<QString> accountingMethod;          // 8
    std::optional<QString> defaultSalesDiscount;      // 9
    std::optional<QString> sellPriceTax;              // 10
    std::optional<QString> logo;                      // 11
    std::optional<QString> skuPrefix;                 // 12
    std::optional<QString> expiryType;                // 13
    std::optional<QString> enableProductExpiry;       // 14
    std::optional<QString> keepSelling;               // 15
    std::optional<QString> stopSellingBefore;         // 16
    std::optional<QString> enableTooltip;             // 17
    std::optional<QString> purchaseInDiffCurrency;    // 18
    std::optional<QString> purchaseCurrencyId;        // 19
    std::optional<QString> pExchangeRate;             // 20
    std::optional<QString> transactionEditDays;       // 21
    std::optional<QString> stockExpiryAlertDays;      // 22
    std::shared_ptr<const Currency> currency;         // 23, required
    bool allowOverselling = false;                    // 24
    std::optional<QString> keyboardShortcuts;         // 40
    std::optional<QString> posSettingsRaw;            // 41
    bool isDemo = false;                              // 42
    // The back-end's shared sample business, kept for everyone: deleting the account there
    // only signs this device out.
    bool isSample = false;                            // 44
    int itemAdditionMethod = 1;                       // 30: 1 merges a product into its line
    std::optional<QString> encodedCheckoutSettings;   // 43

    // Raises std::invalid_argument when "id" is missing or not a number (a real is cut to its
    // whole part), or "currency" is not an object that Currency::fromMap accepts. Every other
    // odd value becomes text, absent, false, 1 or the default checkout settings.
    static std::shared_ptr<BusinessDetailsModel> fromMap(const nlohmann::json &json);

    // The checkout settings decoded from encodedCheckoutSettings (defaults when absent, empty
    // or unreadable).
    CheckoutSettings checkoutSettings() const;

    // 0 exactly when the value's text form is a decimal integer equal to 0; 1 otherwise.
    static int parseItemAdditionMethod(const nlohmann::json &value);
    // Absent for null and blank text; other text unchanged; any other value as JSON text.
    static std::optional<QString> encodeJsonField(const nlohmann::json &value);
    // The value of "pos_settings" (an object, or JSON text of one): whether its
    // "allow_overselling" is the flag true, the number 1 or the text "1".
    static bool parseAllowOverselling(const nlohmann::json &posSettings);

    // "id" to "stockExpiryAlertDays" (camel-case keys), "currency" (its nine fields under the
    // back-end's keys), "pos_settings" ({"allow_overselling": 1 or 0}), "keyboard_shortcuts",
    // "pos_settings_raw", "is_demo", "item_addition_method".
    nlohmann::ordered_json toJson() const;

    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }

    // All 31 fields (the currency by value).
    bool operator==(const BusinessDetailsModel &other) const;
    std::size_t hash() const;
    QString toString() const;
};

// Fields 0 to 24, then 40, 41, 42, 30, 43 and 44. Fields 0, 1, 2 and 23 are required; a
// missing 24, 42 or 44 reads as false and a missing 30 as 1.
class BusinessDetailsModelAdapter final : public RecordAdapter<BusinessDetailsModel> {
protected:
    void writeRecord(BinaryWriter &writer, const BusinessDetailsModel &record) const override;
    std::shared_ptr<BusinessDetailsModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
