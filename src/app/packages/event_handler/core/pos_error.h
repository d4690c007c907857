#pragma once

#include "packages/event_handler/core/required_handler.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <variant>

namespace quillomar {

// The payload of an error event: text for the cashier, normally a translation key (the
// look-up leaves an already translated text unchanged).
class PosError {
public:
    struct Message {
        QString message;
        bool operator==(const Message &) const = default;
    };
    using Value = std::variant<Message>;

    static PosError message(QString text) { return PosError(Message{std::move(text)}); }

    template <typename R = void>
    struct Handlers {
        RequiredHandler<R(const QString &message)> message;
    };

    template <typename R = void>
    R when(const Handlers<R> &handlers) const
    {
        return handlers.message(std::get<Message>(value_).message);
    }

    const Value &value() const { return value_; }

    // "PosError.message(message: <text>)"
    QString toString() const;
    std::size_t hash() const;

    bool operator==(const PosError &) const = default;

private:
    explicit PosError(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::PosError> {
    std::size_t operator()(const quillomar::PosError &error) const { return error.hash(); }
};
