#pragma once

#include <stdexcept>

namespace quillomar {

// An operation refused because of the state of the local data; nothing was changed.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillomar
