// The pending-uploads dialog: its rows from the push job's counts, statuses and the return
// journal, and how it follows a push (offscreen).
#include "download_fixture.h"

#include "features/sell/data/model/sells_request.h"
#include "packages/pos_online/core/sync_status.h"
#include "support/screenshots.h"
#include "widgets/widget_test_support.h"

#include <QDir>
#include <QLabel>

namespace quillomar::test {
namespace {


// A category's status after a push that did not go through; the first field is true for one that
// did.
PendingUploadStatus failedWith(const QString &message)
{
    return {false, message};
}

// pendingRows works from its arguments alone, so this needs no database, window or language
// tables, and the expected rows hold translation keys in place of texts.
TEST(PendingRows, CategoriesInOrderWithTheirStatesAndFailures)
{
    FakePendingUploads push;
    push.sales = 2;
    push.returns = {"RN-1", "RN-2", "RN-3"};
    push.customers = 1;
    // One register change that waits for a sign-in; the second half of the test turns the flag off
    // and expects the ordinary pending state.
    push.shift = {1, true};
    PendingUploadStatuses statuses = {{"SellRequests", failedWith("Rejected: POS-1")},
                                      {"SellReturnRequests", failedWith("Waiting for the sale")},
                                      {"CustomersRequest", {true, {}}},
                                      {"ExpenseRequests", failedWith("2 expenses")},
                                      {"InventoryStock", failedWith("Reconcile stock")}};
    // Of the three returns, RN-2 is also in the journal's list, so it leaves the pending count and
    // gets a row of its own: 2 pending and 1 to verify. The last argument is the number of drafts.
    const auto rows = SyncToOnlineDialog::pendingRows(push, statuses, {"RN-2"}, 1);
    // The order counts as well as the content. A category whose status is good shows no failure,
    // and a stock failure has a row even though its count is 0.
    const std::vector<SyncPendingRow> expected = {
        {"SellRequests", 2, "sync_status_pending", QStringLiteral("Rejected: POS-1"), true},
        {"SellReturnRequests", 2, "sync_status_pending", QStringLiteral("Waiting for the sale"), true},
        {"SellReturnRequests", 1, "sync_status_needs_verification", std::nullopt, true},
        {"CustomersRequest", 1, "sync_status_pending", std::nullopt, true},
        {"shift_drawer", 1, "sync_status_waits_sign_in", std::nullopt, true},
        {"drafts", 1, "sync_status_local_only", std::nullopt, false},
        {"InventoryStock", 0, "sync_status_pending", QStringLiteral("Reconcile stock"), true},
    };
    EXPECT_EQ(rows, expected) << "expenses have no row without records, whatever their status";

    push.returns = {"RN-2"};
    // A register change that waits for the server, not for a sign-in.
    push.shift = {1, false};
    // With RN-2 the only return, the pending returns row goes, and with no drafts theirs goes too.
    // That leaves sales, the return to verify, customers, the drawer and stock, so the return is
    // at index 1 and the drawer at index 3.
    const auto onlyUncertain = SyncToOnlineDialog::pendingRows(push, statuses, {"RN-2"}, 0);
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(onlyUncertain.size(), 5u);
    EXPECT_EQ(onlyUncertain[3], (SyncPendingRow{"shift_drawer", 1, "sync_status_pending", std::nullopt, true}));
    EXPECT_EQ(onlyUncertain[1].statusKey, QStringLiteral("sync_status_needs_verification"));
    EXPECT_EQ(onlyUncertain[1].failure, QStringLiteral("Waiting for the sale"))
        << "the return failure shows on the verification row when there is no other";

    // Nothing waiting and no statuses must give no rows at all, not rows with a count of 0.
    FakePendingUploads idle;
    EXPECT_TRUE(SyncToOnlineDialog::pendingRows(idle, {}, {}, 0).empty());
}

using PendingUploadsDialogTest = DownloadDialogTest;

// Drives the real dialog through its buttons and the fake job's observables: first the rows it
// opens with, then a push, then going offline, and last how it may be closed.
TEST_F(PendingUploadsDialogTest, ShowsTheJournalsReturnsTheDraftsAndFollowsAPush)
{
    // A local draft, and a return the journal holds open.
    auto draft = SellsRequest::fromApi({{"id", 1}, {"invoice_no", "D-1"}, {"status", "draft"}, {"contact_id", 1},
                                        {"final_total", "1.0"}, {"sell_lines", nlohmann::json::array()},
                                        {"payment_lines", nlohmann::json::array()}});
    draft->isSync = false;
    PosBoxManager::sellsBox().put(BoxKey("D-1"), draft);
    // The same id is in the job's returns below. Being in the journal as well is what turns the
    // row from pending into one that needs verification.
    PosBoxManager::box(box_names::returnSyncJournal).putValue(BoxKey("RN-7"), "attempted");

    auto push = std::make_shared<FakePendingUploads>();
    push->returns = {"RN-7"};
    SyncToOnlineDialog dialog(push, window_.get());
    dialog.open();
    drainEvents();
    // A row's object name is made of its category and its status key, so finding the widget proves
    // both at once.
    EXPECT_NE(dialog.findChild<QWidget *>("sync-pending-SellReturnRequests-sync_status_needs_verification"), nullptr);
    const auto *drafts = dialog.findChild<QWidget *>("sync-pending-drafts-sync_status_local_only");
    ASSERT_NE(drafts, nullptr);
    EXPECT_EQ(drafts->findChild<QLabel *>("sync-pending-count")->text(), QStringLiteral("1"));
    EXPECT_EQ(drafts->findChild<QLabel *>("sync-pending-title")->text(), translate("sync_entity_drafts"));

    auto *button = dialog.findChild<QPushButton *>("sync_now");
    ASSERT_TRUE(button->isEnabled());
    // The fake's syncNow counts the call, sets syncing and returns without ever clearing it, so
    // the push seems to run until the test ends it.
    clickButton(&dialog, "sync_now");
    drainEvents();
    EXPECT_EQ(push->pushes, 1);
    EXPECT_FALSE(button->isEnabled()) << "while the push runs";
    EXPECT_EQ(button->property("translationKey").toString(), QStringLiteral("sync_in_progress"));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open and follows the push";

    // The push is ended before the connection goes, so the button can now be disabled only for
    // being offline. Events are not drained in between: the dialog has to follow the observables
    // at once.
    push->syncing.set(false);
    push->online.set(false);
    EXPECT_FALSE(button->isEnabled()) << "offline";
    EXPECT_NE(dialog.findChild<QWidget *>("sync_offline"), nullptr);

    // A QDialog closes on Escape by default, so this holds the dialog to overriding that.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()) << "only its buttons close it";
    clickButton(&dialog, "close");
    EXPECT_FALSE(dialog.isVisible());
}

// Every redraw of a shown dialog (the push starting, failing, going through) leaves its rows in
// view: laid out, shown, with their whole height inside the list.
TEST_F(PendingUploadsDialogTest, TheListStaysInViewThroughEveryRedrawOfAPush)
{
    // isVisible is true even for a widget scrolled out of its list, so the visible region, which
    // parents clip, is compared with the widget's size. A row 60 high with 20 cut off shows only
    // 40 and fails. The height is tested first because an empty region would match an empty
    // widget.
    const auto inView = [](const QWidget *widget) {
        if (!widget || !widget->isVisible() || widget->height() <= 0)
            return false;
        return widget->visibleRegion().boundingRect().size() == widget->size();
    };
    const auto named = [](const SyncToOnlineDialog &dialog, const QString &name) {
        return dialog.findChild<QWidget *>(name);
    };
    const QString expenseRow = QStringLiteral("sync-pending-ExpenseRequests-sync_status_pending");
    const QString unreachable = translate(QStringLiteral("sync_msg_unreachable"));

    auto push = std::make_shared<FakePendingUploads>();
    push->expenses = 1;
    SyncToOnlineDialog dialog(push, window_.get());
    dialog.open();
    drainEvents();
    ASSERT_TRUE(inView(named(dialog, expenseRow))) << "opened";

    // One change made to the fake job or the dialog, and what has to be in view once the events it
    // caused are handled.
    struct Step {
        const char *what;
        std::function<void()> act;
        QString shows;                 // the object name that must be in view
        QString subtitle = QString();  // a text its subtitle carries
    };
    // The steps share one dialog and build on each other, so their order matters: the first leaves
    // syncing on through the fake's syncNow, and the second ends that push.
    const std::vector<Step> steps = {
        {"sync now pressed", [&] { clickButton(&dialog, "sync_now"); }, expenseRow},
        {"the push failed: the back-end cannot be reached",
         [&] {
             // The failure is set while the push still runs, so it is already there when the
             // dialog redraws for the push's end.
             push->statuses.set({{"ExpenseRequests", failedWith(unreachable)}});
             push->syncing.set(false);
         },
         expenseRow, unreachable},
        {"a sync run started by itself", [&] { push->syncing.set(true); }, expenseRow, unreachable},
        {"the upload went through",
         [&] {
             // expenses is a plain field that tells nobody of a change, so it is set before the
             // observables that make the dialog read the counts again.
             push->expenses = 0;
             push->statuses.set({{"ExpenseRequests", {true, {}}}});
             push->syncing.set(false);
         },
         QStringLiteral("sync_nothing_pending")},
        {"online with nothing pending, pushed again",
         [&] {
             // On and off with no events handled in between, so the dialog gets two changes back
             // to back.
             push->syncing.set(true);
             push->syncing.set(false);
         },
         QStringLiteral("sync_nothing_pending")},
        {"offline", [&] { push->online.set(false); }, QStringLiteral("sync_offline")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        drainEvents();
        QWidget *shown = nullptr;
        // A redraw may leave hidden widgets of the same name behind until they are deleted, so the
        // visible one is picked, not the first one found.
        for (QWidget *candidate : dialog.findChildren<QWidget *>(step.shows))
            if (candidate->isVisible())
                shown = candidate;
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(inView(shown)) << shown->isVisible() << " " << shown->height() << " "
                                   << shown->visibleRegion().boundingRect().height();
        // Only steps that expect a failure text name a subtitle; for the others the row or notice
        // itself is enough.
        if (!step.subtitle.isEmpty()) {
            auto *subtitle = shown->findChild<QLabel *>(QStringLiteral("sync-pending-subtitle"));
            ASSERT_NE(subtitle, nullptr);
            EXPECT_TRUE(subtitle->text().contains(step.subtitle));
            EXPECT_TRUE(inView(subtitle));
        }
        // Nothing is left in view of an earlier redraw.
        const auto same = dialog.findChildren<QWidget *>(step.shows);
        // Exactly one: none would mean the list is empty, and two would mean an old row is still
        // on show beside the new one.
        EXPECT_EQ(std::count_if(same.begin(), same.end(), [](const QWidget *w) { return w->isVisible(); }), 1);
        EXPECT_TRUE(dialog.isVisible());
    }
}

// A kept sale's line, drawn in the real dialog over a 1024 x 768 window in English and in Arabic:
// whole (its reason and what to do included), in the dialog's language, with the back-end's
// reason in its own direction.
TEST_F(PendingUploadsDialogTest, AKeptSalesLineIsWholeInEnglishAndArabicAtTheSmallestWindow)
{
    const QString reason = QStringLiteral("The payments of a sale (cash 16.92) come to more than a sale can carry.");
    // Two sales kept for the same reason. This is built once, before the loop picks a language,
    // and must still give both English and Arabic text.
    const SyncStatus kept = SyncStatus::naming(QStringLiteral("sync_msg_sales_kept"),
                                               {{QStringLiteral("CK-3"), reason}, {QStringLiteral("CK-9"), reason}},
                                               QStringLiteral("sync_advice_sales_kept"));
    const QString row = QStringLiteral("sync-pending-SellRequests-sync_status_pending");
    // The checks run with or without this folder; it only decides whether a picture is saved as
    // well.
    const auto shots = qEnvironmentVariable("QUILLOMAR_SHOTS_DIR");
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "EG"}}) {
        SCOPED_TRACE(language);
        // The window lives through both rounds, so its direction and size are set again each time,
        // and before the dialog is built over it.
        useShotLanguage(QString::fromLatin1(language), QString::fromLatin1(country));
        window_->setLayoutDirection(QGuiApplication::layoutDirection());
        window_->resize(1024, 768);
        drainEvents();
        auto push = std::make_shared<FakePendingUploads>();
        push->sales = 2;
        // A second row beside the sale's, so its long line is not alone in the list.
        push->expenses = 1;
        push->statuses.set({{QStringLiteral("SellRequests"), {false, kept.message()}}});
        SyncToOnlineDialog dialog(push, window_.get());
        dialog.open();
        drainEvents();
        const QWidget *tile = dialog.findChild<QWidget *>(row);
        ASSERT_NE(tile, nullptr);
        const auto *subtitle = tile->findChild<QLabel *>(QStringLiteral("sync-pending-subtitle"));
        ASSERT_NE(subtitle, nullptr);
        // In the dialog's language, each part of it.
        for (const char *key : {"sync_msg_sales_kept", "sync_advice_sales_kept", "sync_status_pending"})
            EXPECT_TRUE(subtitle->text().contains(translate(QString::fromLatin1(key)))) << key;
        // U+2068 and U+2069 are the Unicode marks that isolate a piece of text and let its own
        // first strong letter set its direction. Without them the English reason, with its
        // brackets and full stop, would be reordered inside an Arabic line.
        EXPECT_TRUE(subtitle->text().contains(QChar(0x2068) + reason + QChar(0x2069)))
            << "the reason set apart in its own direction";
        // Whole: laid out at its full wrapped height and all of it in view.
        EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
        // A label can have its full wrapped height and still be cut by the edge of the list, so
        // both are checked.
        EXPECT_EQ(subtitle->visibleRegion().boundingRect().size(), subtitle->size());
        // The panel must end inside the window's 768 pixels, however much the long text makes it
        // grow.
        EXPECT_LE(dialog.panel()->geometry().bottom(), window_->height());
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            ASSERT_TRUE(window_->grab().save(shots + QStringLiteral("/sync_items_kept_1024_") + QString::fromLatin1(language)
                                             + QStringLiteral(".png")));
        }
        dialog.reject();
    }
    // The language belongs to the whole application and not to this dialog, so English and
    // left-to-right are put back after the Arabic round.
    useShotLanguage(QStringLiteral("en"), QStringLiteral("US"));
    window_->setLayoutDirection(Qt::LeftToRight);
}

// An idle job shows the notice in place of rows. A category without a translation is labelled with
// its own name, so one the tables do not know still appears readable.
TEST_F(PendingUploadsDialogTest, NothingPendingAndUntranslatedCategories)
{
    auto push = std::make_shared<FakePendingUploads>();
    SyncToOnlineDialog dialog(push, window_.get());
    dialog.open();
    drainEvents();
    // The notice is looked up by an object name that is the same word as its translation key.
    EXPECT_EQ(dialog.findChild<QLabel *>("sync_nothing_pending")->text(), translate("sync_nothing_pending"));
    EXPECT_EQ(SyncToOnlineDialog::entityLabel("SomethingNew"), QStringLiteral("SomethingNew"));
    EXPECT_EQ(SyncToOnlineDialog::entityLabel("SellRequests"), translate("sync_entity_SellRequests"));
}

} // namespace
} // namespace quillomar::test
