#pragma once

#include "packages/event_handler/core/checkout_command.h"
#include "packages/event_handler/core/pos_event_state.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quillomar {

// Everything that travels on the bus: an application event or a checkout command.
using BusMessage = std::variant<PosEventState, CheckoutCommand>;

namespace detail {
struct BusListenerSlot;
}

// A listener's hold on the bus. Cancelling it (or destroying it) stops delivery at once, also
// of messages that were posted but not yet delivered. Move-only.
class [[nodiscard]] BusSubscription {
public:
    BusSubscription() = default;
    ~BusSubscription() { cancel(); }
    BusSubscription(BusSubscription &&other) noexcept = default;
    BusSubscription &operator=(BusSubscription &&other) noexcept;
    BusSubscription(const BusSubscription &) = delete;
    BusSubscription &operator=(const BusSubscription &) = delete;

    void cancel();
    bool isActive() const;

private:
    friend class EventBus;
    explicit BusSubscription(std::weak_ptr<detail::BusListenerSlot> slot) : slot_(std::move(slot)) {}

    std::weak_ptr<detail::BusListenerSlot> slot_;
};

// A broadcast channel on the UI thread.
//
// post only appends: every listener subscribed at that moment receives the message later, on
// the next turn of the event loop (ahead of events already waiting), in the order of posting,
// listeners in the order they subscribed. A message posted while nobody listens is dropped;
// a listener that subscribes later never sees it. An exception that escapes a listener goes to
// the uncaught-error hook; the listener stays subscribed and later messages still arrive.
// Posting from another thread hands the message to the bus's own thread first.
class EventBus {
public:
    using Listener = std::function<void(const BusMessage &)>;

    EventBus();
    ~EventBus();
    EventBus(const EventBus &) = delete;
    EventBus &operator=(const EventBus &) = delete;

    void post(BusMessage message);
    BusSubscription listen(Listener listener);

    int listenerCount() const;

private:
    class Pump;
    struct Delivery {
        std::shared_ptr<detail::BusListenerSlot> slot;
        std::shared_ptr<const BusMessage> message;
    };

    void schedule();
    void deliverPending();
    void prune();

    std::vector<std::shared_ptr<detail::BusListenerSlot>> slots_;
    std::deque<Delivery> pending_;
    bool scheduled_ = false;
    Pump *pump_ = nullptr;
};

// A typed view over the bus: passes only messages of type T and skips the other family.
// Each subscription is independent and lasts until its owner cancels it.
template <typename T>
class BusView {
public:
    using Handler = std::function<void(const T &)>;

    explicit BusView(EventBus &bus) : bus_(bus) {}

    BusSubscription listen(Handler handler)
    {
        return bus_.listen([handler = std::move(handler)](const BusMessage &message) {
            if (const T *value = std::get_if<T>(&message))
                handler(*value);
        });
    }

private:
    EventBus &bus_;
};

using PosEventStream = BusView<PosEventState>;
using CheckoutCommandStream = BusView<CheckoutCommand>;

} // namespace quillomar
