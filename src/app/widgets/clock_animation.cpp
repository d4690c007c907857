#include "widgets/clock_animation.h"

#include "runtime/clock.h"

#include <cmath>

namespace quillomar {

namespace {
// About sixty frames a second.
constexpr qint64 kFrameMs = 16;
} // namespace

ClockAnimation::ClockAnimation(QObject *parent) : QObject(parent) {}

ClockAnimation::~ClockAnimation() = default;


double ClockAnimation::value() const
{
    if (!isAnimating() || !clock_ || spanMs_ <= 0)
        return value_;
    const qint64 elapsed = clock_->elapsedMs() - startMs_;
    if (elapsed >= spanMs_)
        return to_;
    return from_ + (to_ - from_) * (static_cast<double>(elapsed) / static_cast<double>(spanMs_));
}

void ClockAnimation::forward()
{
    animateTo(1.0, Status::forward, Status::completed);
}

void ClockAnimation::reverse()
{
    animateTo(0.0, Status::reverse, Status::dismissed);
}

void ClockAnimation::animateTo(double target, Status running, Status done)
{
    value_ = value();
    if (timer_)
        timer_->stop();
    const qint64 span = std::llround(static_cast<double>(duration_) * std::abs(target - value_));
    if (span <= 0) {
        const bool moved = value_ != target;
        value_ = target;
        if (moved)
            Q_EMIT valueChanged(value_);
        setStatus(done);
        return;
    }
    // A fresh timer for every run, on the clock that is current now. The old one may be the
    // very timer whose tick led here, so it is let go of later rather than destroyed now.
    Clock &clock = Clock::current();
    if (timer_)
        timer_.release()->deleteLater();
    clock_ = &clock;
    timer_ = clock.createTimer();
    timer_->onTimeout([this] { tick(); });
    from_ = value_;
    to_ = target;
    startMs_ = clock.elapsedMs();
    spanMs_ = span;
    setStatus(running);
    scheduleTick();
}

void ClockAnimation::scheduleTick()
{
    const qint64 remaining = spanMs_ - (clock_->elapsedMs() - startMs_);
    timer_->start(qBound<qint64>(0, remaining, kFrameMs), false);
}

void ClockAnimation::tick()
{
    if (!isAnimating())
        return;
    const double v = value();
    const bool finished = clock_->elapsedMs() - startMs_ >= spanMs_;
    value_ = v;
    Q_EMIT valueChanged(value_);
    if (finished)
        setStatus(to_ >= 1.0 ? Status::completed : Status::dismissed);
    else
        scheduleTick();
}

void ClockAnimation::setStatus(Status status)
{
    if (status_ == status)
        return;
    status_ = status;
    Q_EMIT statusChanged(status_);
}

} // namespace quillomar
