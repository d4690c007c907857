#pragma once

// "pos/demo": a sandbox business copied from the sample's data, marked as a demo until it
// expires, and a session on it. Their number is bounded, in all and per client address.

#include "backend_context.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace quillomar::backend {

class Demos {
public:
    struct Limits {
        // How long a demo lasts (0: it is gone by the next request).
        int hours = 72;
        // The most demo businesses alive at once, and started from one client address; one
        // more is refused (429) until one ends.
        int most = 20;
        int mostPerClient = 3;
    };
    Demos(BackendContext &context, Limits limits);

    Response start(const Request &request);

private:
    BackendContext &context_;
    Limits limits_;
    // The demos each client address started (those since gone are dropped when counted).
    std::map<QString, std::vector<std::int64_t>> byClient_;
};

} // namespace quillomar::backend
