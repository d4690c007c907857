// The download dialog as the cashier sees it (offscreen): title, recovery paragraph, rows and
// buttons in every state of the download, and the step that opens it.
#include "download_fixture.h"

#include "features/customer/data/model/customer_model.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/splash/presentation/syncing_dialog.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "widgets/widget_test_support.h"

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <map>

namespace quillomar::test {
namespace {

// Reads the dialog the way these tests compare it: by the object names of its buttons and by the
// translationKey property of its labels, so the expectations do not depend on the wording of a
// translation.
class SyncDialogTest : public DownloadDialogTest {
protected:
    // Buttons without an object name are left out. The names come in the order findChildren meets
    // them, and the tests compare whole lists, so a changed order is a failure too.
    static QStringList buttonsOf(const QDialog &dialog)
    {
        QStringList names;
        for (auto *button : dialog.findChildren<QPushButton *>())
            if (!button->objectName().isEmpty())
                names.append(button->objectName());
        return names;
    }
    static QString recoveryKey(const QDialog &dialog)
    {
        const auto *label = dialog.findChild<QLabel *>(QStringLiteral("sync_recovery_message"));
        return label ? label->property("translationKey").toString() : QString();
    }
    static QString titleKey(const QDialog &dialog)
    {
        return dialog.findChild<QLabel *>(QStringLiteral("sync_dialog_title"))->property("translationKey").toString();
    }
};

// The cases share one fixture and their order matters. The first download proves the cache, the
// 403 after it removes that proof, and the last case counts on it being gone: with a proven cache
// a lost connection would offer to continue offline.
TEST_F(SyncDialogTest, TitleRecoveryTextAndButtonsFollowTheDownloadsState)
{
    const struct {
        const char *what;
        std::function<void()> arrange;
        QString title;
        QString recovery;
        QStringList buttons;
    } cases[] = {
        {"saved", [] {}, "sync_ready_text", "", {"done"}},
        {"403", [this] { fake_->failNext("connector/api/unit", {ScriptedReply::json({}, 403)}); },
         "sync_refresh_failed", "sync_no_shop_access", {"try_again"}},
        {"401, nothing pending",
         [this] { fake_->failNext("connector/api/unit", {ScriptedReply::json({}, 401)}); },
         "sync_refresh_failed", "sync_expired_sign_in", {"sign_in_again", "try_again"}},
        {"401, work pending that nobody can prove",
         [this] {
             // An unsynced customer in the box is pending work. The proof went with the refusals
             // before, so nothing tells whose work it is, and the dialog points the cashier to
             // support instead of offering a new sign-in.
             auto customer = CustomerModel::fromApi(DownloadBackendFake::customer(950));
             customer->synced = false;
             PosBoxManager::customerBox().put(BoxKey(customer->modelId()), customer);
             fake_->failNext("connector/api/unit", {ScriptedReply::json({}, 401)});
         },
         "sync_refresh_failed", "sync_expired_contact_support", {"try_again"}},
        {"no connection, cache not proven",
         [this] { fake_->failNext("connector/api/unit", std::vector(3, ScriptedReply::dropped())); },
         "sync_refresh_failed", "sync_finish_download_first", {"try_again"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake_->clearFailures();
        c.arrange();
        std::shared_ptr<PosCacheSyncerController> controller = download();
        SyncingDialog dialog(controller, window_.get());
        dialog.open();
        drainEvents();
        EXPECT_EQ(titleKey(dialog), c.title);
        EXPECT_EQ(recoveryKey(dialog), c.recovery);
        EXPECT_EQ(buttonsOf(dialog), c.buttons);
        EXPECT_EQ(dialog.panel()->width(), SyncingDialog::kWidth);
        // The panel takes 85% of the window's height, cut to whole pixels: a window 801 high would
        // give 680, not 681.
        EXPECT_EQ(dialog.panel()->height(), int(window_->height() * 0.85));
        // Only the buttons close it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(dialog.isVisible());
        // The last button is pressed, "done" after the saved download and "try_again" in the other
        // cases, and the two flags below follow from that name. "sign_in_again" comes first where
        // it is offered, so it is not pressed here.
        clickButton(&dialog, c.buttons.back());
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_TRUE(dialog.result());
        EXPECT_EQ(dialog.result()->completed, c.buttons.back() == "done");
        EXPECT_EQ(dialog.result()->retry, c.buttons.back() == "try_again");
        // Takes out the unsynced customer of the fourth case; left in the box it would still be
        // pending work in the case after it.
        PosBoxManager::customerBox().clear();
    }
}

TEST_F(SyncDialogTest, AProvenCacheOffersContinueOffline)
{
    // This first download is what proves the cache. The server error on the products then leaves
    // the earlier data usable, where the lost connection without a proof above offers "try_again"
    // alone.
    ASSERT_TRUE(download()->isSaved());
    fake_->failNext("connector/api/new_product", {ScriptedReply::json({}, 500)});
    std::shared_ptr<PosCacheSyncerController> controller = download();
    SyncingDialog dialog(controller, window_.get());
    dialog.open();
    drainEvents();
    EXPECT_EQ(buttonsOf(dialog), (QStringList{"continue_offline", "try_again"}));
    EXPECT_EQ(recoveryKey(dialog), QStringLiteral("sync_refresh_offline_ok"));
    clickButton(&dialog, QStringLiteral("continue_offline"));
    // The whole result is compared, so no other flag may be set along with the second one. The
    // fifth value, spelled out where a download completes, is left at its default here.
    EXPECT_EQ(dialog.result(), (SyncDialogResult{false, true, false, false}));
}

TEST_F(SyncDialogTest, RowsShowPagesAndFailures)
{
    fake_->setList(QStringLiteral("connector/api/variation"), nlohmann::json::array());
    fake_->failNext("connector/api/unit", {ScriptedReply::json({}, 500)});
    // Seventy arrays nested in each other, valid JSON but too deep for a record to be read with
    // it. It goes into the name of one customer and the mobile of another, so of customers 201,
    // 202 and 203 the last two are left out and the row says 2.
    const auto tooDeep = nlohmann::json::parse(std::string(70, '[') + std::string(70, ']'));
    nlohmann::json deepName = DownloadBackendFake::customer(202);
    deepName["name"] = tooDeep;
    nlohmann::json deepMobile = DownloadBackendFake::customer(203);
    deepMobile["mobile"] = tooDeep;
    fake_->setList(QStringLiteral("connector/api/new_contactapi"),
                   nlohmann::json::array({DownloadBackendFake::customer(201), deepName, deepMobile}));
    std::shared_ptr<PosCacheSyncerController> controller = download();
    SyncingDialog dialog(controller, window_.get());
    dialog.open();
    drainEvents();

    // A row is named after its request's path, and the labels inside it have names with the same
    // "sync-row-" beginning. Gives null when the request has no row.
    const auto row = [&](const char *path) { return dialog.findChild<QWidget *>(QStringLiteral("sync-row-") + path); };
    ASSERT_NE(row("connector/api/business-details"), nullptr);
    EXPECT_EQ(row("connector/api/business-details")->findChild<QLabel *>("sync-row-title")->text(),
              QStringLiteral("Business details"));
    // The count is wrapped in the Unicode characters for a left-to-right isolate and its end,
    // which keep "1 / 1" in that order inside right-to-left text. The accessible name below gives
    // the same numbers in words, without them.
    EXPECT_EQ(row("connector/api/business-details")->findChild<QLabel *>("sync-row-count")->text(),
              QString(QChar(0x2066)) + "1 / 1" + QChar(0x2069));
    EXPECT_EQ(row("connector/api/business-details")->findChild<QWidget *>("sync-row-progress")->accessibleName(),
              QStringLiteral("1 of 1"));
    const auto *emptyList = row("connector/api/variation");
    EXPECT_EQ(emptyList->findChild<QLabel *>("sync-row-count"), nullptr) << "no records: the ring alone";
    // Nothing over nothing is no fraction, so an answered empty list counts as a full ring.
    EXPECT_EQ(emptyList->findChild<SyncProgressIndicator *>()->value(), 1.0);
    const auto *failed = row("connector/api/unit");
    EXPECT_EQ(failed->findChild<QLabel *>("sync-row-failed")->text(), QStringLiteral("Failed"));
    EXPECT_EQ(failed->findChild<QLabel *>("sync-row-error")->text(), translate("sync_download_failed_retry"));
    // Rows of a list that could not be read are counted under it; the rest of it arrived.
    const auto *customers = row("connector/api/new_contactapi");
    ASSERT_NE(customers->findChild<QLabel *>("sync-row-skipped"), nullptr);
    EXPECT_EQ(customers->findChild<QLabel *>("sync-row-skipped")->text(), QStringLiteral("Unreadable records left out: 2"));
    EXPECT_EQ(row("connector/api/business-details")->findChild<QLabel *>("sync-row-skipped"), nullptr);
}

// Through a whole download the dialog shows every request's state as the controller holds it
// at each change: each row is made once, when its first page is answered, and keeps counting in
// place.
TEST_F(SyncDialogTest, RowsFollowEveryStateOfADownloadInPlace)
{
    nlohmann::json customers = nlohmann::json::array();
    // Two full pages and ten customers more make three pages, so the customers' row has to count 1
    // / 3, 2 / 3, 3 / 3.
    for (int i = 1; i <= 2 * PosCacheSyncerController::kPageSize + 10; ++i)
        customers.push_back(DownloadBackendFake::customer(1000 + i));
    fake_->setList(QStringLiteral("connector/api/new_contactapi"), customers);
    const PosSyncMixin step;
    const auto g = guard();
    // Built by hand and not through download(), so that the dialog is already open when the first
    // request goes out and no change escapes it.
    auto controller = std::make_shared<PosCacheSyncerController>(step.defineCacheableRequests(), http,
                                                                 downloadOperations(g, g->session(), {}));
    SyncingDialog dialog(controller, window_.get());
    dialog.open();

    // The row last seen for an endpoint. A different pointer later means the dialog threw the row
    // away and made another.
    std::map<QString, QWidget *> made;
    QStringList customerCounts;
    QStringList faults;
    const auto check = [&] {
        for (const auto &[endpoint, request] : controller->requestStates()) {
            auto *row = dialog.findChild<QWidget *>(QStringLiteral("sync-row-") + endpoint);
            if (!row) {
                faults << endpoint + QStringLiteral(": no row");
                continue;
            }
            if (const auto seen = made.find(endpoint); seen != made.end() && seen->second != row)
                faults << endpoint + QStringLiteral(": made again");
            made[endpoint] = row;
            if (request.error()) {
                if (!row->findChild<QLabel *>(QStringLiteral("sync-row-failed")))
                    faults << endpoint + QStringLiteral(": no failed mark");
                continue;
            }
            const int total = request.total().value_or(0);
            auto *count = row->findChild<QLabel *>(QStringLiteral("sync-row-count"));
            const auto *ring = row->findChild<SyncProgressIndicator *>();
            if (total < 1) {
                if (count)
                    faults << endpoint + QStringLiteral(": a count without a total");
                continue;
            }
            const QString shown = QString(QChar(0x2066)) + QStringLiteral("%1 / %2").arg(request.current()).arg(total)
                                  + QChar(0x2069);
            if (!count || count->text() != shown)
                faults << endpoint + QStringLiteral(": shows ") + (count ? count->text() : QStringLiteral("nothing"));
            // The same numbers as in the count, so page 2 of 3 fills two thirds; the clamp keeps a
            // page number beyond the total at a full ring. The values are compared exactly,
            // without a tolerance.
            if (!ring || ring->value() != std::clamp(double(request.current()) / total, 0.0, 1.0))
                faults << endpoint + QStringLiteral(": ring");
            // The signal also fires for other requests, which leaves the customers' count as it
            // was, so a text is noted when it differs from the one before.
            if (endpoint == QLatin1String("connector/api/new_contactapi") && count
                && (customerCounts.isEmpty() || customerCounts.back() != count->text()))
                customerCounts << count->text();
        }
    };
    // Connected after the dialog's own redraw, so it looks at what the redraw left.
    QObject::connect(controller.get(), &PosCacheSyncerController::changed, &dialog, check);
    runTask(controller->synchronize());
    drainEvents();

    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(made.size(), 17u);
    const auto count = [](int page) { return QString(QChar(0x2066)) + QStringLiteral("%1 / 3").arg(page) + QChar(0x2069); };
    EXPECT_EQ(customerCounts, (QStringList{count(1), count(2), count(3)}));
    EXPECT_EQ(titleKey(dialog), QStringLiteral("sync_ready_text"));
    EXPECT_EQ(buttonsOf(dialog), (QStringList{"done"}));
}

// The path of the customer groups ends in the business id. When the details cannot be fetched, the
// 7 has to come from the business the first download stored.
TEST_F(SyncDialogTest, WhenTheBusinessFailsTheGroupsPathCarriesTheStoredBusiness)
{
    ASSERT_TRUE(download()->isSaved());
    backend.clearRequests();
    fake_->failNext("connector/api/business-details", {ScriptedReply::json({}, 500)});
    const PosSyncMixin step;
    const auto g = guard();
    PosCacheSyncerController controller(step.defineCacheableRequests(), http,
                                        downloadOperations(g, g->session(), {}));
    runTask(controller.synchronize());
    EXPECT_EQ(requestsTo("connector/api/customer-group/business/7").size(), 1u);
    EXPECT_EQ(controller.requestStates().size(), 17u) << "a failed first request does not stop the others";
    EXPECT_FALSE(controller.isSaved());
}

TEST(SyncDialogLabels, EndpointKeysAndLabels)
{
    EXPECT_EQ(SyncingDialog::endpointKey("connector/api/customer-group/business/", std::nullopt),
              QStringLiteral("sync_endpoint_customer_groups"));
    EXPECT_EQ(SyncingDialog::endpointKey("connector/api/taxonomy?type=product", std::nullopt),
              QStringLiteral("sync_endpoint_product_categories"));
    EXPECT_EQ(SyncingDialog::endpointKey("connector/api/other", QStringLiteral("transactions")),
              QStringLiteral("sync_endpoint_transactions"));
    EXPECT_EQ(SyncingDialog::endpointKey("connector/api/payment-accounts/x", std::nullopt), std::nullopt);
    const CacheableRequest unknown([] { return QStringLiteral("connector/api/payment-accounts/old-list?x=1"); },
                                   nullptr, {}, false, false);
    // Without a key the label is made from the path: the query is cut off, the last part
    // "old-list" is kept, and its dash becomes a space.
    EXPECT_EQ(SyncingDialog::endpointLabel(unknown), QStringLiteral("old list"));
}

TEST_F(SyncDialogTest, AStepStartedOfflineOpensFailedWithoutRowsAndRetries)
{
    ServiceRegistry::instance().putPermanent<BaseHttpService>(http);
    PosSyncMixin step;
    auto task = step.startSyncing(guard(), false, window_.get());
    // The task begins when events run and then waits for the dialog to be answered, so it is kept
    // in hand here and finishes after the button press further down.
    QDialog *dialog = waitForDialog(QStringLiteral("syncing_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleKey(*dialog), QStringLiteral("sync_refresh_failed"));
    EXPECT_EQ(buttonsOf(*dialog), (QStringList{"try_again"}));
    EXPECT_TRUE(dialog->findChildren<QWidget *>(QRegularExpression("^sync-row-connector")).isEmpty());
    clickButton(dialog, QStringLiteral("try_again"));
    EXPECT_EQ(runTask(std::move(task)), SyncDialogResult::ofRetry());
    EXPECT_TRUE(backend.requests().empty());
}

// The program quits (its window goes) between the request for a step and its start: the step
// ends without a download or a dialog.
TEST_F(SyncDialogTest, AStepWhoseWindowWentBeforeItStartedEndsWithoutADialog)
{
    ServiceRegistry::instance().putPermanent<BaseHttpService>(http);
    PosSyncMixin step;
    auto task = step.startSyncing(guard(), true, window_.get());
    // No event has been handled since startSyncing, so the step has not begun yet. It was given a
    // bare pointer to this window and has to notice that the window is gone.
    window_.reset();
    EXPECT_EQ(runTask(std::move(task)), SyncDialogResult::ofRetry());
    for (QWidget *widget : QApplication::allWidgets())
        EXPECT_NE(widget->objectName(), QStringLiteral("syncing_dialog"));
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(SyncDialogTest, AStepOnlineDownloadsAndCompletes)
{
    ServiceRegistry::instance().putPermanent<BaseHttpService>(http);
    // The step needs this repository after the save;
    // WithoutTheSaleRepositoryTheStepAfterTheSaveFails shows how it ends without it.
    ServiceRegistry::instance().putPermanent<BaseSellRepository>(
        std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); }));
    int announced = 0;
    // Listens from before the step starts, so an announcement cannot slip by before the counter is
    // there.
    const auto listening = EventBusDispatcher::stream().listen([&](const PosEventState &event) {
        if (std::holds_alternative<pos_event::OnSyncComplete>(event))
            ++announced;
    });
    PosSyncMixin step;
    auto task = step.startSyncing(guard(), true, window_.get());
    QDialog *dialog = waitForDialog(QStringLiteral("syncing_dialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QPushButton *>(QStringLiteral("done")) != nullptr; }));
    // The sales screen is told the data is in the boxes once it is saved, before "Done" is
    // pressed, and only once.
    EXPECT_TRUE(spinUntil([&] { return announced == 1; }));
    clickButton(dialog, QStringLiteral("done"));
    EXPECT_EQ(runTask(std::move(task)), (SyncDialogResult{false, false, true, false, true}));
    // Handles what the closing dialog left queued, so that a second announcement would be counted
    // before the last check.
    drainEvents();
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(guard()->canUseOffline());
}

// The http service is registered and the sale repository is not, so the test holds as long as none
// is left over from another test.
TEST_F(SyncDialogTest, WithoutTheSaleRepositoryTheStepAfterTheSaveFails)
{
    ServiceRegistry::instance().putPermanent<BaseHttpService>(http);
    PosSyncMixin step;
    auto task = step.startSyncing(guard(), true, window_.get());
    QDialog *dialog = waitForDialog(QStringLiteral("syncing_dialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QPushButton *>(QStringLiteral("try_again")) != nullptr; }));
    EXPECT_EQ(PosBoxManager::productBox().length(), 2) << "the data was saved before";
    EXPECT_FALSE(guard()->canUseOffline()) << "but the cache is not recorded as complete";
    clickButton(dialog, QStringLiteral("try_again"));
    EXPECT_EQ(runTask(std::move(task)), SyncDialogResult::ofRetry());
}

} // namespace
} // namespace quillomar::test
