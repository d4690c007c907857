// Pictures of the download dialog (running, failed) and the pending-uploads dialog, in English
// and Arabic at 1920x1080 and 1024x768, for a person to look at. Runs only when
// QUILLOMAR_SHOTS_DIR names a folder.
#include "download_fixture.h"

#include "features/sell/data/model/sells_request.h"
#include "features/splash/presentation/syncing_dialog.h"
#include "widgets/widget_test_support.h"
#include "support/screenshots.h"

namespace quillomar::test {
namespace {

// Every test here prepares data and hands shoot() a function that builds one dialog over a given
// window. shoot() calls that function anew for each language and window size, so the dialog is
// laid out from scratch for each picture. SetUp stops early when the run is skipped.
class DownloadShots : public ShotTest<DownloadUiTest> {
protected:
    // The constructor runs before SetUp, so the shot font is already let go when the interface
    // starts.
    DownloadShots() { shotFont_.reset(); }
    void SetUp() override
    {
        ShotTest::SetUp();
        if (skipped())
            return;
        useShotFont(); // after the theme, whose own font it replaces
    }

    // Each dialog over a window of each size, in each language.
    void shoot(const QString &name, const std::function<QDialog *(QWidget *)> &open)
    {
        // Four pictures come out of one call. The name "download_failed" in Arabic at the smaller
        // size is saved as download_failed_ar_1024x768.
        for (const bool arabic : {false, true}) {
            for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
                // The language is chosen before the window and dialog are built, because open()
                // may translate texts while it runs.
                if (arabic)
                    useShotLanguage(QStringLiteral("ar"), QStringLiteral("EG"));
                else
                    useShotLanguage(QStringLiteral("en"), QStringLiteral("US"));
                QWidget window;
                makeShotBackdrop(window, size);
                window.show();
                // A failure here returns from shoot() only; the calling test goes on with the
                // lines after its call.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                QDialog *dialog = open(&window);
                // QDialog::open returns at once, where exec would block, so the picture can be
                // taken while the dialog is up.
                dialog->open();
                save(&window, QStringLiteral("%1_%2_%3x%4").arg(name, arabic ? "ar" : "en").arg(size.width()).arg(size.height()));
                dialog->hide();
                // The dialog is deleted while its parent window, a local of this loop, still
                // exists.
                delete dialog;
            }
        }
    }
};

TEST_F(DownloadShots, DownloadRunning)
{
    // 1400 rows at 500 a page make three pages. The reply to page 3 is a delayed failure, so the
    // row stands at page 2 while the pictures are taken.
    nlohmann::json products = nlohmann::json::array();
    for (int id = 1; id <= 1400; ++id)
        products.push_back(DownloadBackendFake::product(id));
    fake_->setList(QStringLiteral("connector/api/new_product"), products);
    fake_->failNext(QStringLiteral("connector/api/new_product"), {ScriptedReply::json({}, 500).after(4000)}, 3);
    // One customer cannot be read: the row says it was left out.
    nlohmann::json unreadable = DownloadBackendFake::customer(202);
    // Seventy arrays inside one another are still well-formed JSON, so the reply as a whole parses
    // and only this customer is lost.
    unreadable["name"] = nlohmann::json::parse(std::string(70, '[') + std::string(70, ']'));
    fake_->setList(QStringLiteral("connector/api/new_contactapi"),
                   nlohmann::json::array({DownloadBackendFake::customer(201), unreadable}));
    std::shared_ptr<PosCacheSyncerController> controller = makeController();
    auto task = controller->synchronize();
    // stateOf gives nullptr for a path that has no row yet, and the next wait dereferences its
    // result, so all 17 rows must be there first.
    ASSERT_TRUE(spinUntil([&] { return controller->requestStates().size() == 17; }));
    ASSERT_TRUE(spinUntil([&] { return stateOf(*controller, "connector/api/new_product")->current() == 2; }));
    shoot(QStringLiteral("download_running"),
          [&](QWidget *window) { return new SyncingDialog(controller, window); });
    // The download is run to its end here, so that it is not still going when TearDown closes the
    // database.
    runTask(std::move(task));
}

TEST_F(DownloadShots, DownloadFailed)
{
    // Two requests go wrong in different ways, one by a 500 reply and one through its meta. The
    // download must have ended in a state that can be tried again before it is pictured.
    fake_->failNext(QStringLiteral("connector/api/new_contactapi"), {ScriptedReply::json({}, 500)});
    fake_->dropMeta(QStringLiteral("connector/api/cash-register"));
    std::shared_ptr<PosCacheSyncerController> controller = download();
    ASSERT_TRUE(controller->canTryAgain());
    shoot(QStringLiteral("download_failed"), [&](QWidget *window) { return new SyncingDialog(controller, window); });
}

TEST_F(DownloadShots, PendingUploads)
{
    auto draft = SellsRequest::fromApi({{"id", 1}, {"invoice_no", "D-1"}, {"status", "draft"}, {"contact_id", 1},
                                        {"final_total", "1.0"}, {"sell_lines", nlohmann::json::array()},
                                        {"payment_lines", nlohmann::json::array()}});
    draft->isSync = false;
    PosBoxManager::sellsBox().put(BoxKey("D-1"), draft);
    // RN-2 stands both in the journal and in the returns below, while RN-1 is in the returns
    // alone, so the two show with different states.
    PosBoxManager::box(box_names::returnSyncJournal).putValue(BoxKey("RN-2"), "attempted");
    auto push = std::make_shared<FakePendingUploads>();
    push->sales = 3;
    push->returns = {"RN-1", "RN-2"};
    push->expenses = 1;
    push->customers = 2;
    shoot(QStringLiteral("pending_uploads"), [&](QWidget *window) {
        // The messages are translated inside the function because shoot() has switched the
        // language by then. Translated outside it, they would be in one language in all four
        // pictures.
        push->statuses.set({{"SellRequests", {false, translateParams("sync_msg_rejected_kept", {{"names", "POS-12, POS-13"}})}},
                            {"InventoryStock", {false, translate("inventory_reconciliation_required")}}});
        return new SyncToOnlineDialog(push, window);
    });
}

} // namespace
} // namespace quillomar::test
