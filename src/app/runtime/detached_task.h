#pragma once

#include "runtime/uncaught_error.h"

#include <QCoroTask>

#include <exception>
#include <utility>

namespace quillomar {

namespace detail {
template <typename T>
QCoro::Task<> reportingEscapedErrors(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
} // namespace detail

// Starts a coroutine that nobody awaits. It runs on by itself and frees itself when it ends;
// an error that escapes it, at once or after it first waited, goes to the uncaught-error hook
// instead of vanishing with the task. The only way the program leaves a task un-awaited.
template <typename T>
void startDetached(QCoro::Task<T> task)
{
    detail::reportingEscapedErrors(std::move(task));
}

// The same for a call that makes the task; an error raised while making it is reported too.
template <typename Call>
    requires requires(Call &call) { call(); }
void startDetached(Call &&call)
{
    try {
        startDetached(std::forward<Call>(call)());
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace quillomar
