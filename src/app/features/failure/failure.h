#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quillomar {

// Values for the placeholders of a failure's message key, in order ("date" fills "@date"); the
// same form the translation look-up takes.
using FailureParams = std::vector<std::pair<QString, QString>>;

// The failure side of an Outcome. Failures are immutable and compared by identity.
class Failure {
public:
    virtual ~Failure() = default;
    virtual QString message() const { return {}; }
    // The placeholders' values when the message is a translation key that has some.
    virtual FailureParams params() const { return {}; }

protected:
    Failure() = default;
};

// A local-store or local-rule error; the message is the text form of the caught error.
class BusinessFailure final : public Failure {
public:
    explicit BusinessFailure(QString message) : message_(std::move(message)) {}
    QString message() const override { return message_; }

private:
    QString message_;
};

// A back-end call failed: the client error's message, "Something Went Wrong!" when it has
// none, or a translation key chosen by the repository.
class ApiFailure final : public Failure {
public:
    static inline const QString defaultMessage = QStringLiteral("Something Went Wrong!");
    explicit ApiFailure(QString message = QString(), FailureParams params = {})
        : message_(message.isEmpty() ? defaultMessage : std::move(message)), params_(std::move(params)) {}
    QString message() const override { return message_; }
    FailureParams params() const override { return params_; }

private:
    QString message_;
    FailureParams params_;
};

using FailurePtr = std::shared_ptr<const Failure>;

inline FailurePtr businessFailure(const QString &message)
{
    return std::make_shared<BusinessFailure>(message);
}
inline FailurePtr apiFailure(const QString &message = QString(), FailureParams params = {})
{
    return std::make_shared<ApiFailure>(message, std::move(params));
}

// The value of an Outcome that carries nothing.
struct NoValue {
    bool operator==(const NoValue &) const = default;
};

// The result of a repository operation: the failure side or the value side. Repositories
// return it instead of throwing. Some repositories use a translation-key text (QString)
// as their failure side.
template <typename T, typename E = FailurePtr>
class Outcome {
public:
    Outcome(T value) : data_(std::in_place_index<1>, std::move(value)) {}
    static Outcome failure(E error) { return Outcome(std::in_place_index<0>, std::move(error)); }

    bool isFailure() const { return data_.index() == 0; }
    bool isValue() const { return data_.index() == 1; }
    explicit operator bool() const { return isValue(); }

    const E &error() const { return std::get<0>(data_); }
    const T &value() const { return std::get<1>(data_); }
    T &value() { return std::get<1>(data_); }
    T takeValue() { return std::move(std::get<1>(data_)); }

    // The failure's message (a FailurePtr's message, or the text itself).
    QString errorMessage() const
    {
        if (!isFailure())
            return {};
        if constexpr (std::is_same_v<E, FailurePtr>)
            return error() ? error()->message() : QString();
        else
            return error();
    }

    template <typename F, typename V>
    auto fold(F &&onFailure, V &&onValue) const
    {
        return isFailure() ? onFailure(error()) : onValue(value());
    }

private:
    template <std::size_t I, typename A>
    Outcome(std::in_place_index_t<I> tag, A &&arg) : data_(tag, std::forward<A>(arg)) {}

    std::variant<E, T> data_;
};

} // namespace quillomar
