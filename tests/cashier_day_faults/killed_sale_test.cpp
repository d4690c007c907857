// The till killed (SIGKILL) right after "complete" on a cash sale, and started again on the same
// device files: the sale is either kept and uploaded exactly once, or gone on both sides; never
// doubled, its invoice number never given again, and the stores open cleanly. The till that is
// killed is a child program (killed_sale_child) run against the back-end held here.

#include "support/till_day.h"
#include "support/money_literal.h"
#include "support/till_day_faults.h"

#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <iostream>
#include <set>

#include <signal.h>

namespace quillomar::test {
namespace {

// Where the child is killed: on its "pressed" line (the confirm was just clicked; the sale may
// or may not be stored yet), on its "stored" line (the sale is in the box, not yet uploaded), on
// its "cleared" line (the cart cleared: the cashier was told the sale is complete, so it must
// be on disk),
// or, once it sends the sale at once ("uploading"), when the back-end has committed the batch
// and before its answer leaves (the sale is on both sides, the device never heard).
struct KillCase {
    const char *signal;
    bool mustBeKept;
    bool atCommit = false;
};

// Kills the child and waits until it is gone (a zombie at least), so that nothing it would have
// done after this moment happens: an answer sent afterwards never reaches it.
void killNow(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid <= 0 || process.state() != QProcess::Running)
        return;
    ::kill(pid_t(pid), SIGKILL);
    QDeadlineTimer limit(10000);
    while (!limit.hasExpired()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X'))
            return;
        QThread::usleep(500);
    }
}

class KilledSaleTest : public TillDay, public ::testing::WithParamInterface<KillCase> {
public:
    // The back-end only: the device's files are written by the child first.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(startBackend());
        prepareDevice(*this);
    }

    QString home() const { return dir.filePath(QStringLiteral("home")); }

    // Runs the child until it says `signal` and kills it at once; or, `atCommit`, kills it when
    // the back-end committed its second batch (the first carries the sale uploaded before).
    // Gives what it printed.
    QByteArray runChildUntilKilled(const QString &signal, bool atCommit)
    {
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLOMAR_API_ORIGIN"), server->origin().toString());
        env.insert(QStringLiteral("QUILLOMAR_DAY_HOME"), home());
        env.insert(QStringLiteral("QUILLOMAR_DAY_USER"), QString::fromStdString(server->username()));
        env.insert(QStringLiteral("QUILLOMAR_DAY_PASSWORD"), QString::fromStdString(server->password()));
        env.insert(QStringLiteral("QUILLOMAR_DAY_SIGNAL"), signal);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The child's own temporary home stays inside ours, so a killed child leaves nothing.
        env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        int batches = 0;
        bool killedAtCommit = false;
        if (atCommit)
            server->uploads().onCommitted = [&](SyncBackendFake::Endpoint endpoint) {
                if (endpoint == SyncBackendFake::Endpoint::batch && ++batches == 2) {
                    killNow(child);
                    killedAtCommit = true;
                }
            };
        child.start(QStringLiteral(QUILLOMAR_KILLED_SALE_CHILD), {});
        if (!child.waitForStarted(10000)) {
            ADD_FAILURE() << "the child did not start";
            return {};
        }
        QByteArray said;
        QByteArray errors;
        const QByteArray line = signal.toUtf8() + '\n';
        const bool heard = spinUntil(
            [&] {
                said += child.readAllStandardOutput();
                errors += child.readAllStandardError();
                return (!atCommit && said.contains(line)) || child.state() == QProcess::NotRunning;
            },
            120000);
        const bool signalled = said.contains(line);
        killNow(child);
        server->uploads().onCommitted = {};
        child.waitForFinished(10000);
        said += child.readAllStandardOutput();
        errors += child.readAllStandardError();
        EXPECT_TRUE(heard && signalled) << "the child ended without \"" << signal.toStdString() << "\":\n"
                                        << said.toStdString() << errors.toStdString();
        if (atCommit)
            EXPECT_TRUE(killedAtCommit) << said.toStdString() << errors.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        return said;
    }
};

TEST_P(KilledSaleTest, TheTillKilledAfterCompleteKeepsTheSaleOnceOrNotAtAll)
{
    const KillCase kill = GetParam();
    const QByteArray said = runChildUntilKilled(QString::fromLatin1(kill.signal), kill.atCommit);
    ASSERT_FALSE(HasFailure()) << said.toStdString();
    ASSERT_GE(server->uploads().sales().size(), 1u) << "the child's first sale was uploaded before the kill";
    if (kill.atCommit)
        ASSERT_EQ(server->uploads().sales().size(), 2u) << "the batch was committed before the kill";

    // Started again on the same files: the stores open cleanly and hold what was committed.
    ASSERT_NO_THROW(openDevice(home()));
    EXPECT_EQ(PosBoxManager::database().integrityCheck(), QStringLiteral("ok"));
    const auto kept = deviceSales();
    ASSERT_GE(kept.size(), 1u);
    ASSERT_LE(kept.size(), 2u);
    if (kill.mustBeKept)
        EXPECT_EQ(kept.size(), 2u) << "a sale stored before the kill survives it";
    std::cout << "[          ] the sale killed at \"" << kill.signal << "\" is "
              << (kept.size() == 2 ? "kept" : "gone") << " after the restart\n";
    std::set<QString> earlierInvoices;
    for (const auto &sale : kept) {
        ASSERT_TRUE(sale->invoiceNo);
        earlierInvoices.insert(*sale->invoiceNo);
        if (!sale->isSync) {
            EXPECT_EQ(sale->status, std::optional<QString>(QStringLiteral("final")));
            ASSERT_TRUE(sale->finalTotal);
            EXPECT_GT(textCents(decimalText(sale->finalTotal)), 0);
        }
    }

    startApplication();
    ASSERT_NO_FATAL_FAILURE(reachTillAfterDownload(*this));
    pushNow();
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto &sale : deviceSales())
                if (!sale->isSync)
                    return false;
            return true;
        },
        TillDay::kPatienceMs))
        << shown();
    ASSERT_NO_FATAL_FAILURE(expectBothSidesAgree(*this));
    EXPECT_EQ(server->uploads().sales().size(), kept.size());

    // The next sale gets a number of its own: none of a stored sale is given again.
    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    const QString next = payCash();
    ASSERT_FALSE(next.isEmpty()) << shown();
    EXPECT_EQ(earlierInvoices.count(next), 0u) << next.toStdString() << " was given before";
    pushNow();
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto sale = storedSale(next);
            return sale && sale->isSync;
        },
        TillDay::kPatienceMs))
        << shown();
    ASSERT_NO_FATAL_FAILURE(expectBothSidesAgree(*this));
    EXPECT_EQ(server->uploads().sales().size(), kept.size() + 1);
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

INSTANTIATE_TEST_SUITE_P(, KilledSaleTest,
                         ::testing::Values(KillCase{"pressed", false}, KillCase{"stored", true},
                                           KillCase{"cleared", true}, KillCase{"uploading", true, true}),
                         [](const ::testing::TestParamInfo<KillCase> &info) {
                             const std::string signal = info.param.signal;
                             return std::string(signal == "pressed" ? "RightAfterThePress"
                                                : signal == "stored"  ? "OnceTheSaleIsStored"
                                                : signal == "cleared" ? "OnceTheCartIsCleared"
                                                                      : "WhenItsUploadIsCommitted");
                         });

} // namespace
} // namespace quillomar::test
