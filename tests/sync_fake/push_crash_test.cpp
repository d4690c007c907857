// The push job under crashes: a child program (push_crash_child) runs the push job against the
// stateful back-end held here, and is killed with SIGKILL at points drawn from a seeded random
// schedule: right after the back-end committed a batch and before its answer left, a random
// time after start, right after the n-th request reached the back-end, or while the back-end
// misbehaves. Each restart makes a few new sales over the same store. At the end every sale
// the device holds is on the back-end exactly once, and the device has each marked synced
// under the back-end's id.
//
// QUILLOMAR_CRASH_SEED replays one schedule; QUILLOMAR_CRASH_LIVES sets how many lives.
#include "support/test_backend.h"
#include "binding/box_table.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"
#include "support/push_crash_device.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include <signal.h>

namespace quillomar::test {
namespace {

using CrashFake = SyncBackendFake;

enum class KillPoint { atCommit, atRequest, afterFirstRequest, afterStart, duringFault, none };

struct CrashPlan {
    KillPoint point = KillPoint::none;
    int delayMs = 0;
    int requests = 0;
    std::optional<CrashFake::Fault> fault;
    QString describe() const
    {
        switch (point) {
        case KillPoint::atCommit: return QStringLiteral("kill when a batch is committed");
        case KillPoint::atRequest: return QStringLiteral("kill when request %1 is answered").arg(requests);
        case KillPoint::afterFirstRequest: return QStringLiteral("kill %1 ms after the first request").arg(delayMs);
        case KillPoint::afterStart: return QStringLiteral("kill %1 ms after start").arg(delayMs);
        case KillPoint::duringFault:
            return QStringLiteral("fault %1, kill %2 ms after the first request").arg(int(fault->kind)).arg(delayMs);
        case KillPoint::none: return QStringLiteral("no kill");
        }
        return QString();
    }
};

// The first lives go through every kind of kill once; the rest draw theirs.
CrashPlan drawCrashPlan(std::mt19937 &rng, int life)
{
    static const KillPoint kOrder[] = {KillPoint::atCommit, KillPoint::atRequest, KillPoint::afterFirstRequest,
                                       KillPoint::afterStart, KillPoint::duringFault};
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    CrashPlan plan;
    if (life < int(std::size(kOrder)))
        plan.point = kOrder[life];
    else if (roll < 30)
        plan.point = KillPoint::atCommit;
    else if (roll < 45)
        plan.point = KillPoint::atRequest;
    else if (roll < 65)
        plan.point = KillPoint::afterFirstRequest;
    else if (roll < 75)
        plan.point = KillPoint::afterStart;
    else if (roll < 92)
        plan.point = KillPoint::duringFault;
    switch (plan.point) {
    case KillPoint::atRequest:
        plan.requests = std::uniform_int_distribution<int>(1, 2)(rng);
        break;
    case KillPoint::afterFirstRequest:
        // While the answer is read and the synced marks are written (a life is quick).
        plan.delayMs = std::uniform_int_distribution<int>(0, 4)(rng);
        break;
    case KillPoint::afterStart:
        // While the store opens and the new sales are made.
        plan.delayMs = std::uniform_int_distribution<int>(0, 20)(rng);
        break;
    case KillPoint::duringFault: {
        const CrashFake::Fault faults[] = {
            CrashFake::Fault::lostReply(),          CrashFake::Fault::serverError(true),
            CrashFake::Fault::serverError(false),   CrashFake::Fault::timeOut(true),
            CrashFake::Fault::partialAcknowledgement(1), CrashFake::Fault::duplicateDelivery(),
            CrashFake::Fault::unauthorized(),
        };
        plan.fault = faults[std::uniform_int_distribution<std::size_t>(0, std::size(faults) - 1)(rng)];
        // A held-back answer is only ended by the kill; the other faults may run their course.
        plan.delayMs = std::uniform_int_distribution<int>(5, 300)(rng);
        break;
    }
    default:
        break;
    }
    return plan;
}

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Kills the child and waits until it is gone (a zombie at least), so that nothing it would
// have done after this moment happens: an answer sent afterwards never reaches it.
void killNow(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid <= 0 || process.state() != QProcess::Running)
        return;
    ::kill(pid_t(pid), SIGKILL);
    for (int i = 0; i < 2000; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
            return;
        QThread::usleep(500);
    }
}

struct LifeOutcome {
    bool killed = false;
    int exitCode = -1;
    QByteArray output;
};

class PushCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(backend_.listen());
        folder_ = dir_.filePath(QStringLiteral("device"));
    }
    void TearDown() override
    {
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
    }

    // One life of the device: started over the store, made to make `newSales` sales, and
    // killed as the plan says.
    LifeOutcome live(int life, int newSales, const CrashPlan &plan)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        bool armed = true;
        int requestsSeen = 0;
        if (plan.point == KillPoint::atCommit) {
            fake_.onCommitted = [&](CrashFake::Endpoint endpoint) {
                if (armed && endpoint == CrashFake::Endpoint::batch) {
                    armed = false;
                    killNow(process);
                }
            };
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (armed) {
                armed = false;
                killNow(process);
            }
        });
        const bool timedFromRequest =
            plan.point == KillPoint::afterFirstRequest || plan.point == KillPoint::duringFault;
        const auto counting = QObject::connect(&backend_, &TestBackend::requestRecorded, [&](int) {
            ++requestsSeen;
            if (plan.point == KillPoint::atRequest && armed && requestsSeen == plan.requests) {
                armed = false;
                killNow(process);
            }
            if (timedFromRequest && requestsSeen == 1)
                timer.start(plan.delayMs);
        });
        if (plan.fault)
            fake_.failNext(CrashFake::Endpoint::batch, *plan.fault);
        process.start(QStringLiteral(QUILLOMAR_PUSH_CRASH_CHILD),
                      {folder_, backend_.baseUrl().toString(), QString::number(life), QString::number(newSales)});
        LifeOutcome outcome;
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "the child did not start";
            return outcome;
        }
        if (plan.point == KillPoint::afterStart)
            timer.start(plan.delayMs);
        const bool ended = spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
        if (!ended) {
            killNow(process);
            spinUntil([&] { return process.state() == QProcess::NotRunning; });
            ADD_FAILURE() << "life " << life << " did not end";
        }
        timer.stop();
        QObject::disconnect(counting);
        fake_.onCommitted = {};
        // A fault the child never met must not fall on the next life.
        fake_.clearFaults();
        outcome.killed = process.exitStatus() == QProcess::CrashExit;
        outcome.exitCode = process.exitCode();
        outcome.output = process.readAll();
        return outcome;
    }

    TestBackend backend_;
    CrashFake fake_{backend_};
    QString folder_;

private:
    QTemporaryDir dir_;
};

TEST_F(PushCrashTest, EverySaleReachesTheBackEndExactlyOnceThroughKillsAndRestarts)
{
    const int seed = envNumber("QUILLOMAR_CRASH_SEED", 20261214);
    const int lives = envNumber("QUILLOMAR_CRASH_LIVES", 40);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (QUILLOMAR_CRASH_SEED replays it)");
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));

    std::map<KillPoint, int> kills;
    QStringList log;
    for (int life = 0; life < lives; ++life) {
        const CrashPlan plan = drawCrashPlan(rng, life);
        const LifeOutcome outcome = live(life, 3, plan);
        log << QStringLiteral("life %1: %2 -> %3\n%4")
                   .arg(life)
                   .arg(plan.describe(), outcome.killed ? QStringLiteral("killed")
                                                        : QStringLiteral("exit %1").arg(outcome.exitCode),
                        QString::fromUtf8(outcome.output).trimmed());
        if (outcome.killed)
            ++kills[plan.point];
        else
            ASSERT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 3) << log.join(QLatin1Char('\n')).toStdString();
    }
    // Lives left alone until the device has nothing unsent.
    LifeOutcome last;
    for (int extra = 0; extra < 3 && last.exitCode != 0; ++extra)
        last = live(lives + extra, 0, CrashPlan{});
    ASSERT_EQ(last.exitCode, 0) << log.join(QLatin1Char('\n')).toStdString() << "\n" << last.output.toStdString();
    ASSERT_GT(kills[KillPoint::atCommit], 0) << "the schedule must kill between a commit and its answer";
    if (qEnvironmentVariableIsSet("QUILLOMAR_CRASH_LOG"))
        std::cout << log.join(QLatin1Char('\n')).toStdString() << "\n";

    // What the device holds, read as the next start would read it.
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    runTask(openBoxDatabase(folder_, pushCrashProtectedStore()));
    const auto deviceSales = PosBoxManager::sellsBox().values<SellsRequest>();
    ASSERT_FALSE(deviceSales.empty());

    std::set<QString> deviceInvoices;
    for (const auto &sale : deviceSales) {
        SCOPED_TRACE(sale->invoiceNo->toStdString());
        deviceInvoices.insert(*sale->invoiceNo);
        EXPECT_TRUE(sale->isSynced());
        const auto stored = fake_.sale(*sale->invoiceNo);
        ASSERT_TRUE(stored.has_value()) << "a device sale missing on the back-end";
        EXPECT_EQ(sale->transactionId, stored->id) << "synced under the back-end's id";
    }
    std::multiset<std::string> serverInvoices;
    int deliveries = 0;
    for (const auto &stored : fake_.sales()) {
        serverInvoices.insert(stored.row["invoice_no"].get<std::string>());
        deliveries += stored.deliveries;
    }
    EXPECT_EQ(fake_.sales().size(), deviceSales.size()) << "server count equals device count";
    EXPECT_EQ(std::set<std::string>(serverInvoices.begin(), serverInvoices.end()).size(), serverInvoices.size())
        << "no sale twice on the back-end";
    EXPECT_GT(deliveries, int(fake_.sales().size())) << "some sales were delivered again and kept once";
    std::cout << "[          ] " << deviceSales.size() << " sales, " << deliveries << " deliveries, kills: at commit "
              << kills[KillPoint::atCommit] << ", at a request " << kills[KillPoint::atRequest]
              << ", after the first request " << kills[KillPoint::afterFirstRequest] << ", after start "
              << kills[KillPoint::afterStart] << ", during a fault " << kills[KillPoint::duringFault] << "\n";
}

} // namespace
} // namespace quillomar::test
