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

// A sale's total given as the decimal text it is stored and sent as ("100.0"); nothing for a
// text that spells no amount.
inline std::optional<Money> decimalMoney(const QString &text)
{
    return Money::of(QStringView(text));
}

// A sale's total as that decimal text: the shortest one, whole amounts with one decimal zero
// ("100.0", "12.5"); "<none>" for no total.
inline QString decimalText(const std::optional<Money> &amount)
{
    return amount ? amount->text(1, Money::kPlaces, false) : QStringLiteral("<none>");
}

} // namespace quillomar::test
