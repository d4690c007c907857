#pragma once

#include "packages/event_handler/core/required_handler.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <variant>

namespace quillomar {

// The payload of a warning event: a checkout was refused for a reason the cashier can fix.
class PosWarning {
public:
    // Checkout attempted while the cashier may not check out.
    struct UserNotClockedIn {
        bool operator==(const UserNotClockedIn &) const = default;
    };
    // Checkout attempted with an empty invoice.
    struct NoProductSelected {
        bool operator==(const NoProductSelected &) const = default;
    };
    using Value = std::variant<UserNotClockedIn, NoProductSelected>;

    static PosWarning userNotClockedIn() { return PosWarning(UserNotClockedIn{}); }
    static PosWarning noProductSelected() { return PosWarning(NoProductSelected{}); }

    template <typename R = void>
    struct Handlers {
        RequiredHandler<R()> userNotClockedIn;
        RequiredHandler<R()> noProductSelected;
    };

    template <typename R = void>
    R when(const Handlers<R> &handlers) const
    {
        if (std::holds_alternative<UserNotClockedIn>(value_))
            return handlers.userNotClockedIn();
        return handlers.noProductSelected();
    }

    const Value &value() const { return value_; }

    // "PosWarning.userNotClockedIn()" or "PosWarning.noProductSelected()"
    QString toString() const;
    std::size_t hash() const;

    bool operator==(const PosWarning &) const = default;

private:
    explicit PosWarning(Value value) : value_(value) {}

    Value value_;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::PosWarning> {
    std::size_t operator()(const quillomar::PosWarning &warning) const { return warning.hash(); }
};
