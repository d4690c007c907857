#pragma once

#include <stdexcept>

namespace quillomar {

// Raised by the catalogue records' JSON readers when a back-end object breaks a record's rules
// (a value of the wrong JSON type, a whole number sent with a fraction, a required key
// missing). The reader builds nothing; the caller decides what happens to the batch.
// It is an std::invalid_argument, like the brand reader's error, so one handler catches both.
class CatalogueParseError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace quillomar
