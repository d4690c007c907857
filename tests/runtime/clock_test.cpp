// The fake clock's timers: one that outlives its clock (a request still running after a test
// dropped the clock) is inert instead of touching the freed clock.
#include "runtime/clock.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

TEST(FakeClockTimer, ATimerThatOutlivesItsClockNeverRuns)
{
    std::unique_ptr<ClockTimer> timer;
    {
        FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        timer = clock.createTimer();
        timer->start(100, false);
        EXPECT_TRUE(timer->isActive());
    }
    timer->start(100, false);
    EXPECT_FALSE(timer->isActive());
    timer->stop();
}

} // namespace
} // namespace quillomar::test
