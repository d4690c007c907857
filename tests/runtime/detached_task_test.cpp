/*
 * Starts coroutines that nobody awaits and checks that what they throw lands in the list filled by
 * the uncaught-error hook, in the order the throws happen.
 */
#include "runtime/detached_task.h"
#include "support/async.h"
#include "support/uncaught_errors.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace quillomar {
namespace {

class DetachedTaskTest : public ::testing::Test {
protected:
    test::UncaughtErrors uncaught;
    // Refers into uncaught, so it has to stay declared after it.
    QStringList &reported = uncaught.seen;
};

QCoro::Task<> failAfterPause(bool *resumed)
{
    QTimer timer;
    timer.start(std::chrono::milliseconds(5));
    co_await timer;
    *resumed = true;
    throw std::runtime_error("late failure");
}

QCoro::Task<int> failAtOnce()
{
    throw std::runtime_error("early failure");
    // Never reached, but it makes this function a coroutine, so the throw is kept in the task
    // instead of leaving the call.
    co_return 0;
}

TEST_F(DetachedTaskTest, EscapedErrorsReachTheUncaughtErrorHookWhenTheyHappen)
{
    bool resumed = false;
    startDetached(failAfterPause(&resumed));
    startDetached(failAtOnce());
    // The lambda has no co_ keyword: it is a plain function that throws before any task exists,
    // which is why startDetached is handed the callable and not a task.
    startDetached([]() -> QCoro::Task<> { throw std::runtime_error("no task made"); });
    EXPECT_EQ(reported, QStringList({"early failure", "no task made"})) << "the paused one has not failed yet";

    ASSERT_TRUE(test::spinUntil([&] { return resumed; }, 2000));
    test::drainEvents();
    EXPECT_EQ(reported, QStringList({"early failure", "no task made", "late failure"}));
}

} // namespace
} // namespace quillomar
