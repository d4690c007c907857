#pragma once

#include "runtime/clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quillomar::test {

// A clock that moves only when told (a FakeClock) and notes what its timers are set to, so that
// a test waits for the code under test to set a timer (a throttled page's wait beginning, a
// request's watch moving on once its request left) instead of guessing how long that takes.
class WatchedClock final : public Clock {
public:
    WatchedClock() = default;
    WatchedClock(const WatchedClock &) = delete;
    WatchedClock &operator=(const WatchedClock &) = delete;
    // A timer that outlives the clock (a request still running after the test) notes nothing.
    ~WatchedClock() override
    {
        for (Timer *timer : timers_)
            timer->clock_ = nullptr;
    }

    QDateTime now() const override { return fake.now(); }
    qint64 elapsedMs() const override { return fake.elapsedMs(); }
    std::unique_ptr<ClockTimer> createTimer() override { return std::make_unique<Timer>(this, fake.createTimer()); }

    // Whether a timer was started that is due `ms` from now.
    bool startedDueIn(qint64 ms) const
    {
        return std::find(due_.begin(), due_.end(), fake.elapsedMs() + ms) != due_.end();
    }
    // Whether one timer was started or stopped `times` times or more (a timer set once more
    // after its first start shows that its owner moved on to another step).
    bool aTimerWasSet(int times) const { return mostSettings_ >= times; }

    FakeClock fake;

private:
    class Timer final : public ClockTimer {
    public:
        Timer(WatchedClock *clock, std::unique_ptr<ClockTimer> inner) : clock_(clock), inner_(std::move(inner))
        {
            clock_->timers_.push_back(this);
            connect(inner_.get(), &ClockTimer::timeout, this, &ClockTimer::timeout);
        }
        ~Timer() override
        {
            if (clock_)
                std::erase(clock_->timers_, this);
        }
        void start(qint64 intervalMs, bool repeating) override
        {
            if (clock_)
                clock_->due_.push_back(clock_->fake.elapsedMs() + std::max<qint64>(intervalMs, 0));
            noteSetting();
            inner_->start(intervalMs, repeating);
        }
        void stop() override
        {
            noteSetting();
            inner_->stop();
        }
        bool isActive() const override { return inner_->isActive(); }

        WatchedClock *clock_;

    private:
        void noteSetting()
        {
            ++settings_;
            if (clock_)
                clock_->mostSettings_ = std::max(clock_->mostSettings_, settings_);
        }

        std::unique_ptr<ClockTimer> inner_;
        int settings_ = 0;
    };

    std::vector<qint64> due_;
    std::vector<Timer *> timers_;
    int mostSettings_ = 0;
};

} // namespace quillomar::test
