/*
 * Turns a catalogue row into the item the screen shows, or throws CatalogueFormatError when the
 * row lacks a needed field or holds a tax identity or stock figure that cannot be read. mapRow
 * builds the item; requireMappable runs the same checks without building it, and the list
 * controller uses it to leave broken rows out of the sellable positions. Both go through the same
 * helpers for presence, tax and stock, so a check added to one belongs in the other too.
 */
#include "features/home/home_right_view/product_ui_mapping.h"

#include "features/variations/variations.h"
#include "utils/backend_value.h"

#include <cmath>
#include <utility>

namespace quillomar::ProductVariationUIExtension {

namespace {

void requirePresent(const CatalogueRow &row, CatalogueRow::Field which, const char *key)
{
    if (!row.has(which))
        throw CatalogueFormatError(std::string("The product row has no ") + key + ".");
}

// The presence check comes first because the optional is dereferenced unchecked after it; toString
// gives the item a text of its own.
QString required(const CatalogueRow &row, CatalogueRow::Field which, const char *key)
{
    requirePresent(row, which, key);
    return row.field(which)->toString();
}

std::optional<QString> optionalText(const CatalogueRow &row, CatalogueRow::Field which)
{
    const auto value = row.field(which);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

// Absent or blank: none; 0: none; a positive whole number: itself; anything else fails.
std::optional<std::int64_t> taxRateId(const CatalogueRow &row)
{
    const auto value = row.field(CatalogueRow::TaxId);
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    // Zero is answered before the range checks; NaN equals nothing, so it falls through to the
    // isfinite test and fails there.
    const auto number = parseReal(*value);
    if (number && *number == 0)
        return std::nullopt;
    // A parsed 2.5 fails because its truncation, 2, differs from it. The upper bound lies just
    // under the largest 64-bit integer (about 9.22e18), which keeps the cast below defined.
    if (!number || !std::isfinite(*number) || *number < 0 || std::trunc(*number) != *number
        || *number > 9.2e18)
        throw CatalogueFormatError("Invalid product tax identity.");
    return std::int64_t(*number);
}

} // namespace

std::int64_t quantityOf(const CatalogueRow &row, QStringView locationId)
{
    if (row.isModifier())
        return 1;
    QStringView text = u"0";
    // Two levels can be missing, the location's entry and the quantity inside it; either one
    // leaves the "0" in place.
    if (const auto entry = row.stockAt(locationId); entry && *entry)
        text = **entry;
    const auto number = parseReal(text);
    if (!number || !std::isfinite(*number))
        throw CatalogueFormatError("The product row's stock is not a number.");
    // Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2; negative stock stays negative.
    const double cut = std::trunc(*number);
    if (cut > 9.2e18 || cut < -9.2e18)
        throw CatalogueFormatError("The product row's stock is not a number.");
    return std::int64_t(cut);
}

// Whether the row's variation name is a real one. "DUMMY" is the back-end's name for the one
// variation of a product without variations; shown as a name suffix it made every such tile
// read "<product> - DUMMY".
template <typename Name>
bool namesAVariation(const Name &variationName)
{
    return variationName && !variationName->isEmpty() && *variationName != u"DUMMY";
}

void requireMappable(const CatalogueRow &row, QStringView locationId)
{
    // Checked without copying a text: every row of a large catalogue is checked before its
    // first frame.
    if (!namesAVariation(row.field(CatalogueRow::VariationName)))
        requirePresent(row, CatalogueRow::ProductName, "product_name");
    // Same order as in mapRow, so a row with several faults reports the same first one from both.
    for (const auto &[field, key] : {std::pair{CatalogueRow::ProductId, "product_id"},
                                     std::pair{CatalogueRow::ProductVariationId, "product_variation_id"},
                                     std::pair{CatalogueRow::DefaultPurchasePrice, "default_purchase_price"},
                                     std::pair{CatalogueRow::DefaultSellPrice, "default_sell_price"},
                                     std::pair{CatalogueRow::SellPriceIncTax, "sell_price_inc_tax"}})
        requirePresent(row, field, key);
    // Called only for its exception, as is quantityOf below; the results are dropped.
    taxRateId(row);
    requirePresent(row, CatalogueRow::DppIncTax, "dpp_inc_tax");
    quantityOf(row, locationId);
}

ProductUIModel mapRow(const CatalogueRow &row, QStringView locationId)
{
    ProductUIModel out;
    const auto variationName = row.field(CatalogueRow::VariationName);
    if (!namesAVariation(variationName)) {
        out.name = required(row, CatalogueRow::ProductName, "product_name");
    } else {
        // With a real variation name the product name may be absent: the item then reads "null -
        // Red" for a variation "Red" instead of failing.
        out.name = row.field(CatalogueRow::ProductName).value_or(u"null").toString() + QStringLiteral(" - ")
            + variationName->toString();
    }
    out.productId = required(row, CatalogueRow::ProductId, "product_id");
    out.productVariationId = required(row, CatalogueRow::ProductVariationId, "product_variation_id");
    out.defaultPurchasePrice = required(row, CatalogueRow::DefaultPurchasePrice, "default_purchase_price");
    out.defaultSellPrice = required(row, CatalogueRow::DefaultSellPrice, "default_sell_price");
    out.sellPriceIncTax = required(row, CatalogueRow::SellPriceIncTax, "sell_price_inc_tax");
    out.taxRateId = taxRateId(row);
    out.dppIncTax = required(row, CatalogueRow::DppIncTax, "dpp_inc_tax");
    out.imageUrl = optionalText(row, CatalogueRow::ImageUrl);
    // A row without a variation id carries the text "null", not an empty text.
    out.variationId = row.variationId() ? QString::number(*row.variationId()) : QStringLiteral("null");
    out.sku = row.text(CatalogueRow::SubSku).toString();
    out.productSku = optionalText(row, CatalogueRow::Sku);
    out.quantity = quantityOf(row, locationId);
    out.categoryId = optionalText(row, CatalogueRow::CategoryId);
    return out;
}

std::vector<ProductUIModel> mapToProductUIModels(const std::vector<std::shared_ptr<const VariationModel>> &rows,
                                                 const QString &locationId)
{
    std::vector<ProductUIModel> out;
    out.reserve(rows.size());
    // The pointers are dereferenced unchecked, so the list must hold no null.
    for (const auto &row : rows)
        out.push_back(mapRow(CatalogueRow::of(*row), locationId));
    return out;
}

std::int64_t getVariationQuantity(const VariationModel &row, const QString &locationId)
{
    return quantityOf(CatalogueRow::of(row), locationId);
}

} // namespace quillomar::ProductVariationUIExtension
