#pragma once

#include "runtime/uncaught_error.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace quillomar::test {

// Collects the text of every error that reaches the uncaught-error hook while it lives, and
// puts the previous hook back when it goes. Neither copied nor moved: the hook points at it.
class UncaughtErrors {
public:
    UncaughtErrors()
    {
        previous_ = setUncaughtErrorHook([this](std::exception_ptr error) { seen << textOf(error); });
    }
    ~UncaughtErrors() { setUncaughtErrorHook(previous_); }
    UncaughtErrors(const UncaughtErrors &) = delete;
    UncaughtErrors &operator=(const UncaughtErrors &) = delete;

    static QString textOf(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("(not a std::exception)");
        }
    }

    QStringList seen;

private:
    UncaughtErrorHook previous_;
};

} // namespace quillomar::test
