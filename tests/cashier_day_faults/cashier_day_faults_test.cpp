// The cashier's day with faults at the worst moments: the batch's reply lost after the back-end
// committed it, the till killed right after "complete" on a cash sale, the session refused
// mid-day (the cashier signs in again where they stand). After each, both sides are checked:
// nothing lost, nothing doubled.

#include "support/till_day.h"
#include "support/till_day_close.h"
#include "support/till_day_faults.h"
#include "support/till_day_sales.h"

#include "features/expenses/data/model/expense_request.h"
#include "features/reports/reports.h"
#include "features/reports/reports_widgets.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/shift_drawer/shift_drawer.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "navigation/app_pages.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
#include "support/async.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace quillomar::test {
namespace {

using Fake = SyncBackendFake;
using CashierDayFaultsTest = TillDay;

// The sale under that invoice number is marked synced on the device.
bool synced(const QString &invoiceNo)
{
    const auto sale = TillDay::storedSale(invoiceNo);
    return sale && sale->isSync;
}

TEST_F(CashierDayFaultsTest, ABatchWhoseReplyIsLostAfterTheCommitIsHeldOnceAndMarkedSyncedWithTheBackEndsId)
{
    // The back-end stores the batch, then the connection drops before its answer arrives. The
    // push job then looks the sale up; when that answers, the same run settles the sale; when
    // it fails too, the sale waits and the next push delivers it again, kept once.
    struct Case {
        const char *name;
        bool lookUpFails;
    };
    const Case cases[] = {{"the look-up finds it", false}, {"the look-up fails too", true}};

    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    std::size_t held = 0;
    int product = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(scanProduct(product++));
        ASSERT_NO_FATAL_FAILURE(scanProduct(product++));
        const QString invoiceNo = payCash();
        ASSERT_FALSE(invoiceNo.isEmpty()) << shown();
        // The same batch carries an expense, which has no look-up: it is sent again and kept once.
        std::int64_t expenseId = 0;
        ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("12.50"), expenseId));
        const QString expense = storedExpense(expenseId)->localId();

        server->uploads().failNext(Fake::Endpoint::batch, Fake::Fault::lostReply());
        if (c.lookUpFails)
            server->uploads().failNext(Fake::Endpoint::sellLookup, Fake::Fault::serverError());
        const int lookUps = server->uploads().received(Fake::Endpoint::sellLookup);
        pushNow();
        EXPECT_EQ(server->uploads().pendingFaults(Fake::Endpoint::batch), 0u) << "the batch was sent";
        EXPECT_GT(server->uploads().received(Fake::Endpoint::sellLookup), lookUps) << "the lost answer was looked up";
        ASSERT_EQ(server->uploads().sales().size(), ++held);
        ASSERT_TRUE(server->uploads().sale(invoiceNo).has_value());
        EXPECT_EQ(server->uploads().sale(invoiceNo)->deliveries, 1);
        ASSERT_EQ(server->uploads().expenses().size(), held);
        ASSERT_TRUE(server->uploads().expense(expense).has_value());
        EXPECT_EQ(synced(invoiceNo), !c.lookUpFails);

        // The next push settles what is left, and sends nothing settled again.
        pushNow();
        ASSERT_TRUE(spinUntil([&] { return synced(invoiceNo); }, TillDay::kPatienceMs)) << shown();
        pushNow();
        ASSERT_NO_FATAL_FAILURE(expectBothSidesAgree(*this));
        ASSERT_NO_FATAL_FAILURE(expectExpensesAgree(*this));
        EXPECT_EQ(server->uploads().sales().size(), held);
        EXPECT_EQ(server->uploads().expenses().size(), held);
        EXPECT_EQ(server->uploads().sale(invoiceNo)->deliveries, c.lookUpFails ? 2 : 1);
    }

    // A later sale goes the ordinary way, and nothing earlier is sent again.
    ASSERT_NO_FATAL_FAILURE(scanProduct(product));
    const QString later = payCash();
    ASSERT_FALSE(later.isEmpty()) << shown();
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return synced(later); }, TillDay::kPatienceMs)) << shown();
    ASSERT_NO_FATAL_FAILURE(expectBothSidesAgree(*this));
    EXPECT_EQ(server->uploads().sales().size(), held + 1);
    EXPECT_EQ(server->uploads().sale(later)->deliveries, 1);
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

TEST_F(CashierDayFaultsTest, ASessionRefusedMidDaySignsTheCashierInAgainWhereTheyStandAndEverythingArrivesOnce)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    const QString before = payCash();
    ASSERT_FALSE(before.isEmpty()) << shown();
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return synced(before); }, TillDay::kPatienceMs)) << shown();
    const QPointer<QWidget> salesScreen = root->navigator().currentScreen();

    // The back-end signs everyone out. The till goes on selling; its uploads meet 401 and
    // wait on the device.
    server->endSessions();
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const QString whileRefused = payCash();
    ASSERT_FALSE(whileRefused.isEmpty()) << shown();
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("7.25"), expenseId));
    const QString expense = storedExpense(expenseId)->localId();
    const int batches = server->uploads().received(Fake::Endpoint::batch);
    // The cashier sends it from the header's sync panel.
    auto *headerSync = root->findChild<QAbstractButton *>(QStringLiteral("pos-header-sync"));
    ASSERT_NE(headerSync, nullptr) << shown();
    QTest::mouseClick(headerSync, Qt::LeftButton);
    QDialog *panel = shownDialog(QStringLiteral("sync_to_online_dialog"));
    ASSERT_NE(panel, nullptr) << shown();
    auto &push = *registry().find<PosPushToOnlineSyncer>();
    const auto refused = [&] {
        const auto statuses = push.syncStatuses.value();
        const auto sales = statuses.find(PosPushToOnlineSyncer::sellRequestsKey);
        return !push.isSyncing.value() && sales != statuses.end() && !sales->second.succeeded();
    };
    // A run of the job's own timer may be under way, and a press meanwhile does nothing: the
    // press comes after it.
    ASSERT_TRUE(spinUntil([&] { return !push.isRunning(); }, 60000)) << shown();
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("sync_now")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil(refused, TillDay::kPatienceMs)) << shown();
    drainEvents(20);
    // The tiles of earlier redraws go away for good.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The panel keeps the sale as pending, with the refusal under it.
    auto *tile = panel->findChild<QWidget *>(QStringLiteral("sync-pending-SellRequests-sync_status_pending"));
    ASSERT_NE(tile, nullptr) << shown();
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("sync-pending-count"))->text(), QStringLiteral("1"));
    const QStringList subtitle =
        tile->findChild<QLabel *>(QStringLiteral("sync-pending-subtitle"))->text().split(QLatin1Char('\n'));
    ASSERT_EQ(subtitle.size(), 2) << subtitle.join(QLatin1Char('|')).toStdString();
    // Said as the band says it, not as a status code.
    EXPECT_EQ(subtitle.back(), translate(QStringLiteral("session_ended_banner"))) << subtitle.back().toStdString();
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !panel->isVisible(); })) << shown();
    EXPECT_FALSE(synced(whileRefused));
    EXPECT_EQ(server->uploads().received(Fake::Endpoint::batch), batches) << "refused at the door, nothing stored";
    EXPECT_FALSE(server->uploads().sale(whileRefused).has_value());
    EXPECT_FALSE(server->uploads().expense(expense).has_value());
    ASSERT_NE(storedSale(whileRefused), nullptr) << "kept on the device";
    // The till says at once that the session ended, and offers the sign-in.
    auto *band = control(QStringLiteral("session-ended-banner"));
    ASSERT_NE(band, nullptr) << shown();
    EXPECT_TRUE(band->isVisible()) << shown();

    // The register is closed at the end of the shift: the closing is kept and waits for the
    // sign-in, and the pending uploads list it instead of "Everything is synced".
    ASSERT_NO_FATAL_FAILURE(closeRegisterAwaitingSignIn(*this, QStringLiteral("155")));
    QTest::mouseClick(headerSync, Qt::LeftButton);
    panel = shownDialog(QStringLiteral("sync_to_online_dialog"));
    ASSERT_NE(panel, nullptr) << shown();
    auto *closing = panel->findChild<QWidget *>(QStringLiteral("sync-pending-shift_drawer-sync_status_waits_sign_in"));
    ASSERT_NE(closing, nullptr) << shown();
    EXPECT_EQ(closing->findChild<QLabel *>(QStringLiteral("sync-pending-count"))->text(), QStringLiteral("1"));
    EXPECT_EQ(panel->findChild<QWidget *>(QStringLiteral("sync_nothing_pending")), nullptr);
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !panel->isVisible(); })) << shown();
    ASSERT_EQ(server->shifts().registers().size(), 1u);
    EXPECT_EQ(server->shifts().registers().front().status, QStringLiteral("open")) << "nothing of the closing arrived";

    // The next customer's item is in the cart when the cashier signs in again where they stand:
    // the same cashier, and nothing on the till changes but the session.
    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    ASSERT_EQ(cart().orders().size(), 1u) << shown();
    ASSERT_NO_FATAL_FAILURE(signInAgainInPlace(*this, server->password()));
    EXPECT_EQ(root->navigator().currentScreen(), salesScreen.data()) << "the sales screen was never left";
    EXPECT_EQ(cart().orders().size(), 1u) << "the cart is kept";
    ASSERT_TRUE(spinUntil([&] { return !band->isVisible(); }, TillDay::kPatienceMs)) << shown();

    // What waited for the sign-in goes at once, and once: the sale, the expense and the closing.
    auto &drawer = *registry().find<ShiftDrawerController>();
    ASSERT_TRUE(spinUntil(
        [&] {
            return synced(whileRefused) && storedExpense(expenseId) && storedExpense(expenseId)->isSynced()
                && drawer.state() && drawer.state()->drawerStatus == DrawerStatus::closed;
        },
        TillDay::kPatienceMs))
        << shown();
    ASSERT_NO_FATAL_FAILURE(expectBothSidesAgree(*this));
    ASSERT_NO_FATAL_FAILURE(expectExpensesAgree(*this));
    EXPECT_EQ(server->uploads().sales().size(), 2u);
    EXPECT_EQ(server->uploads().expenses().size(), 1u);
    for (const QString &invoiceNo : {before, whileRefused})
        EXPECT_EQ(server->uploads().sale(invoiceNo)->deliveries, 1) << invoiceNo.toStdString();
    ASSERT_EQ(server->shifts().registers().size(), 1u);
    const auto shift = server->shifts().registers().front();
    EXPECT_EQ(shift.status, QStringLiteral("closed"));
    EXPECT_EQ(textCents(shift.closingAmount), 15500);
    EXPECT_FALSE(drawer.state()->lastError.has_value()) << drawer.state()->lastError->toStdString();
    EXPECT_EQ(shownDialog(QStringLiteral("syncing_dialog"), 0), nullptr) << "no start-up download ran again";
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

// The reports meet the ended session too: their "Sign in again" is the session's own offer,
// made where the cashier stands. The session renewed, the reports load again, the register
// stays open and nothing is logged out.
TEST_F(CashierDayFaultsTest, TheReportsSignInAgainRenewsTheSessionInPlaceWithTheRegisterOpen)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    server->endSessions();
    root->navigator().push(ReportRoutes::dashboard);
    ASSERT_NO_FATAL_FAILURE(signInAgainInPlace(*this, server->password(), nullptr, QStringLiteral("report-sign-in-again")));
    EXPECT_EQ(root->navigator().currentRoute(), ReportRoutes::dashboard);
    const auto http = BaseHttpService::registered();
    ASSERT_NE(http, nullptr);
    EXPECT_FALSE(http->sessionEnded());
    EXPECT_TRUE(spinUntil(
        [&] {
            const auto *controller = registry().existing<ReportsController>();
            return controller && controller->catalog.value().status == ReportLoadStatus::ready;
        },
        TillDay::kPatienceMs))
        << "the reports load again: " << shown();
    EXPECT_TRUE(spinUntil(
        [&] {
            const auto *offer = control<QAbstractButton>(QStringLiteral("report-sign-in-again"));
            return !offer || !offer->isVisible();
        },
        TillDay::kPatienceMs))
        << shown();
    const auto &drawer = *registry().find<ShiftDrawerController>();
    ASSERT_TRUE(drawer.state());
    EXPECT_EQ(drawer.state()->drawerStatus, DrawerStatus::open) << "the register stays open";
    ASSERT_EQ(server->shifts().registers().size(), 1u);
    EXPECT_EQ(server->shifts().registers().front().status, QStringLiteral("open"));
}

// The till before this day took a scanned code for the cash of a sale: 6290000001051 tendered,
// a change of billions, payments far past what a sale may carry. That sale waits on the device
// with four more of the day, an expense and a return of an earlier sale, and one push through
// the local back-end meets them all: the back-end refuses that sale in its own row and stores
// the rest; the till stores what it took, keeps the refused sale, names it with the back-end's
// reason in the sync panel, and sends nothing of the run again.
TEST_F(CashierDayFaultsTest, ASaleTheBackEndCannotBookIsKeptAndNamedWhileTheRestOfTheRunIsStored)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    const QString earlier = payCash();
    ASSERT_FALSE(earlier.isEmpty()) << shown();
    pushNow();
    ASSERT_TRUE(spinUntil([&] { return synced(earlier); }, TillDay::kPatienceMs)) << shown();

    // No push runs while the day is made (the job's lock held, as a session change holds it), so
    // that one run meets it all.
    auto &push = *registry().find<PosPushToOnlineSyncer>();
    ASSERT_TRUE(spinUntil([&] { return push.beginSessionChange(); }, TillDay::kPatienceMs)) << shown();
    DayReturn refund;
    ASSERT_NO_FATAL_FAILURE(returnOneUnit(*this, earlier, 0, refund));
    std::int64_t expenseId = 0;
    ASSERT_NO_FATAL_FAILURE(recordExpense(*this, QStringLiteral("12.50"), expenseId));
    QStringList invoices;
    for (int product = 2; product <= 6; ++product) {
        ASSERT_NO_FATAL_FAILURE(scanProduct(product));
        invoices << payCash();
        ASSERT_FALSE(invoices.back().isEmpty()) << shown();
    }
    const QString refused = invoices[2];
    const auto made = storedSale(refused);
    ASSERT_TRUE(made && made->finalTotal && made->payments.size() == 1u);
    auto scanned = std::make_shared<PaymentSellLine>(*made->payments.front());
    scanned->amount = 6290000001051_money;
    SellsRequest::Changes asTheFaultMadeIt;
    asTheFaultMadeIt.payments = std::vector<PaymentSellLinePtr>{scanned};
    asTheFaultMadeIt.changeReturn = scanned->amount - *made->finalTotal;
    PosBoxManager::sellsBox().put(refused, made->copyWith(asTheFaultMadeIt));
    push.endSessionChange();
    pushNow();

    const auto &uploads = server->uploads();
    EXPECT_FALSE(uploads.sale(refused).has_value()) << "the back-end stored the sale it cannot book";
    EXPECT_FALSE(synced(refused));
    ASSERT_NE(storedSale(refused), nullptr) << "kept on the device";
    for (const QString &invoiceNo : invoices) {
        if (invoiceNo == refused)
            continue;
        ASSERT_TRUE(uploads.sale(invoiceNo).has_value()) << invoiceNo.toStdString();
        EXPECT_EQ(uploads.sale(invoiceNo)->deliveries, 1) << invoiceNo.toStdString();
        EXPECT_TRUE(synced(invoiceNo)) << invoiceNo.toStdString();
    }
    EXPECT_EQ(uploads.sales().size(), 5u);
    ASSERT_EQ(uploads.expenses().size(), 1u);
    EXPECT_TRUE(storedExpense(expenseId) && storedExpense(expenseId)->synced);
    ASSERT_EQ(uploads.returns().size(), 1u);
    const auto returned = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey(refund.key));
    EXPECT_TRUE(returned && returned->isSync);

    // The header's sync panel keeps the sale as pending, named with the back-end's reason.
    auto *headerSync = root->findChild<QAbstractButton *>(QStringLiteral("pos-header-sync"));
    ASSERT_NE(headerSync, nullptr) << shown();
    QTest::mouseClick(headerSync, Qt::LeftButton);
    QDialog *panel = shownDialog(QStringLiteral("sync_to_online_dialog"));
    ASSERT_NE(panel, nullptr) << shown();
    drainEvents(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *tile = panel->findChild<QWidget *>(QStringLiteral("sync-pending-SellRequests-sync_status_pending"));
    ASSERT_NE(tile, nullptr) << shown();
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("sync-pending-count"))->text(), QStringLiteral("1"));
    const QStringList subtitle =
        tile->findChild<QLabel *>(QStringLiteral("sync-pending-subtitle"))->text().split(QLatin1Char('\n'));
    // The status, the message, the sale with the back-end's reason quoted (each in its own
    // direction), and what to do.
    ASSERT_EQ(subtitle.size(), 4) << subtitle.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(subtitle[1], translate(QStringLiteral("sync_msg_sales_kept")));
    const QString named = QChar(0x2068) + refused + QChar(0x2069) + QStringLiteral(" \u201c") + QChar(0x2068);
    EXPECT_TRUE(subtitle[2].startsWith(named) && subtitle[2].endsWith(QChar(0x2069) + QStringLiteral("\u201d"))
                && subtitle[2].size() > named.size() + 2)
        << subtitle[2].toStdString();
    EXPECT_FALSE(subtitle[2].contains(QStringLiteral("Rejected by the server."))) << "the back-end's own reason";
    EXPECT_EQ(subtitle[3], translate(QStringLiteral("sync_advice_sales_kept")));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !panel->isVisible(); })) << shown();

    // The next push sends nothing of the run again; the refused sale waits for its pause.
    const int batches = uploads.received(Fake::Endpoint::batch);
    pushNow();
    EXPECT_EQ(uploads.received(Fake::Endpoint::batch), batches);
    EXPECT_EQ(uploads.sales().size(), 5u);
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

// The row of the list that shows a sale with that note, or null.
QWidget *rowWithNote(QDialog *dialog, const QString &note)
{
    for (QWidget *row : dialog->findChildren<QWidget *>()) {
        if (!row->objectName().startsWith(QLatin1String("suspended-sale-")) || !row->isVisible()
            || row->objectName().startsWith(QLatin1String("suspended-sale-resume-")))
            continue;
        for (const QLabel *label : row->findChildren<QLabel *>())
            if (label->text().contains(note))
                return row;
    }
    return nullptr;
}

TEST_F(CashierDayFaultsTest, AHeldSaleIsListedAtOnceOnlineAndOffline)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("100")));

    // Online: held, and listed by the back-end when the list opens right after, resumable.
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    const QString online = suspendSale(*this, QStringLiteral("table 4"));
    ASSERT_FALSE(online.isEmpty());
    QDialog *list = openSuspendedSales(*this);
    ASSERT_NE(list, nullptr);
    QWidget *row = rowWithNote(list, QStringLiteral("table 4"));
    ASSERT_NE(row, nullptr) << shown();
    EXPECT_FALSE(row->objectName().startsWith(QLatin1String("suspended-sale-local-"))) << "sent at once";
    const QString id = row->objectName().mid(QStringLiteral("suspended-sale-").size());
    auto *resume = list->findChild<QPushButton *>(QStringLiteral("suspended-sale-resume-") + id);
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(resume->isEnabled());
    EXPECT_EQ(list->findChild<QWidget *>(QStringLiteral("suspended-sales-error")), nullptr);
    QTest::mouseClick(list->findChild<QAbstractButton *>(QStringLiteral("suspended-sales-close")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !list->isVisible(); })) << shown();
    ASSERT_TRUE(server->uploads().sale(online).has_value());

    // Offline: held on the device, listed at once as not sent yet beside the back-end's failure,
    // not resumable before it is sent.
    stopBackend();
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const QString offline = suspendSale(*this, QStringLiteral("table 7"));
    ASSERT_FALSE(offline.isEmpty());
    list = openSuspendedSales(*this);
    ASSERT_NE(list, nullptr);
    row = list->findChild<QWidget *>(QStringLiteral("suspended-sale-local-") + offline);
    ASSERT_NE(row, nullptr) << shown();
    EXPECT_EQ(rowWithNote(list, QStringLiteral("table 7")), row);
    auto *notSent = row->findChild<QLabel *>(QStringLiteral("suspended-sale-not-sent"));
    ASSERT_NE(notSent, nullptr);
    EXPECT_EQ(notSent->text(), translate(QStringLiteral("suspended_sale_not_sent")));
    EXPECT_FALSE(list->findChild<QPushButton *>(QStringLiteral("suspended-sale-resume-local-") + offline)->isEnabled());
    auto *failure = list->findChild<QLabel *>(QStringLiteral("suspended-sales-error"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), translate(QStringLiteral("suspended_sales_load_failed")));
    QTest::mouseClick(list->findChild<QAbstractButton *>(QStringLiteral("suspended-sales-close")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !list->isVisible(); })) << shown();

    // The back-end is back but has ended the session: the list says so rather than blaming the
    // connection, and offers the sign-in; signed in again over it, it shows the back-end's list.
    ASSERT_NO_FATAL_FAILURE(startBackend());
    server->endSessions();
    list = openSuspendedSales(*this);
    ASSERT_NE(list, nullptr);
    failure = list->findChild<QLabel *>(QStringLiteral("suspended-sales-error"));
    ASSERT_NE(failure, nullptr) << shown();
    EXPECT_EQ(failure->text(), translate(QStringLiteral("suspended_sales_session_ended")));
    EXPECT_EQ(list->findChild<QWidget *>(QStringLiteral("suspended-sales-retry")), nullptr);
    EXPECT_NE(rowWithNote(list, QStringLiteral("table 7")), nullptr) << "this till's own sale is still listed";
    ASSERT_NO_FATAL_FAILURE(
        signInAgainInPlace(*this, server->password(), list, QStringLiteral("suspended-sales-sign-in-again")));
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto errors = list->findChildren<QLabel *>(QStringLiteral("suspended-sales-error"));
            const bool failed = std::any_of(errors.begin(), errors.end(), [](const QLabel *l) { return l->isVisible(); });
            return list->isVisible() && !failed && rowWithNote(list, QStringLiteral("table 4")) && rowWithNote(list, QStringLiteral("table 7"));
        },
        TillDay::kPatienceMs))
        << shown();
    QTest::mouseClick(list->findChild<QAbstractButton *>(QStringLiteral("suspended-sales-close")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !list->isVisible(); })) << shown();
}

} // namespace
} // namespace quillomar::test
