#pragma once

// What the push crash test and its child program share: the protected store both open the
// device's boxes with (one fixed key, so that every life of the child and the checking test
// read what an earlier one sealed), and the sales a life of the child makes.
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/secure_store/protected_store.h"
#include "packages/secure_store/secret_box.h"

#include <QString>

#include <memory>

namespace quillomar::test {

inline std::shared_ptr<InMemoryProtectedStore> pushCrashProtectedStore()
{
    return std::make_shared<InMemoryProtectedStore>(QByteArray(int(SecretBox::keySize), 'k'));
}

// Sale `index` of life `life`: "CR-<life>-<index>", a final cash sale at branch 1 of 1 + index
// cold brews at 10, paid exactly.
inline std::shared_ptr<SellsRequest> pushCrashSale(int life, int index)
{
    const double quantity = 1 + index;
    auto line = std::make_shared<ProductSellLine>();
    line->productId = QStringLiteral("15");
    line->variationId = 31;
    line->quantity = quantity;
    line->unitPrice = 10;
    line->unitPriceIncTax = 10;
    auto payment = std::make_shared<PaymentSellLine>();
    payment->amount = quantity * 10;
    payment->method = QStringLiteral("cash");
    auto sale = std::make_shared<SellsRequest>();
    sale->contactId = QStringLiteral("7");
    sale->invoiceNo = QStringLiteral("CR-%1-%2").arg(life).arg(index);
    sale->status = QStringLiteral("final");
    sale->locationId = QStringLiteral("1");
    sale->finalTotal = QString::number(quantity * 10, 'f', 4);
    sale->products = {line};
    sale->payments = {payment};
    return sale;
}

} // namespace quillomar::test
