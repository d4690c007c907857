#pragma once

#include <memory>
#include <stdexcept>

namespace quillomar {

class OrderModel;
class ProductSellLine;

// A cart line that cannot become a sold line (its variation id is not a whole number). Not an
// argument error: such a line is a fault of the cart, not a refusal to show the cashier, and
// it fails the whole sale.
class CartLineFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sold line that a sale stores for one cart line.
class ProductToSellLineMapper {
public:
    // In free-return mode the line's quantity and every chosen modifier's quantity are
    // negated. Raises CartLineFormatError for a variation id that is not a whole number.
    static std::shared_ptr<const ProductSellLine>
    mapOrderToProductSellLineRequest(const OrderModel &line, bool freeReturn);
};

} // namespace quillomar
