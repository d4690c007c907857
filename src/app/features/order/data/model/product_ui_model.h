#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ProductUIModel;
// A list of catalogue rows shared between values; lists are never changed once made.
using ProductUIModelList = std::shared_ptr<const std::vector<ProductUIModel>>;

// One sellable catalogue row as the catalogue shows it and the invoice sells it; also the
// offered and the chosen modifiers of a cart line. Prices stay the text they were stored as.
class ProductUIModel {
public:
    std::optional<QString> imageUrl;
    QString productId;
    ProductUIModelList modifiers;             // modifiers offered at the branch; may be null
    QString productVariationId;
    QString variationId;                      // decimal text
    QString name;
    QString sku;
    std::optional<QString> productSku;
    QString defaultPurchasePrice;
    QString dppIncTax;
    QString defaultSellPrice;                 // without tax
    QString sellPriceIncTax;                  // with tax
    std::optional<std::int64_t> taxRateId;
    std::optional<std::int64_t> quantity;     // stock at the branch; on a chosen modifier, its count
    std::optional<QString> categoryId;

    // The fields to replace; an omitted field keeps its value.
    struct Changes {
        std::optional<ProductUIModelList> modifiers;
        std::optional<std::int64_t> quantity;
    };
    ProductUIModel copyWith(const Changes &changes) const;

    // "ProductUIModel{ imageUrl: ..., productId: ..., ..., quantity: ...,}" over the compared
    // fields, "null" for an absent value.
    QString toString() const;

    // Equality and hash cover every field but modifiers, productSku and categoryId.
    bool operator==(const ProductUIModel &other) const;
    std::size_t hash() const;
};

} // namespace quillomar
