#pragma once

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <optional>

namespace quillomar {

// Money in the cart is plain double arithmetic; comparisons allow this much difference.
inline constexpr double kMoneyTolerance = 0.000001;

// |a - b| <= 0.000001.
bool moneyEqual(double a, double b);
// a is below b by more than the tolerance (a + 0.000001 < b).
bool moneyLess(double a, double b);
// a is above b by more than the tolerance (a > b + 0.000001).
bool moneyGreater(double a, double b);

// value written with exactly `decimals` digits after the point (none when decimals is 0),
// rounded to the nearest such value of the exact double, an exact half away from zero:
// 0.125 -> "0.13", 2.5 -> "3", -2.5 -> "-3", but 1.005 -> "1.00" because the double 1.005
// lies just below the half. A result that rounds to zero never carries a minus sign
// (-0.004 -> "0.00"). ASCII digits and a point, whatever the locale; the non-finite values
// are "NaN", "Infinity" and "-Infinity". decimals is clamped to 0..20.
QString fixedDecimalText(double value, int decimals);
// fixedDecimalText read back as a double (the usual "round to n places" of the sale engine).
double fixedDecimalValue(double value, int decimals);

// An exact amount in units of 0.0001 (12.5 is 125000). Wide enough for every value that
// backendDecimal4 can give (below 10^22 units, more than 64 bits).
class Scaled4 {
public:
    using Rep = __int128;
    static constexpr Rep kOne = 10000;

    constexpr Scaled4() = default;
    explicit constexpr Scaled4(Rep units) : units_(units) {}
    static constexpr Scaled4 fromWhole(long long whole) { return Scaled4(Rep(whole) * kOne); }

    constexpr Rep units() const { return units_; }
    constexpr bool isWhole() const { return units_ % kOne == 0; }
    // The exact text: a minus sign when negative, the integer digits, a point and always four
    // decimals ("12.3450", "0.0005", "-1.0000").
    QString toText() const;
    // The nearest double of toText() (whole values exactly when they fit a double).
    double toDouble() const;

    constexpr auto operator<=>(const Scaled4 &) const = default;

private:
    Rep units_ = 0;
};

// Four-decimal normalisation of amounts compared with the back-end's rows. The value's
// decimal text is rounded at the fourth decimal, halves up in magnitude (so -0.00005 gives
// -0.0001), with exact integer arithmetic on its digits; no floating point is involved.
//
// A double is first written in its shortest round-trip text (numberText), and that decimal
// is what gets rounded, not the binary value. Most decimal halves are not representable: the
// double nearest to 12.34565 is 12.3456499999999991..., so rounding the binary value (or
// std::round(x * 10000)) gives 12.3456, while the amount that was typed, stored and sent is
// 12.34565 -> 12.3457 (likewise 2.00005 -> 2.0001, whose double lies just below the half).
// The shortest text is exactly the decimal the double was made from, so the double and the
// back-end's text "12.34565" normalise to the same amount.
//
// The text must be an optional sign, digits, an optional point with optional digits and an
// optional exponent (blanks around it are ignored): "", ".5", "1,5", "1 000", "NaN" and
// non-finite doubles give nothing; "5." and "+5" are accepted. Exponents beyond +-100,
// more than 120 digits, or a result of 10^22 units (10^18 in value) or more give nothing.
std::optional<Scaled4> backendDecimal4(double value);
std::optional<Scaled4> backendDecimal4(QStringView text);
// A JSON integer, real or string as above; any other JSON value gives nothing.
std::optional<Scaled4> backendDecimal4(const nlohmann::json &value);
std::optional<Scaled4> backendDecimal4(const nlohmann::ordered_json &value);

// True when both values normalise and give the same four-decimal amount.
template <typename A, typename B>
bool sameBackendAmount(const A &a, const B &b)
{
    const std::optional<Scaled4> left = backendDecimal4(a);
    if (!left)
        return false;
    const std::optional<Scaled4> right = backendDecimal4(b);
    return right && *left == *right;
}

} // namespace quillomar
