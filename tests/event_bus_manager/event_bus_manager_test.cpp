// The event-bus manager against working fakes of its collaborators: every message posted on the
// real bus must reach the right collaborator, in the right order, and the log-out sequence
// must clear the session only when nothing is left to lose.
#include "fakes.h"

#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "binding/event_bus_manager.h"
#include "packages/event_handler/service/warning_manager.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/uncaught_errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace quillomar {
namespace {

using test::CallLog;
using test::moneyOf;

// Runs an EventBusManager among fakes, many of which write to one shared call log, so a test can
// compare both the calls and their order. A test sets the state of the fakes, calls start(), fires
// messages or runs the log-out action, lets the event loop settle and then compares the log.
// Errors that escape a handler are gathered in a separate list, which tells them from failures
// shown as a banner. The log-out tests also look at the stored session keys, the local boxes and
// the navigator's stack.
const QString kToken = QStringLiteral("token");
const QString kClockedIn = QStringLiteral("clocked_in");

// There is no default label, so a compiler that checks enum switches can point out a newly added
// kind.
QString kindName(TypeAlert type)
{
    switch (type) {
    case TypeAlert::success:
        return QStringLiteral("success");
    case TypeAlert::warning:
        return QStringLiteral("warning");
    case TypeAlert::error:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the three kinds above, and gives an empty name.
    return {};
}

// Builds the entry that the alert listener in SetUp() writes, so expected and real banners compare
// as plain text. An error saying "Printer jammed" becomes "alert.error(Printer jammed)". Both
// parts are filled in by one arg() call, so a percent sign in the text is not taken for a
// placeholder.
QString alert(TypeAlert type, const QString &text)
{
    return QStringLiteral("alert.%1(%2)").arg(kindName(type), text);
}

// Holds the fakes, the store and the manager for one test. GoogleTest makes a new fixture object
// for each test, so flags set on a fake do not carry over to the next. The manager does not exist
// until the test calls start(), which leaves room to prepare the fakes or the dialog parent first.
class EventBusManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interface speaks English, as after start-up.
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        preferences = std::make_shared<InMemoryKeyValueStore>();
        // The shared cache storage is pointed at the same store that the tests read, so keys
        // removed through it are seen by sessionCleared().
        CacheStorageManager::setCacheStorage(preferences);
        test::runTask(preferences->write(kToken, "Bearer secret"));
        test::runTask(preferences->write(kClockedIn, true));
        test::runTask(preferences->write(QStringLiteral("app_locale"), "en"));

        // Banners go into the same log as the calls, which lets a test check their place in the
        // order. The callback captures the fixture, so it is detached under the same key in
        // TearDown().
        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert type) {
            log << alert(type, message);
        });
        pushJob = std::make_shared<test::FakePushJob>(log);
        header = std::make_shared<test::FakeHeader>(log);
        catalogue = std::make_shared<test::FakeCatalogue>(log);
        panel = std::make_shared<test::FakeInvoicePanel>(log);
        checkout = std::make_shared<test::FakeCheckoutPanel>(log);
        numbering = std::make_shared<test::FakeInvoiceManager>(log);
        store = std::make_shared<test::FakeSellStore>();
        printer = std::make_shared<test::FakePrinter>(log);
        boxes = std::make_shared<test::FakeAccountBoxes>(log);
        receipts = std::make_shared<test::FakeReceiptBuilder>();
        demo = std::make_shared<test::FakeDemo>(log);
        navigator = std::make_shared<test::FakeNavigator>(log);
    }

    // The manager goes first, and the events still waiting are run while the dialog parent, the
    // registry and the store are in place. Only then are those taken away, and the shared storage
    // pointer is cleared last so that it does not keep this test's store.
    void TearDown() override
    {
        manager.reset();
        test::drainEvents(20);
        dialogContext.reset();
        ServiceRegistry::instance().reset();
        AlertController::registered()->detach(this);
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // The manager as the registry filling builds it, started (subscribed to the bus).
    void start(bool withDemo = true)
    {
        EventBusManager::Operations services;
        services.makeSellManager = [this] {
            auto made = std::make_unique<test::FakeSellManager>(log);
            // The manager takes ownership of the sale manager, so the fixture keeps only a plain
            // pointer. It is null before the sale manager is built and must not be used once the
            // manager is gone.
            sellManager = made.get();
            // Gives the fake sale manager access to the cart, which the edit test needs when a
            // stored sale is loaded.
            sellManager->panel = panel.get();
            return made;
        };
        services.accountBoxes = boxes;
        services.receiptBuilder = receipts;
        // Left unset when withDemo is false, so the manager has to do with what the service
        // registry holds.
        if (withDemo)
            services.demo = [this] { return demo; };
        // Asked for at the time of use, not copied at start, so a test can take the navigator away
        // afterwards and the manager then gets null.
        services.navigator = [this]() -> RouteNavigator * { return navigator.get(); };
        services.dialogContext = [this]() -> QWidget * { return dialogContext.get(); };
        // Stands for tying the kept records to the account. It logs the question and answers with
        // the flag the test has set.
        services.keepForSameAccount = [this]() -> QCoro::Task<bool> {
            log << QStringLiteral("guard.keepForSameAccount");
            co_return keepsForSameAccount;
        };
        manager = std::make_shared<EventBusManager>(pushJob, header, catalogue, panel, checkout, numbering, store,
                                                    printer, std::move(services));
        manager->start();
    }

    // Lets the event loop run the work that a fired message has set going. Without it the log
    // could be compared before the handlers have finished.
    static void settle() { test::drainEvents(30); }

    // Sends either kind of message through the matching fire() overload, so one table can mix
    // events and commands. A message that is not an event must be a command, since std::get throws
    // on any other content.
    void post(const BusMessage &message)
    {
        if (const auto *event = std::get_if<PosEventState>(&message))
            EventBusDispatcher::fire(*event);
        else
            EventBusDispatcher::fire(std::get<CheckoutCommand>(message));
    }

    // Runs the log-out sequence as the confirmed log-out dialog runs it.
    void logOut()
    {
        // Drops what was logged earlier, so a test compares only the calls of this log-out.
        log.clear();
        try {
            test::runTask(manager->warningManager()->actions().logOutAction());
        } catch (const std::exception &e) {
            // Here the failure comes back to the caller as an exception. It is added to the list
            // of escaped errors so that tests read both kinds in one place.
            uncaught << QString::fromUtf8(e.what());
        }
    }

    // Both keys must be gone. This is not the opposite of sessionIntact(): with only one key
    // removed, both functions answer false.
    bool sessionCleared() const { return !preferences->contains(kToken) && !preferences->contains(kClockedIn); }
    // True only if nothing of the log-out has taken effect: both keys are stored, the boxes are
    // untouched, the navigator still has its two starting routes and no session change is left
    // open. It reads the navigator directly, so the pointer must not be null.
    bool sessionIntact() const
    {
        return preferences->contains(kToken) && preferences->contains(kClockedIn) && !boxes->cleared
               && navigator->stack.size() == 2 && !pushJob->sessionChanging;
    }

    // What marking the kept records as the account's answers.
    bool keepsForSameAccount = true;
    // Declared before the fakes that write to it, so it is destroyed after the fixture has let go
    // of them.
    CallLog log;
    test::UncaughtErrors uncaughtErrors;
    // A short name for the list inside uncaughtErrors. As a reference it must be declared after
    // that member.
    QStringList &uncaught = uncaughtErrors.seen;
    std::shared_ptr<InMemoryKeyValueStore> preferences;
    std::shared_ptr<test::FakePushJob> pushJob;
    std::shared_ptr<test::FakeHeader> header;
    std::shared_ptr<test::FakeCatalogue> catalogue;
    std::shared_ptr<test::FakeInvoicePanel> panel;
    std::shared_ptr<test::FakeCheckoutPanel> checkout;
    std::shared_ptr<test::FakeInvoiceManager> numbering;
    std::shared_ptr<test::FakeSellStore> store;
    std::shared_ptr<test::FakePrinter> printer;
    std::shared_ptr<test::FakeAccountBoxes> boxes;
    std::shared_ptr<test::FakeReceiptBuilder> receipts;
    std::shared_ptr<test::FakeDemo> demo;
    std::shared_ptr<test::FakeNavigator> navigator;
    // Null unless a test creates it. Tests that expect a dialog make it, show it and search its
    // children.
    std::unique_ptr<QWidget> dialogContext;
    std::shared_ptr<EventBusManager> manager;
    test::FakeSellManager *sellManager = nullptr;
};

// --- Initialisation and dispatch ---------------------------------------------------------------

TEST_F(EventBusManagerTest, InitialisationBuildsTheSaleManagerAndListensFromThenOn)
{
    EventBusDispatcher::fire(pos_event::OnDraftSell{}); // nobody listens yet: lost
    start();
    settle();
    ASSERT_NE(sellManager, nullptr);
    ASSERT_NE(manager->warningManager(), nullptr);
    // An empty log shows two things: the draft event fired before start() is not delivered later,
    // and starting calls no logging collaborator by itself.
    EXPECT_TRUE(log.isEmpty()) << log.join(QStringLiteral(" | ")).toStdString();
}

// One message and the exact log it must leave, so an extra call or a changed order fails the row
// as much as a missing call.
struct DispatchCase {
    const char *name;
    BusMessage message;
    CallLog expected;
};

TEST_F(EventBusManagerTest, EveryEventAndCommandReachesItsCollaborator)
{
    start();
    // Kept in a variable because the resume command must hand over this very object, which is
    // compared after the loop.
    const auto sale = test::standIn<SellsRequest>();
    const QString drafts = QStringLiteral("INV-7");
    // The cases run in this order on one manager: the cart state carries over (one line after
    // the product tap, empty after the cancel).
    const std::vector<DispatchCase> cases = {
        {"addProductToInvoice", pos_event::AddProductToInvoice{test::standIn<ProductUIModel>()},
         {"panel.addProductToInvoice", "checkout.setPayableAmount(2.50)"}},
        {"onQuantityChanged", pos_event::OnQuantityChanged{},
         {"panel.setItemsQuantityAndSubTotal", "checkout.setPayableAmount(2.50)"}},
        {"onDeleteItem", pos_event::OnDeleteItem{},
         {"panel.setItemsQuantityAndSubTotal", "checkout.setPayableAmount(2.50)"}},
        {"onProductModifierChanged", pos_event::OnProductModifierChanged{},
         {"panel.onProductModifierChanged", "checkout.setPayableAmount(2.50)"}},
        {"cancelInvoice", pos_event::CancelInvoice{}, {"panel.onCancelInvoice", "checkout.setPayableAmount(0.00)"}},
        {"onCreateSell", pos_event::OnCreateSell{static_cast<PaymentMethods>(1)}, {"sell.onCreateSell(1)"}},
        {"onDraftSell", pos_event::OnDraftSell{}, {"sell.onDraftSell"}},
        {"onSellWithMultiplePayment",
         pos_event::OnSellWithMultiplePayment::of({test::standIn<PaymentSellLine>(), test::standIn<PaymentSellLine>()}),
         {"sell.onSellWithMultiplePayment(2 lines)"}},
        {"onDeleteSell", pos_event::OnDeleteSell{drafts}, {"sell.onDeleteSell(INV-7)"}},
        {"onConnectionStatusChanged", pos_event::OnConnectionStatusChanged{true},
         {"checkout.onConnectionChanged(true)", "push.isOnline(true)"}},
        {"onConnectionStatusChanged off", pos_event::OnConnectionStatusChanged{false},
         {"checkout.onConnectionChanged(false)", "push.isOnline(false)"}},
        {"onUserClockStatusChanged", pos_event::OnUserClockStatusChanged{true},
         {"checkout.onUserClockStatusChanged(true)"}},
        {"onError with a key", pos_event::OnError{pos_error::Message{QStringLiteral("invoice_not_found")}},
         {alert(TypeAlert::error, QStringLiteral("Unable to find this invoice."))}},
        {"onError with a plain text", pos_event::OnError{pos_error::Message{QStringLiteral("Printer jammed")}},
         {alert(TypeAlert::error, QStringLiteral("Printer jammed"))}},
        {"onSyncComplete", pos_event::OnSyncComplete{},
         {"header.refreshSession", "panel.onInit", "catalogue.onInit", "checkout.onInit"}},
        {"onCustomerCreated", pos_event::OnCustomerCreated{},
         {"customer.onInit",
          alert(TypeAlert::success, QStringLiteral("Customer saved on this device. Sync will continue automatically."))}},
        {"onProductCreated", pos_event::OnProductCreated{},
         {alert(TypeAlert::success, QStringLiteral("Product Created Successfully")), "catalogue.onInit"}},
        {"onCreateExpense", pos_event::OnCreateExpense{},
         {alert(TypeAlert::success, QStringLiteral("Expense Saved Successfully"))}},
        {"onFreeReturnEnabled on", pos_event::OnFreeReturnEnabled{true}, {"sell.setFreeReturn(true)"}},
        {"onFreeReturnEnabled off", pos_event::OnFreeReturnEnabled{false}, {"sell.setFreeReturn(false)"}},
        {"CreditSaleCommand", CheckoutCommand(CreditSaleCommand{QStringLiteral("pay friday")}),
         {"sell.onCreditSale(pay friday)"}},
        {"SuspendSaleCommand", CheckoutCommand(SuspendSaleCommand{QStringLiteral("table 4")}),
         {"sell.onSuspendSell(table 4)"}},
        {"QuotationCommand", CheckoutCommand(QuotationCommand{}), {"sell.onQuotation"}},
        {"ResumeSuspendedSaleCommand", CheckoutCommand(ResumeSuspendedSaleCommand{sale}), {"sell.onResumeSuspended"}},
    };
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row while the manager and its cart stay, so a row sees its own calls
        // but the state left by the rows before it.
        log.clear();
        post(c.message);
        settle();
        EXPECT_EQ(log, c.expected);
    }
    EXPECT_EQ(sellManager->resumed, sale);
    // The table switches free return on and then off, and the connection likewise, so the later
    // event of each pair must be the one that remains.
    EXPECT_FALSE(sellManager->freeReturn);
    EXPECT_FALSE(pushJob->isOnline().value());
    EXPECT_TRUE(uncaught.isEmpty());
}

// An event, the state of the registry and the dialog that must open for them. The log may hold
// only what is listed, since each dialog is declined.
struct WarningCase {
    const char *name;
    PosEventState event;
    // Decides the answer to the same clock-in warning. Without a registered header the clock-in
    // dialog opens; with one, the header first rechecks the register and the dialog then asks for
    // the register.
    bool headerRegistered;
    QString dialog;
    CallLog expected;
};

TEST_F(EventBusManagerTest, WarningsAndTheLogOutRequestOpenTheWarningManagersDialogs)
{
    // The dialogs open over this widget and are found among its children. It is created before
    // start() and shown, since a child of a hidden window would not count as visible.
    dialogContext = std::make_unique<QWidget>();
    dialogContext->resize(800, 600);
    dialogContext->show();
    start();
    const std::vector<WarningCase> cases = {
        {"empty invoice", pos_event::OnWarning{pos_warning::NoProductSelected{}}, false,
         WarningManager::dialogName(QStringLiteral("no_products")), {}},
        {"not clocked in", pos_event::OnWarning{pos_warning::UserNotClockedIn{}}, false,
         WarningManager::dialogName(QStringLiteral("clock_in")), {}},
        {"register closed", pos_event::OnWarning{pos_warning::UserNotClockedIn{}}, true,
         WarningManager::dialogName(QStringLiteral("register_required_title")),
         {"header.recheckRegisterBeforePrompt"}},
        {"log-out request", pos_event::OnLogOut{}, false, WarningManager::dialogName(QStringLiteral("log_out")),
         {}},
    };
    for (const WarningCase &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Set anew for each row, because the header registered for the third row would otherwise
        // still be there for the fourth.
        if (c.headerRegistered)
            ServiceRegistry::instance().put<ControlAppbarController>(header);
        else
            ServiceRegistry::instance().remove<ControlAppbarController>(true);
        EventBusDispatcher::fire(c.event);
        QDialog *dialog = nullptr;
        // The dialog appears some time after the event is fired, so the test waits until it exists
        // and is visible. The assertion ends the test if it never comes, before the null pointer
        // is used.
        ASSERT_TRUE(test::spinUntil([&] {
            dialog = dialogContext->findChild<QDialog *>(c.dialog);
            return dialog != nullptr && dialog->isVisible();
        }));
        dialog->reject(); // declined: no follow-up action
        settle();
        EXPECT_EQ(log, c.expected);
    }
    // The last row asked for a log-out and was declined, so the session must be untouched.
    EXPECT_TRUE(sessionIntact());
}

// --- Payable refresh --------------------------------------------------------------------------

// The checkout offers to take what the sale will charge: the payable total after the invoice's
// adjustments, not the items subtotal before them.
TEST_F(EventBusManagerTest, PayableAmountFollowsThePayableTotalAfterAdjustments)
{
    start();
    // With a discount of 1.00, the 4.00 line at quantity 3 and the tapped product at 2.50 give a
    // subtotal of 12.00 + 2.50 = 14.50 and a payable total of 13.50.
    panel->summary.discount = moneyOf(1.0);
    panel->orders.lines = {{4.0, 1}};
    // A tap on a product followed at once by a quantity change.
    EventBusDispatcher::fire(pos_event::AddProductToInvoice{test::standIn<ProductUIModel>()});
    panel->orders.lines.front().quantity = 3; // the line's quantity changed meanwhile
    EventBusDispatcher::fire(pos_event::OnQuantityChanged{});
    settle();
    EXPECT_EQ(test::money(panel->summary.subTotal()), QStringLiteral("14.50"));
    EXPECT_EQ(test::money(checkout->payableAmount), QStringLiteral("13.50"));
    EXPECT_EQ(test::money(checkout->payableAmount), test::money(panel->summary.payableTotal()));
}

TEST_F(EventBusManagerTest, AFailingCartStepSkipsThePayableRefreshAndLaterEventsStillArrive)
{
    start();
    // Makes the panel fail with "row refused" when the product is added, after it has logged the
    // call.
    panel->refuseRows = true;
    // An amount the cart would not give, so an unwanted refresh would show as a change from 7.00.
    checkout->payableAmount = Money::fromWhole(7);
    EventBusDispatcher::fire(pos_event::AddProductToInvoice{test::standIn<ProductUIModel>()});
    EventBusDispatcher::fire(pos_event::OnDraftSell{});
    settle();
    // No checkout call stands between the two entries, so the refresh was skipped, and the draft
    // event fired after the failure was still handled.
    EXPECT_EQ(log, (CallLog{"panel.addProductToInvoice", "sell.onDraftSell"}));
    EXPECT_EQ(test::money(checkout->payableAmount), QStringLiteral("7.00"));
    EXPECT_EQ(uncaught, QStringList{"row refused"});
}

// --- Sale created, edit, print, return ----------------------------------------------------------

TEST_F(EventBusManagerTest, SaleCreatedRedrawsClearsFreeReturnThenWaitsForTheSaleManagerThenNumbers)
{
    start();
    EventBusDispatcher::fire(pos_event::OnSellCreated{QStringLiteral("INV-9"), false});
    settle();
    // The fake writes its "done" entry when its own work ends. The numbering step coming after
    // that entry shows that the manager waited for the sale manager and did not merely start it.
    EXPECT_EQ(log, (CallLog{"panel.refreshScreens", "customer.setIsSellReturnValue", "sell.onSellCreated(INV-9)",
                            "sell.onSellCreated done", "numbering.onInvoiceSaved(INV-9)"}));
}

TEST_F(EventBusManagerTest, InvoiceNumbersMoveOnEvenWhenTheAfterSaleStepFails)
{
    // Otherwise the next sale would take the stored sale's number.
    start();
    sellManager->failAfterSale = true;
    EventBusDispatcher::fire(pos_event::OnSellCreated{QStringLiteral("INV-10"), false});
    settle();
    // Only the last entry is compared, because what matters is that the numbers move on after the
    // failed step. The failure itself is not swallowed and is checked next.
    EXPECT_EQ(log.last(), QStringLiteral("numbering.onInvoiceSaved(INV-10)"));
    EXPECT_EQ(uncaught, QStringList{"print offer failed"});
}

struct EditCase {
    const char *name;
    QString invoiceNo;
    std::vector<test::CartLine> stored; // empty: no such sale
    // The calls expected after the edit has finished: item count, subtotal and payable amount, in
    // that order.
    CallLog expectedTotals;
};

TEST_F(EventBusManagerTest, EditingASaleRecomputesTheTotalsFromTheCartWhetherOrNotItLoaded)
{
    start();
    // The known sale replaces the cart: 2 + 4 = 6 items and 10.00 x 2 + 1.25 x 4 = 25.00. The
    // unknown one leaves the single 3.00 line, yet its totals are written again all the same.
    const std::vector<EditCase> cases = {
        {"known sale", QStringLiteral("INV-3"), {{10.0, 2}, {1.25, 4}},
         {"summary.setItemsCount(6)", "summary.setSubtotal(25.00)", "checkout.setPayableAmount(25.00)"}},
        {"unknown sale: the unchanged cart", QStringLiteral("NOPE"), {},
         {"summary.setItemsCount(1)", "summary.setSubtotal(3.00)", "checkout.setPayableAmount(3.00)"}},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each row, since the first row leaves the loaded sale's lines in the cart.
        panel->orders.lines = {{3.0, 1}};
        sellManager->editableSales.clear();
        if (!c.stored.empty())
            sellManager->editableSales[c.invoiceNo] = c.stored;
        log.clear();
        EventBusDispatcher::fire(pos_event::OnEditSell{c.invoiceNo});
        settle();
        // The totals must follow the "done" entry. Computed any earlier, they would describe the
        // cart as it was before the sale was loaded.
        CallLog expected{QStringLiteral("sell.onEditSell(%1)").arg(c.invoiceNo), "sell.onEditSell done"};
        expected << c.expectedTotals;
        EXPECT_EQ(log, expected);
    }
}

TEST_F(EventBusManagerTest, PrintingAStoredSaleBuildsItsReceiptAndPrintsIt)
{
    start();
    const auto sale = test::standIn<SellsRequest>();
    store->sales[QStringLiteral("INV-1")] = sale;
    EventBusDispatcher::fire(pos_event::OnPrintSell{QStringLiteral("INV-1")});
    settle();
    // Compares addresses, so the receipt must have been built from the stored sale itself.
    EXPECT_EQ(receipts->builtFor, sale.get());
    ASSERT_EQ(printer->printed.size(), 1u);
    // The receipt that reaches the printer must be the one the builder returned.
    EXPECT_EQ(printer->printed.front(), receipts->receipt);
    EXPECT_EQ(log, CallLog{"printer.printReceipt"});
}

// Picks the point where printing stops: the sale is not found, the receipt is not built, or the
// printer throws.
struct PrintFailureCase {
    const char *name;
    bool stored;
    bool builderFails;
    bool printerFails;
    CallLog expected;
};

TEST_F(EventBusManagerTest, PrintingFailuresEndInOneErrorBanner)
{
    start();
    const QString notFound = alert(TypeAlert::error, QStringLiteral("Unable to find this invoice."));
    const QString failed = alert(TypeAlert::error, QStringLiteral("Unable to print this invoice. Please check the printer."));
    // The printer shows up in the log only in the last row, because the first two stop before it
    // is asked. A missing sale has its own message, while the two later failures share one.
    const std::vector<PrintFailureCase> cases = {
        {"no such sale (a return's number, say)", false, false, false, {notFound}},
        {"receipt cannot be built", true, true, false, {failed}},
        {"printer throws", true, false, true, {"printer.printReceipt", failed}},
    };
    for (const PrintFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        store->sales.clear();
        if (c.stored)
            store->sales[QStringLiteral("INV-2")] = test::standIn<SellsRequest>();
        // Both flags are set for each row, so a failure chosen for one row does not stay on for
        // the next.
        receipts->fail = c.builderFails;
        printer->fail = c.printerFails;
        log.clear();
        EventBusDispatcher::fire(pos_event::OnPrintSell{QStringLiteral("INV-2")});
        settle();
        EXPECT_EQ(log, c.expected);
    }
    // The failures end as banners, so none of them may also turn up as an escaped error.
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(EventBusManagerTest, SubmitReturnForwardsToTheSaleManagerAndAnswersItsResult)
{
    start();
    // The two sets differ, so handing them on in the wrong order would fail the checks below.
    const ReturnQuantities chosen{{0, 1.0}, {2, 0.5}};
    const ReturnQuantities server{{0, 2.0}};
    const std::optional<QString> key = test::runTask(manager->submitReturn(QStringLiteral("INV-5"), chosen, server));
    EXPECT_EQ(key, std::optional<QString>(QStringLiteral("RN-INV-5")));
    EXPECT_EQ(sellManager->returnQuantities, std::optional<ReturnQuantities>(chosen));
    EXPECT_EQ(sellManager->returnServerReturned, std::optional<ReturnQuantities>(server));
}

// --- Log-out -----------------------------------------------------------------------------------

struct BlockedCase {
    const char *name;
    bool pendingSync;
    bool unsentUploads;
    int drafts;
    // No value means that nothing blocks the log-out.
    std::optional<QString> expected;
};

TEST_F(EventBusManagerTest, LogoutBlockedMessageNamesTheDraftsOnlyWhenOnlyTheyRemain)
{
    start();
    const QString syncPending = QStringLiteral("Sync pending changes before logging out.");
    // Pending sync decides first: three drafts alone do not block when it is false. Once it is
    // true, unsent uploads lead to the general message even with drafts present, and the drafts
    // are named only if there are no such uploads and the count is above 0.
    const std::vector<BlockedCase> cases = {
        {"nothing pending", false, false, 3, std::nullopt},
        {"unsent uploads", true, true, 3, syncPending},
        {"only three drafts",
         true,
         false,
         3,
         QStringLiteral("You have 3 saved drafts on this device. Finish or delete them before signing out.")},
        {"pending but neither", true, false, 0, syncPending},
    };
    for (const BlockedCase &c : cases) {
        SCOPED_TRACE(c.name);
        boxes->pendingSync = c.pendingSync;
        boxes->unsentUploads = c.unsentUploads;
        boxes->drafts = c.drafts;
        EXPECT_EQ(manager->logoutBlockedMessage(), c.expected);
    }
}

TEST_F(EventBusManagerTest, LogOutWithAnOpenInvoiceOnlyWarns)
{
    start();
    header->activeInvoice = true;
    // A demo is running as well, yet the log holds only the warning. The open invoice is therefore
    // checked before the demo is asked.
    demo->active = true;
    logOut();
    EXPECT_EQ(log, CallLog{alert(TypeAlert::warning,
                                 QStringLiteral("Finish or cancel the current invoice before ending this session."))});
    EXPECT_TRUE(sessionIntact());
}

TEST_F(EventBusManagerTest, LogOutWithThreeLocalDraftsNamesThem)
{
    start();
    // Pending sync is set without unsent uploads, which leaves the three drafts as the only reason
    // to refuse.
    boxes->pendingSync = true;
    boxes->drafts = 3;
    logOut();
    // The demo is asked first and has nothing to end, so the check for unsaved work follows. The
    // refusal comes before the session change is begun, so no push entry appears.
    EXPECT_EQ(log, (CallLog{"demo.endDemoInsteadOfSignOut",
                            alert(TypeAlert::error, QStringLiteral("You have 3 saved drafts on this device. Finish or "
                                                                   "delete them before signing out."))}));
    EXPECT_TRUE(sessionIntact());
}

TEST_F(EventBusManagerTest, LogOutWhileAPushRunsIsRefused)
{
    start();
    // The boxes report nothing pending here, so the running push alone must be enough to refuse
    // the log-out.
    pushJob->running = true;
    logOut();
    EXPECT_EQ(log, (CallLog{"demo.endDemoInsteadOfSignOut",
                            alert(TypeAlert::error, QStringLiteral("Sync pending changes before logging out."))}));
    EXPECT_TRUE(sessionIntact());
}

TEST_F(EventBusManagerTest, LogOutClearsTheSessionAndLeavesOnlyTheSignInRoute)
{
    start();
    // The cart has a line, but the header reports no active invoice, so the log-out goes on and
    // has to empty the cart itself.
    panel->orders.lines = {{5.0, 2}};
    panel->summary.subtotal = Money::fromWhole(10);
    logOut();
    // The session change is begun before the boxes are cleared and ended only after the sign-in
    // route is in place, so the push job is held back through the whole clearing.
    EXPECT_EQ(log, (CallLog{"demo.endDemoInsteadOfSignOut", "push.beginSessionChange", "boxes.clearBoxes",
                            "panel.onCancelInvoice", "customer.resetContact", "checkout.setPayableAmount(0.00)",
                            "navigator.replaceAll(/login)", "push.endSessionChange"}));
    EXPECT_TRUE(boxes->cleared);
    EXPECT_TRUE(sessionCleared());
    // Only the session's own keys go; the chosen language stays for the next sign-in.
    EXPECT_TRUE(preferences->contains(QStringLiteral("app_locale")));
    EXPECT_TRUE(panel->orders.lines.empty());
    EXPECT_EQ(panel->customer.selected, QStringLiteral("Walk-In Customer"));
    EXPECT_EQ(navigator->stack, QStringList{"/login"});
    // Starting a new change succeeds only if the earlier one was really ended.
    EXPECT_TRUE(pushJob->beginSessionChange()) << "the push job accepts uploads again";
    EXPECT_TRUE(uncaught.isEmpty());
}

// One clearing step that fails, and the error that must come out of the log-out.
struct StepFailureCase {
    const char *name;
    bool refuseClear;
    bool withNavigator;
    QString error;
};

TEST_F(EventBusManagerTest, AFailedClearingStepReleasesTheSessionChangeAndKeepsTheKeys)
{
    start();
    // The first row has the boxes refuse when they are told to clear, although the earlier check
    // found nothing pending. The second has no navigator, so the sign-in screen could not be
    // shown.
    const std::vector<StepFailureCase> cases = {
        {"unsent work appeared since the check", true, true,
         QStringLiteral("Sync pending offline changes before changing accounts.")},
        {"no navigator to show the sign-in screen", false, false,
         QStringLiteral("EventBusManager: no navigator for log-out")},
    };
    for (const StepFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        boxes->refuseClear = c.refuseClear;
        // Holds on to the fake while the fixture's pointer is emptied, so that the same object
        // with its routes can be put back.
        const std::shared_ptr<test::FakeNavigator> kept = navigator;
        if (!c.withNavigator)
            navigator.reset();
        uncaught.clear();
        logOut();
        // Put back before the checks, because sessionIntact() reads the navigator's stack.
        navigator = kept;
        EXPECT_EQ(uncaught, QStringList{c.error});
        // The session change is ended even though a step threw. Otherwise the push job would stay
        // blocked after a failed log-out.
        EXPECT_EQ(log.last(), QStringLiteral("push.endSessionChange"));
        // In the row without a navigator this also shows that the navigator is looked for before
        // the boxes are cleared, since cleared boxes would not count as intact.
        EXPECT_TRUE(sessionIntact());
    }
}

TEST_F(EventBusManagerTest, ARunningDemoIsEndedInsteadOfSigningOut)
{
    // The demo is found in the registry, as the demo controller registers itself.
    ServiceRegistry::instance().putPermanent<DemoEntry>(demo);
    start(/*withDemo=*/false);
    demo->active = true;
    logOut();
    // Ending the demo is the whole action: no session change begins and the keys stay where they
    // are.
    EXPECT_EQ(log, CallLog{"demo.endDemoInsteadOfSignOut"});
    EXPECT_TRUE(sessionIntact());

    demo->active = false; // no demo left: the ordinary sign-out goes on
    logOut();
    EXPECT_TRUE(sessionCleared());
    EXPECT_EQ(navigator->stack, QStringList{"/login"});
}

TEST_F(EventBusManagerTest, WithoutADemoEntryTheSignOutGoesOn)
{
    // Neither the operations nor the registry offers a demo here, and the manager has to take that
    // as no demo running.
    start(/*withDemo=*/false);
    logOut();
    EXPECT_TRUE(sessionCleared());
    EXPECT_FALSE(log.contains(QStringLiteral("demo.endDemoInsteadOfSignOut")));
}

// Records the server refused cannot be cleared by syncing: with nothing else pending, the
// cashier signs out after a confirmation that names them, and they stay on the device for the
// same account's next sign-in (nothing is cleared). Declined, nothing changes; with other work
// pending, or when the records cannot be tied to the account, the sign-out is refused as before.
TEST_F(EventBusManagerTest, SigningOutWithOnlyKeptRecordsNamesThemAndLeavesThemForTheSameAccount)
{
    dialogContext = std::make_unique<QWidget>();
    dialogContext->resize(800, 600);
    dialogContext->show();
    start();
    // Both flags would normally refuse the log-out, so only the question about kept records can
    // open the way.
    boxes->pendingSync = true;
    boxes->unsentUploads = true;
    boxes->keptNames = QStringLiteral("CK-3, CK-4, 12.50 2026-12-18 10:04");
    const QString named = QStringLiteral("The server did not take these records: CK-3, CK-4, 12.50 2026-12-18 10:04. "
                                         "They stay on this device and go again when this account signs in here. Sign out now?");
    struct Case {
        const char *name;
        bool onlyKept;
        // Whether the refused records are the only work left. If not, no dialog comes and the
        // usual refusal banner is shown.
        bool keeps;
        // Pressed in the dialog that names them, or none when no dialog may come.
        std::optional<QString> press;
        bool signedOut;
    };
    // The confirmed row has to come last: it removes the keys and replaces the routes that the
    // rows before it need to find intact.
    const Case cases[] = {
        {"declined", true, true, WarningManager::kCancelButton, false},
        {"other work pending too", false, true, std::nullopt, false},
        {"the records cannot be tied to the account", true, false, WarningManager::kConfirmButton, false},
        {"confirmed", true, true, WarningManager::kConfirmButton, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes->onlyKept = c.onlyKept;
        keepsForSameAccount = c.keeps;
        log.clear();
        uncaught.clear();
        bool done = false;
        // The lambda captures nothing and gets its values as parameters, which are kept with the
        // coroutine. Captures would belong to the temporary lambda, which is gone by the time the
        // coroutine resumes after the dialog.
        startDetached([](WarningManager::AsyncAction logOut, bool *finished) -> QCoro::Task<> {
            co_await logOut();
            *finished = true;
        }(manager->warningManager()->actions().logOutAction, &done));
        if (c.press) {
            QDialog *dialog = nullptr;
            ASSERT_TRUE(test::spinUntil([&] {
                // The dialog has the same name as the ordinary log-out question, so its text is
                // what tells the two apart.
                dialog = dialogContext->findChild<QDialog *>(WarningManager::dialogName(QStringLiteral("log_out")));
                return dialog != nullptr && dialog->isVisible();
            }));
            bool mentions = false;
            // The whole label must match, so a record left out or a changed order of the names
            // fails the test.
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                mentions = mentions || label->text() == named;
            EXPECT_TRUE(mentions) << "the confirmation names the kept records";
            auto *button = dialog->findChild<QAbstractButton *>(*c.press);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The log-out may end normally or with an error, and either one stops the wait.
        ASSERT_TRUE(test::spinUntil([&] { return done || !uncaught.isEmpty(); }));
        settle();
        if (!c.press)
            EXPECT_TRUE(log.contains(alert(TypeAlert::error, QStringLiteral("Sync pending changes before logging out."))));
        // Checked for each row, the confirmed one included: signing out with kept records must
        // leave the boxes alone.
        EXPECT_FALSE(boxes->cleared) << "nothing is cleared";
        EXPECT_FALSE(log.contains(QStringLiteral("boxes.clearBoxes")));
        if (!c.signedOut) {
            EXPECT_TRUE(sessionIntact());
            continue;
        }
        // The records must have been tied to the account before the sign-out, as the row where
        // that fails keeps its session.
        EXPECT_TRUE(log.contains(QStringLiteral("guard.keepForSameAccount")));
        EXPECT_TRUE(sessionCleared());
        EXPECT_EQ(navigator->stack, QStringList{"/login"});
        EXPECT_FALSE(pushJob->sessionChanging);
        EXPECT_TRUE(uncaught.isEmpty());
    }
}

// Takes the full way through the bus, the dialog and its confirm button, where the other log-out
// tests call the action directly.
TEST_F(EventBusManagerTest, ConfirmingTheLogOutDialogRunsTheSequenceOnce)
{
    dialogContext = std::make_unique<QWidget>();
    dialogContext->resize(800, 600);
    dialogContext->show();
    start();
    EventBusDispatcher::fire(pos_event::OnLogOut{});
    QDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        dialog = dialogContext->findChild<QDialog *>(WarningManager::dialogName(QStringLiteral("log_out")));
        return dialog != nullptr && dialog->isVisible();
    }));
    auto *confirm = dialog->findChild<QAbstractButton *>(WarningManager::kConfirmButton);
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The new route is in place slightly before the sequence ends, because the session change is
    // closed after it. The settling that follows lets that last step run before it is checked.
    ASSERT_TRUE(test::spinUntil([&] { return navigator->stack == QStringList{"/login"}; }));
    settle();
    // One press must clear the boxes exactly once, so the button may not start the sequence a
    // second time.
    EXPECT_EQ(log.count(QStringLiteral("boxes.clearBoxes")), 1);
    EXPECT_TRUE(sessionCleared());
    EXPECT_FALSE(pushJob->sessionChanging);
}

} // namespace
} // namespace quillomar
