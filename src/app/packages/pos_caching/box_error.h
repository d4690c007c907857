#pragma once

#include <stdexcept>
#include <string>

namespace quillomar {

// Raised by the box database: a box used before it is open, a write that SQLite refused, a
// record of a type without an adapter, a second adapter for one type id.
class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stored bytes that cannot be read back as a value or record: too short, an unknown tag, a
// field of the wrong kind, a required field missing.
class DecodeError : public BoxError {
public:
    using BoxError::BoxError;
};

} // namespace quillomar
