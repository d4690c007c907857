#pragma once

#include "features/order/data/model/product_ui_model.h"

#include <optional>

namespace quillomar {

// The result of looking a code up: a product, or none and whether several products matched.
struct BarcodeLookup {
    std::optional<ProductUIModel> product;
    bool ambiguous = false;
};

} // namespace quillomar
