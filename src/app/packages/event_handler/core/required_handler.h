#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace quillomar {

template <typename Signature>
class RequiredHandler;

// A handler field that must be given. It has no default constructor, so a designated
// initializer that leaves the field out does not compile: a `when` that forgets one of its
// cases is caught by the compiler instead of at the first event of that kind.
template <typename R, typename... Args>
class RequiredHandler<R(Args...)> {
public:
    RequiredHandler() = delete;

    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, RequiredHandler>
                 && std::is_invocable_r_v<R, F &, Args...>)
    RequiredHandler(F &&f) // NOLINT(google-explicit-constructor): lambdas convert implicitly
        : fn_(std::forward<F>(f))
    {
    }

    R operator()(Args... args) const { return fn_(std::forward<Args>(args)...); }

private:
    std::function<R(Args...)> fn_;
};

// An optional handler field (for `maybeWhen`).
template <typename Signature>
using OptionalHandler = std::function<Signature>;

namespace detail {

// Calls a required handler, or an optional one when it is set, else the fallback.
template <typename R, typename Sig, typename Else, typename... A>
R callHandler(const RequiredHandler<Sig> &handler, const Else &, A &&...args)
{
    return handler(std::forward<A>(args)...);
}

template <typename R, typename Sig, typename Else, typename... A>
R callHandler(const std::function<Sig> &handler, const Else &orElse, A &&...args)
{
    if (handler)
        return handler(std::forward<A>(args)...);
    return orElse();
}

// Combines a hash value into a seed.
inline void hashCombine(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace detail
} // namespace quillomar
