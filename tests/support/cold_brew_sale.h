#pragma once

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <QString>

#include <memory>

namespace quillomar::test {

// The catalogue row behind the sample sales: variation 31 of product 15, "Cold brew", untaxed.
// Stored in the open box database.
inline void storeColdBrewRow()
{
    auto row = std::make_shared<VariationModel>();
    row->variationId = 31;
    row->productId = QStringLiteral("15");
    row->productName = QStringLiteral("Cold brew");
    row->taxId = 0;
    PosBoxManager().variationBox().put(BoxKey(31), row);
}

// A sale of customer 7 with one line of 2 x variation 31 at 10; stores its catalogue row.
inline std::shared_ptr<SellsRequest> coldBrewSale(const QString &invoiceNo, const QString &status)
{
    storeColdBrewRow();
    auto line = std::make_shared<ProductSellLine>();
    line->productId = QStringLiteral("15");
    line->variationId = 31;
    line->quantity = 2;
    line->unitPrice = 10;
    line->unitPriceIncTax = 10;
    auto sale = std::make_shared<SellsRequest>();
    sale->contactId = QStringLiteral("7");
    sale->invoiceNo = invoiceNo;
    sale->status = status;
    sale->products = {line};
    return sale;
}

} // namespace quillomar::test
