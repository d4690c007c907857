/*
 * Derives new cart lines from existing ones and keeps their subtotal in step with quantity, price
 * and discount. withLineEdit stores the new values and then goes through withQuantity, the one
 * place here that calculates the subtotal, while copyWith takes over what it is given without
 * recalculating. The price arithmetic itself is left to LinePricing. Equality and hash treat the
 * modifier lists by pointer, so they have to be changed together.
 */
#include "features/order/data/model/order_model.h"

#include "features/core/core.h"
#include "features/order/domain/line_pricing.h"

#include <QHash>

#include <functional>
#include <vector>

namespace quillomar {

std::optional<QString> trimmedNote(const std::optional<QString> &note)
{
    if (!note)
        return std::nullopt;
    // "  no ice " becomes "no ice", while a note of blanks only becomes none.
    QString trimmed = note->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

Money OrderModel::netUnitPriceIncTax() const
{
    return LinePricing::netUnitPriceIncTax(discountType, discountAmount, unitPrice,
                                           unitPriceIncTax);
}

Money OrderModel::modifiersTotal(int places) const
{
    Money sum;
    if (!selectedModifier)
        return sum;
    for (const ProductUIModel &modifier : *selectedModifier) {
        // Each modifier is rounded by itself before it is added: 3 at 1.50 and one without a
        // quantity at 2.00 give 4.50 + 2.00 = 6.50. A price that yields no amount counts as 0.
        const double count = double(modifier.quantity.value_or(1));
        sum += LinePricing::lineTotal(count, storedMoney(modifier.sellPriceIncTax).value_or(Money()), places);
    }
    return sum;
}

OrderModel OrderModel::withQuantity(std::int64_t newQuantity) const
{
    OrderModel line = *this;
    line.quantity = newQuantity;
    // The net price already contains the line discount, so 3 units at a net 9.00 give 27.00.
    // Modifiers are not part of this figure.
    line.subTotal = LinePricing::lineTotal(double(newQuantity), netUnitPriceIncTax(), currencyPlaces());
    if (selectedModifier) {
        // The list is shared and const, so a new one is built instead of changing it in place;
        // other lines may point to the old one. On a line set to 3, a modifier that had 2 also
        // gets 3.
        std::vector<ProductUIModel> chosen;
        chosen.reserve(selectedModifier->size());
        for (const ProductUIModel &modifier : *selectedModifier)
            chosen.push_back(modifier.copyWith({.quantity = newQuantity}));
        line.selectedModifier = std::make_shared<const std::vector<ProductUIModel>>(std::move(chosen));
    }
    return line;
}

OrderModel OrderModel::withLineEdit(const std::optional<QString> &newDiscountType,
                                    const std::optional<QString> &newNote,
                                    Money newDiscountAmount, Money newUnitPrice,
                                    Money newUnitPriceIncTax) const
{
    OrderModel line = *this;
    line.unitPrice = newUnitPrice;
    line.unitPriceIncTax = newUnitPriceIncTax;
    line.discountAmount = newDiscountAmount;
    // The type goes when the amount is 0, so an edit with "percentage" and 0 equals a line that
    // never had a discount.
    line.discountType = newDiscountAmount == Money() ? std::nullopt : newDiscountType;
    line.note = trimmedNote(newNote);
    // This comes last because the subtotal is calculated from the prices and discount set above.
    // It also sets the chosen modifiers to the line's quantity.
    return line.withQuantity(quantity);
}

OrderModel OrderModel::copyWith(const ProductUIModelList &newSelectedModifier,
                                std::optional<std::int64_t> newQuantity,
                                std::optional<Money> newSubTotal) const
{
    OrderModel line = *this;
    // Null means "keep", so this method cannot remove the chosen modifiers; an empty list can
    // stand for none.
    if (newSelectedModifier)
        line.selectedModifier = newSelectedModifier;
    if (newQuantity)
        line.quantity = *newQuantity;
    if (newSubTotal)
        line.subTotal = *newSubTotal;
    return line;
}

bool OrderModel::operator==(const OrderModel &o) const
{
    // A line with chosen modifiers differs from its own withQuantity result even at the same
    // quantity, because that call builds a new list object.
    return uuid == o.uuid && productId == o.productId
        && productVariationId == o.productVariationId && variationId == o.variationId
        && productName == o.productName && quantity == o.quantity && unitPrice == o.unitPrice
        && unitPriceIncTax == o.unitPriceIncTax && taxRateId == o.taxRateId
        && subTotal == o.subTotal && modifiers == o.modifiers
        && selectedModifier == o.selectedModifier && discountType == o.discountType
        && discountAmount == o.discountAmount && note == o.note;
}

std::size_t OrderModel::hash() const
{
    // The lists hash by identity, as they compare.
    std::size_t seed = 0;
    // The running seed enters each step, so the order of the fields counts and equal values in two
    // fields do not cancel out.
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const auto amount = [](Money value) {
        // The amount is wider than 64 bits, so its upper half is folded into the lower one; for
        // small positive amounts the upper half is 0 and changes nothing.
        const auto units = static_cast<unsigned __int128>(value.units());
        return std::hash<std::uint64_t>()(std::uint64_t(units) ^ std::uint64_t(units >> 64) * 31);
    };
    const auto optionalText = [](const std::optional<QString> &text) {
        // The added 1 sets a present text whose hash is 0 apart from an absent one; the tax rate
        // below is treated the same way.
        return text ? qHash(*text) + 1 : std::size_t(0);
    };
    mix(qHash(uuid));
    mix(qHash(productId));
    mix(qHash(productVariationId));
    mix(qHash(variationId));
    mix(qHash(productName));
    mix(qHash(quantity));
    mix(amount(unitPrice));
    mix(amount(unitPriceIncTax));
    mix(taxRateId ? qHash(*taxRateId) + 1 : 0);
    mix(amount(subTotal));
    mix(std::hash<const void *>()(modifiers.get()));
    mix(std::hash<const void *>()(selectedModifier.get()));
    mix(optionalText(discountType));
    mix(amount(discountAmount));
    mix(optionalText(note));
    return seed;
}

} // namespace quillomar
