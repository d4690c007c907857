#pragma once

#include <stdexcept>

namespace quillomar {

// Raised by the records' JSON readers when a back-end object breaks a record's rules (a value
// of the wrong JSON type, a whole number sent with a fraction, a required key missing, a value
// nested too deeply). The reader builds nothing; the caller decides what happens to the batch.
// It is an std::invalid_argument, so one handler catches every reader's refusal.
class RecordParseError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace quillomar
