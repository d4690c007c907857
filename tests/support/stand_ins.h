#pragma once

#include <memory>
#include <type_traits>

namespace quillomar {

// The application only names these records so far (the bus and the printer pass them along
// without opening them). The tests give them an empty body so that a real object stands for
// each; the day the application defines them, this is the place to drop.
class ProductUIModel {};
class ReceiptModel {};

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
