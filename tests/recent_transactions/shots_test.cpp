// Pictures of the recent-transactions browser on each tab, in English and Arabic, at 1920 x 1080
// and 1024 x 768, for a person to look at. Runs only when QUILLOMAR_SHOTS_DIR names a folder;
// with QUILLOMAR_SHOTS_X set too (a real X display), the X screen is taken as well.
#include "features/home/invoice_side_view/presentation/recent_transaction_dialog.h"
#include "recent_fixture.h"
#include "support/screenshots.h"

namespace quillomar::test {
namespace {

class RecentShots : public ShotTest<RecentFixture> {
protected:
    void SetUp() override
    {
        ShotTest::SetUp();
        if (skipped())
            return;
        // Fourteen final sales (two pages), one a credit sale, one fully and one partly returned,
        // two drafts and the returns.
        for (int i = 1; i <= 14; ++i)
            store({QStringLiteral("AB-2026-%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("final"),
                   QDate(2026, 3, 1).addDays(i).toString(Qt::ISODate) + QStringLiteral(" 10:15:00"),
                   QStringLiteral("20.00"), i % 3 ? QStringLiteral("7") : QStringLiteral("42"), i == 14 ? 1 : 0});
        storeReturn(QStringLiteral("AB-2026-0013"), QStringLiteral("a"), 2, QStringLiteral("2026-03-16 11:00:00"));
        storeReturn(QStringLiteral("AB-2026-0012"), QStringLiteral("b"), 1, QStringLiteral("2026-03-15 12:00:00"));
        store({QStringLiteral("AB-D-0003"), QStringLiteral("draft"), QStringLiteral("2026-03-16 09:00:00"),
               QStringLiteral("58.50")});
        store({QStringLiteral("AB-D-0004"), QStringLiteral("draft"), QStringLiteral("2026-03-16 09:30:00"),
               QStringLiteral("7.25")});
    }
};

TEST_F(RecentShots, EachTab)
{
    const struct {
        SellRequestType type;
        const char *name;
    } tabs[] = {{SellRequestType::finalInvoice, "final"},
                {SellRequestType::draftInvoice, "draft"},
                {SellRequestType::creditSaleInvoice, "credit"},
                {SellRequestType::returnInvoice, "return"}};
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "EG"}}) {
        useLocale(AppLocale(QString::fromLatin1(language), QString::fromLatin1(country)));
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
            auto window = makeWindow(size.width(), size.height());
            window->setLayoutDirection(QGuiApplication::layoutDirection());
            makeController();
            auto *dialog = new RecentTransactionDialog(controller, window.get());
            dialog->open();
            drainEvents();
            const QString suffix =
                QStringLiteral("%1_%2x%3").arg(QString::fromLatin1(language)).arg(size.width()).arg(size.height());
            for (const auto &tab : tabs) {
                controller->onSelect(tab.type);
                if (tab.type == SellRequestType::draftInvoice)
                    controller->markBusy(QStringLiteral("AB-D-0004"));
                save(window.get(), QStringLiteral("recent_%1_%2").arg(QString::fromLatin1(tab.name), suffix));
            }
            controller->onSelect(SellRequestType::finalInvoice);
            controller->onSearch(QStringLiteral("INV-9001"));
            save(window.get(), QStringLiteral("recent_lookup_") + suffix);
            controller->isLookingUp.set(true);
            save(window.get(), QStringLiteral("recent_looking_up_") + suffix);
            dialog->done(QDialog::Rejected);
            delete dialog;
            controller->close();
            controller.reset();
        }
    }
}

} // namespace
} // namespace quillomar::test
