#pragma once

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

namespace latch_detail {

// Resumes a suspended coroutine on a later turn of the event loop.
void resumeLater(std::coroutine_handle<> handle);

struct Waiters {
    bool set = false;
    std::vector<std::coroutine_handle<>> waiting;

    void release()
    {
        set = true;
        for (const std::coroutine_handle<> handle : std::exchange(waiting, {}))
            resumeLater(handle);
    }
};

template <typename T>
struct State : Waiters {
    std::optional<T> value;
};

template <>
struct State<void> : Waiters {};

} // namespace latch_detail

// The program's one hand-written awaitable: a result that arrives once and that any number of
// coroutines await with co_await. A coroutine that comes after it is set goes on at once;
// those that waited before resume in the order they came, each on a later turn of the event
// loop, never inside the code that sets it. Copies share one result, and a waiting coroutine
// keeps it alive, so the owner may drop its copy as soon as it has set it.
// Latch<> carries no value: only the moment it is set matters.
template <typename T = void>
class Latch {
public:
    Latch() = default;

    bool isSet() const { return state_->set; }

    // Sets the result; only the first call counts.
    template <typename... Value>
    void set(Value &&...value)
    {
        if (state_->set)
            return;
        if constexpr (!std::is_void_v<T>)
            state_->value.emplace(std::forward<Value>(value)...);
        state_->release();
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<latch_detail::State<T>> state;
            bool await_ready() const noexcept { return state->set; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
            T await_resume() const
            {
                if constexpr (!std::is_void_v<T>)
                    return *state->value;
            }
        };
        return Awaiter{state_};
    }

private:
    std::shared_ptr<latch_detail::State<T>> state_ = std::make_shared<latch_detail::State<T>>();
};

// Runs operations one at a time in the order they asked: `co_await queue.take()` waits until
// every turn taken before it has ended. A turn ends when its Turn is destroyed, however the
// operation ends, so a failing operation only ends its own turn.
class TurnQueue {
public:
    class Turn {
    public:
        explicit Turn(Latch<> done) : done_(std::move(done)) {}
        Turn(Turn &&other) noexcept : done_(std::exchange(other.done_, std::nullopt)) {}
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn()
        {
            if (done_)
                done_->set();
        }

    private:
        std::optional<Latch<>> done_;
    };

    TurnQueue() { tail_.set(); }

    QCoro::Task<Turn> take();

private:
    Latch<> tail_;
};

} // namespace quillomar
