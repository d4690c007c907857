#pragma once

#include "features/core/core.h"
#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"
#include "utils/money.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// One sold item of a sale. Quantities are held as reals; a quantity without a fraction is
// written (stored and uploaded) as a whole number.
class ProductSellLine final : public StoredObject {
public:
    static constexpr int kTypeId = 26;

    QString productId;                              // 0
    std::int64_t variationId = 0;                   // 1
    double quantity = 0;                            // 2
    Money unitPrice;                                // 3, excluding tax, before the line discount
    std::optional<std::int64_t> taxRateId;          // 4
    std::optional<Money> discountAmount;            // 5, an amount per unit or a percent
    std::optional<QString> discountType;            // 6
    std::optional<std::int64_t> subUnitId;          // 7
    std::optional<QString> note;                    // 8
    std::optional<QStringList> modifier;            // 9, variation ids of the chosen modifiers
    std::optional<QStringList> modifierPrice;       // 10
    std::optional<QStringList> modifierQuantity;    // 11
    std::optional<QStringList> modifierSetId;       // 12
    std::optional<std::int64_t> sellLineId;         // 13
    bool isModifier = false;                        // 14
    std::optional<Money> unitPriceIncTax;           // 15
    std::optional<double> quantityReturned;         // 16, never uploaded

    int recordTypeId() const override { return kTypeId; }

    nlohmann::ordered_json toJson() const;
    // One row of a back-end sale's "sell_lines". Raises std::invalid_argument with
    // "line_value_invalid" or "product_price_invalid", or naming the key that breaks its rule.
    static std::shared_ptr<ProductSellLine> fromApi(const nlohmann::json &row);

    // The unit price including tax after the line discount, at four places.
    Money netUnitPriceIncTax() const;
    // What the modifiers chosen on the line add to it: each one's quantity times its price,
    // rounded once at `places` (no discount, no tax; a missing or unreadable entry counts 0),
    // as the cart adds them to the subtotal and the receipt prints them.
    Money modifiersTotal(int places) const;

    bool operator==(const ProductSellLine &other) const;
};

// One payment of a sale. The card number and holder name are clear in memory and in the upload
// and sealed in the box database.
class PaymentSellLine final : public StoredObject {
public:
    static constexpr int kTypeId = 27;

    Money amount;                                   // 0
    QString method;                                 // 1, wire name of a PaymentMethods value
    std::optional<std::int64_t> accountId;          // 2
    std::optional<QString> cardNumber;              // 3, sealed when stored
    std::optional<QString> cardHolderName;          // 4, sealed when stored
    std::optional<QString> cardType;                // 5
    std::optional<QString> transactionNo1;          // 6
    std::optional<QString> transactionNo2;          // 7
    std::optional<QString> transactionNo3;          // 8
    std::optional<QString> bankAccountNumber;       // 9
    std::optional<QString> note;                    // 10
    std::optional<QString> chequeNumber;            // 11
    std::optional<std::int64_t> reservedNumber;     // 12, carried by the codec only
    std::optional<QString> transactionId;           // 13
    std::optional<QString> businessId;              // 14
    std::optional<QString> paidOn;                  // 15
    std::optional<QString> paymentRefNo;            // 16

    PaymentSellLine() = default;
    PaymentSellLine(Money amount, QString method) : amount(amount), method(std::move(method)) {}

    int recordTypeId() const override { return kTypeId; }

    nlohmann::ordered_json toJson() const;
    // One row of a back-end sale's "payment_lines". Raises std::invalid_argument for an amount
    // that is no number, a missing or non-text method, a text key holding another kind of
    // value, or an account id that is not a whole number (501.0 is 501; 501.9 is refused).
    static std::shared_ptr<PaymentSellLine> fromMap(const nlohmann::json &row);

    bool operator==(const PaymentSellLine &other) const;
};

// Fields 0 to 16 in order; 0, 1, 2, 3 and 14 required.
class ProductSellLineAdapter final : public RecordAdapter<ProductSellLine> {
protected:
    void writeRecord(BinaryWriter &writer, const ProductSellLine &record) const override;
    std::shared_ptr<ProductSellLine> readRecord(const FieldSet &fields) const override;
};

// Fields 0 to 16 in order; 0 and 1 required; 3 and 4 sealed. A sealed field that cannot be
// opened reads as absent.
class PaymentSellLineAdapter final : public RecordAdapter<PaymentSellLine> {
public:
    explicit PaymentSellLineAdapter(Sealer sealer) : sealer_(std::move(sealer)) {}

protected:
    void writeRecord(BinaryWriter &writer, const PaymentSellLine &record) const override;
    std::shared_ptr<PaymentSellLine> readRecord(const FieldSet &fields) const override;

private:
    Sealer sealer_;
};

} // namespace quillomar
