/*
 * Drives coroutines that append to a log while they wait on a latch or for a turn in a queue, and
 * compares the log after each step. Nothing is awaited by the test itself: it sets a latch, drains
 * the event loop so that the waiters resume, and then looks. The order of the log entries is the
 * proof of who ran when.
 */
#include "runtime/detached_task.h"
#include "runtime/latch.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quillomar {
namespace {

// The latch is taken by value, and the copy shares its state with the caller's, so a set made
// there resumes this coroutine. The list is a reference and has to outlive it.
QCoro::Task<> awaitInto(Latch<int> latch, std::vector<QString> &seen, QString name)
{
    const int value = co_await latch;
    seen.push_back(name + QString::number(value));
}

TEST(Latch, WaitersResumeInArrivalOrderAfterTheSetterAndLateComersGoOnAtOnce)
{
    Latch<int> latch;
    std::vector<QString> seen;
    startDetached(awaitInto(latch, seen, QStringLiteral("a")));
    startDetached(awaitInto(latch, seen, QStringLiteral("b")));
    EXPECT_TRUE(seen.empty());

    latch.set(7);
    latch.set(8); // only the first result counts
    EXPECT_TRUE(seen.empty()) << "nobody resumes inside the code that sets the result";
    test::drainEvents();
    EXPECT_EQ(seen, (std::vector<QString>{"a7", "b7"}));

    // The result is already there, so the coroutine does not suspend and c7 is logged before
    // startDetached returns, without a drain.
    startDetached(awaitInto(latch, seen, QStringLiteral("c")));
    EXPECT_EQ(seen.back(), QStringLiteral("c7"));
}

QCoro::Task<> operation(TurnQueue &queue, Latch<> release, std::vector<QString> &log, QString name, bool fail)
{
    // The turn is held as a local until the coroutine ends, by its last line or by the throw, and
    // only then does the next operation get past take().
    const TurnQueue::Turn turn = co_await queue.take();
    log.push_back(name + QStringLiteral(" starts"));
    co_await release;
    log.push_back(name + QStringLiteral(" ends"));
    if (fail)
        throw std::runtime_error("failed operation");
}

TEST(TurnQueue, OperationsRunOneAtATimeInArrivalOrderAndAFailureEndsOnlyItsOwnTurn)
{
    TurnQueue queue;
    Latch<> first, second, third;
    std::vector<QString> log;
    // Awaiting the task rethrows its error here, so the planned failure does not escape the
    // detached coroutine. The lambda captures nothing, so its coroutine depends on no lambda
    // object.
    auto swallow = [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::runtime_error &) {
        }
    };
    startDetached(swallow(operation(queue, first, log, QStringLiteral("1"), true)));
    startDetached(swallow(operation(queue, second, log, QStringLiteral("2"), false)));
    startDetached(swallow(operation(queue, third, log, QStringLiteral("3"), false)));
    test::drainEvents();
    EXPECT_EQ(log, (std::vector<QString>{"1 starts"}));

    third.set(); // the third may end as soon as it starts, but it waits for its turn
    // Operation 1 now ends by its throw and 2 starts, but 2 waits for its own latch, which keeps 3
    // queued although its latch is set.
    first.set();
    test::drainEvents();
    EXPECT_EQ(log, (std::vector<QString>{"1 starts", "1 ends", "2 starts"}));

    second.set();
    test::drainEvents();
    EXPECT_EQ(log, (std::vector<QString>{"1 starts", "1 ends", "2 starts", "2 ends", "3 starts", "3 ends"}));
}

} // namespace
} // namespace quillomar
