#pragma once

// The register sessions and attendance records of each business: its register store, filled
// from the file on first use and written back after each change, with the sales, returns and
// expenses devices uploaded booked on the register open at their branch.

#include "backend_context.h"

#include "backend/loopback_server.h"
#include "backend/register_store.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::backend {

class Uploads;

class Registers {
public:
    Registers(BackendContext &context, Uploads &uploads);

    // One business's registers: its store, and how many stored sales, returns and expenses were booked on registers (or
    // were there before this run, when their booking was kept with the registers).
    struct Held {
        std::int64_t business = 0;
        std::unique_ptr<RegisterStore> store;
        std::size_t bookedSales = 0;
        std::size_t bookedReturns = 0;
        std::size_t bookedExpenses = 0;
    };
    // The business's registers, read from the file on first use; rows that cannot be read are
    // set aside.
    Held &of(std::int64_t business) const;
    void forget(std::int64_t business) { held_.erase(business); }

    // Answers a register or attendance request of the business; what it changed is written
    // before the answer leaves.
    Response answer(std::int64_t business, RegisterStore::Endpoint endpoint, const Request &request);
    // Books the sales, returns and expenses stored since the last call on the register open at
    // their branch, as the back-end's register details list them: a "sell" per payment (change
    // given back as a negative one), a "sell_return" for the refund, an "expense" per payment.
    void book(std::int64_t business);
    // The register list of the start-up download, a row each.
    std::vector<std::string> rows(std::int64_t business) const;

private:
    void restore(Held &held) const;
    void write(Held &held) const;

    BackendContext &context_;
    Uploads &uploads_;
    mutable std::map<std::int64_t, std::unique_ptr<Held>> held_;
    // The next server id of a register or attendance record, shared by every business.
    mutable int nextId_ = 0;
};

} // namespace quillomar::backend
