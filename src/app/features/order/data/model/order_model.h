#pragma once

#include "features/order/data/model/product_ui_model.h"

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
    double unitPrice = 0;                      // without tax
    double unitPriceIncTax = 0;
    std::optional<std::int64_t> taxRateId;
    double subTotal = 0;                       // LinePricing::lineTotal; no modifiers
    ProductUIModelList modifiers;              // offered for the product
    ProductUIModelList selectedModifier;       // chosen on this line, each with its quantity; may be null
    std::optional<QString> discountType;       // "fixed", "percentage" or none
    double discountAmount = 0;                 // per unit without tax, or a percent; 0 for none
    std::optional<QString> note;               // trimmed; none when blank

    // The unit price with tax after the line discount (LinePricing).
    double netUnitPriceIncTax() const;

    // Another quantity: the subtotal is recomputed and every chosen modifier takes the same
    // quantity.
    OrderModel withQuantity(std::int64_t newQuantity) const;

    // The values of the line edit sheet, already validated. A discount of 0 keeps no type; the
    // note is trimmed and dropped when blank. The subtotal follows the new prices and discount.
    OrderModel withLineEdit(const std::optional<QString> &newDiscountType,
                            const std::optional<QString> &newNote, double newDiscountAmount,
                            double newUnitPrice, double newUnitPriceIncTax) const;

    // Another chosen-modifier list (null keeps the current one) and, when given, another
    // quantity and subtotal; nothing else changes (the modifiers keep their own quantities).
    OrderModel copyWith(const ProductUIModelList &newSelectedModifier,
                        std::optional<std::int64_t> newQuantity = std::nullopt,
                        std::optional<double> newSubTotal = std::nullopt) const;

    // All fifteen fields; the two modifier lists compare as the same list object, not element
    // by element.
    bool operator==(const OrderModel &other) const;
    std::size_t hash() const;
};

} // namespace quillomar
