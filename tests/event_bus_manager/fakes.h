/*
 * Stands in for the manager's collaborators with in-memory state that a test sets and reads
 * through public fields. The fakes that log hold a reference to a CallLog owned by the test, so
 * that list must outlive them. The cart is shared: FakeInvoicePanel owns the lines and works out
 * the summary from them, and FakeSellManager can swap the lines through its panel pointer. Some
 * coroutines wait one event-loop turn before they change state or finish, so a caller that does
 * not await them shows up as log lines in the wrong order. Plain getters, the sell store and the
 * receipt builder leave no line in the log.
 */
#pragma once

// Small working stand-ins for the collaborators of the event-bus manager. Every call they get
// is written to one shared log, so that a test sees which collaborator was reached, with what,
// and in which order.

#include "features/demo/demo_entry.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/sell/domain/base_sell_repository.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sync_to_online/pos_push_to_online_syncer.h"
#include "navigation/route_navigator.h"
#include "packages/event_handler/service/sell_manager/sell_manager.h"
#include "packages/pos_caching/boxes/account_boxes.h"
#include "packages/printing/print_receipt_use_case.h"
#include "packages/printing/sale_receipt_builder.h"
#include "features/sell/data/model/sells_request.h"
#include "support/money_literal.h"
#include "support/stand_ins.h"

#include <QCoroTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quillomar::test {

using CallLog = QStringList;

// Gives amounts in the log one fixed form, so that tests can compare whole lines as text.
inline QString money(Money value)
{
    return value.text(2);
}
// Spells the value out, so that a line reads push.isOnline(true) and not a bare number.
inline QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A one-turn wait, so that a test can tell whether a caller waited for a step to end.
inline QCoro::Task<> oneTurn()
{
    // Even a zero-length timer suspends the coroutine and resumes it from the event loop. Code
    // after this await therefore runs in a later turn, and needs a running event loop to run at
    // all.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// The setters log, but FakeInvoicePanel::push() writes the fields directly. A summary.* line in
// the log therefore comes from a call to a setter, not from the panel's own recalculation.
class FakeSummary final : public InvoiceSummaryController {
public:
    explicit FakeSummary(CallLog &log) : log_(log) {}
    Money subTotal() const override { return subtotal; }
    // Worked out at each read, so it follows a change of either field: subtotal 5.00 and discount
    // 1.00 give 4.00. The result is not held at zero when the discount is the larger.
    Money payableTotal() const override { return subtotal - discount; }
    void setItemsCount(int count) override
    {
        itemsCount = count;
        log_ << QStringLiteral("summary.setItemsCount(%1)").arg(count);
    }
    void setSubtotal(Money value) override
    {
        subtotal = value;
        log_ << QStringLiteral("summary.setSubtotal(%1)").arg(money(value));
    }

    int itemsCount = 0;
    Money subtotal;
    Money discount; // an invoice-level adjustment

private:
    CallLog &log_;
};

struct CartLine {
    double price;
    int quantity;
};

class FakeOrders final : public InvoiceOrdersController {
public:
    // Turns each price into Money before multiplying, so the sum is built in Money and not in
    // double. Lines {2.5, 1} and {2.5, 2} give 2.50 + 5.00 = 7.50; an empty cart gives a default
    // Money.
    Money itemsSubtotal() const override
    {
        Money sum;
        for (const CartLine &line : lines)
            sum += moneyOf(line.price) * line.quantity;
        return sum;
    }
    // Counts units, not rows: quantities 1 and 2 give 3.
    int itemsQuantity() const override
    {
        int sum = 0;
        for (const CartLine &line : lines)
            sum += line.quantity;
        return sum;
    }

    std::vector<CartLine> lines;
};

class FakeCustomer final : public CustomerController {
public:
    explicit FakeCustomer(CallLog &log) : log_(log) {}
    void onInit() override { log_ << QStringLiteral("customer.onInit"); }
    void resetContact() override
    {
        selected = QStringLiteral("Walk-In Customer");
        log_ << QStringLiteral("customer.resetContact");
    }
    void setIsSellReturnValue() override { log_ << QStringLiteral("customer.setIsSellReturnValue"); }

    // Starts as something other than the walk-in customer, so that a reset is visible in the value
    // as well as in the log.
    QString selected = QStringLiteral("Regular Customer");

private:
    CallLog &log_;
};

// The invoice panel over a tiny cart: every change pushes count and subtotal to the summary,
// as the real one does.
class FakeInvoicePanel final : public HomeLeftController {
public:
    // Members are initialised in the order they are declared, and log_ comes last. The summary and
    // customer therefore take the parameter; passing log_ here would read a reference that is not
    // bound yet.
    explicit FakeInvoicePanel(CallLog &log) : summary(log), customer(log), log_(log) {}

    InvoiceSummaryController &invoiceSummaryController() override { return summary; }
    CustomerController &customerController() override { return customer; }
    InvoiceOrdersController &invoiceOrdersController() override { return orders; }

    void addProductToInvoice(const std::shared_ptr<const ProductUIModel> &product) override
    {
        // Logged before the refusal check, so a refused row still leaves its line, while the cart,
        // the summary and lastProduct stay as they were.
        log_ << QStringLiteral("panel.addProductToInvoice");
        if (refuseRows)
            throw std::invalid_argument("row refused");
        lastProduct = product;
        // The row is the same whatever the product: price 2.5, quantity 1. Two adds to an empty
        // cart give a count of 2 and a subtotal of 5.00; the product itself is kept just in
        // lastProduct.
        orders.lines.push_back({2.5, 1});
        push();
    }
    void onCancelInvoice() override
    {
        log_ << QStringLiteral("panel.onCancelInvoice");
        orders.lines.clear();
        // push() does not touch the discount, so it has to be cleared here. With a discount of
        // 1.00 left over, an empty cart would show a payable total of -1.00.
        summary.discount = Money();
        push();
    }
    // Brings the summary back in line after the cart lines were replaced from outside, as
    // FakeSellManager::onEditSell does without a push.
    void setItemsQuantityAndSubTotal() override
    {
        log_ << QStringLiteral("panel.setItemsQuantityAndSubTotal");
        push();
    }
    void onProductModifierChanged() override
    {
        log_ << QStringLiteral("panel.onProductModifierChanged");
        // Refreshes the subtotal alone and leaves itemsCount as it was, unlike push().
        summary.subtotal = orders.itemsSubtotal();
    }
    void refreshScreens() override { log_ << QStringLiteral("panel.refreshScreens"); }
    QString orderNo() const override { return QString(); }
    // This and resumeSuspended answer false and leave the cart alone. A test that needs a loaded
    // sale goes through FakeSellManager::editableSales.
    bool beginEditing(const SalePtr &) override { return false; }
    bool resumeSuspended(const SalePtr &) override { return false; }
    void onInit() override { log_ << QStringLiteral("panel.onInit"); }

    FakeSummary summary;
    FakeCustomer customer;
    FakeOrders orders;
    bool refuseRows = false;
    std::shared_ptr<const ProductUIModel> lastProduct;

private:
    // Copies count and subtotal into the summary's fields instead of calling its setters, so a
    // change of the cart logs the panel call without extra summary.* lines.
    void push()
    {
        summary.itemsCount = orders.itemsQuantity();
        summary.subtotal = orders.itemsSubtotal();
    }

    CallLog &log_;
};

class FakeCatalogue final : public HomeRightController {
public:
    explicit FakeCatalogue(CallLog &log) : log_(log) {}
    void onInit() override { log_ << QStringLiteral("catalogue.onInit"); }

private:
    CallLog &log_;
};

class FakeCheckoutPanel final : public InvoiceSideViewController {
public:
    explicit FakeCheckoutPanel(CallLog &log) : log_(log) {}
    void setPayableAmount(Money amount) override
    {
        payableAmount = amount;
        log_ << QStringLiteral("checkout.setPayableAmount(%1)").arg(money(amount));
    }
    void onConnectionChanged(bool isConnected) override
    {
        log_ << QStringLiteral("checkout.onConnectionChanged(%1)").arg(flag(isConnected));
    }
    void onUserClockStatusChanged(bool isClockedIn) override
    {
        log_ << QStringLiteral("checkout.onUserClockStatusChanged(%1)").arg(flag(isClockedIn));
    }
    void onInit() override { log_ << QStringLiteral("checkout.onInit"); }

    // An empty cart is worth zero, so the starting value of -1 lets a test tell "never set" from
    // "set to zero".
    Money payableAmount = Money::fromWhole(-1);

private:
    CallLog &log_;
};

class FakeHeader final : public ControlAppbarController {
public:
    explicit FakeHeader(CallLog &log) : log_(log) {}
    bool hasActiveInvoice() const override { return activeInvoice; }
    // A QCoro task starts running at the call, so the line is logged even if the caller drops the
    // task. This fake cannot show whether the caller waited; the ones that use oneTurn() can.
    QCoro::Task<> clockIn() override
    {
        log_ << QStringLiteral("header.clockIn");
        co_return;
    }
    // Ignores the delay it is given and answers false at once, so tests do not spend time here.
    QCoro::Task<bool> recheckRegisterBeforePrompt(std::chrono::milliseconds) override
    {
        log_ << QStringLiteral("header.recheckRegisterBeforePrompt");
        co_return false;
    }
    QCoro::Task<> refreshSession() override
    {
        log_ << QStringLiteral("header.refreshSession");
        co_return;
    }

    bool activeInvoice = false;

private:
    CallLog &log_;
};

// The push job's session-change mark, as the real one keeps it.
class FakePushJob final : public PosPushToOnlineSyncer {
public:
    // Listens to its own observable, because the code that changes it writes to the reference from
    // isOnline() and calls no method that could log. The callback captures this, so the object
    // must stay where it was built.
    explicit FakePushJob(CallLog &log) : log_(log)
    {
        onlineLog_ = online_.subscribe(
            [this](const bool &value) { log_ << QStringLiteral("push.isOnline(%1)").arg(flag(value)); });
    }
    Observable<bool> &isOnline() override { return online_; }
    bool beginSessionChange() override
    {
        // A refusal writes nothing to the log, so a push.beginSessionChange line means that the
        // mark was really taken. A second begin without an end between them is refused too.
        if (running || sessionChanging)
            return false;
        sessionChanging = true;
        log_ << QStringLiteral("push.beginSessionChange");
        return true;
    }
    // Clears the mark without asking whether it was set, and logs in either case. After a begin
    // that returned true, further begins are refused until this runs.
    void endSessionChange() override
    {
        sessionChanging = false;
        log_ << QStringLiteral("push.endSessionChange");
    }

    bool running = false;
    bool sessionChanging = false;

private:
    Observable<bool> online_{false};
    CallLog &log_;
    // Declared after online_ and log_, so it is destroyed before them and the callback goes away
    // while what it uses still exists.
    ObservableSubscription onlineLog_;
};

class FakeInvoiceManager final : public InvoiceManager {
public:
    explicit FakeInvoiceManager(CallLog &log) : log_(log) {}
    QCoro::Task<bool> onInvoiceSaved(QString invoiceNo) override
    {
        log_ << QStringLiteral("numbering.onInvoiceSaved(%1)").arg(invoiceNo);
        co_return true;
    }

private:
    CallLog &log_;
};

class FakeSellStore final : public BaseSellRepository {
public:
    // Looks the number up in the map the test filled; an unknown number is an ordinary failure
    // value and not an exception.
    Outcome<SellsRequestPtr> getSellById(const QString &invoiceNo) const override
    {
        const auto it = sales.find(invoiceNo);
        if (it == sales.end())
            return Outcome<SellsRequestPtr>::failure(businessFailure(QStringLiteral("No sell found")));
        return it->second;
    }

    // The store's other operations are not used by the manager.
    QCoro::Task<TextOutcome<NoValue>> cacheSell(SellRequestModelPtr) override { co_return unused<NoValue>(); }
    QCoro::Task<TextOutcome<NoValue>> deleteSell(QString) override { co_return unused<NoValue>(); }
    TextOutcome<PaginationDataModel<SellsRequestPtr>> getSells(const PaginationDataModel<SellsRequestPtr> &,
                                                               const RecentTransactionFilter &) const override
    {
        return unused<PaginationDataModel<SellsRequestPtr>>();
    }
    TextOutcome<PaginationDataModel<SellReturnRequestPtr>>
    getSellsReturn(const PaginationDataModel<SellReturnRequestPtr> &, const RecentTransactionFilter &) const override
    {
        return unused<PaginationDataModel<SellReturnRequestPtr>>();
    }
    // Has no failure to return, so it answers with an empty list.
    std::vector<SellReturnRequestPtr> getReturnsForSale(const SellsRequest &) const override { return {}; }
    TextOutcome<SellReturnRequestPtr> getSellReturnById(const QString &) const override
    {
        return unused<SellReturnRequestPtr>();
    }
    Outcome<std::int64_t> getLastInvoiceNo(const QString &) const override { return std::int64_t(0); }
    QCoro::Task<TextOutcome<NoValue>> cacheServerSale(SellsRequestPtr) override { co_return unused<NoValue>(); }

    // Keyed by invoice number. A test puts a sale here to make getSellById succeed.
    std::map<QString, SellsRequestPtr> sales;

private:
    // Builds the failure shared by the unused operations, so a call that reaches one comes back
    // with the text "not used" and not with an empty success.
    template <typename T>
    static TextOutcome<T> unused()
    {
        return TextOutcome<T>::failure(QStringLiteral("not used"));
    }
};

class FakeReceiptBuilder final : public SaleReceiptBuilder {
public:
    std::shared_ptr<const ReceiptModel> receiptForSale(const SellsRequest &sale) override
    {
        // Noted before the failure check, so a test can see which sale was asked for even when the
        // build throws. It is a bare address that keeps nothing alive: compare it, and follow it
        // only while the sale exists.
        builtFor = &sale;
        if (fail)
            throw std::runtime_error("no receipt context");
        // Each successful call makes a new receipt and keeps it, so a test can check that this
        // same object reached FakePrinter::printed. After a failure the previous receipt stays.
        receipt = standIn<ReceiptModel>();
        return receipt;
    }

    bool fail = false;
    const SellsRequest *builtFor = nullptr;
    std::shared_ptr<const ReceiptModel> receipt;
};

class FakePrinter final : public PrintReceiptUseCase {
public:
    explicit FakePrinter(CallLog &log) : log_(log) {}
    QCoro::Task<PrintReceiptOutcome> printReceipt(ReceiptModelPtr receipt) override
    {
        log_ << QStringLiteral("printer.printReceipt");
        // Stored before the wait and before the failure, so printed lists the attempts, including
        // those that end with "printer offline".
        printed.push_back(receipt);
        co_await oneTurn();
        // Thrown after the turn, so the error travels through the task to whoever awaits it and
        // does not come out of the call itself.
        if (fail)
            throw std::runtime_error("printer offline");
        co_return PrintReceiptOutcome::printed;
    }

    bool fail = false;
    std::vector<ReceiptModelPtr> printed;

private:
    CallLog &log_;
};

class FakeSellManager final : public SellManager {
public:
    explicit FakeSellManager(CallLog &log) : log_(log) {}

    void setFreeReturn(bool enabled) override
    {
        freeReturn = enabled;
        log_ << QStringLiteral("sell.setFreeReturn(%1)").arg(flag(enabled));
    }
    QCoro::Task<> onCreateSell(PaymentMethods method) override
    {
        // The method is logged as the number behind the enum value, so expected lines depend on
        // the values of PaymentMethods.
        log_ << QStringLiteral("sell.onCreateSell(%1)").arg(static_cast<int>(method));
        co_return;
    }
    QCoro::Task<> onDraftSell() override
    {
        log_ << QStringLiteral("sell.onDraftSell");
        co_return;
    }
    QCoro::Task<> onSellWithMultiplePayment(PaymentSellLines paymentLines) override
    {
        // Logs how many payment lines came, not what they hold: two lines give
        // "sell.onSellWithMultiplePayment(2 lines)".
        log_ << QStringLiteral("sell.onSellWithMultiplePayment(%1 lines)").arg(paymentLines.size());
        co_return;
    }
    QCoro::Task<> onDeleteSell(QString invoiceNo) override
    {
        log_ << QStringLiteral("sell.onDeleteSell(%1)").arg(invoiceNo);
        co_return;
    }
    QCoro::Task<> onEditSell(QString invoiceNo) override
    {
        log_ << QStringLiteral("sell.onEditSell(%1)").arg(invoiceNo);
        // The cart is replaced after this turn. A caller that reads the totals without awaiting
        // still sees the old lines.
        co_await oneTurn();
        // A known sale is loaded into the cart; an unknown one leaves the cart as it is.
        if (panel && editableSales.count(invoiceNo))
            panel->orders.lines = editableSales.at(invoiceNo);
        // Closes the pair that proves waiting: whatever the caller does after awaiting the edit
        // must be logged below this line. The summary still holds the old figures here, since the
        // lines were set without a push.
        log_ << QStringLiteral("sell.onEditSell done");
    }
    QCoro::Task<> onSellCreated(QString invoiceNo) override
    {
        log_ << QStringLiteral("sell.onSellCreated(%1)").arg(invoiceNo);
        co_await oneTurn();
        // A failure leaves the opening line in the log without its "done" line, and the exception
        // goes to the awaiting caller.
        if (failAfterSale)
            throw std::runtime_error("print offer failed");
        log_ << QStringLiteral("sell.onSellCreated done");
    }
    QCoro::Task<> onCreditSale(QString note) override
    {
        log_ << QStringLiteral("sell.onCreditSale(%1)").arg(note);
        co_return;
    }
    QCoro::Task<> onSuspendSell(QString note) override
    {
        log_ << QStringLiteral("sell.onSuspendSell(%1)").arg(note);
        co_return;
    }
    QCoro::Task<> onQuotation() override
    {
        log_ << QStringLiteral("sell.onQuotation");
        co_return;
    }
    void onResumeSuspended(const std::shared_ptr<const SellsRequest> &sale) override
    {
        resumed = sale;
        log_ << QStringLiteral("sell.onResumeSuspended");
    }
    // Writes nothing to the log; a test checks the two stored quantity arguments and the answer.
    // Both are stored before the wait, and INV-7 gives RN-INV-7, so the result always holds a
    // value.
    QCoro::Task<std::optional<QString>> onPartialReturn(QString invoiceNo, std::optional<ReturnQuantities> quantities,
                                                        std::optional<ReturnQuantities> serverReturned) override
    {
        returnQuantities = quantities;
        returnServerReturned = serverReturned;
        co_await oneTurn();
        co_return QStringLiteral("RN-") + invoiceNo;
    }

    bool freeReturn = false;
    bool failAfterSale = false;
    // Not owned, so the panel must outlive this object or at least its edits. While it is null,
    // onEditSell logs and waits but changes no cart.
    FakeInvoicePanel *panel = nullptr;
    // The cart lines to load for each invoice number. Numbers not listed here count as unknown
    // sales.
    std::map<QString, std::vector<CartLine>> editableSales;
    std::shared_ptr<const SellsRequest> resumed;
    std::optional<ReturnQuantities> returnQuantities;
    std::optional<ReturnQuantities> returnServerReturned;

private:
    CallLog &log_;
};

// The account's boxes: the pending-work answers are set by the test; clearing refuses while
// work is pending, as the box database does.
class FakeAccountBoxes final : public AccountBoxes {
public:
    explicit FakeAccountBoxes(CallLog &log) : log_(log) {}
    bool hasPendingSync() const override { return pendingSync; }
    bool hasUnsentUploads() const override { return unsentUploads; }
    int localDraftCount() const override { return drafts; }
    QString keptRecordNames() const override { return keptNames; }
    // With pendingSync set, onlyKept turns this answer to false while hasPendingSync() stays true.
    // Without pendingSync both are false.
    bool hasPendingSyncBesidesKept() const override { return pendingSync && !onlyKept; }
    QCoro::Task<> clearBoxes() override
    {
        log_ << QStringLiteral("boxes.clearBoxes");
        co_await oneTurn();
        // The flags are read after the turn, so a change made while the caller waits still counts.
        // Pending work blocks the clearing even when onlyKept is set, and refuseClear makes it
        // fail while hasPendingSync() still answers false.
        if (pendingSync || refuseClear)
            throw std::logic_error("Sync pending offline changes before changing accounts.");
        // Reached just on success, so after a refusal a test finds the log line but cleared still
        // false.
        cleared = true;
    }

    bool pendingSync = false;
    bool unsentUploads = false;
    int drafts = 0;
    bool refuseClear = false;
    bool cleared = false;
    // What is pending is only records the server refused, named so.
    bool onlyKept = false;
    QString keptNames;

private:
    CallLog &log_;
};

class FakeDemo final : public DemoEntry {
public:
    explicit FakeDemo(CallLog &log) : log_(log) {}
    QCoro::Task<bool> endDemoInsteadOfSignOut() override
    {
        log_ << QStringLiteral("demo.endDemoInsteadOfSignOut");
        co_await oneTurn();
        // Read after the turn and not reset, so repeated calls give the same answer until the test
        // changes the field.
        co_return active;
    }

    bool active = false;

private:
    CallLog &log_;
};

class FakeNavigator final : public RouteNavigator {
public:
    explicit FakeNavigator(CallLog &log) : log_(log) {}
    void replaceAll(const QString &route) override
    {
        // Drops the whole stack: /splash and /home become the one given route.
        stack = QStringList{route};
        log_ << QStringLiteral("navigator.replaceAll(%1)").arg(route);
    }

    // Starts two deep, so that replacing everything can be told apart from replacing just the top
    // route.
    QStringList stack{QStringLiteral("/splash"), QStringLiteral("/home")};

private:
    CallLog &log_;
};

} // namespace quillomar::test
