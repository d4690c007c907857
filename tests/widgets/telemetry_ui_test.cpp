/*
 * Drives the telemetry dialogs as a user would: a test starts a TelemetryUi coroutine, finds the
 * dialog it opened by name, clicks a button in it and then runs the task to its end. The outcome
 * is read from the stored consent entry, the service's own state and the fake backend's log. SetUp
 * makes no service, so a test that needs one calls makeService first. Where the kit matters,
 * consent is written to the store and the backend's answer chosen before start() runs.
 */
#include "widget_test_support.h"

#include "packages/cache_storage/key_value_store.h"
#include "runtime/clock.h"
#include "service/telemetry/startup_services.h"
#include "service/telemetry/telemetry_ui.h"
#include "support/fake_telemetry_backend.h"

namespace quillomar::test {
namespace {

class TelemetryUiTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        store = std::make_shared<InMemoryKeyValueStore>();
        // Set as the global store, so that what the code under test writes can be read back
        // through storedConsent().
        CacheStorageManager::setCacheStorage(store);
        window = makeWindow();
        // The lambda reads the member at each call, so it gives whatever window the fixture holds
        // at that moment.
        ui = std::make_unique<TelemetryUi>(TelemetryUi::Operations{.context = [this] { return window.get(); }});
    }

    void TearDown() override
    {
        ui.reset();
        // A test's FakeClock is a local of its body and is gone by now, so the global pointer to
        // it must not outlive the test.
        Clock::setCurrent(nullptr);
        // The service goes while the store is still set; the store is taken away after it.
        service.reset();
        CacheStorageManager::setCacheStorage(nullptr);
        WidgetTest::TearDown();
    }

    // Nobody hands the service to TelemetryUi: building it with support is enough to turn the
    // static available() true.
    void makeService(bool supported)
    {
        backend = std::make_shared<FakeTelemetryBackend>();
        // Neither receiver starts unless a test says so.
        backend->kitAnswer = false;
        backend->cloudAnswer = false;
        service = std::make_unique<StartupServices>(backend, supported);
    }

    // Tells three cases apart: no entry (never answered), false (declined) and true (accepted). A
    // plain bool would merge the first two.
    std::optional<bool> storedConsent() const
    {
        const auto value = store->read(QStringLiteral("telemetry_consent"));
        if (!value)
            return std::nullopt;
        return value->get<bool>();
    }

    std::shared_ptr<InMemoryKeyValueStore> store;
    std::shared_ptr<FakeTelemetryBackend> backend;
    std::unique_ptr<StartupServices> service;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TelemetryUi> ui;
};

TEST_F(TelemetryUiTest, InertOnThisBuild)
{
    // The first pass has no service at all, the second one built with the platform's default
    // support; both must behave alike.
    for (bool withService : {false, true}) {
        SCOPED_TRACE(withService);
        if (withService)
            makeService(StartupServices::defaultPlatformSupported);
        EXPECT_FALSE(TelemetryUi::available());
        auto ask = TelemetryUi::askConsent(window.get());
        auto settings = TelemetryUi::openSettings(window.get());
        auto open = ui->open(window.get(), VantorelleScreen::apps);
        auto offer = ui->offerOnce(false);
        // Everything is done at once: nothing waits, nothing shows, nothing is stored.
        EXPECT_TRUE(ask.isReady() && settings.isReady() && open.isReady() && offer.isReady());
        EXPECT_FALSE(runTask(std::move(ask)));
        EXPECT_EQ(visibleDialogCount(), 0);
        EXPECT_FALSE(storedConsent().has_value());
    }
}

TEST_F(TelemetryUiTest, ConsentAnswers)
{
    makeService(true);
    ASSERT_TRUE(TelemetryUi::available());

    // Closed without a button: nothing stored, false.
    auto dismissed = TelemetryUi::askConsent(window.get());
    QTest::keyClick(waitForDialog(TelemetryUi::kConsentDialog), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(dismissed)));
    EXPECT_FALSE(storedConsent().has_value());

    // "Not now" the first time stores false.
    auto declined = TelemetryUi::askConsent(window.get());
    // The dismissal above left no entry, so this still counts as the first answer. Moved below the
    // acceptance, it would no longer test that case.
    clickButton(waitForDialog(TelemetryUi::kConsentDialog), QStringLiteral("usage-reports-decline"));
    EXPECT_FALSE(runTask(std::move(declined)));
    EXPECT_EQ(storedConsent(), std::optional<bool>(false));

    // "Share reports" stores true and switches reporting on.
    auto accepted = TelemetryUi::askConsent(window.get());
    clickButton(waitForDialog(TelemetryUi::kConsentDialog), QStringLiteral("usage-reports-accept"));
    EXPECT_TRUE(runTask(std::move(accepted)));
    EXPECT_EQ(storedConsent(), std::optional<bool>(true));
    EXPECT_TRUE(service->consented());

    // The settings dialog turns it off again and stores false.
    auto settings = TelemetryUi::openSettings(window.get());
    clickButton(waitForDialog(TelemetryUi::kSettingsDialog), QStringLiteral("usage-reports-turn-off"));
    runTask(std::move(settings));
    EXPECT_EQ(storedConsent(), std::optional<bool>(false));
    EXPECT_FALSE(service->consented());
}

TEST_F(TelemetryUiTest, OfferOnceAsksAfterTwoSecondsOnlyWhenNeverAsked)
{
    FakeClock clock;
    // Installed before the service and the offer, so that the delay runs on this clock and the
    // test need not wait in real time.
    Clock::setCurrent(&clock);
    makeService(true);

    // In demo mode nothing is offered.
    auto demo = ui->offerOnce(true);
    EXPECT_TRUE(demo.isReady());

    // While the clock stands still no dialog may show, even with the events drained; moving it by
    // 2000 ms must be enough to bring the dialog up.
    auto offer = ui->offerOnce(false);
    drainEvents();
    EXPECT_EQ(visibleDialogCount(), 0);
    clock.advance(2000);
    QDialog *dialog = waitForDialog(TelemetryUi::kConsentDialog);
    ASSERT_NE(dialog, nullptr);
    clickButton(dialog, QStringLiteral("usage-reports-decline"));
    runTask(std::move(offer));

    // Once an answer is stored, the offer is not made again.
    auto again = ui->offerOnce(false);
    // The decline above stored false, and a stored false ends the offers just as true would.
    EXPECT_TRUE(again.isReady());
}

TEST_F(TelemetryUiTest, OpenSaysUnavailableWhenTheKitDidNotStart)
{
    makeService(true);
    runTask(store->write(QStringLiteral("telemetry_consent"), true));
    // Consent is given, but kitAnswer is still false from makeService, so the kit does not come up
    // and open() has only the unavailable dialog to show.
    runTask(service->start());
    auto open = ui->open(window.get(), VantorelleScreen::apps);
    QDialog *dialog = waitForDialog(TelemetryUi::kUnavailableDialog);
    ASSERT_NE(dialog, nullptr);
    clickButton(dialog, QStringLiteral("online-services-close"));
    runTask(std::move(open));
    EXPECT_FALSE(backend->log.contains(QStringLiteral("kit more_apps_opened")));
}

// The routines the root gives the object are the ones used: the opener gets the page and a
// push routine that shows the kit's page through the given navigator push; an opener that
// fails is reported, not passed on.
TEST_F(TelemetryUiTest, OpenHandsTheKitPageToTheGivenRoutines)
{
    makeService(true);
    backend->kitAnswer = true;
    runTask(store->write(QStringLiteral("telemetry_consent"), true));
    runTask(service->start());
    ASSERT_TRUE(service->kitReady());

    QList<VantorelleScreen> opened;
    QList<std::pair<QWidget *, QWidget *>> pushed;
    bool failOpening = false;
    TelemetryUi::Operations routines;
    routines.push = [&](QWidget *context, QWidget *page) { pushed.append(std::make_pair(context, page)); };
    // A coroutine lambda uses its captures through the closure, so `given`, which holds it, must
    // outlive the task; runTask finishes each one before `given` goes.
    routines.opener = [&](VantorelleScreen page, VantorelleTheme, TelemetryUi::PagePush push) -> QCoro::Task<> {
        opened.append(page);
        if (failOpening)
            throw std::runtime_error("kit page failed");
        // The page lives only until the opener returns. The pointer kept in `pushed` is stale
        // after that and must not be dereferenced, which is why only the context is compared.
        QWidget kitPage;
        push(&kitPage);
        co_return;
    };
    TelemetryUi given(std::move(routines));

    runTask(given.open(window.get(), VantorelleScreen::feedback));
    EXPECT_EQ(opened, QList<VantorelleScreen>{VantorelleScreen::feedback});
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed.at(0).first, window.get());
    EXPECT_TRUE(backend->log.contains(QStringLiteral("kit feedback_opened")));

    failOpening = true;
    runTask(given.open(window.get(), VantorelleScreen::apps));
    // The opener notes the page before it throws and throws before it pushes, so `opened` grows
    // from 1 to 2 while `pushed` stays at 1.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(pushed.size(), 1);
    EXPECT_EQ(findDialog(TelemetryUi::kUnavailableDialog), nullptr);
    EXPECT_TRUE(backend->log.contains(QStringLiteral("kit app_error"))) << backend->log.join(u'\n').toStdString();
}

} // namespace
} // namespace quillomar::test
