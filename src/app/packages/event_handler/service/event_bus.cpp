#include "packages/event_handler/service/event_bus.h"

#include "runtime/uncaught_error.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace quillomar {

namespace detail {
struct BusListenerSlot {
    // Shared so that a listener that cancels itself while running is not destroyed under it.
    std::shared_ptr<const EventBus::Listener> listener;
    bool active = true;
};
} // namespace detail

namespace {
const QEvent::Type deliverEventType = static_cast<QEvent::Type>(QEvent::registerEventType());
}

// Receives the deferred "deliver now" calls on the bus's thread.
class EventBus::Pump final : public QObject {
public:
    explicit Pump(EventBus &bus) : bus_(bus) {}

    bool event(QEvent *event) override
    {
        if (event->type() != deliverEventType)
            return QObject::event(event);
        bus_.deliverPending();
        return true;
    }

private:
    EventBus &bus_;
};

BusSubscription &BusSubscription::operator=(BusSubscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        slot_ = std::move(other.slot_);
    }
    return *this;
}

void BusSubscription::cancel()
{
    if (const auto slot = slot_.lock()) {
        slot->active = false;
        slot->listener.reset();
    }
    slot_.reset();
}

bool BusSubscription::isActive() const
{
    const auto slot = slot_.lock();
    return slot && slot->active;
}

EventBus::EventBus() : pump_(new Pump(*this))
{
    // Listeners run on the UI thread, even when the bus is first touched from another one.
    if (const QCoreApplication *app = QCoreApplication::instance())
        pump_->moveToThread(app->thread());
}

EventBus::~EventBus()
{
    delete pump_;
}

BusSubscription EventBus::listen(Listener listener)
{
    prune();
    auto slot = std::make_shared<detail::BusListenerSlot>();
    slot->listener = std::make_shared<const Listener>(std::move(listener));
    slots_.push_back(slot);
    return BusSubscription(slot);
}

int EventBus::listenerCount() const
{
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                          [](const auto &slot) { return slot->active; }));
}

void EventBus::post(BusMessage message)
{
    if (QThread::currentThread() != pump_->thread()) {
        QMetaObject::invokeMethod(
            pump_, [this, message = std::move(message)]() mutable { post(std::move(message)); },
            Qt::QueuedConnection);
        return;
    }
    prune();
    if (slots_.empty())
        return;
    // The listeners of this moment are fixed now: a later subscriber does not get it.
    const auto shared = std::make_shared<const BusMessage>(std::move(message));
    for (const auto &slot : slots_)
        pending_.push_back(Delivery{slot, shared});
    schedule();
}

void EventBus::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QCoreApplication::postEvent(pump_, new QEvent(deliverEventType), Qt::HighEventPriority);
}

void EventBus::deliverPending()
{
    scheduled_ = false;
    // Deliver what was waiting when this turn began; messages posted by the listeners now run
    // on the next turn, so a listener that keeps posting cannot starve the event loop.
    std::size_t budget = pending_.size();
    while (budget-- > 0 && !pending_.empty()) {
        Delivery delivery = std::move(pending_.front());
        pending_.pop_front();
        // A listener may run a nested event loop (a modal dialog); the rest must still arrive,
        // in order, meanwhile.
        if (!pending_.empty())
            schedule();
        if (!delivery.slot->active)
            continue;
        const auto listener = delivery.slot->listener;
        if (!listener)
            continue;
        try {
            (*listener)(*delivery.message);
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }
}

void EventBus::prune()
{
    std::erase_if(slots_, [](const auto &slot) { return !slot->active; });
}

} // namespace quillomar
