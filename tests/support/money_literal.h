#pragma once

#include "utils/money.h"

#include <QString>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace quillomar {

// Failures show an amount as its text.
inline void PrintTo(const Money &amount, std::ostream *os)
{
    *os << amount.text(Money::kPlaces).toStdString();
}

} // namespace quillomar

namespace quillomar::test {

// An amount written in a test as it reads: 11.5_money is exactly 11.5, parsed from the
// literal's own text (never through a double).
inline Money operator""_money(const char *text)
{
    const std::optional<Money> amount = Money::of(QStringView(QString::fromLatin1(text)));
    if (!amount)
        throw std::invalid_argument(std::string("no amount: ") + text);
    return *amount;
}

// A sample amount given as a double (a builder's argument): the amount its shortest text
// spells, so 0.1 is exactly 0.1.
inline Money moneyOf(double value)
{
    const std::optional<Money> amount = Money::of(value);
    if (!amount)
        throw std::invalid_argument("no amount: " + std::to_string(value));
    return *amount;
}

inline std::optional<Money> moneyOf(const std::optional<double> &value)
{
    return value ? std::optional<Money>(moneyOf(*value)) : std::nullopt;
}

} // namespace quillomar::test
