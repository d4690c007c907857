#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace quillomar {

// A watcher's hold on an Observable. Destroying it (or cancel) ends the subscription at once;
// it may outlive the Observable, after which it does nothing. Move-only.
class [[nodiscard]] ObservableSubscription {
public:
    ObservableSubscription() = default;
    explicit ObservableSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~ObservableSubscription() { cancel(); }
    ObservableSubscription(ObservableSubscription &&other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    ObservableSubscription &operator=(ObservableSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    ObservableSubscription(const ObservableSubscription &) = delete;
    ObservableSubscription &operator=(const ObservableSubscription &) = delete;

    void cancel()
    {
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A value that screens and controllers can watch. Listeners run synchronously on every
// change, in the order they subscribed; a listener may end its own or another subscription
// while running.
template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T &)>;
    using Subscription = ObservableSubscription;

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

    // The listener runs until the returned handle is destroyed or cancelled.
    Subscription subscribe(Listener listener)
    {
        const int id = listeners_->nextId++;
        listeners_->byId.emplace(id, std::move(listener));
        return Subscription([weak = std::weak_ptr<Listeners>(listeners_), id] {
            if (const auto listeners = weak.lock())
                listeners->byId.erase(id);
        });
    }

    int listenerCount() const { return static_cast<int>(listeners_->byId.size()); }

private:
    struct Listeners {
        std::map<int, Listener> byId;
        int nextId = 1;
    };

    void notify()
    {
        // Copy so that listeners may subscribe or unsubscribe while being called.
        const auto snapshot = listeners_->byId;
        for (const auto &[id, listener] : snapshot) {
            if (listeners_->byId.count(id))
                listener(value_);
        }
    }

    T value_{};
    // Shared with the handles, which end their subscription only while the Observable lives.
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

} // namespace quillomar
