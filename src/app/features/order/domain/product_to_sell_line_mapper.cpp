/*
 * Turns one cart line into the sold line that a sale stores. The variation id is parsed first, so
 * a bad one raises before anything is built; then the plain values are copied, and discount, note
 * and modifiers are set only when they carry something. Free return flips the sign of quantities
 * alone: prices and the discount amount keep theirs.
 */
#include "features/order/domain/product_to_sell_line_mapper.h"

#include "features/order/data/model/order_model.h"
#include "features/sell/sell.h"
#include "utils/backend_value.h"

#include <QStringList>

namespace quillomar {

std::shared_ptr<const ProductSellLine>
ProductToSellLineMapper::mapOrderToProductSellLineRequest(const OrderModel &line, bool freeReturn)
{
    const std::optional<std::int64_t> variationId = parseWholeNumber(line.variationId);
    if (!variationId) {
        throw CartLineFormatError("The variation id \"" + line.variationId.toStdString()
                                  + "\" of a cart line is not a whole number.");
    }

    auto sold = std::make_shared<ProductSellLine>();
    sold->productId = line.productId;
    sold->variationId = *variationId;
    sold->quantity = double(freeReturn ? -line.quantity : line.quantity);
    sold->unitPrice = line.unitPrice;
    sold->unitPriceIncTax = line.unitPriceIncTax;
    sold->taxRateId = line.taxRateId;
    // A zero discount leaves both discount fields untouched, even when the line names a type. A
    // non-zero one without a type is stored as fixed.
    if (line.discountAmount != Money()) {
        sold->discountAmount = line.discountAmount;
        sold->discountType = line.discountType.value_or(DiscountX::discountTypeString(DiscountType::fixed));
    }
    if (line.note) {
        const QString note = line.note->trimmed();
        if (!note.isEmpty())
            sold->note = note;
    }
    sold->isModifier = false;

    if (line.selectedModifier && !line.selectedModifier->empty()) {
        // Parallel lists: the same index in each describes the same modifier, so every pass must
        // append to all four. A missing quantity counts as 1, which a free return stores as "-1".
        QStringList ids, prices, quantities, setIds;
        for (const ProductUIModel &modifier : *line.selectedModifier) {
            const std::int64_t quantity = modifier.quantity.value_or(1);
            ids.append(modifier.variationId);
            prices.append(modifier.sellPriceIncTax);
            quantities.append(QString::number(freeReturn ? -quantity : quantity));
            setIds.append(modifier.productId);
        }
        sold->modifier = std::move(ids);
        sold->modifierPrice = std::move(prices);
        sold->modifierQuantity = std::move(quantities);
        sold->modifierSetId = std::move(setIds);
    }
    return sold;
}

} // namespace quillomar
