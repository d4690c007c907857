#pragma once

#include <QString>

namespace quillomar {

class VariationModel;

// Tests on a catalogue row that the catalogue, the cart and the stock ledger share.
struct VariationModelEX {
    // type is exactly "modifier" (case and blanks count).
    static bool isModifier(const VariationModel &row);
    // Not a modifier; a row without a type counts as a product.
    static bool isProduct(const VariationModel &row);
    // Whether the row may be sold at the location (its number or its code, as text): it needs
    // a product id and a variation id above 0, must not be marked not for selling ("1" or
    // "true", any case, blanks ignored), and, when it lists locations, one of them must match
    // by number or by code. A product id that is not a number makes the row unsellable.
    static bool isSellableAt(const VariationModel &row, const QString &locationId);
};

} // namespace quillomar
