#pragma once

#include <memory>

namespace quillomar {

class ReceiptModel;
class SellsRequest;

// The receipt of a stored sale, built from the local boxes: the receipt context of the sale's
// business location (ReceiptContextResolver::resolve), every customer of "contacts" and every
// variation of "variations", mapped by ReceiptMapper::fromSale. May raise.
class SaleReceiptBuilder {
public:
    virtual ~SaleReceiptBuilder() = default;

    virtual std::shared_ptr<const ReceiptModel> receiptForSale(const SellsRequest &sale) = 0;
};

} // namespace quillomar
