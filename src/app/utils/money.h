#pragma once

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <optional>

namespace quillomar {

// Validations compare amounts and percents with this much allowance.
inline constexpr double kMoneyTolerance = 0.000001;

// a is below b by more than the tolerance (a + 0.000001 < b).
bool moneyLess(double a, double b);
// a is above b by more than the tolerance (a > b + 0.000001).
bool moneyGreater(double a, double b);

// An exact amount in units of 0.0001 (12.5 is 125000): the one money type of the till.
//
// One rounding rule: half away from zero at an explicit number of places (0 to 4), on the exact
// decimal, never on a binary approximation. A double enters through its shortest round-trip
// text, which is exactly the decimal it was made from: 1.005 is the amount 1.005 and rounds to
// 1.01, 12.34565 rounds to 12.3457, -0.00005 to -0.0001 (rounding the binary value would give
// 1.00 and 12.3456, because those doubles lie just below the half).
//
// One parser (`of`) for every form amounts come in: texts ("12.5", " 12.50 ", "1.25e1", "5.",
// "+5"), doubles and JSON integers, reals and strings. "", ".5", "1,5", "1 000", "NaN", other
// JSON values, non-finite doubles, exponents beyond +-100, more than 120 digits and amounts of
// 10^18 or more give nothing. Code reads an amount through the constructor of where it came
// from, each a form of this parser: typedMoney (what the cashier typed), storedMoney (what this
// program stored itself) and backendDecimal4 (what the back-end sent), all below.
//
// One text writer (`text`): ASCII digits and a point, whatever the locale, exactly the asked
// places, a minus sign only on an amount that is not zero at those places.
class Money {
public:
    using Rep = __int128; // the limit, 10^22 units, takes more than 64 bits
    static constexpr int kPlaces = 4;
    static constexpr Rep kOne = 10000;

    constexpr Money() = default;
    explicit constexpr Money(Rep units) : units_(units) {}
    static constexpr Money fromWhole(long long whole) { return Money(Rep(whole) * kOne); }

    static std::optional<Money> of(QStringView text, int places = kPlaces);
    static std::optional<Money> of(double value, int places = kPlaces);
    static std::optional<Money> of(const nlohmann::json &value, int places = kPlaces);
    static std::optional<Money> of(const nlohmann::ordered_json &value, int places = kPlaces);
    // A figure the till worked out as a double (a quantity, a report figure), through the same
    // rule, up to 10^29 (figures of reports may be that large); one that is not finite or beyond
    // counts as 0. Not a way in for an amount read from outside: those go through the
    // constructors below, which refuse what spells no amount.
    static Money orZero(double value, int places = kPlaces);

    constexpr Rep units() const { return units_; }
    constexpr bool isWhole() const { return units_ % kOne == 0; }

    Money rounded(int places) const;
    // This amount times `percent` per cent, rounded at `places`.
    Money percent(Money percent, int places) const;
    // This amount times `factor`, rounded at `places`.
    Money times(Money factor, int places) const;
    // This amount times part / whole, rounded once at `places` (this amount rounded when the
    // whole is 0): the share of a figure that goes with part of a whole.
    Money share(Money part, Money whole, int places) const;
    constexpr Money operator+(Money other) const { return Money(units_ + other.units_); }
    constexpr Money operator-(Money other) const { return Money(units_ - other.units_); }
    constexpr Money operator-() const { return Money(-units_); }
    constexpr Money operator*(long long count) const { return Money(units_ * count); }
    Money &operator+=(Money other) { units_ += other.units_; return *this; }

    // The amount rounded at `places`, written with exactly that many decimals ("12.35",
    // "-0.10", "3"); with `grouped`, the whole part grouped by "," in threes.
    // Amounts of the till are written at the business currency's places (currencyPlaces()).
    QString text(int places, bool grouped = false) const;
    // Rounded at maxPlaces, trailing zeros dropped down to minPlaces ("12.5" for 12.50 with
    // 0 to 4 places).
    QString text(int minPlaces, int maxPlaces, bool grouped) const;
    // The double nearest to the exact amount (the amount itself for every amount a double
    // shows in its shortest text, so numberText(toDouble()) spells the amount).
    double toDouble() const;

    constexpr auto operator<=>(const Money &) const = default;

private:
    Rep units_ = 0;
};

// A double rounded at `places` (the till's money as a double for the records that hold one).
double roundedMoney(double value, int places);
// A double written as an amount at `places` (Money::orZero, then text).
QString moneyText(double value, int places);
// The same with the places the amount carries between minPlaces and maxPlaces: a unit price
// of 1.125 shows as "1.125", one of 2.5 as "2.50" (2 to 4 places).
QString moneyText(double value, int minPlaces, int maxPlaces);

// The three ways into Money, one per input kind.

// Typed text: an amount the cashier typed into a field: brought to ASCII as normalizeDigits does
// (Arabic-Indic digits, the Arabic decimal separator, marks, blanks), a bare leading point read
// as "0." (".5" is 0.5, as amount fields let it be typed), then Money::of at `places`. Nothing
// for an empty field or text that is no amount.
std::optional<Money> typedMoney(const QString &text, int places = Money::kPlaces);

// Stored value: an amount this program wrote itself into a box record or a stored state (a
// real, a decimal text, a JSON number or text), read as the amount it spells at four places (a
// real an older build left with binary noise, 240.92999999999998, is the 240.93 it meant).
// Nothing when it spells no amount; the record codec turns that into a decode error naming the
// field (fields::storedMoney).
std::optional<Money> storedMoney(double stored);
std::optional<Money> storedMoney(QStringView stored);
std::optional<Money> storedMoney(const nlohmann::json &stored);

// Back-end value: an amount the back-end sent (a JSON number or text, or its text), normalised
// to four decimals: Money::of at four places. Every comparison of a local amount with one of the
// back-end's goes through it: sameBackendAmount is true when both values normalise to the same
// amount. A row's member is read as backendDecimal4(fields::memberOrNull(row, key)).
std::optional<Money> backendDecimal4(Money value);
std::optional<Money> backendDecimal4(double value);
std::optional<Money> backendDecimal4(QStringView text);
std::optional<Money> backendDecimal4(const nlohmann::json &value);
std::optional<Money> backendDecimal4(const nlohmann::ordered_json &value);

template <typename A, typename B>
bool sameBackendAmount(const A &a, const B &b)
{
    const std::optional<Money> left = backendDecimal4(a);
    if (!left)
        return false;
    const std::optional<Money> right = backendDecimal4(b);
    return right && *left == *right;
}

} // namespace quillomar
