// The till killed (SIGKILL) right after "complete" on a cash sale, and started again on the same
// device files: the sale is either kept and uploaded exactly once, or gone on both sides; never
// doubled, its invoice number never given again, and the stores open cleanly. The till that is
// killed is a child program (killed_sale_child) run against the back-end held here.

#include "support/till_day.h"
#include "support/till_day_faults.h"

#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>
#include <set>

#include <signal.h>

namespace quillomar::test {
namespace {

// Where the child is killed: on its "pressed" line (the confirm was just clicked; the sale may
// or may not be stored yet), or on its "stored" line (the sale is in the box, not yet uploaded).
struct KillCase {
    const char *signal;
    bool mustBeKept;
};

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

    // Runs the child until it says `signal`, then kills it at once. Gives what it printed.
    QByteArray runChildUntilKilled(const QString &signal)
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
                return said.contains(line) || child.state() == QProcess::NotRunning;
            },
            120000);
        const bool signalled = said.contains(line);
        if (child.state() != QProcess::NotRunning)
            ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        said += child.readAllStandardOutput();
        errors += child.readAllStandardError();
        EXPECT_TRUE(heard && signalled) << "the child ended without \"" << signal.toStdString() << "\":\n"
                                        << said.toStdString() << errors.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        return said;
    }
};

TEST_P(KilledSaleTest, TheTillKilledAfterCompleteKeepsTheSaleOnceOrNotAtAll)
{
    const KillCase kill = GetParam();
    const QByteArray said = runChildUntilKilled(QString::fromLatin1(kill.signal));
    ASSERT_FALSE(HasFailure()) << said.toStdString();
    ASSERT_GE(server->uploads().sales().size(), 1u) << "the child's first sale was uploaded before the kill";

    // Started again on the same files: the stores open cleanly and hold what was committed.
    ASSERT_NO_THROW(openDevice(home()));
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
            EXPECT_GT(textCents(*sale->finalTotal), 0);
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
        15000))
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
        10000))
        << shown();
    ASSERT_NO_FATAL_FAILURE(expectBothSidesAgree(*this));
    EXPECT_EQ(server->uploads().sales().size(), kept.size() + 1);
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

INSTANTIATE_TEST_SUITE_P(, KilledSaleTest,
                         ::testing::Values(KillCase{"pressed", false}, KillCase{"stored", true}),
                         [](const ::testing::TestParamInfo<KillCase> &info) {
                             return std::string(info.param.signal[0] == 'p' ? "RightAfterThePress"
                                                                            : "OnceTheSaleIsStored");
                         });

} // namespace
} // namespace quillomar::test
