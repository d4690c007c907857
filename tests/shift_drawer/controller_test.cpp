#include "features/shift_drawer/controller/shift_drawer_controller.h"

#include "shift_fixture.h"

#include "packages/cache_storage/key_value_store.h"
#include "service/telemetry/startup_services.h"
#include "service/telemetry/telemetry_consent_store.h"
#include "support/fake_telemetry_backend.h"

namespace quillomar {
namespace {

using shift_test::cashier;
using shift_test::ShiftStore;
using test::runTask;
using test::operator""_money;
using test::ScriptedReply;
using Endpoint = test::ShiftBackendFake::Endpoint;

class ShiftController : public ShiftStore {
public:
    void SetUp() override
    {
        ShiftStore::SetUp();
        std::shared_ptr<ShiftDrawerRepository> shared(std::move(repository));
        controller = std::make_unique<ShiftDrawerController>(
            [this]() -> QCoro::Task<> {
                ++flushes;
                if (flushFails)
                    throw std::runtime_error("push failed");
                co_return;
            },
            [this] { return activeSale; }, shared);
    }
    void TearDown() override
    {
        controller.reset();
        ShiftStore::TearDown();
    }
    const ShiftDrawerState &published() const { return *controller->state(); }

    std::unique_ptr<ShiftDrawerController> controller;
    int flushes = 0;
    bool flushFails = false;
    bool activeSale = false;
};

TEST_F(ShiftController, RefusesShiftChangesWhileBusyOrSelling)
{
    // Nothing bound yet: actions do nothing.
    runTask(controller->openDrawer(10_money));
    EXPECT_FALSE(controller->state());
    EXPECT_TRUE(backend.requests().empty());

    runTask(controller->bindIdentity(cashier()));
    runTask(controller->openDrawer(10_money));
    ASSERT_EQ(published().drawerStatus, DrawerStatus::open);
    runTask(controller->clockIn());

    // An invoice in progress: closing and clocking out are refused with a message.
    activeSale = true;
    backend.clearRequests();
    for (auto action : {+[](ShiftDrawerController &c) { return c.closeDrawer(10_money, 0, 0, QString()); },
                        +[](ShiftDrawerController &c) { return c.clockOut(); }}) {
        controller->message.set(std::nullopt);
        runTask(action(*controller));
        EXPECT_EQ(controller->message(), QStringLiteral("active_invoice_blocks_shift_change"));
        EXPECT_FALSE(controller->busy());
    }
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(flushes, 0);
    activeSale = false;

    // A second action while the first runs is dropped, and the message stays as it was.
    controller->message.set(QStringLiteral("earlier"));
    server.answerNext(Endpoint::closeRegister, ScriptedReply::json({{"success", false}}, 403).after(150));
    auto first = controller->closeDrawer(100_money, 0, 0, QString());
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(controller->message(), std::nullopt);
    controller->message.set(QStringLiteral("kept"));
    runTask(controller->recover());
    EXPECT_EQ(controller->message(), QStringLiteral("kept"));
    runTask(std::move(first));
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(published().drawerStatus, DrawerStatus::open);
    EXPECT_EQ(published().lastError, QStringLiteral("register_close_rejected"));
    EXPECT_EQ(backend.requestsTo("PUT", QStringLiteral("connector/api/cash-register/500")).size(), 1u);
}

// The session ends (30 days, or signed out on another device) before the cashier closes the
// register with 192.13 counted. The back-end did not refuse the closing: it is kept, the cashier
// is told it waits for a sign-in, nothing is sent while the session stays ended, and after the
// next sign-in (a restart, the sign-in, the header binding the cashier again) the very closing
// goes, once, with the counted cash.
TEST_F(ShiftController, AClosingThatMeetsAnEndedSessionGoesOnceAfterTheNextSignIn)
{
    runTask(controller->bindIdentity(cashier()));
    runTask(controller->openDrawer(100_money));
    ASSERT_EQ(published().drawerStatus, DrawerStatus::open);
    const auto unauthenticated = [] { return ScriptedReply::json({{"message", "Unauthenticated."}}, 401); };
    const QString closePath = QStringLiteral("connector/api/cash-register/500");
    server.answerNext(Endpoint::closeRegister, unauthenticated());
    runTask(controller->closeDrawer(192.13_money, 2, 1, QStringLiteral("short by 0.50")));
    EXPECT_EQ(published().drawerStatus, DrawerStatus::pendingClose);
    EXPECT_EQ(published().lastError, QString::fromLatin1(kWaitsForSignIn));
    EXPECT_EQ(published().countedCash, 192.13_money);
    EXPECT_TRUE(published().blocksLogout());
    ASSERT_EQ(backend.requestsTo("PUT", closePath).size(), 1u);
    const QByteArray firstBody = backend.requestsTo("PUT", closePath).front().body;

    // Still signed out: the push job's turns look, and send nothing.
    for (int turn = 0; turn < 3; ++turn) {
        server.answerNext(Endpoint::currentRegister, unauthenticated());
        auto hook = controller->syncAfterUploads();
        ASSERT_TRUE(hook);
        runTask(std::move(*hook));
    }
    EXPECT_EQ(published().drawerStatus, DrawerStatus::pendingClose);
    EXPECT_EQ(published().lastError, QString::fromLatin1(kWaitsForSignIn));
    EXPECT_EQ(backend.requestsTo("PUT", closePath).size(), 1u);
    EXPECT_EQ(server.registers().at(0).status, QStringLiteral("open"));

    // The till starts again; the cashier signs in and the header binds the cashier.
    controller.reset();
    restart();
    controller = std::make_unique<ShiftDrawerController>([]() -> QCoro::Task<> { co_return; },
                                                         [] { return false; },
                                                         std::shared_ptr<ShiftDrawerRepository>(std::move(repository)));
    runTask(controller->bindIdentity(cashier()));
    EXPECT_EQ(published().drawerStatus, DrawerStatus::closed);
    EXPECT_FALSE(published().lastError);
    EXPECT_EQ(published().countedCash, 192.13_money);
    const auto puts = backend.requestsTo("PUT", closePath);
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts.back().body, firstBody);
    EXPECT_EQ(puts.back().json().value("closing_amount", std::string()), "192.13");
    EXPECT_EQ(server.registers().at(0).status, QStringLiteral("closed"));
    EXPECT_EQ(server.registers().at(0).closingAmount, QStringLiteral("192.13"));

    // Once: the push job's next turns and a check by hand send nothing more.
    EXPECT_FALSE(controller->syncAfterUploads());
    runTask(controller->recover());
    EXPECT_EQ(backend.requestsTo("PUT", closePath).size(), 2u);
}

TEST_F(ShiftController, FlushesBeforeClosingAndIgnoresAFailedFlush)
{
    runTask(controller->bindIdentity(cashier()));
    runTask(controller->openDrawer(10_money));
    flushFails = true;
    runTask(controller->closeDrawer(10_money, 0, 0, QStringLiteral("n")));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(published().drawerStatus, DrawerStatus::closed);
    EXPECT_FALSE(controller->summary());
}

// The note of a closing is a text of its own (not a literal): it travels through the
// controller's and the repository's queued steps, each holding its copy, and reaches the server
// intact, however many times the register is closed.
TEST_F(ShiftController, AClosingNoteReachesTheServerIntact)
{
    runTask(controller->bindIdentity(cashier()));
    for (int day = 1; day <= 3; ++day) {
        runTask(controller->openDrawer(10_money));
        ASSERT_EQ(published().drawerStatus, DrawerStatus::open);
        backend.clearRequests();
        const QString note = QStringLiteral(" Day %1: counted twice, drawer short by 2.50 ").arg(day);
        runTask(controller->closeDrawer(10_money, 0, 0, note));
        ASSERT_EQ(published().drawerStatus, DrawerStatus::closed);
        const auto puts =
            backend.requestsTo("PUT", QStringLiteral("connector/api/cash-register/") + *published().registerServerId);
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts.front().json().value("closing_note", std::string()), note.trimmed().toStdString());
    }
}

TEST_F(ShiftController, KeepsTheSummaryOfTheBoundRegister)
{
    runTask(controller->bindIdentity(cashier()));
    // Open without a server id yet: unavailable, nothing asked.
    server.setOffline(true);
    runTask(controller->openDrawer(10_money));
    server.setOffline(false);
    ASSERT_EQ(published().drawerStatus, DrawerStatus::pendingOpen);
    auto forced = published();
    forced.drawerStatus = DrawerStatus::open;
    controller->state.set(forced);
    backend.clearRequests();
    runTask(controller->loadSummary());
    EXPECT_TRUE(controller->summaryUnavailable());
    EXPECT_EQ(flushes, 0);
    EXPECT_TRUE(backend.requests().empty());

    // Binding again settles the waiting opening; the summary then loads from the server.
    runTask(controller->bindIdentity(cashier()));
    ASSERT_EQ(published().drawerStatus, DrawerStatus::open);
    runTask(controller->loadSummary());
    ASSERT_TRUE(controller->summary());
    EXPECT_EQ(controller->summary()->expectedCash(), Money::fromWhole(10));
    EXPECT_FALSE(controller->summaryUnavailable());
    EXPECT_FALSE(controller->summaryLoading());

    // The same identity keeps it; another one clears it first.
    runTask(controller->bindIdentity(cashier()));
    EXPECT_TRUE(controller->summary());
    runTask(controller->bindIdentity(cashier("4")));
    EXPECT_FALSE(controller->summary());

    // A details reply for another user gives no summary.
    runTask(controller->bindIdentity(cashier()));
    server.answerNext(Endpoint::registerDetails,
                      ScriptedReply::json({{"data", {{{"id", 500}, {"user_id", 43}}}}}));
    runTask(controller->loadSummary());
    EXPECT_FALSE(controller->summary());
    EXPECT_TRUE(controller->summaryUnavailable());
}

TEST_F(ShiftController, UploadHooksRecoverOnlyWhatWaits)
{
    EXPECT_FALSE(controller->syncBeforeUploads());
    runTask(controller->bindIdentity(cashier()));
    EXPECT_FALSE(controller->syncBeforeUploads());
    EXPECT_FALSE(controller->syncAfterUploads());

    server.setOffline(true);
    runTask(controller->clockIn());
    server.setOffline(false);
    EXPECT_FALSE(controller->syncBeforeUploads()); // only a waiting opening is recovered before
    auto after = controller->syncAfterUploads();
    ASSERT_TRUE(after);
    runTask(std::move(*after));
    EXPECT_EQ(published().attendanceStatus, AttendanceStatus::signedIn);

    server.setOffline(true);
    runTask(controller->openDrawer(5_money));
    server.setOffline(false);
    auto before = controller->syncBeforeUploads();
    ASSERT_TRUE(before);
    runTask(std::move(*before));
    EXPECT_EQ(published().drawerStatus, DrawerStatus::open);

    // A conflict alone is left to binding and the user.
    auto conflicted = published();
    conflicted.drawerStatus = DrawerStatus::conflict;
    controller->state.set(conflicted);
    EXPECT_FALSE(controller->syncAfterUploads());
}

TEST_F(ShiftController, DropsARecheckForAReplacedIdentity)
{
    runTask(controller->bindIdentity(cashier()));
    server.answerNext(Endpoint::currentRegister,
                      ScriptedReply::json(test::ShiftBackendFake::envelope(
                                              {{"status", "none"}, {"business_id", 7}, {"user_id", 42}, {"location_id", 3}}))
                          .after(150));
    controller->setKnownRegisters([] { return std::vector<KnownRegister>{}; });
    auto refresh = controller->refreshFromServer();
    runTask(controller->bindIdentity(cashier("4")));
    runTask(std::move(refresh));
    EXPECT_EQ(published().identity.storageKey(), cashier("4").storageKey());
    EXPECT_FALSE(published().registerCheckedAt);
}

TEST_F(ShiftController, ReportsOpeningsAndClosingsThatHappened)
{
    auto store = std::make_shared<InMemoryKeyValueStore>();
    CacheStorageManager::setCacheStorage(store);
    runTask(store->write(CacheTelemetryConsentStore::kKey, true));
    auto telemetry = std::make_shared<test::FakeTelemetryBackend>();
    telemetry->kitAnswer = false;
    auto services = std::make_unique<StartupServices>(telemetry, true, QStringLiteral("kit-key"));
    runTask(services->start());
    const auto reported = [&] {
        QStringList out;
        for (int i = 0; i < telemetry->log.size(); ++i) {
            if (!telemetry->log[i].startsWith(QStringLiteral("analytics register_")))
                continue;
            out << telemetry->log[i];
        }
        QStringList queued;
        for (const auto &params : telemetry->analyticsParams) {
            for (const auto &[name, value] : params) {
                if (name == QLatin1String("queued"))
                    queued << QString::number(value.toLongLong());
            }
        }
        return out.join(QLatin1Char(' ')) + QStringLiteral(" | ") + queued.join(QLatin1Char(','));
    };

    runTask(controller->bindIdentity(cashier()));
    server.answerNext(Endpoint::openRegister, ScriptedReply::json({{"success", false}}, 403));
    runTask(controller->openDrawer(10_money)); // refused: stays closed, nothing reported
    runTask(controller->openDrawer(10_money)); // confirmed
    runTask(controller->closeDrawer(10_money, 0, 0, QString()));
    server.setOffline(true);
    runTask(controller->openDrawer(10_money)); // waits
    server.setOffline(false);
    EXPECT_EQ(reported(), QStringLiteral("analytics register_open analytics register_close analytics register_open | 0,0,1"));

    services.reset();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar
