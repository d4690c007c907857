#include "packages/cache_storage/key_value_store.h"
#include "runtime/clock.h"
#include "service/telemetry/app_telemetry.h"
#include "service/telemetry/startup_services.h"
#include "support/async.h"
#include "support/fake_telemetry_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::runTask;

using FakeBackend = test::FakeTelemetryBackend;

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        CacheStorageManager::setCacheStorage(store);
    }
    void TearDown() override
    {
        CacheStorageManager::setCacheStorage(nullptr);
        Clock::setCurrent(nullptr);
    }

    void storeConsent(bool value) { runTask(store->write(CacheTelemetryConsentStore::kKey, value)); }

    // A supported service whose receivers answer after 1 s of the fake clock.
    std::unique_ptr<StartupServices> supportedService()
    {
        backend->startDelayMs = 1000;
        return std::make_unique<StartupServices>(backend, true, QStringLiteral("kit-key"));
    }

    QStringList logWithout(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : backend->log) {
            if (!line.startsWith(prefix))
                out << line;
        }
        return out;
    }

    FakeClock clock;
    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
};

// This build: the platform is not supported, so nothing is queued, sent or stored.
TEST_F(TelemetryTest, InertOnThisBuild)
{
    EXPECT_FALSE(StartupServices::defaultPlatformSupported);
    storeConsent(true);
    StartupServices services(backend);
    EXPECT_EQ(StartupServices::current(), &services);

    runTask(services.start());
    services.event(QStringLiteral("sale_completed"));
    services.reportError(std::make_exception_ptr(std::runtime_error("x")), {}, QStringLiteral("engine"), true);
    services.reportFrameworkError(FrameworkErrorDetails{std::make_exception_ptr(std::logic_error("y"))});
    AppTelemetry::signUp();
    EXPECT_EQ(services.state(), TelemetryState::disabled);
    EXPECT_EQ(services.queuedEventCount(), 0);
    EXPECT_EQ(services.pendingErrorCount(), 0);

    runTask(store->remove(CacheTelemetryConsentStore::kKey));
    EXPECT_FALSE(runTask(services.enableAfterConsent()));
    EXPECT_FALSE(store->contains(CacheTelemetryConsentStore::kKey));
    EXPECT_THAT(backend->log, IsEmpty());

    // The adapter of this build answers false to both starts and sends nothing.
    SdkTelemetryBackend sdk;
    EXPECT_FALSE(runTask(sdk.startVantorelle(QStringLiteral("key"))));
    EXPECT_FALSE(runTask(sdk.startFirebase()));
}

TEST_F(TelemetryTest, StoredConsentFalseStaysDisabled)
{
    storeConsent(false);
    auto services = supportedService();
    runTask(services->start());
    services->event(QStringLiteral("demo_start"));
    EXPECT_EQ(services->state(), TelemetryState::disabled);
    EXPECT_EQ(services->queuedEventCount(), 0);
    EXPECT_THAT(backend->log, IsEmpty());
}

TEST_F(TelemetryTest, EventsRecordedWhileConnectingGoOutAfterAppOpenInOrder)
{
    storeConsent(true);
    auto services = supportedService();
    int notifications = 0;
    QObject::connect(services.get(), &StartupServices::changed, [&] { ++notifications; });

    QCoro::Task<> start = services->start();
    EXPECT_EQ(services->state(), TelemetryState::connecting);
    for (int i = 1; i <= 21; ++i)
        services->event(QStringLiteral("e%1").arg(i));
    EXPECT_EQ(services->queuedEventCount(), 20) << "the 21st is dropped";

    clock.advance(1000);
    runTask(std::move(start));
    EXPECT_EQ(services->state(), TelemetryState::ready);
    EXPECT_TRUE(services->kitReady());
    EXPECT_TRUE(services->cloudReady());
    EXPECT_EQ(notifications, 2); // connecting, ready

    QStringList expected{QStringLiteral("kit.start kit-key"), QStringLiteral("cloud.start"),
                         QStringLiteral("kit app_open"), QStringLiteral("analytics app_open")};
    for (int i = 1; i <= 20; ++i)
        expected << QStringLiteral("kit e%1").arg(i) << QStringLiteral("analytics e%1").arg(i);
    EXPECT_EQ(backend->log, expected);
    EXPECT_EQ(backend->analyticsParams.first(),
              (TelemetryParams{{QStringLiteral("phase"), QStringLiteral("cold_start")}}));
    EXPECT_EQ(services->queuedEventCount(), 0);

    // Ready: delivered at once.
    services->event(QStringLiteral("later"));
    EXPECT_EQ(backend->log.mid(expected.size()),
              (QStringList{QStringLiteral("kit later"), QStringLiteral("analytics later")}));
}

TEST_F(TelemetryTest, ErrorsReportedWhileConnectingAreScrubbedAndDeliveredOnceReady)
{
    storeConsent(true);
    auto services = supportedService();
    QCoro::Task<> start = services->start();
    for (int i = 1; i <= 11; ++i) {
        services->reportError(std::make_exception_ptr(std::runtime_error("failed for a@b.example")),
                              QStringLiteral("#0 main"), QStringLiteral("src%1").arg(i), i == 1);
    }
    EXPECT_EQ(services->pendingErrorCount(), 10) << "the 11th is dropped";
    clock.advance(1000);
    runTask(std::move(start));

    const QStringList delivered = logWithout(QStringLiteral("analytics")).mid(3); // after the starts and app_open
    ASSERT_EQ(delivered.size(), 20);
    EXPECT_EQ(delivered[0], "kit app_crash");
    EXPECT_EQ(delivered[1], "crash.error fatal src1");
    EXPECT_EQ(delivered[2], "kit app_error");
    EXPECT_EQ(delivered[19], "crash.error nonfatal src10");
    ASSERT_EQ(backend->recordedErrors.size(), 10);
    EXPECT_EQ(backend->recordedErrors[0].toString(), "std::runtime_error: failed for <email>");

    // A framework error: fatal unless silent, its exception scrubbed, the rest kept.
    services->reportFrameworkError(FrameworkErrorDetails{
        std::make_exception_ptr(std::logic_error("token=abc")), QStringLiteral("stack"),
        QStringLiteral("widgets"), QStringLiteral("while painting"), true});
    EXPECT_EQ(backend->log.mid(backend->log.size() - 2),
              (QStringList{QStringLiteral("kit app_error"), QStringLiteral("crash.framework")}));
    const FrameworkErrorDetails &sent = backend->frameworkErrors.last();
    EXPECT_EQ(ErrorScrubber::reported(sent.exception).toString(), "quillomar::ReportedError: std::logic_error: token=<redacted>");
    EXPECT_EQ(sent.library, "widgets");
    EXPECT_EQ(sent.context, "while painting");
    EXPECT_TRUE(sent.silent);
}

TEST_F(TelemetryTest, StartWithoutReceiversDropsEverythingAndALaterStartCanSucceed)
{
    storeConsent(true);
    backend->kitAnswer = false;
    backend->cloudAnswer = false;
    auto services = supportedService();
    QCoro::Task<> start = services->start();
    services->event(QStringLiteral("queued"));
    services->reportError(std::make_exception_ptr(std::runtime_error("x")), {}, QStringLiteral("s"));
    clock.advance(1000);
    runTask(std::move(start));
    EXPECT_EQ(services->state(), TelemetryState::unavailable);
    EXPECT_EQ(services->queuedEventCount(), 0);
    EXPECT_EQ(services->pendingErrorCount(), 0);
    services->event(QStringLiteral("dropped"));
    EXPECT_EQ(backend->log, (QStringList{QStringLiteral("kit.start kit-key"), QStringLiteral("cloud.start")}));

    // Only the kit starts this time: ready, with kit events and no cloud analytics.
    backend->kitAnswer = true;
    backend->log.clear();
    QCoro::Task<> again = services->initialize(true);
    EXPECT_EQ(services->state(), TelemetryState::connecting);
    clock.advance(1000);
    runTask(std::move(again));
    EXPECT_EQ(services->state(), TelemetryState::ready);
    services->event(QStringLiteral("sale_held"));
    EXPECT_EQ(backend->log, (QStringList{QStringLiteral("kit.start kit-key"), QStringLiteral("cloud.start"),
                                         QStringLiteral("kit app_open"), QStringLiteral("kit sale_held")}));
}

TEST_F(TelemetryTest, WithdrawingWhileConnectingEndsDisabledAndSendsNothing)
{
    storeConsent(true);
    auto services = supportedService();
    QCoro::Task<> start = services->start();
    services->event(QStringLiteral("queued"));
    runTask(services->withdrawConsent());
    EXPECT_EQ(services->state(), TelemetryState::connecting) << "stays until the start ends";
    services->event(QStringLiteral("queued_after_withdrawal"));

    clock.advance(1000);
    runTask(std::move(start));
    EXPECT_EQ(services->state(), TelemetryState::disabled);
    EXPECT_EQ(services->queuedEventCount(), 0);
    EXPECT_EQ(backend->log, (QStringList{QStringLiteral("kit.start kit-key"), QStringLiteral("cloud.start"),
                                         QStringLiteral("collection off")}));
    EXPECT_TRUE(store->readFlag(CacheTelemetryConsentStore::kKey)) << "not saved without save";
}

TEST_F(TelemetryTest, StartsAskedForWhileOneRunsShareIt)
{
    storeConsent(true);
    auto services = supportedService();
    QCoro::Task<> first = services->start();
    QCoro::Task<> second = services->initialize(true);
    bool secondDone = false;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await std::move(second);
        secondDone = true;
    }();
    EXPECT_FALSE(secondDone);
    clock.advance(1000);
    runTask(std::move(first));
    runTask(std::move(waiter));
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(backend->log.count(QStringLiteral("kit.start kit-key")), 1);
    EXPECT_EQ(backend->log.count(QStringLiteral("kit app_open")), 1);

    // Already ready: nothing starts again.
    runTask(services->initialize(true));
    EXPECT_EQ(backend->log.count(QStringLiteral("cloud.start")), 1);
}

TEST_F(TelemetryTest, ConsentOperations)
{
    auto services = supportedService();
    backend->startDelayMs = 0;

    // A failed save of true leaves reporting off.
    store->setFailWrites(true);
    EXPECT_FALSE(runTask(services->enableAfterConsent()));
    EXPECT_EQ(services->state(), TelemetryState::disabled);
    EXPECT_THAT(backend->log, IsEmpty());
    store->setFailWrites(false);

    EXPECT_TRUE(runTask(services->enableAfterConsent()));
    EXPECT_TRUE(store->readFlag(CacheTelemetryConsentStore::kKey));
    EXPECT_EQ(services->state(), TelemetryState::ready);

    int notifications = 0;
    QObject::connect(services.get(), &StartupServices::changed, [&] { ++notifications; });
    runTask(services->withdrawConsent(true));
    EXPECT_EQ(services->state(), TelemetryState::disabled);
    EXPECT_FALSE(store->readFlag(CacheTelemetryConsentStore::kKey));
    EXPECT_TRUE(store->contains(CacheTelemetryConsentStore::kKey));
    EXPECT_EQ(backend->log.last(), "collection off");
    EXPECT_EQ(notifications, 1);
    services->event(QStringLiteral("after"));
    EXPECT_FALSE(backend->log.contains(QStringLiteral("kit after")));

    // Declining on first ask stores false, so the question is not offered again.
    runTask(store->remove(CacheTelemetryConsentStore::kKey));
    EXPECT_FALSE(services->consentStore().asked());
    runTask(services->declineConsent());
    EXPECT_TRUE(services->consentStore().asked());
    EXPECT_FALSE(services->consentStore().consent());
    EXPECT_EQ(notifications, 2);
}

TEST_F(TelemetryTest, ConsentStoreReadsFalseWhenThePreferenceFileIsNotOpen)
{
    CacheStorageManager::setCacheStorage(nullptr);
    const CacheTelemetryConsentStore consent;
    EXPECT_FALSE(consent.consent());
    EXPECT_FALSE(consent.asked());
    EXPECT_FALSE(runTask(consent.save(true)));
}

TEST_F(TelemetryTest, CloudAnalyticsReceivesCleanedNamesAndParameters)
{
    storeConsent(true);
    backend->kitAnswer = false;
    auto services = supportedService();
    backend->startDelayMs = 0;
    runTask(services->start());
    ASSERT_EQ(services->state(), TelemetryState::ready);
    backend->log.clear();
    backend->analyticsParams.clear();

    services->event(QStringLiteral("Sale done! #1"),
                    {{QStringLiteral("amount bucket"), QStringLiteral("first")},
                     {QStringLiteral("flag"), true},
                     {QStringLiteral("off"), false},
                     {QStringLiteral("long"), QString(150, u'x')},
                     {QStringLiteral("list"), QVariantList{1, 2}},
                     {QStringLiteral("nothing"), QVariant()},
                     {QStringLiteral("count"), 3},
                     {QStringLiteral("ratio"), 2.5},
                     {QStringLiteral("amount-bucket"), QStringLiteral("later")}});
    services->event(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), QStringLiteral("home")}});
    services->event(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), 7}});
    services->event(QString(45, u'n'));

    EXPECT_EQ(backend->log, (QStringList{QStringLiteral("analytics Sale_done___1"), QStringLiteral("screen home"),
                                         QStringLiteral("analytics ") + QString(40, u'n')}));
    const TelemetryParams sent = backend->analyticsParams.first();
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0], (std::pair<QString, QVariant>{QStringLiteral("amount_bucket"), QStringLiteral("later")}));
    EXPECT_EQ(sent[1].first, "flag");
    EXPECT_EQ(sent[1].second.typeId(), QMetaType::LongLong);
    EXPECT_EQ(sent[1].second.toLongLong(), 1);
    EXPECT_EQ(sent[2].second.toLongLong(), 0);
    EXPECT_EQ(sent[3].second.toString(), QString(100, u'x'));
    EXPECT_EQ(sent[4], (std::pair<QString, QVariant>{QStringLiteral("count"), 3}));
    EXPECT_EQ(sent[5], (std::pair<QString, QVariant>{QStringLiteral("ratio"), 2.5}));
}

TEST_F(TelemetryTest, AppTelemetryForwardsTheCatalogueEventsToTheCurrentService)
{
    AppTelemetry::demoStart(); // no service yet: nothing happens
    storeConsent(true);
    backend->kitAnswer = false;
    auto services = supportedService();
    backend->startDelayMs = 0;
    runTask(services->start());
    backend->log.clear();
    backend->analyticsParams.clear();

    AppTelemetry::saleCompleted(false, {QStringLiteral("card"), QStringLiteral("card")}, true, 9.99);
    AppTelemetry::demoExit(QStringLiteral("expired"));
    AppTelemetry::registerOpened(true);
    AppTelemetry::languageChanged(QStringLiteral("ar_EG"));
    EXPECT_EQ(backend->log, (QStringList{QStringLiteral("analytics sale_completed"), QStringLiteral("analytics demo_exit"),
                                         QStringLiteral("analytics register_open"),
                                         QStringLiteral("analytics language_changed")}));
    const TelemetryParams sale = backend->analyticsParams[0];
    EXPECT_EQ(telemetryParam(sale, QStringLiteral("amount_bucket")).toString(), "0-10");
    EXPECT_EQ(telemetryParam(sale, QStringLiteral("payment_method")).toString(), "card");
    EXPECT_EQ(telemetryParam(sale, QStringLiteral("payments")).toLongLong(), 2);
    EXPECT_EQ(telemetryParam(sale, QStringLiteral("offline")).toLongLong(), 1);
    EXPECT_EQ(telemetryParam(backend->analyticsParams[1], QStringLiteral("reason")).toString(), "expired");

    services.reset();
    EXPECT_EQ(StartupServices::current(), nullptr);
    AppTelemetry::signUp(); // gone again: nothing happens
}

TEST(AppTelemetryHelpers, AmountBucket)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<std::optional<double>, const char *> cases[] = {
        {std::nullopt, "0"}, {0.0, "0"},          {-5.0, "0"},          {inf, "0"},
        {std::nan(""), "0"}, {0.01, "0-10"},      {9.99, "0-10"},       {10.0, "10-50"},
        {49.99, "10-50"},    {50.0, "50-100"},    {499.5, "100-500"},   {500.0, "500-1000"},
        {4999.0, "1000-5000"}, {9999.99, "5000-10000"}, {10000.0, "10000+"}, {1e9, "10000+"},
    };
    for (const auto &[amount, bucket] : cases)
        EXPECT_EQ(AppTelemetry::amountBucket(amount), QString::fromLatin1(bucket)) << bucket;
}

TEST(AppTelemetryHelpers, PaymentMethod)
{
    const auto method = [](QStringList names, bool credit) { return AppTelemetry::paymentMethod(names, credit); };
    EXPECT_EQ(method({}, true), "credit");
    EXPECT_EQ(method({}, false), "none");
    EXPECT_EQ(method({QStringLiteral("card"), QStringLiteral("cash")}, false), "multiple");
    EXPECT_EQ(method({QStringLiteral("card"), QStringLiteral("card")}, false), "card");
    EXPECT_EQ(method({QStringLiteral("bank_transfer")}, true), "bank_transfer");
    EXPECT_EQ(method({QStringLiteral("custom_pay_7")}, false), "custom_pay_7");
    EXPECT_EQ(method({QStringLiteral("custom_pay_8")}, false), "other");
    EXPECT_EQ(method({QStringLiteral("advance")}, false), "other");
}

} // namespace
} // namespace quillomar
