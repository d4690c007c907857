#pragma once

#include "utils/backend_value.h"
#include "utils/money.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

namespace quillomar {

// A number that keeps whether it was whole or real, so that it is stored, sent and shown the
// way it came or was worked out: 2 stays 2 and 2.5 stays 2.5, 7 and 7.0 stay apart ("quantity":
// 2, "final_total": 21.0). The real kind is held as Real: a double for counts and typed limits
// (WholeOrReal<double>), an exact Money for amounts (WholeOrReal<Money>). Whole numbers are
// 64-bit integers in both.
//
// The one form of such a number: records store it with the field lists' wholeOrReal visitor
// (an integer field for a whole one, a real field otherwise) and write it to JSON with
// fields::wholeOrRealJson.
template <typename Real>
class WholeOrReal {
    static_assert(std::is_same_v<Real, double> || std::is_same_v<Real, Money>,
                  "a whole-or-real number holds its real kind as a double or as Money");

public:
    // The whole number 0.
    constexpr WholeOrReal() = default;
    constexpr WholeOrReal(std::int64_t whole) : value_(whole) {}
    constexpr WholeOrReal(Real real) : value_(real) {}

    static constexpr WholeOrReal ofWhole(std::int64_t whole) { return WholeOrReal(whole); }
    static constexpr WholeOrReal ofReal(Real real) { return WholeOrReal(real); }
    // The form a worked-out amount takes: whole exactly when it has no fraction.
    static WholeOrReal worked(Money amount)
        requires std::is_same_v<Real, Money>
    {
        if (amount.isWhole())
            return WholeOrReal(std::int64_t(amount.units() / Money::kOne));
        return WholeOrReal(amount);
    }

    constexpr bool isWhole() const { return std::holds_alternative<std::int64_t>(value_); }
    // The whole number; nothing for a real one.
    constexpr std::optional<std::int64_t> whole() const
    {
        if (const auto *value = std::get_if<std::int64_t>(&value_))
            return *value;
        return std::nullopt;
    }
    // The real number; nothing for a whole one.
    constexpr std::optional<Real> real() const
    {
        if (const auto *value = std::get_if<Real>(&value_))
            return *value;
        return std::nullopt;
    }
    // The number as a Real, a whole one converted (2 is 2.0, or the amount 2).
    Real value() const
    {
        if (const auto *whole = std::get_if<std::int64_t>(&value_)) {
            if constexpr (std::is_same_v<Real, Money>)
                return Money::fromWhole(*whole);
            else
                return static_cast<double>(*whole);
        }
        return std::get<Real>(value_);
    }
    double toDouble() const
    {
        if constexpr (std::is_same_v<Real, Money>)
            return value().toDouble();
        else
            return value();
    }
    // Whole: its digits ("100"); real: the shortest text that reads back to the same double,
    // with at least one decimal ("100.5", "0.0").
    QString text() const
    {
        if (const auto *whole = std::get_if<std::int64_t>(&value_))
            return numberText(*whole);
        return numberText(toDouble());
    }

    // The same kind and the same number (7 is not 7.0).
    constexpr bool operator==(const WholeOrReal &) const = default;

private:
    std::variant<std::int64_t, Real> value_;
};

} // namespace quillomar
