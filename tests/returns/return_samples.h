#pragma once

// Sample sales and returns for the return tests: lines given as quantity and price texts,
// sales with their discount and stored final total.

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/sell_return/domain/partial_return_service.h"
#include "support/sample_records.h"
#include "support/money_literal.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar::test {

struct SampleLine {
    double quantity = 1;
    double price = 0; // with tax; the same without tax
    QString productId = QStringLiteral("15");
    std::int64_t variationId = 31;
    std::optional<std::int64_t> sellLineId;
    std::optional<double> quantityReturned;
    bool isModifier = false;
    // A price with tax apart from `price` (then the price without tax), and a line discount.
    std::optional<double> priceIncTax;
    std::optional<double> lineDiscount;
    std::optional<QString> lineDiscountType;
};

inline std::shared_ptr<ProductSellLine> sampleLine(const SampleLine &s)
{
    auto line = coldBrewLine(s.quantity, s.price);
    line->productId = s.productId;
    line->variationId = s.variationId;
    line->sellLineId = s.sellLineId;
    line->quantityReturned = s.quantityReturned;
    line->isModifier = s.isModifier;
    if (s.priceIncTax)
        line->unitPriceIncTax = moneyOf(s.priceIncTax);
    line->discountAmount = moneyOf(s.lineDiscount);
    line->discountType = s.lineDiscountType;
    return line;
}

struct SampleSale {
    std::vector<SampleLine> lines;
    std::optional<QString> finalTotal;
    std::optional<QString> discountType;
    std::optional<double> discountAmount;
    QString status = QStringLiteral("final");
    std::optional<double> shipping;
};

inline std::shared_ptr<SellsRequest> sampleSale(const SampleSale &s, const QString &invoiceNo = QStringLiteral("INV-7"))
{
    SaleBuilder builder(invoiceNo);
    builder.status(s.status).at(QStringLiteral("1"));
    for (const auto &l : s.lines)
        builder.line(sampleLine(l));
    auto sale = builder.build();
    sale->finalTotal = s.finalTotal ? decimalMoney(*s.finalTotal) : std::nullopt;
    sale->discountType = s.discountType;
    sale->discountAmount = moneyOf(s.discountAmount);
    sale->shippingCharges = moneyOf(s.shipping);
    return sale;
}

// An earlier return of the given lines (product 15, the line's variation), or one without a
// line list when lines is nothing.
struct SampleReturnLine {
    double quantity = 1;
    std::int64_t variationId = 31;
    std::optional<std::int64_t> sellLineId;
    // The samples' items: variation 31 of product 15, 32 of 16, 33 of 17.
    std::optional<QString> productId;
};

inline std::shared_ptr<const SellReturnRequest> sampleReturn(std::optional<std::vector<SampleReturnLine>> lines,
                                                             bool synced, const QString &key = QStringLiteral("k"))
{
    std::optional<SellReturnRequest::Lines> products;
    if (lines) {
        products.emplace();
        for (const auto &l : *lines) {
            auto line = std::make_shared<SellReturnProductRequest>();
            line->quantity = l.quantity;
            line->unitPriceIncTax = Money::fromWhole(1);
            line->productId = l.productId.value_or(QString::number(l.variationId - 16));
            line->variationId = QString::number(l.variationId);
            line->sellLineId = l.sellLineId;
            products->push_back(line);
        }
    }
    return std::make_shared<SellReturnRequest>(std::nullopt, QStringLiteral("2026-01-01 10:00:00.000"),
                                               QStringLiteral("INV-7"), std::nullopt, QStringLiteral("fixed"),
                                               std::move(products), synced, WholeOrReal<Money>::ofReal(Money::fromWhole(1)), std::nullopt,
                                               QStringLiteral("1"), key);
}

// A 4-scaled amount as its exact text ("12.3450").
inline QString text4(Money::Rep value)
{
    return Money(value).text(Money::kPlaces);
}

inline QString numberText4(const WholeOrReal<double> &number)
{
    const auto scaled = return_math::decimal4(number);
    return scaled ? text4(*scaled) : QStringLiteral("?");
}

inline QString numberText4(const WholeOrReal<Money> &amount)
{
    return text4(amount.value().units());
}

} // namespace quillomar::test
