#pragma once

#include <functional>
#include <map>
#include <utility>

namespace quillomar {

// A value that screens and controllers can watch. Listeners run synchronously on every
// change, in the order they subscribed; a listener may unsubscribe itself while running.
template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T &)>;
    using Subscription = int;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    const T &value() const { return value_; }
    const T &operator()() const { return value_; }

    // Sets the value and notifies when it differs (or always, with force).
    void set(T next, bool force = false)
    {
        if (!force) {
            if constexpr (requires(const T &a, const T &b) { a == b; }) {
                if (value_ == next)
                    return;
            }
        }
        value_ = std::move(next);
        notify();
    }

    // Changes the value in place and notifies.
    template <typename F>
    void update(F &&change)
    {
        change(value_);
        notify();
    }

    void refresh() { notify(); }

    Subscription subscribe(Listener listener)
    {
        const Subscription id = nextId_++;
        listeners_.emplace(id, std::move(listener));
        return id;
    }

    void unsubscribe(Subscription id) { listeners_.erase(id); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

private:
    void notify()
    {
        // Copy so that listeners may subscribe or unsubscribe while being called.
        const auto snapshot = listeners_;
        for (const auto &[id, listener] : snapshot) {
            if (listeners_.count(id))
                listener(value_);
        }
    }

    T value_{};
    std::map<Subscription, Listener> listeners_;
    Subscription nextId_ = 1;
};

} // namespace quillomar
