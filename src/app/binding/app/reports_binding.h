#pragma once

#include "binding/bindings.h"

#include <functional>

namespace quillomar {

// The binding of the reports page's route: a new ReportsController for the visit, over a new
// NetworkReportsApi on the registered HTTP service, named after the business the header bar
// holds; its sign-in again is the session's own offer, in place. It goes away with the page.
class ReportsBinding final : public Bindings {
public:
    void dependencies() override;
};

} // namespace quillomar
