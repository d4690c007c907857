#pragma once

#include "features/order/order.h"
#include "features/variations/variations.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quillomar {

class VariationModel;

// A stored row that cannot become a catalogue item: a required field is missing, its tax
// identity is not a positive whole number or its stock is no number.
class CatalogueFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stored variation rows as catalogue items (the product-variation extension of lists).
namespace ProductVariationUIExtension {

// Each row in order; the first row that cannot be mapped raises a CatalogueFormatError for the
// whole list.
std::vector<ProductUIModel> mapToProductUIModels(const std::vector<std::shared_ptr<const VariationModel>> &rows,
                                                 const QString &locationId);
// The row's stock at the location cut to a whole number (1 for a modifier row, 0 without an
// entry or quantity); raises a CatalogueFormatError when the quantity is no number.
std::int64_t getVariationQuantity(const VariationModel &row, const QString &locationId);

// One row; raises a CatalogueFormatError.
ProductUIModel mapRow(const CatalogueRow &row, QStringView locationId);
std::int64_t quantityOf(const CatalogueRow &row, QStringView locationId);
// Raises the CatalogueFormatError that mapRow would raise, without building the item.
void requireMappable(const CatalogueRow &row, QStringView locationId);

} // namespace ProductVariationUIExtension

} // namespace quillomar
