#pragma once

#include "features/order/order.h"

#include <optional>

namespace quillomar {

// The result of looking a code up: a product, or none and whether several products matched.
struct BarcodeLookup {
    std::optional<ProductUIModel> product;
    bool ambiguous = false;
};

} // namespace quillomar
