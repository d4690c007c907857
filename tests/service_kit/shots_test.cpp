// Pictures of the kit's feedback page and apps list in English and Arabic at two window sizes,
// for a person to look at. Runs only when QUILLOMAR_SHOTS_DIR names a folder.

#include "kit/apps/app_list_controller.h"
#include "kit/feedback/presentation/feedback_controller.h"
#include "kit/feedback/presentation/feedback_page.h"
#include "kit/vantorelle.h"
#include "service/telemetry/telemetry_ui.h"
#include "service_kit/kit_fixture.h"
#include "support/screenshots.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace quillomar::kit_test {
namespace {

using test::runTask;

// Each picture needs its own pageShots() call, which builds a window, opens one kit page in it,
// lets a callback drive the page, saves the picture and closes the page again. The tests choose
// language and theme first, so that the widgets are created under them.
class KitShots : public test::ShotTest<KitTest> {
protected:
    KitShots() { shotSettleMs_ = 300; }

    // Changes the reported device language along with the interface language, because SetUp() left
    // the device at en-US.
    void useLanguage(const AppLocale &locale)
    {
        useLocale(locale);
        LocalizationService::setPlatformLocalesForTesting(QStringList{locale.toString()});
    }

    // Opens a kit page in a window of the size and takes its pictures; shots may drive it.
    void pageShots(bool feedback, QSize size, const QString &name,
                   const std::function<void(QWidget *window, QWidget *page)> &shots)
    {
        // The controller gets a picker that returns a fixed path at once, so clicking attach needs
        // no file dialog. The long file name shows how the page copes with one.
        ServiceRegistry::instance().lazyPut<FeedbackController>([] {
            return std::make_shared<FeedbackController>([]() -> QCoro::Task<std::optional<QString>> {
                co_return QStringLiteral("/home/mona/Pictures/a-rather-long-photo-name-of-the-receipt-printer-jam.png");
            });
        });
        ASSERT_TRUE(runTask(Vantorelle::initialize()));
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Quillomar"));
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QPointer<QWidget> page;
        bool closed = false;
        // Stands in for the application's navigation: it puts the page into the window, then stays
        // suspended until the picture is taken. It captures locals by reference, so the task has
        // to end before pageShots() returns.
        VantorellePush push = [&](QWidget *shown) -> QCoro::Task<> {
            page = shown;
            shown->setParent(window.get());
            shown->resize(window->size());
            shown->show();
            QPointer<QWidget> watched(shown);
            // Checks every 10 ms whether the picture is done or the page has gone away by itself.
            // In the second case the guarded pointer is null and the delete below does nothing.
            while (watched && !closed)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            delete watched.data();
        };
        const VantorelleTheme theme = TelemetryUi::brandTheme(window.get());
        QCoro::Task<> opening = feedback ? Vantorelle::openFeedback(push, theme) : Vantorelle::openApps(push, theme);
        // Opening is asynchronous, so the page exists only once push has run; the callback must
        // not be called before that.
        ASSERT_TRUE(test::spinUntil([&] { return !page.isNull(); }));
        shots(window.get(), page);
        save(window.get(), name);
        // Lets push leave its loop and delete the page; running the task to its end then finishes
        // the open call while window, page and closed are still alive.
        closed = true;
        runTask(std::move(opening));
    }

    // Takes five pictures at each of two sizes, ten in all. The suffix keeps their names apart, as
    // in kit_feedback_empty_en_1920x1080.
    void allShots(const QString &language)
    {
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
            const QString suffix = QStringLiteral("%1_%2x%3").arg(language).arg(size.width()).arg(size.height());
            pageShots(true, size, QStringLiteral("kit_feedback_empty_") + suffix, [](QWidget *, QWidget *) {});
            // Submits an address with no dot after the @ and leaves name and content empty.
            pageShots(true, size, QStringLiteral("kit_feedback_invalid_") + suffix, [](QWidget *, QWidget *page) {
                page->findChild<QLineEdit *>(FeedbackPage::kEmail)->setText(QStringLiteral("mona@example"));
                QTest::mouseClick(page->findChild<QPushButton *>(FeedbackPage::kSubmit), Qt::LeftButton);
            });
            pageShots(true, size, QStringLiteral("kit_feedback_sent_") + suffix, [](QWidget *, QWidget *page) {
                page->findChild<QLineEdit *>(FeedbackPage::kName)->setText(QStringLiteral("Mona Saleh"));
                page->findChild<QPlainTextEdit *>(FeedbackPage::kContent)
                    ->setPlainText(QStringLiteral("The receipt printer jams on long receipts."));
                QTest::mouseClick(page->findChild<QPushButton *>(FeedbackPage::kAttach), Qt::LeftButton);
                // Lets the picker's coroutine deliver its path before the form is submitted.
                test::drainEvents();
                QTest::mouseClick(page->findChild<QPushButton *>(FeedbackPage::kSubmit), Qt::LeftButton);
            });
            pageShots(false, size, QStringLiteral("kit_apps_") + suffix, [](QWidget *, QWidget *) { QTest::qWait(100); });
            // The list as it would look on a platform that has the apps.
            pageShots(false, size, QStringLiteral("kit_apps_list_") + suffix, [](QWidget *, QWidget *) {
                // Gives the page's own loading time to finish first, since a late result could
                // replace the items set below.
                QTest::qWait(100);
                auto *controller = ServiceRegistry::instance().existing<AppListController>();
                VantorelleAppItem ledger;
                ledger.name = QStringLiteral("Ledgerly");
                ledger.description = QStringLiteral(
                    "Bookkeeping for small shops: sales, expenses and stock in one place, with reports that "
                    "explain themselves and a day-end summary that fits on one screen, even on a phone.");
                // Has no description, so the picture shows a bare row beside one with a long text.
                VantorelleAppItem tables;
                tables.name = QStringLiteral("Tablewise");
                controller->errorText.set(QString());
                controller->apps.set({ledger, tables});
            });
        }
    }
};

TEST_F(KitShots, English)
{
    useLanguage(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    allShots(QStringLiteral("en"));
}

TEST_F(KitShots, EnglishDark)
{
    useLanguage(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    // Set before pageShots(), which builds the window and derives the brand theme from it.
    themes->setTheme(AppTheme::dark());
    pageShots(true, QSize(1024, 768), QStringLiteral("kit_feedback_invalid_en_dark"), [](QWidget *, QWidget *page) {
        page->findChild<QLineEdit *>(FeedbackPage::kEmail)->setText(QStringLiteral("mona@example"));
        QTest::mouseClick(page->findChild<QPushButton *>(FeedbackPage::kSubmit), Qt::LeftButton);
    });
    pageShots(false, QSize(1024, 768), QStringLiteral("kit_apps_en_dark"), [](QWidget *, QWidget *) { QTest::qWait(100); });
}

TEST_F(KitShots, ArabicRightToLeft)
{
    // Only the interface changes language; the sample names and messages typed by allShots() stay
    // in English.
    useLanguage(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    allShots(QStringLiteral("ar"));
}

} // namespace
} // namespace quillomar::kit_test
