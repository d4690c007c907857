#pragma once

#include "binding/bindings.h"

#include <functional>

namespace quillomar {

// The binding of the reports page's route: a new ReportsController for the visit, over a new
// NetworkReportsApi on the registered HTTP service, named after the business the header bar
// holds. It goes away with the page.
class ReportsBinding final : public Bindings {
public:
    // popToFirstRoute: brings the navigation back to its first route (sign-in-again).
    explicit ReportsBinding(std::function<void()> popToFirstRoute);
    void dependencies() override;

private:
    std::function<void()> popToFirstRoute_;
};

} // namespace quillomar
