/*
 * Copies, prints, compares and hashes a catalogue row. The printed text, the equality and the hash
 * go over the same twelve fields, and the helpers above them settle how an absent optional is
 * written or hashed. A field added to the comparison belongs in the other two as well.
 */
#include "features/order/data/model/product_ui_model.h"

#include <QHash>
#include <QStringList>

namespace quillomar {

namespace {

QString textOrNullWord(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString numberOrNullWord(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

std::size_t hashOf(const std::optional<QString> &value)
{
    // An absent value adds 0, which leaves an XOR of hashes unchanged.
    return value ? qHash(*value) : 0;
}

std::size_t hashOf(const std::optional<std::int64_t> &value)
{
    return value ? qHash(*value) : 0;
}

} // namespace

ProductUIModel ProductUIModel::copyWith(const Changes &changes) const
{
    ProductUIModel copy = *this;
    // The outer optional tells "not given" from "given as null": a null list passed explicitly
    // clears the modifiers, while an omitted one keeps them.
    if (changes.modifiers)
        copy.modifiers = *changes.modifiers;
    // Here an absent quantity means "keep", so a copy cannot go back to having none.
    if (changes.quantity)
        copy.quantity = changes.quantity;
    return copy;
}

QString ProductUIModel::toString() const
{
    const QStringList parts = {
        QStringLiteral("imageUrl: ") + textOrNullWord(imageUrl),
        QStringLiteral("productId: ") + productId,
        QStringLiteral("productVariationId: ") + productVariationId,
        QStringLiteral("variationId: ") + variationId,
        QStringLiteral("name: ") + name,
        QStringLiteral("sku: ") + sku,
        QStringLiteral("defaultPurchasePrice: ") + defaultPurchasePrice,
        QStringLiteral("dppIncTax: ") + dppIncTax,
        QStringLiteral("defaultSellPrice: ") + defaultSellPrice,
        QStringLiteral("sellPriceIncTax: ") + sellPriceIncTax,
        QStringLiteral("taxRateId: ") + numberOrNullWord(taxRateId),
        QStringLiteral("quantity: ") + numberOrNullWord(quantity),
    };
    // The join puts no comma after the last part, so the closing text brings its own: the result
    // ends in "quantity: 3,}", or "quantity: null,}" without one.
    return QStringLiteral("ProductUIModel{ ") + parts.join(QStringLiteral(", "))
        + QStringLiteral(",}");
}

bool ProductUIModel::operator==(const ProductUIModel &o) const
{
    return imageUrl == o.imageUrl && productId == o.productId
        && productVariationId == o.productVariationId && variationId == o.variationId
        && name == o.name && sku == o.sku && defaultPurchasePrice == o.defaultPurchasePrice
        && dppIncTax == o.dppIncTax && defaultSellPrice == o.defaultSellPrice
        && sellPriceIncTax == o.sellPriceIncTax && taxRateId == o.taxRateId
        && quantity == o.quantity;
}

std::size_t ProductUIModel::hash() const
{
    // Only fields that operator== compares may enter here; hashing modifiers, for example, would
    // give two equal rows different hashes.
    return hashOf(imageUrl) ^ qHash(productId) ^ qHash(productVariationId) ^ qHash(variationId)
        ^ qHash(name) ^ qHash(sku) ^ qHash(defaultPurchasePrice) ^ qHash(dppIncTax)
        ^ qHash(defaultSellPrice) ^ qHash(sellPriceIncTax) ^ hashOf(taxRateId)
        ^ hashOf(quantity);
}

} // namespace quillomar
