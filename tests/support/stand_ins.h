#pragma once

#include "features/order/data/model/product_ui_model.h"
#include "packages/printing/data/models/receipt_model.h"

#include <memory>
#include <type_traits>

namespace quillomar {

namespace test {

// A new default record of type T, for messages that carry a record the code under test only
// passes along. Each call gives a distinct object; copies of the pointer share it.
template <typename T>
std::shared_ptr<const T> standIn()
{
    static_assert(std::is_default_constructible_v<T>, "a stand-in is a real default record");
    return std::make_shared<const T>();
}

} // namespace test
} // namespace quillomar
