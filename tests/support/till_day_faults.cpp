/*
 * Brings a device into a known state, drives the sign-in with simulated clicks and key presses,
 * and compares what the device stored with what the test back-end holds. signInWith and
 * reachTillAfterDownload both end in finishDownload, which follows the start-up download to a
 * filled catalogue; signInAgainInPlace does not, because it expects the route to stay the same.
 * The two agreement checks read both sides as they stand and wait for nothing, so the uploads have
 * to be finished before they are called.
 */
#include "support/till_day_faults.h"
#include "support/money_literal.h"

#include "binding/box_table.h"
#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/form_fields/dropdown_form.h"
#include "features/sell/data/model/sells_request.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "navigation/app_pages.h"
#include "navigation/navigator.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillomar::test {

void prepareDevice(TillDay &day)
{
    // Goes first, so that the localization state and the alert controller used below are set up
    // against an emptied registry.
    ServiceRegistry::instance().reset();
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    // Only messages of type error are collected; other alerts pass unrecorded. The handler holds
    // `day` by reference, so it must not run once `day` is gone.
    AlertController::registered()->attach(&day, [&day](const QString &, const QString &message, TypeAlert type) {
        if (type == TypeAlert::error)
            day.redBanners << message;
    });
}

std::shared_ptr<ProtectedStore> openDevice(const QString &home)
{
    // The protected store is opened before the other two because both the preference file and the
    // box database are given it. The paths depend on `home` alone, so a second call with the same
    // folder reaches the same files.
    ProtectedStoreOptions options;
    options.directory = home + QStringLiteral("/protected");
    auto secrets = runTask(ProtectedStoreManager::open(options));
    runTask(CacheStorageManager::init(home + QStringLiteral("/cache"), secrets));
    runTask(openBoxDatabase(home + QStringLiteral("/db"), secrets));
    return secrets;
}

namespace {

// After the sign-in or at a start with a session: the download's "done" (when its dialog
// stays), then "/home" with the catalogue.
void finishDownload(TillDay &day)
{
    // Looked up anew on each poll and null while the dialog is not shown, so after the wait it
    // reflects the last poll. Either a visible button or the home route ends the wait.
    QPushButton *done = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            QDialog *syncing = TillDay::shownDialog(QStringLiteral("syncing_dialog"), 0);
            done = syncing ? syncing->findChild<QPushButton *>(QStringLiteral("done")) : nullptr;
            return (done && done->isVisible()) || day.root->navigator().currentRoute() == AppPages::home;
        },
        TillDay::kPatienceMs))
        << day.shown();
    // Skipped when the till went on to the home screen without leaving the button to press.
    if (done && done->isVisible())
        QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(day.reaches(AppPages::home)) << day.shown();
    // Reaching the route does not prove that products are there: the view may not be found yet or
    // its grid may still be empty, so the wait goes on until the grid counts at least one entry.
    ASSERT_TRUE(spinUntil(
        [&] {
            auto *view = day.control<HomeRightView>(QStringLiteral("home-right-view"));
            return view && view->listView()->grid()->count() > 0;
        },
        TillDay::kPatienceMs))
        << "the catalogue shows the downloaded products";
}

} // namespace

void signInWith(TillDay &day, const QString &route, const std::string &username, const std::string &password)
{
    // The route is awaited before the form is looked up, so that the form comes from the screen
    // the caller named and not from the one before it.
    ASSERT_TRUE(day.reaches(route)) << day.shown();
    auto *form = day.root->navigator().currentScreen()->findChild<SignInForm *>();
    ASSERT_NE(form, nullptr) << day.shown();
    auto *user = qobject_cast<QLineEdit *>(form->usernameField()->input());
    auto *secret = qobject_cast<QLineEdit *>(form->passwordField()->input());
    ASSERT_TRUE(user && secret);
    // A form that remembers the last user shows it already.
    user->selectAll();
    QTest::keyClicks(user, QString::fromStdString(username));
    secret->selectAll();
    QTest::keyClicks(secret, QString::fromStdString(password));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(finishDownload(day));
}

void signInAgainInPlace(TillDay &day, const std::string &password, QWidget *offeredIn, const QString &offerName)
{
    // Noted before anything is clicked, for the comparison at the end that shows the cashier was
    // not moved to another screen.
    const QString route = day.root->navigator().currentRoute();
    QPointer<QAbstractButton> offer;
    ASSERT_TRUE(spinUntil(
        [&] {
            // With `offeredIn` the button is searched only inside that widget, otherwise through
            // the day's own lookup. Repeating the search on each poll picks up a button that
            // appears late.
            offer = offeredIn ? offeredIn->findChild<QAbstractButton *>(offerName) : day.control<QAbstractButton>(offerName);
            return offer && offer->isVisible();
        },
        TillDay::kPatienceMs))
        << "the till offers to sign in again: " << day.shown();
    QTest::mouseClick(offer, Qt::LeftButton);
    QPointer<QDialog> dialog = TillDay::shownDialog(QStringLiteral("sign-in-again-dialog"));
    ASSERT_NE(dialog, nullptr) << day.shown();
    auto *form = dialog->findChild<SignInForm *>();
    ASSERT_NE(form, nullptr);
    auto *user = qobject_cast<QLineEdit *>(form->usernameField()->input());
    auto *secret = qobject_cast<QLineEdit *>(form->passwordField()->input());
    ASSERT_TRUE(user && secret);
    // The name is checked, not typed: the dialog has to offer it already. A mismatch is recorded,
    // but the step still goes on with the password.
    EXPECT_EQ(user->text(), QString::fromStdString(day.server->username())) << "the signed-in cashier is offered";
    secret->setFocus();
    QTest::keyClicks(secret, QString::fromStdString(password));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    // A closed dialog may be hidden or already deleted; the QPointer turns null on deletion, so
    // both count as closed.
    ASSERT_TRUE(spinUntil([&] { return !dialog || !dialog->isVisible(); }, TillDay::kPatienceMs)) << day.shown();
    EXPECT_EQ(day.root->navigator().currentRoute(), route) << "the till stays where it was";
}

void reachTillAfterDownload(TillDay &day)
{
    ASSERT_NO_FATAL_FAILURE(finishDownload(day));
}

std::vector<std::shared_ptr<const SellsRequest>> deviceSales()
{
    std::vector<std::shared_ptr<const SellsRequest>> sales;
    for (const auto &sale : PosBoxManager::sellsBox().values<SellsRequest>())
        sales.push_back(sale);
    return sales;
}

void expectBothSidesAgree(const TillDay &day)
{
    const auto &uploads = day.server->uploads();
    // Counting rows per local id exposes a sale uploaded twice, which a lookup of a single row
    // would not show. An id without a row reads as 0 and fails the check for 1.
    std::map<QString, int> rowsPerLocalId;
    for (const auto &stored : uploads.sales())
        ++rowsPerLocalId[stored.localId];
    const auto sales = deviceSales();
    for (const auto &sale : sales) {
        // Has to be fatal, since the invoice number is dereferenced next and serves as the local
        // id on the back-end.
        ASSERT_TRUE(sale->invoiceNo);
        const QString invoiceNo = *sale->invoiceNo;
        SCOPED_TRACE(invoiceNo.toStdString());
        EXPECT_EQ(rowsPerLocalId[invoiceNo], 1) << "held exactly once on the back-end";
        const auto held = uploads.sale(invoiceNo);
        ASSERT_TRUE(held.has_value()) << "a device sale missing on the back-end";
        EXPECT_EQ(rowText(held->row, "invoice_no"), invoiceNo);
        ASSERT_TRUE(sale->finalTotal);
        EXPECT_EQ(textCents(rowText(held->row, "final_total")), textCents(decimalText(sale->finalTotal)));
        EXPECT_TRUE(sale->isSync) << "marked synced on the device";
        // Compared as optionals, so a sale that never received an id fails here instead of being
        // dereferenced.
        EXPECT_EQ(sale->transactionId, std::optional<std::int64_t>(held->id)) << "under the back-end's id";
    }
    // The loop only looks from the device to the back-end. With sales A and B on the device and A,
    // B and C on the back-end, each pass succeeds and only the sizes, 3 against 2, reveal C.
    EXPECT_EQ(uploads.sales().size(), sales.size()) << "the back-end holds no sale the device does not";
}

void expectExpensesAgree(const TillDay &day)
{
    // Works like the check for sales, but matches by the expense's own localId() and compares no
    // back-end id.
    const auto &uploads = day.server->uploads();
    std::map<QString, int> rowsPerLocalId;
    for (const auto &stored : uploads.expenses())
        ++rowsPerLocalId[stored.localId];
    const auto expenses = PosBoxManager::expensesBox().values<ExpenseRequest>();
    for (const auto &expense : expenses) {
        const QString localId = expense->localId();
        SCOPED_TRACE(localId.toStdString());
        EXPECT_EQ(rowsPerLocalId[localId], 1) << "held exactly once on the back-end";
        const auto held = uploads.expense(localId);
        ASSERT_TRUE(held.has_value()) << "a device expense missing on the back-end";
        // Cents times 100 gives the raw value Money is built from here: "12.34" becomes 1234 cents
        // and then 123400.
        EXPECT_EQ(Money(Money::Rep(textCents(rowText(held->row, "final_total"))) * 100), expense->finalTotal);
        EXPECT_TRUE(expense->synced) << "marked synced on the device";
    }
    EXPECT_EQ(uploads.expenses().size(), expenses.size()) << "the back-end holds no expense the device does not";
}

} // namespace quillomar::test
