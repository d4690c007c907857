// The binding of the reports page's route: a new controller for each visit, named after the
// business the header bar holds.
#include "binding/app/reports_binding.h"
#include "features/core/data/model/business_details_model.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/reports/controller/reports_controller.h"
#include "networking/base_http_service.h"
#include "runtime/service_registry.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Answers every request with a server error: the binding's controller only has to exist.
class BindingHttpStub final : public BaseHttpService {
public:
    QUrl baseUrl() const override { return QUrl(QStringLiteral("http://127.0.0.1:9/")); }
    // Completes with status 500 without touching the network, so the base URL is never contacted
    // from here.
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        ++requests;
        HttpResponse response;
        response.statusCode = 500;
        co_return response;
    }
    QCoro::Task<QImage> fetchImage(QUrl, int, RequestOptions) override { co_return QImage(); }
    int requests = 0;
};

// Adds nothing to the base. It is registered under the base type, so a lookup of
// ControlAppbarController finds it.
class BindingHeaderStandIn final : public ControlAppbarController {
public:
    BindingHeaderStandIn() = default;
};

class ReportsBindingTest : public ::testing::Test {
protected:
    // The HTTP service must be registered before a binding runs, and under its interface type.
    void SetUp() override
    {
        http = ServiceRegistry::instance().putPermanent<BaseHttpService>(std::make_shared<BindingHttpStub>());
    }
    // Pending events run while the services are still registered; only then is the registry
    // emptied.
    void TearDown() override
    {
        drainEvents();
        ServiceRegistry::instance().reset();
    }
    std::shared_ptr<BaseHttpService> http;
};

TEST_F(ReportsBindingTest, EachVisitGetsANewControllerNamedAfterTheHeldBusiness)
{
    // No header at all, a header without a business, and a header with one: only the last gives
    // the controller a name.
    const struct {
        bool header;
        std::optional<QString> held;
        std::optional<QString> expected;
    } cases[] = {
        {false, std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt},
        {true, QStringLiteral("Cold Brew"), QStringLiteral("Cold Brew")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.value_or(QStringLiteral("none")).toStdString());
        ServiceRegistry &registry = ServiceRegistry::instance();
        // The header is put while /home is current and the controller while /reports is, so ending
        // /reports takes the controller and leaves the header.
        registry.setCurrentRoute(QStringLiteral("/home"));
        if (c.header) {
            auto header = registry.put<ControlAppbarController>(std::make_shared<BindingHeaderStandIn>());
            if (c.held) {
                auto details = std::make_shared<BusinessDetailsModel>();
                details->name = *c.held;
                // Set before the binding runs, because the name is checked as soon as
                // dependencies() returns.
                header->businessDetails.set(details);
            }
        }
        registry.setCurrentRoute(QStringLiteral("/reports"));
        ReportsBinding().dependencies();
        auto *first = registry.existing<ReportsController>();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->businessName(), c.expected);

        // The route's end takes the controller; the next visit builds another.
        registry.routeRemoved(QStringLiteral("/reports"));
        EXPECT_EQ(registry.existing<ReportsController>(), nullptr);
        // The current route is still /reports here, so the second controller is tied to it as the
        // first was.
        ReportsBinding().dependencies();
        EXPECT_NE(registry.existing<ReportsController>(), nullptr);
        registry.routeRemoved(QStringLiteral("/reports"));
        // Takes the header away so that the next case starts from its own setting. The first case
        // has none to remove.
        registry.remove<ControlAppbarController>(true);
        drainEvents();
    }
}

} // namespace
} // namespace quillomar::test
