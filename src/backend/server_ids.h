#pragma once

// The server ids the upload store gives its records and their lines, payments and variation
// rows: one count, kept with the records (the back-end writes it with what a request stored),
// so that an id is never given twice.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quillomar::backend {

class ServerIds {
public:
    // The largest server id given: every id stays exact where a reader holds numbers as doubles.
    // Once it was given, a request that needs a new id fails (Exhausted) and stores nothing.
    static constexpr std::int64_t kLargest = (std::int64_t(1) << 53) - 1;
    struct Exhausted : std::runtime_error {
        Exhausted() : std::runtime_error("No server ids are left.") {}
    };

    // The next id to give.
    std::int64_t next() const { return next_; }
    // Gives ids from `id` on, unless a later one was reached already.
    void raise(std::int64_t id) { next_ = std::min(std::max(id, next_), kLargest + 1); }
    // A new id (throws Exhausted past kLargest).
    std::int64_t take()
    {
        if (next_ > kLargest)
            throw Exhausted();
        return next_++;
    }

    // The highest server id a stored row holds (its own, its lines', payments' and variation
    // rows'), leaving out any past the largest id given (a row an earlier version took from a
    // device).
    static std::int64_t highestIn(const nlohmann::ordered_json &row);

private:
    std::int64_t next_ = 1000;
};

} // namespace quillomar::backend
