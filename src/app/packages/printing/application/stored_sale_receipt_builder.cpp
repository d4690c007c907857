/*
 * Builds a stored sale's receipt by resolving the context for the sale's branch and passing it to
 * the mapper with the stored customers and variations.
 */
#include "packages/printing/application/stored_sale_receipt_builder.h"

#include "features/customer/customer.h"
#include "features/sell/sell.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/printing/data/mappers/receipt_mapper.h"

#include <exception>

namespace quillomar {

namespace {

template <typename T>
std::vector<std::shared_ptr<const T>> storedValues(Box &(*box)())
{
    try {
        return box().values<T>();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

std::shared_ptr<const ReceiptModel> StoredSaleReceiptBuilder::receiptForSale(const SellsRequest &sale)
{
    const ReceiptContext context = resolver_.resolve(sale.locationId);
    // Both boxes are read anew at each call, so a reprint shows the names as they are stored now,
    // not as they were at the sale.
    return std::make_shared<const ReceiptModel>(
        ReceiptMapper::fromSale(sale, context, storedValues<CustomerModel>(&PosBoxManager::customerBox),
                                storedValues<VariationModel>(&PosBoxManager::variationBox)));
}

} // namespace quillomar
