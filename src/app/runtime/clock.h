#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

// A timer whose time comes from a Clock, so that tests can move time on instead of waiting.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override = default;

    // Starts (or restarts) the timer; it fires once, or every interval when repeating.
    virtual void start(qint64 intervalMs, bool repeating = false) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // Calls fn on every timeout.
    void onTimeout(std::function<void()> fn);

Q_SIGNALS:
    void timeout();
};

// Wall-clock time, a monotonic counter and timers. The process uses Clock::current(), which
// is the system clock unless a test installs another.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 elapsedMs() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    // A coroutine pause of ms milliseconds on this clock.
    QCoro::Task<> delay(qint64 ms);

    static Clock &system();
    static Clock &current();
    // Installs a clock for the whole process (nullptr restores the system clock).
    static void setCurrent(Clock *clock);
};

// A clock whose time only moves when advance() is called; due timers fire in time order.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    ~FakeClock() override;

    QDateTime now() const override;
    qint64 elapsedMs() const override { return elapsed_; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void setNow(const QDateTime &now);
    // Moves time on by ms, firing each due timer at its own moment.
    void advance(qint64 ms);
    int activeTimerCount() const;

private:
    class Timer;
    friend class Timer;
    QDateTime start_;
    qint64 elapsed_ = 0;
    std::vector<Timer *> timers_;
};

} // namespace quillomar
