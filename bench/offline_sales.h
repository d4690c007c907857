#pragma once

// The unsent sales of a long day offline, as the till stores them: cash sales of the sample
// business's first products, written through the sales repository as the checkout saves them.

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <QCoroTask>
#include <QString>

#include <algorithm>
#include <memory>

namespace quillomar::bench {

// An offline cash sale as the checkout stores it: branch "1", the walk-in customer (1), three
// lines of the sample's first products, paid in cash with change.
inline std::shared_ptr<SellsRequest> offlineCashSale(const QString &invoiceNo)
{
    auto sale = std::make_shared<SellsRequest>();
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_shared<ProductSellLine>();
        line->productId = QString::number(1 + i);
        line->variationId = 1 + i;
        line->quantity = 1 + i;
        line->unitPrice = Money::fromWhole(10 + i);
        line->unitPriceIncTax = Money::fromWhole(10 + i);
        line->discountAmount = Money();
        line->discountType = QStringLiteral("fixed");
        total += (1 + i) * (10 + i);
        sale->products.push_back(std::move(line));
    }
    auto cash = std::make_shared<PaymentSellLine>();
    cash->amount = Money::fromWhole(100);
    cash->method = QStringLiteral("cash");
    cash->paidOn = QStringLiteral("2026-03-01 09:15:02.123");
    sale->payments = {cash};
    sale->contactId = QStringLiteral("1");
    sale->changeReturn = Money::fromWhole(100 - static_cast<long long>(total));
    sale->finalTotal = Money::of(total);
    sale->invoiceNo = invoiceNo;
    sale->locationId = QStringLiteral("1");
    sale->status = QStringLiteral("final");
    sale->transactionDate = QStringLiteral("2026-03-01 09:15:02.123");
    return sale;
}

// The invoice number of sale `number` of a batch: "<prefix>-00042".
inline QString offlineInvoiceNo(const QString &prefix, int number)
{
    return QStringLiteral("%1-%2").arg(prefix).arg(number, 5, 10, QLatin1Char('0'));
}

inline QCoro::Task<> cacheOfflineSale(SellRepositoryImpl &repository, QString invoiceNo, bool &stored)
{
    stored = (co_await repository.cacheSell(offlineCashSale(invoiceNo))).isValue();
}

// Stores `count` such sales in the open box database through the sales repository, committed
// 500 at a time (a cashier's day commits each by itself; the stored bytes are the same).
// False when the repository refused one.
inline bool storeOfflineSales(const QString &prefix, int count)
{
    SellRepositoryImpl repository([] { return QStringLiteral("1"); });
    bool stored = true;
    for (int from = 0; from < count && stored; from += 500) {
        PosBoxManager::transaction([&] {
            for (int i = from; i < std::min(count, from + 500) && stored; ++i)
                QCoro::waitFor(cacheOfflineSale(repository, offlineInvoiceNo(prefix, i), stored));
        });
    }
    return stored;
}

} // namespace quillomar::bench
