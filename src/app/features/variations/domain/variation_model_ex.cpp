/*
 * Answers yes-or-no questions about a variation row from its fields alone, keeping no state.
 * isSellableAt rules a row out by ids and selling flag first and looks at its locations last.
 */
#include "features/variations/domain/variation_model_ex.h"

#include "packages/pos_caching/record_fields.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/variation_model.h"
#include "utils/text_flags.h"

namespace quillomar {

bool VariationModelEX::isModifier(const VariationModel &row)
{
    return row.type == QStringLiteral("modifier");
}

bool VariationModelEX::isProduct(const VariationModel &row)
{
    return !isModifier(row);
}

bool VariationModelEX::isSellableAt(const VariationModel &row, const QString &locationId)
{
    const auto productId = parseWholeNumber(row.productId.value_or(QString()));
    if (!productId || *productId <= 0)
        return false;
    if (!row.variationId || *row.variationId <= 0)
        return false;
    if (fields::handWrittenFlagOfText(row.notForSelling))
        return false;
    // A missing or empty list sets no limit on the location; a filled one must contain a match.
    if (!row.productLocations || row.productLocations->empty())
        return true;
    for (const auto &location : *row.productLocations) {
        if (!location)
            continue;
        // The number is compared as decimal text, so 7 matches "7" but not "07".
        if ((location->id && QString::number(*location->id) == locationId)
            || location->locationId == locationId)
            return true;
    }
    return false;
}

} // namespace quillomar
