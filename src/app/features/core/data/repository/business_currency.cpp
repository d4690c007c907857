/*
 * Reads the currency's decimal places from the stored business details and builds the amount input
 * formatter from the same figure.
 */
#include "features/core/data/repository/business_currency.h"

#include "features/core/data/model/business_details_model.h"
#include "features/core/data/repository/box_reads.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <exception>

namespace quillomar {

int currencyPlaces()
{
    constexpr int kUnknown = 2;
    try {
        const auto details = box_reads::soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox());
        // A record without a currency falls back to 2 as well, just like a missing record.
        return details && details->currency ? details->currency->places() : kUnknown;
    } catch (const std::exception &) {
        return kUnknown;
    }
}

NonNegativeDecimalFormatter amountInputFormatter()
{
    return NonNegativeDecimalFormatter(currencyPlaces());
}

} // namespace quillomar
