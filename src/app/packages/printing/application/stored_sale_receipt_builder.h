#pragma once

#include "packages/printing/application/receipt_context_resolver.h"
#include "packages/printing/sale_receipt_builder.h"

namespace quillomar {

// The receipt of a stored sale from the open box database: the context of the sale's branch,
// every customer of "contacts" and every variation of "variations" (an unreadable box counts
// as empty), mapped by ReceiptMapper::fromSale.
class StoredSaleReceiptBuilder final : public SaleReceiptBuilder {
public:
    explicit StoredSaleReceiptBuilder(ReceiptContextResolver resolver = ReceiptContextResolver()) : resolver_(std::move(resolver)) {}

    std::shared_ptr<const ReceiptModel> receiptForSale(const SellsRequest &sale) override;

private:
    ReceiptContextResolver resolver_;
};

} // namespace quillomar
