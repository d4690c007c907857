#pragma once

// A cart of the day's tests whose amounts carry more places than the currency shows.

#include "support/till_day.h"

#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/order/data/model/order_model.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

namespace quillomar::test {

// Sample products 1 and 2 scanned; the first line 0.5 off each unit before tax, seven of them;
// the second at `unitPriceIncTax` a unit (tax included, its tax ratio kept), three of them.
inline void discountedCart(TillDay &day, double unitPriceIncTax)
{
    ASSERT_NO_FATAL_FAILURE(day.scanProduct(1));
    ASSERT_NO_FATAL_FAILURE(day.scanProduct(2));
    auto &cart = TillDay::cart();
    const std::vector<OrderModel> lines = cart.orders();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(cart.applyLineEdit(lines[0].uuid, QStringLiteral("fixed"), std::nullopt, 0.5_money, lines[0].unitPrice,
                                   lines[0].unitPriceIncTax));
    cart.onUpdateQuantity(lines[0].uuid, 7);
    const Money priceIncTax = moneyOf(unitPriceIncTax);
    const Money price = lines[1].unitPrice.share(priceIncTax, lines[1].unitPriceIncTax, Money::kPlaces);
    ASSERT_TRUE(cart.applyLineEdit(lines[1].uuid, std::nullopt, std::nullopt, Money(), price, priceIncTax));
    cart.onUpdateQuantity(lines[1].uuid, 3);
}

} // namespace quillomar::test
