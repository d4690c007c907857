#pragma once

#include <QObject>

#include <memory>

namespace quillomar {

class Clock;
class ClockTimer;

// A linear animation of a value between 0 and 1 whose time comes from Clock::current(), so
// tests move it with a FakeClock. Like a slide controller: forward() and reverse() start from
// the current value and take the share of the duration that the remaining distance needs; a
// zero duration jumps to the end at once.
class ClockAnimation : public QObject {
    Q_OBJECT
public:
    enum class Status { dismissed, forward, reverse, completed };

    explicit ClockAnimation(QObject *parent = nullptr);
    ~ClockAnimation() override;

    void setDuration(qint64 ms) { duration_ = qMax<qint64>(ms, 0); }
    qint64 duration() const { return duration_; }

    // The value at this moment of the clock.
    double value() const;
    Status status() const { return status_; }
    bool isAnimating() const { return status_ == Status::forward || status_ == Status::reverse; }

    void forward();
    void reverse();

Q_SIGNALS:
    void valueChanged(double value);
    void statusChanged(quillomar::ClockAnimation::Status status);

private:
    void animateTo(double target, Status running, Status done);
    void tick();
    void scheduleTick();
    void setStatus(Status status);

    std::unique_ptr<ClockTimer> timer_;
    Clock *clock_ = nullptr;
    qint64 duration_ = 0;
    double from_ = 0;
    double to_ = 0;
    double value_ = 0;
    qint64 startMs_ = 0;
    qint64 spanMs_ = 0;
    Status status_ = Status::dismissed;
};

} // namespace quillomar
