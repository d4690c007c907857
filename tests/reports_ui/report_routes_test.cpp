// The reports area in the application's route table: the reports page with the binding that
// opens the visit's controller, and one page per report.
#include "features/reports/presentation/report_page.h"
#include "navigation/app_pages.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

TEST(ReportRouteTable, HasTheReportsPageWithItsBindingAndOnePagePerReport)
{
    const auto &routes = AppPages::routes();
    const auto find = [&](const QString &name) -> const AppRoute * {
        for (const AppRoute &route : routes)
            if (route.name == name)
                return &route;
        return nullptr;
    };
    const AppRoute *dashboard = find(QStringLiteral("/reports"));
    ASSERT_NE(dashboard, nullptr);
    EXPECT_TRUE(bool(dashboard->binding));
    for (ReportKey key : ReportKey::all()) {
        const AppRoute *page = find(QStringLiteral("/reports/") + key.wire());
        ASSERT_NE(page, nullptr) << key.wire().toStdString();
        // Report pages find the visit's controller; they bring none of their own.
        EXPECT_FALSE(bool(page->binding));
    }
    // The application's own routes keep their order at the front.
    ASSERT_GE(routes.size(), 5u);
    EXPECT_EQ(routes[0].name, AppPages::splash);
    EXPECT_EQ(routes[4].name, AppPages::home);
}

} // namespace
} // namespace quillomar::test
