// The push job killed (SIGKILL) at random points, between the back-end's commit and its reply
// among them: after restarts the back-end holds every sale once and the till marks each synced.
// The till is a child process: this same test program, running PushCrashChild.
#include "push_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>

#include <csignal>

namespace quillomar::test {
namespace {

const char *const kChildDirectory = "QUILLOMAR_PUSH_CHILD_DIR";
const char *const kChildBackend = "QUILLOMAR_PUSH_CHILD_BACKEND";
// Set: the child dies (SIGKILL) the moment its first batch's reply is in hand, before that
// reply's acknowledgements are written back.
const char *const kChildDiesOnReply = "QUILLOMAR_PUSH_CHILD_DIES_ON_REPLY";

// The till's side: pushes until nothing is left unsent.
TEST(PushCrashChild, PushesUntilNothingIsLeft)
{
    const QString directory = qEnvironmentVariable(kChildDirectory);
    if (directory.isEmpty())
        GTEST_SKIP() << "runs only as the child of PushCrash";
    auto store = std::make_shared<InMemoryKeyValueStore>();
    CacheStorageManager::setCacheStorage(store);
    runTask(store->write(PreferenceKeys::token, "Bearer crash"));
    runTask(openBoxDatabase(directory, newProtectedStore()));
    auto http = std::make_shared<HttpService>(QUrl(qEnvironmentVariable(kChildBackend)));
    http->start();
    auto network = std::make_shared<NetworkingAppService>(http);
    network->start();
    auto push = std::make_shared<PosPushToOnlineSyncer>(std::make_shared<PosSellRepositoryImpl>(network));
    push->isOnline().set(true);
    std::optional<ObservableSubscription> dying;
    if (!qEnvironmentVariableIsEmpty(kChildDiesOnReply))
        dying = push->syncStatuses.subscribe([](const auto &statuses) {
            const auto sales = statuses.find(PosPushToOnlineSyncer::sellRequestsKey);
            if (sales != statuses.end() && sales->second.succeeded())
                std::raise(SIGKILL);
        });
    for (int run = 0; run < 40 && !push->getUnSyncedSellRequests().empty(); ++run)
        runTask(push->syncNow());
    EXPECT_TRUE(push->getUnSyncedSellRequests().empty());
    push.reset();
    network.reset();
    http.reset();
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

class PushCrash : public ::testing::Test {
protected:
    // The parent's till: a store directory of its own and an empty preference store.
    void SetUp() override
    {
        if (!qEnvironmentVariable(kChildDirectory).isEmpty())
            GTEST_SKIP() << "this is the child";
        ASSERT_TRUE(home.isValid());
        directory = home.filePath(QStringLiteral("db"));
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    }

    QTemporaryDir home;
    QString directory;

    // Runs the child once; `arm` may kill it. Gives whether it ended by itself, successfully.
    bool runChild(const QString &directory, TestBackend &backend, const std::function<void(QProcess &)> &arm,
                  bool diesOnReply = false)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildDirectory), directory);
        environment.insert(QString::fromLatin1(kChildBackend), backend.baseUrl().toString());
        if (diesOnReply)
            environment.insert(QString::fromLatin1(kChildDiesOnReply), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PushCrashChild.*")});
        if (!child.waitForStarted(10000))
            return false;
        arm(child);
        // The back-end answers on this event loop, so wait by turning it.
        QDeadlineTimer limit(60000);
        while (child.state() != QProcess::NotRunning && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            return false;
        }
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }
};

TEST_F(PushCrash, KilledAtRandomPointsEverySaleEndsOnceOnTheBackEndAndSynced)
{
    QStringList invoices;
    // New sales on the till between two runs of the child.
    const auto sellMore = [&](int count) {
        runTask(openBoxDatabase(directory, newProtectedStore()));
        for (int i = 0; i < count; ++i) {
            invoices << QStringLiteral("K-%1").arg(invoices.size(), 3, 10, QLatin1Char('0'));
            PosBoxManager::sellsBox().put(invoices.back(), pushSale(invoices.back()));
        }
        PosBoxManager::closeDatabase();
    };

    TestBackend backend;
    ASSERT_TRUE(backend.listen());
    StoringBackend server(backend);
    QRandomGenerator random(20261214);
    QProcess *running = nullptr;
    int kills = 0;
    const auto killChild = [&running, &kills] {
        if (running && running->state() != QProcess::NotRunning) {
            running->kill();
            ++kills;
        }
    };
    // Killed between the commit and the reply, while looking a sale up, or at a random
    // moment; the reply is sometimes lost on top.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        sellMore(3);
        const int mode = round % 4;
        server.onCommitted = mode == 0 ? std::function<void()>(killChild) : std::function<void()>();
        server.onLookup = mode == 1 ? std::function<void()>(killChild) : std::function<void()>();
        if (mode == 1)
            server.next = StoringBackend::Fault::lostReply;
        runChild(directory, backend, [&](QProcess &child) {
            running = &child;
            if (mode >= 2)
                QTimer::singleShot(int(random.bounded(0, 250)), &child, killChild);
        });
        running = nullptr;
    }
    server.onCommitted = {};
    server.onLookup = {};
    server.next = StoringBackend::Fault::none;
    ASSERT_TRUE(runChild(directory, backend, [](QProcess &) {}));
    EXPECT_GE(kills, 6);

    runTask(openBoxDatabase(directory, newProtectedStore()));
    EXPECT_EQ(server.stored.size(), std::size_t(invoices.size()));
    EXPECT_GE(server.deliveries, invoices.size());
    for (const QString &invoice : invoices) {
        const auto sale = PosBoxManager::sellsBox().get<SellsRequest>(invoice);
        ASSERT_TRUE(sale) << invoice.toStdString();
        EXPECT_TRUE(sale->isSynced()) << invoice.toStdString();
        ASSERT_TRUE(server.stored.count(invoice.toStdString())) << invoice.toStdString();
        EXPECT_EQ(sale->transactionId, server.stored.at(invoice.toStdString())["id"].get<std::int64_t>());
    }
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

// The till dies with the back-end's acknowledgement in hand, before it has marked the sales
// sent (their write-back is committed on the store's writer thread, after the reply): started
// again, it finds them unsent and sends them again, and the back-end keeps one copy of each.
TEST_F(PushCrash, KilledWithTheReplyInHandTheSalesGoAgainAndTheBackEndKeepsOneCopy)
{
    const QStringList invoices{QStringLiteral("R-001"), QStringLiteral("R-002"), QStringLiteral("R-003")};
    runTask(openBoxDatabase(directory, newProtectedStore()));
    for (const QString &invoice : invoices)
        PosBoxManager::sellsBox().put(invoice, pushSale(invoice));
    PosBoxManager::closeDatabase();

    TestBackend backend;
    ASSERT_TRUE(backend.listen());
    StoringBackend server(backend);
    EXPECT_FALSE(runChild(directory, backend, [](QProcess &) {}, true)) << "the child lived past the reply";
    ASSERT_EQ(server.stored.size(), std::size_t(invoices.size()));
    EXPECT_EQ(server.deliveries, invoices.size());
    runTask(openBoxDatabase(directory, newProtectedStore()));
    for (const QString &invoice : invoices) {
        const auto sale = PosBoxManager::sellsBox().get<SellsRequest>(invoice);
        ASSERT_TRUE(sale) << invoice.toStdString();
        EXPECT_FALSE(sale->isSynced()) << invoice.toStdString() << " was marked sent by a till that died first";
    }
    PosBoxManager::closeDatabase();

    ASSERT_TRUE(runChild(directory, backend, [](QProcess &) {}));
    EXPECT_EQ(server.deliveries, 2 * invoices.size());
    EXPECT_EQ(server.stored.size(), std::size_t(invoices.size()));
    runTask(openBoxDatabase(directory, newProtectedStore()));
    for (const QString &invoice : invoices) {
        const auto sale = PosBoxManager::sellsBox().get<SellsRequest>(invoice);
        ASSERT_TRUE(sale) << invoice.toStdString();
        EXPECT_TRUE(sale->isSynced()) << invoice.toStdString();
        EXPECT_EQ(sale->transactionId, server.stored.at(invoice.toStdString())["id"].get<std::int64_t>());
    }
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar::test
