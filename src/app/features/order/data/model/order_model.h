#pragma once

#include "features/order/data/model/product_ui_model.h"
#include "utils/money.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillomar {

// One line of the open invoice. An immutable value: every change gives a new line. Unit prices
// keep four places; the line's value is its quantity times the net unit price rounded once at the
// business currency's places (LinePricing::lineTotal), and the sale's subtotal is their sum.
class OrderModel {
public:
    QString uuid;                              // the line's identity within the cart
    QString productId;
    QString productVariationId;
    QString variationId;                       // text holding a whole number
    QString productName;
    std::int64_t quantity = 1;
    Money unitPrice;                           // without tax
    Money unitPriceIncTax;
    std::optional<std::int64_t> taxRateId;
    Money subTotal;                            // LinePricing::lineTotal; no modifiers
    ProductUIModelList modifiers;              // offered for the product
    ProductUIModelList selectedModifier;       // chosen on this line, each with its quantity; may be null
    std::optional<QString> discountType;       // "fixed", "percentage" or none
    // Per unit without tax, or for "percentage" the percent figure (10.5 is 10.5 %), as the sold
    // line stores it; 0 for none.
    Money discountAmount;
    std::optional<QString> note;               // trimmed; none when blank

    // The unit price with tax after the line discount (LinePricing).
    Money netUnitPriceIncTax() const;
    // The chosen modifiers' values, each its quantity (1 when it has none, as the sold line
    // counts it) times its price with tax rounded once at `places`; 0 without modifiers.
    Money modifiersTotal(int places) const;

    // Another quantity: the subtotal is recomputed and every chosen modifier takes the same
    // quantity.
    OrderModel withQuantity(std::int64_t newQuantity) const;

    // The values of the line edit sheet, already validated. A discount of 0 keeps no type; the
    // note is trimmed and dropped when blank. The subtotal follows the new prices and discount.
    OrderModel withLineEdit(const std::optional<QString> &newDiscountType,
                            const std::optional<QString> &newNote, Money newDiscountAmount,
                            Money newUnitPrice, Money newUnitPriceIncTax) const;

    // Another chosen-modifier list (null keeps the current one) and, when given, another
    // quantity and subtotal; nothing else changes (the modifiers keep their own quantities).
    OrderModel copyWith(const ProductUIModelList &newSelectedModifier,
                        std::optional<std::int64_t> newQuantity = std::nullopt,
                        std::optional<Money> newSubTotal = std::nullopt) const;

    // All fifteen fields; the two modifier lists compare as the same list object, not element
    // by element.
    bool operator==(const OrderModel &other) const;
    std::size_t hash() const;
};

// A note as a line or a sale keeps it: trimmed, and none when blank.
std::optional<QString> trimmedNote(const std::optional<QString> &note);

} // namespace quillomar
