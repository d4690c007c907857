#pragma once

// The register sessions and attendance records of each business: its register store over the
// file, with the sales, returns and expenses devices uploaded booked on the register open at
// their branch.

#include "backend_context.h"

#include "backend/loopback_server.h"
#include "backend/register_store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::backend {

class Uploads;

class Registers {
public:
    Registers(BackendContext &context, Uploads &uploads);

    // One business's registers: its store (a request's uploads are booked with them, in the
    // same transaction).
    struct Held {
        std::int64_t business = 0;
        std::unique_ptr<RegisterStore> store;
    };
    // The business's registers.
    Held &of(std::int64_t business) const;
    void forget(std::int64_t business) { held_.erase(business); }

    // Answers a register or attendance request of the business; what it changed is written in
    // one transaction before the answer leaves.
    Response answer(std::int64_t business, RegisterStore::Endpoint endpoint, const Request &request);
    // Books the sales, returns and expenses stored since the last call on the register open at
    // their branch, as the back-end's register details list them: a "sell" per payment (change
    // given back as a negative one), a "sell_return" for the refund, an "expense" per payment.
    void book(std::int64_t business);
    // The register list of the start-up download: how many, and the rows from one on.
    std::int64_t rowCount(std::int64_t business) const;
    void forEachRow(std::int64_t business, std::int64_t offset, std::int64_t limit,
                    const std::function<void(std::string_view)> &row) const;

private:
    void keepNextId() const;

    BackendContext &context_;
    Uploads &uploads_;
    mutable std::map<std::int64_t, std::unique_ptr<Held>> held_;
    // The next server id of a register or attendance record, shared by every business.
    mutable int nextId_ = 0;
};

} // namespace quillomar::backend
