/*
 * Provides real time through Qt timers and a hand-driven time for tests behind the same interface.
 * Code asks for the current clock, which is the installed one or else the system's, and pauses by
 * awaiting a timer made by that clock. Hand-driven timers enter themselves in their clock's list,
 * and advancing the clock fires them synchronously from there.
 */
#include "runtime/clock.h"

#include "runtime/process_singletons.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace quillomar {

void ClockTimer::onTimeout(std::function<void()> fn)
{
    connect(this, &ClockTimer::timeout, this, std::move(fn));
}

namespace {

class SystemTimer final : public ClockTimer {
public:
    SystemTimer()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(qint64 intervalMs, bool repeating) override
    {
        timer_.setSingleShot(!repeating);
        // QTimer takes an int, so a negative interval becomes 0 and one beyond 2147483647 ms is
        // capped there.
        timer_.start(static_cast<int>(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max())));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class SystemClock final : public Clock {
public:
    SystemClock() { elapsed_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override { return elapsed_.elapsed(); }
    std::unique_ptr<ClockTimer> createTimer() override { return std::make_unique<SystemTimer>(); }

private:
    QElapsedTimer elapsed_;
};


} // namespace

QCoro::Task<> Clock::delay(qint64 ms)
{
    // The coroutine frame owns the timer, which keeps it alive until the timeout resumes it.
    auto timer = createTimer();
    timer->start(ms, false);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

Clock &Clock::current()
{
    Clock *installed = processSingletons().clock;
    return installed ? *installed : system();
}

void Clock::setCurrent(Clock *clock)
{
    processSingletons().clock = clock;
}

class FakeClock::Timer final : public ClockTimer {
public:
    explicit Timer(FakeClock *clock) : clock_(clock) { clock_->timers_.push_back(this); }
    ~Timer() override
    {
        if (clock_) {
            auto &v = clock_->timers_;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
    }
    void start(qint64 intervalMs, bool repeating) override
    {
        // A timer that outlived its clock (a request still running after a test's clock was
        // dropped) never fires.
        if (!clock_) {
            active_ = false;
            return;
        }
        interval_ = std::max<qint64>(intervalMs, 0);
        repeating_ = repeating;
        due_ = clock_->elapsed_ + interval_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    FakeClock *clock_;
    qint64 interval_ = 0;
    qint64 due_ = 0;
    bool repeating_ = false;
    bool active_ = false;
};

FakeClock::FakeClock(QDateTime start) : start_(std::move(start)) {}

FakeClock::~FakeClock()
{
    // Timers may outlive the clock; clearing their pointer keeps their destructors away from the
    // destroyed list.
    for (Timer *t : timers_)
        t->clock_ = nullptr;
}

QDateTime FakeClock::now() const
{
    return start_.addMSecs(elapsed_);
}

std::unique_ptr<ClockTimer> FakeClock::createTimer()
{
    return std::make_unique<Timer>(this);
}

void FakeClock::setNow(const QDateTime &now)
{
    // Shifts only the wall time, leaving elapsed time and due moments alone: with 5000 ms elapsed,
    // setting 10:00:00 stores 09:59:55.
    start_ = now.addMSecs(-elapsed_);
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = elapsed_ + std::max<qint64>(ms, 0);
    // The list is searched afresh each round because a handler may start, stop, create or destroy
    // timers. A 100 ms repeating timer advanced by 250 fires at 100 and 200, then stays due at
    // 300.
    for (;;) {
        Timer *next = nullptr;
        for (Timer *t : timers_) {
            // The strict comparison lets the timer created first win when two are due together.
            if (t->active_ && t->due_ <= target && (!next || t->due_ < next->due_))
                next = t;
        }
        if (!next)
            break;
        elapsed_ = std::max(elapsed_, next->due_);
        // State is updated before the signal, so a handler can stop or restart its own timer. The
        // 1 ms minimum stops a zero-interval repeating timer from looping here forever.
        if (next->repeating_)
            next->due_ = elapsed_ + std::max<qint64>(next->interval_, 1);
        else
            next->active_ = false;
        Q_EMIT next->timeout();
    }
    elapsed_ = target;
}

int FakeClock::activeTimerCount() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](Timer *t) { return t->active_; }));
}

} // namespace quillomar
