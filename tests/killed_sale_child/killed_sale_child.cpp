// The till the killed-sale test starts and kills: the real application over device files in a
// folder the test names, against the back-end the test holds. It signs in, opens the register,
// sells one cash sale and uploads it, then rings up a second cash sale and presses its confirm.
// Right after the press ("pressed"), or once the sale is in the box when asked to wait for that
// ("stored"), or once the cart is cleared for the next sale ("cleared"), it says so on its
// standard output and stops handling events, so that the test kills it (SIGKILL) at exactly
// that point. Asked for "uploading", it sends the stored sale from
// the header's sync panel at once and lets the test kill it when the back-end committed it.
//
// Environment: QUILLOMAR_API_ORIGIN (the back-end), QUILLOMAR_DAY_HOME (the device's folder),
// QUILLOMAR_DAY_USER and QUILLOMAR_DAY_PASSWORD (the account), QUILLOMAR_DAY_SIGNAL ("pressed",
// "stored", "cleared" or "uploading": where the test kills).
#include "support/till_day.h"

#include "features/home/home_left_view/invoice_orders_controller.h"
#include "support/till_day_faults.h"

#include "features/sell/data/model/sells_request.h"
#include "navigation/app_pages.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <thread>

namespace quillomar::test {
namespace {

class KilledSaleChild : public TillDay {
public:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("QUILLOMAR_DAY_HOME"));
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("QUILLOMAR_API_ORIGIN"));
        prepareDevice(*this);
        openDevice(qEnvironmentVariable("QUILLOMAR_DAY_HOME"));
    }
};

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

TEST_F(KilledSaleChild, SellsUntilKilledAfterComplete)
{
    const std::string user = qEnvironmentVariable("QUILLOMAR_DAY_USER").toStdString();
    const std::string password = qEnvironmentVariable("QUILLOMAR_DAY_PASSWORD").toStdString();
    const QString signal = qEnvironmentVariable("QUILLOMAR_DAY_SIGNAL", QStringLiteral("pressed"));

    startApplication();
    ASSERT_NO_FATAL_FAILURE(signInWith(*this, QStringLiteral("/entry"), user, password));
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    const QString first = payCash();
    ASSERT_FALSE(first.isEmpty()) << shown();
    pushNow();
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto sale = storedSale(first);
            return sale && sale->isSync;
        },
        TillDay::kPatienceMs))
        << shown();
    say("uploaded");

    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    ASSERT_NO_FATAL_FAILURE(scanProduct(4));
    QPushButton *confirm = readyCash();
    ASSERT_NE(confirm, nullptr) << shown();
    const qsizetype before = PosBoxManager::sellsBox().length();
    QTest::mouseClick(confirm, Qt::LeftButton);
    if (signal == QLatin1String("uploading")) {
        // The cashier sends the sale at once from the header's sync panel; the test kills the
        // program when the back-end has committed the batch, before its answer arrives.
        ASSERT_TRUE(spinUntil([&] { return PosBoxManager::sellsBox().length() == before + 1; }, TillDay::kPatienceMs)) << shown();
        auto *sync = root->findChild<QAbstractButton *>(QStringLiteral("pos-header-sync"));
        ASSERT_NE(sync, nullptr) << shown();
        QTest::mouseClick(sync, Qt::LeftButton);
        QDialog *panel = shownDialog(QStringLiteral("sync_to_online_dialog"));
        ASSERT_NE(panel, nullptr) << shown();
        say("uploading");
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("sync_now")), Qt::LeftButton);
        spinUntil([] { return false; }, 60000);
        ADD_FAILURE() << "not killed";
        return;
    }
    if (signal == QLatin1String("stored")) {
        ASSERT_TRUE(spinUntil([&] { return PosBoxManager::sellsBox().length() == before + 1; }, TillDay::kPatienceMs)) << shown();
    }
    if (signal == QLatin1String("cleared")) {
        // The cashier is told the sale is complete: the cart is cleared for the next one.
        ASSERT_TRUE(spinUntil([] { return cart().orders().empty(); }, 10000)) << shown();
    }
    say(qPrintable(signal));
    // The kill falls right here: the program does nothing more (no event is handled) until the
    // test kills it. One still alive after this was never killed.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    ADD_FAILURE() << "not killed";
}

} // namespace
} // namespace quillomar::test
