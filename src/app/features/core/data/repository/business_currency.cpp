#include "features/core/data/repository/business_currency.h"

#include "features/core/data/model/business_details_model.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <exception>

namespace quillomar {

int currencyPlaces()
{
    constexpr int kUnknown = 2;
    try {
        const Box &box = PosBoxManager().businessDetailsBox();
        if (box.length() != 1)
            return kUnknown;
        const auto records = box.records();
        const auto details = records.empty() ? nullptr
                                             : std::dynamic_pointer_cast<const BusinessDetailsModel>(records.front());
        return details && details->currency ? details->currency->places() : kUnknown;
    } catch (const std::exception &) {
        return kUnknown;
    }
}

} // namespace quillomar
