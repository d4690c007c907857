/*
 * Checks the delivery rules of the event bus: who receives a message, when, in what order and on
 * which thread. A test subscribes, fires, and then runs the event loop with drainEvents or
 * spinUntil, because fire itself calls no listener. The bus is reached through static functions
 * and shared by the tests, so each one keeps its subscriptions in local objects that end with it.
 * Events and checkout commands go through the same fire but are heard through separate views.
 */
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "features/sell/data/model/sells_request.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/stand_ins.h"
#include "support/uncaught_errors.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace quillomar {
namespace {

using test::drainEvents;

// Collects the text form of every event a listener receives.
struct Recorder {
    QStringList seen;
    // Keeps the listener registered for as long as the recorder lives. The handler captures this,
    // so a recorder must not be moved or copied once it listens.
    BusSubscription subscription;

    void listen(PosEventStream &stream)
    {
        subscription = stream.listen([this](const PosEventState &e) { seen << toString(e); });
    }
};

class EventBusTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone but before the fixture's members are, so
    // leftover messages are flushed while uncaughtErrors still exists and do not spill into the
    // next test.
    void TearDown() override { drainEvents(); }

    PosEventStream stream = EventBusDispatcher::stream();
    test::UncaughtErrors uncaughtErrors;
    // A short name for the list inside uncaughtErrors; it has to be declared after that member to
    // bind to a live object.
    QStringList &uncaught = uncaughtErrors.seen;

    const QString cancelText = QStringLiteral("PosEventState.cancelInvoice()");
    const QString editText = QStringLiteral("PosEventState.onEditSell(invoiceNo: INV-7)");
};

TEST_F(EventBusTest, DeliversLaterInPostingOrderToEveryListener)
{
    Recorder first, second;
    first.listen(stream);
    second.listen(stream);

    EventBusDispatcher::fire(pos_event::CancelInvoice{});
    EventBusDispatcher::fire(pos_event::OnEditSell{QStringLiteral("INV-7")});
    // Checked before the loop runs: both messages are posted by now, yet neither handler has been
    // called.
    EXPECT_TRUE(first.seen.isEmpty()) << "no listener may run inside fire";
    EXPECT_TRUE(second.seen.isEmpty());

    drainEvents();
    EXPECT_EQ(first.seen, QStringList({cancelText, editText}));
    EXPECT_EQ(second.seen, QStringList({cancelText, editText}));
}

TEST_F(EventBusTest, ListenerSubscribedAfterPostingMissesTheMessage)
{
    Recorder early, late;
    early.listen(stream);
    EventBusDispatcher::fire(pos_event::CancelInvoice{});
    late.listen(stream); // before delivery, but after posting
    EventBusDispatcher::fire(pos_event::OnEditSell{QStringLiteral("INV-7")});
    drainEvents();

    EXPECT_EQ(early.seen, QStringList({cancelText, editText}));
    // The receivers are settled when a message is posted, not when it is delivered. The late
    // listener was there for the second post alone, so it gets one message and the early one gets
    // two.
    EXPECT_EQ(late.seen, QStringList({editText}));
}

TEST_F(EventBusTest, MessagePostedWhileNobodyListensIsLost)
{
    // Guards the premise of the test: a subscription left over from elsewhere would mean that
    // somebody was listening after all.
    ASSERT_EQ(EventBusDispatcher::eventBus().listenerCount(), 0);
    EventBusDispatcher::fire(pos_event::OnLogOut{});
    Recorder late;
    late.listen(stream);
    drainEvents();
    EXPECT_TRUE(late.seen.isEmpty());
}

TEST_F(EventBusTest, ListenerSubscribedInsideHandlerGetsOnlyLaterMessages)
{
    // Declared before outer, whose handler refers to it, so outer is destroyed first and cannot
    // call into a dead recorder.
    Recorder inner;
    BusSubscription outer = stream.listen([&](const PosEventState &e) {
        if (std::holds_alternative<pos_event::CancelInvoice>(e))
            inner.listen(stream);
    });
    EventBusDispatcher::fire(pos_event::CancelInvoice{});
    EventBusDispatcher::fire(pos_event::OnEditSell{QStringLiteral("INV-7")});
    drainEvents();
    EXPECT_TRUE(inner.seen.isEmpty()) << "both were posted before it subscribed";

    // Shows that the inner subscription does work: it missed the two earlier messages because of
    // their timing, and this third one arrives.
    EventBusDispatcher::fire(pos_event::OnLogOut{});
    drainEvents();
    EXPECT_EQ(inner.seen, QStringList({QStringLiteral("PosEventState.onLogOut()")}));
}

TEST_F(EventBusTest, ThrowingHandlerStopsNeitherOtherListenersNorItsOwnNextMessages)
{
    QStringList throwerSaw;
    BusSubscription thrower = stream.listen([&](const PosEventState &e) {
        // Noted before the throw, so the list also holds the message whose handling failed.
        throwerSaw << toString(e);
        if (std::holds_alternative<pos_event::CancelInvoice>(e))
            throw std::runtime_error("cart refused");
    });
    Recorder other;
    other.listen(stream);

    EventBusDispatcher::fire(pos_event::CancelInvoice{});
    EventBusDispatcher::fire(pos_event::OnEditSell{QStringLiteral("INV-7")});
    drainEvents();

    EXPECT_EQ(throwerSaw, QStringList({cancelText, editText}));
    EXPECT_EQ(other.seen, QStringList({cancelText, editText}));
    // The exception ends up once in the collector of uncaught errors; it does not come out of
    // drainEvents and does not end the subscription.
    EXPECT_EQ(uncaught, QStringList({QStringLiteral("cart refused")}));
    EXPECT_TRUE(thrower.isActive());
}

TEST_F(EventBusTest, HandlerThatPostsIsNotReenteredAndSeesItsEventAfterReturning)
{
    QStringList log;
    BusSubscription sub = stream.listen([&](const PosEventState &e) {
        log << QStringLiteral("begin ") + toString(e);
        // Posts from inside a handler. The posted OnPrintSell does not match this condition, so
        // the chain stops after one step. Re-entry would log begin, begin, end, end; the expected
        // order is begin, end, begin, end.
        if (std::holds_alternative<pos_event::OnSellCreated>(e))
            EventBusDispatcher::fire(pos_event::OnPrintSell{QStringLiteral("INV-1")});
        log << QStringLiteral("end");
    });
    EventBusDispatcher::fire(pos_event::OnSellCreated{QStringLiteral("INV-1"), false});
    drainEvents();
    EXPECT_EQ(log, QStringList({QStringLiteral("begin PosEventState.onSellCreated(invoiceNo: INV-1, isSynced: false)"),
                                QStringLiteral("end"),
                                QStringLiteral("begin PosEventState.onPrintSell(invoiceNo: INV-1)"),
                                QStringLiteral("end")}));
}

TEST_F(EventBusTest, CancelledOrDestroyedSubscriptionGetsNothingMore)
{
    Recorder cancelled;
    cancelled.listen(stream);
    int destroyedCalls = 0;
    // Held by pointer so that the test can destroy it at a chosen moment, between posting and
    // delivery.
    auto destroyed = std::make_unique<BusSubscription>(
        stream.listen([&](const PosEventState &) { ++destroyedCalls; }));

    EventBusDispatcher::fire(pos_event::CancelInvoice{}); // already queued for both
    cancelled.subscription.cancel();
    destroyed.reset();
    drainEvents();

    EXPECT_TRUE(cancelled.seen.isEmpty());
    EXPECT_EQ(destroyedCalls, 0);
    // Both ways of ending must also take the listener off the bus. The fixture's own stream does
    // not count as a listener.
    EXPECT_EQ(EventBusDispatcher::eventBus().listenerCount(), 0);
}

TEST_F(EventBusTest, HandlerRunningNestedEventLoopDoesNotHoldUpOthersOrReorder)
{
    // A handler that opens a modal dialog spins a nested event loop; the other listener must
    // still get every message, in order, while it waits.
    Recorder other;
    QStringList modalSaw;
    BusSubscription modal = stream.listen([&](const PosEventState &e) {
        modalSaw << toString(e);
        if (std::holds_alternative<pos_event::CancelInvoice>(e)) {
            QEventLoop dialog;
            // The zero timer fires inside the nested loop and keeps it turning until the other
            // listener has both messages. If the open dialog held that listener up, the wait would
            // run into its limit and fail the expectation instead of hanging.
            QTimer::singleShot(0, &dialog, [&] {
                EXPECT_TRUE(test::spinUntil([&] { return other.seen.size() == 2; }, 2000));
                dialog.quit();
            });
            dialog.exec();
        }
    });
    // Subscribed after the modal one, so a bus that simply called its listeners one after another
    // would not reach this one until the dialog had closed.
    other.listen(stream);

    EventBusDispatcher::fire(pos_event::CancelInvoice{});
    EventBusDispatcher::fire(pos_event::OnEditSell{QStringLiteral("INV-7")});
    drainEvents();

    EXPECT_EQ(other.seen, QStringList({cancelText, editText}));
    EXPECT_EQ(modalSaw, QStringList({cancelText, editText}));
}

TEST_F(EventBusTest, CommandsReachOnlyTheCommandViewAndEventsOnlyTheEventView)
{
    Recorder events;
    events.listen(stream);
    std::vector<CheckoutCommand> commands;
    BusSubscription commandSub =
        EventBusDispatcher::commands().listen([&](const CheckoutCommand &c) { commands.push_back(c); });

    // The event is posted between two commands, so the test shows both the separation of the views
    // and that the commands keep their order around it.
    EventBusDispatcher::fire(CreditSaleCommand{QStringLiteral("pay Friday")});
    EventBusDispatcher::fire(pos_event::CancelInvoice{});
    EventBusDispatcher::fire(QuotationCommand{});
    drainEvents();

    EXPECT_EQ(events.seen, QStringList({cancelText}));
    EXPECT_EQ(commands, std::vector<CheckoutCommand>({CreditSaleCommand{QStringLiteral("pay Friday")},
                                                      QuotationCommand{}}));
}

TEST_F(EventBusTest, CommandsCompareByTheirFieldsAndTheSaleRecord)
{
    const auto sale = test::standIn<SellsRequest>();
    const auto otherSale = test::standIn<SellsRequest>();
    struct Pair {
        CheckoutCommand a, b;
        bool equal;
    };
    // The rows cover equal and different text, the same text in two kinds of command, a command
    // without fields, and a sale record compared with itself and with another one.
    const std::vector<Pair> pairs = {
        {SuspendSaleCommand{"x"}, SuspendSaleCommand{"x"}, true},
        {SuspendSaleCommand{"x"}, SuspendSaleCommand{"y"}, false},
        {SuspendSaleCommand{"x"}, CreditSaleCommand{"x"}, false},
        {QuotationCommand{}, QuotationCommand{}, true},
        {ResumeSuspendedSaleCommand{sale}, ResumeSuspendedSaleCommand{sale}, true},
        {ResumeSuspendedSaleCommand{sale}, ResumeSuspendedSaleCommand{otherSale}, false},
    };
    // The printed indexes tell the kind of each command: different numbers mean different kinds,
    // equal ones point to a difference in the fields.
    for (const Pair &p : pairs)
        EXPECT_EQ(p.a == p.b, p.equal) << p.a.index() << " vs " << p.b.index();
}

TEST_F(EventBusTest, MessagesWithoutTheirRecordAreRefusedAtThePosterAndNeverDelivered)
{
    Recorder events;
    events.listen(stream);
    int commandCalls = 0;
    BusSubscription commandSub = EventBusDispatcher::commands().listen([&](const CheckoutCommand &) { ++commandCalls; });

    // The error must come out of fire itself, where the poster can still handle it, and not later
    // in some listener.
    EXPECT_THROW(EventBusDispatcher::fire(ResumeSuspendedSaleCommand{nullptr}), std::invalid_argument);
    EXPECT_THROW(EventBusDispatcher::fire(pos_event::AddProductToInvoice{nullptr}), std::invalid_argument);
    // One null among otherwise good payment lines is enough for a refusal. The message is built
    // inside the macro, so a throw while building it counts as well.
    EXPECT_THROW(EventBusDispatcher::fire(pos_event::OnSellWithMultiplePayment::of(
                     {test::standIn<PaymentSellLine>(), nullptr})),
                 std::invalid_argument);
    // Gives anything queued before the throw a chance to arrive; the checks below would then fail.
    drainEvents();

    EXPECT_TRUE(events.seen.isEmpty());
    EXPECT_EQ(commandCalls, 0);
}

TEST_F(EventBusTest, PostFromAnotherThreadArrivesOnTheBusThread)
{
    // Serves as the result and as the sign that delivery has happened.
    QThread *deliveredOn = nullptr;
    BusSubscription sub = stream.listen([&](const PosEventState &) { deliveredOn = QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([] {
        EventBusDispatcher::fire(pos_event::OnSyncComplete{});
    }));
    worker->start();
    // Blocks this thread until the worker has finished, so the post is complete before the loop
    // runs here, and the QThread is not destroyed while running.
    worker->wait();
    ASSERT_TRUE(test::spinUntil([&] { return deliveredOn != nullptr; }, 2000));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

} // namespace
} // namespace quillomar
