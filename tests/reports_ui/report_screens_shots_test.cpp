// Pictures of the reports page and the report pages at a large and a small screen, in English
// and Arabic, for a person to look at (taken only with QUILLOMAR_SHOTS_DIR set).
#include "report_screens_fixture.h"
#include "support/screenshots.h"

#include <QScrollArea>
#include <QScrollBar>

namespace quillomar::test {
namespace {

using ReportScreensShots = ReportScreensTest;

TEST_F(ReportScreensShots, DashboardAndPages)
{
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    useShotFont();
    api->allow({"top_products", "sales_summary", "profit_loss", "payment_methods", "product_sales", "top_customers",
                "sales_by_user", "registers", "expenses", "stock", "tax"});
    api->replies[ReportKey::topProducts] = screensTopProducts(12);
    for (const bool arabic : {false, true}) {
        if (arabic)
            useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
            const QString tag = QStringLiteral("%1_%2").arg(arabic ? "ar" : "en").arg(size.width());
            startNavigation(size.width(), size.height());
            stack->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            openDashboard();
            shots.save(stack.get(), QStringLiteral("dashboard_%1").arg(tag), 400);
            auto *scroll = visible<QScrollArea>(QStringLiteral("reports-dashboard"));
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            shots.save(stack.get(), QStringLiteral("dashboard_%1_end").arg(tag), 200);
            for (ReportKey key : {ReportKey::salesSummary, ReportKey::topProducts, ReportKey::salesByUser}) {
                openReport(key);
                shots.save(stack.get(), QStringLiteral("page_%1_%2").arg(key.wire(), tag), 400);
                closeTop();
            }
            closeTop();
            stack.reset();
            navigator.reset();
        }
    }
}

} // namespace
} // namespace quillomar::test
