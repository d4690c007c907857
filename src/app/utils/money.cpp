/*
 * Holds money as a whole number of units of 10^-kPlaces, so that parsing, rounding and printing
 * work on decimal digits instead of binary fractions. Texts go to parseMoney, which rounds once to
 * the asked places; doubles and JSON numbers are written as text first and take the same path.
 * Products, percentages and shares are left to the pricing functions, which work on the units. The
 * of() forms give nothing for an amount they cannot read or hold, where orZero gives zero.
 */
#include "utils/money.h"

#include "utils/backend_value.h"
#include "utils/digit_normalization.h"

#include "pricing/line_rule.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace quillomar {

// Amounts within the tolerance of each other are neither less nor greater. That closeness does not
// carry over from one pair to the next, so these comparisons do not suit sorting.
bool moneyLess(double a, double b)
{
    return a + kMoneyTolerance < b;
}

bool moneyGreater(double a, double b)
{
    return a > b + kMoneyTolerance;
}

namespace {

using Rep = Money::Rep;

using pricing::pow10;

constexpr int kLimitDigits = 22;      // amounts below 10^22 units, 10^18 in value
constexpr int kWideLimitDigits = 33;  // what the writer still spells exactly (10^29 in value)
constexpr int kMaxExponent = 100;
constexpr int kMaxDigits = 120;

// Keeps the exponents given to pow10, such as kPlaces - places, from going negative.
int clampPlaces(int places)
{
    return std::clamp(places, 0, Money::kPlaces);
}

using pricing::roundDiv;

// Needs a magnitude of zero or more. The digits come out last first, hence the reversal.
std::string magnitudeDigits(Rep magnitude)
{
    if (magnitude == 0)
        return "0";
    std::string digits;
    while (magnitude > 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Has no overflow check of its own: parseMoney limits the number of digits before calling it.
Rep parseDigits(std::string_view digits)
{
    Rep value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// ASCII digits only, unlike QChar::isDigit, so the parser's casts to char lose nothing.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Serves nlohmann's plain and ordered JSON alike. Flags, nulls, lists and objects are no amounts
// and give nothing.
template <typename Json>
std::optional<Money> moneyOfJson(const Json &value, int places)
{
    if (value.is_number_integer() || value.is_number_float()) {
        const std::optional<QString> text = backendText(value);
        return text ? Money::of(QStringView(*text), places) : std::nullopt;
    }
    if (value.is_string())
        return Money::of(QStringView(QString::fromStdString(value.template get_ref<const std::string &>())), places);
    return std::nullopt;
}

} // namespace

namespace {

// Accepts a sign, at least one integer digit, a fraction and an exponent, with only blanks around
// them. For "-12.345" at 2 places the digits are 12345 and shift is -1: 1234 is kept, the dropped
// 5 rounds it to 1235, and scaling by 100 gives -123500 units when kPlaces is 4, which is -12.35.
std::optional<Money> parseMoney(QStringView text, int places, int limitDigits)
{
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype end = text.size();
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits; // integer digits followed by fraction digits
    while (i < end && isDigit(text[i]))
        digits.push_back(static_cast<char>(text[i++].unicode()));
    // ".5" ends here, while "5." is accepted; typedMoney adds the missing zero for typed input.
    if (digits.empty())
        return std::nullopt;
    int fractionDigits = 0;
    if (i < end && text[i] == u'.') {
        ++i;
        while (i < end && isDigit(text[i])) {
            digits.push_back(static_cast<char>(text[i++].unicode()));
            ++fractionDigits;
        }
    }
    int exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        if (i >= end || !isDigit(text[i]))
            return std::nullopt;
        // Held at one past the maximum, so a long run of exponent digits cannot overflow the int
        // and is still refused below.
        while (i < end && isDigit(text[i]))
            exponent = std::min(exponent * 10 + (text[i++].unicode() - u'0'), kMaxExponent + 1);
        if (negativeExponent)
            exponent = -exponent;
    }
    // Any character left over refuses the whole text, so "1,000" and "12 kg" give nothing.
    if (i != end || std::abs(exponent) > kMaxExponent || static_cast<int>(digits.size()) > kMaxDigits)
        return std::nullopt;

    // Leading zeros must not count against the digit limit. A text of zeros only is plain zero,
    // whatever its sign or exponent.
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos)
        return Money(0);
    const std::string_view n = std::string_view(digits).substr(firstSignificant);
    const int length = static_cast<int>(n.size());
    // The amount is n x 10^(exponent - fractionDigits); count it in units of 10^-places.
    const int shift = exponent + places - fractionDigits;

    Rep magnitude = 0;
    if (shift >= 0) {
        if (length + shift > limitDigits)
            return std::nullopt;
        magnitude = parseDigits(n) * pow10(shift);
    } else {
        // Drop -shift trailing digits; the first dropped digit decides (a 5 or more is at least
        // half of the last place kept, so the magnitude rounds up: halves away from zero).
        const int dropped = -shift;
        const int kept = length - dropped;
        // Bounds what reaches parseDigits; the exact test against the limit follows the scaling.
        if (kept > limitDigits + 1)
            return std::nullopt;
        // When kept is 0, the first digit of n is the first one dropped: 0.005 at 2 places gives
        // 0.01. A negative kept means that a zero before n is dropped first, so 0.0005 gives 0.
        const char firstDropped = kept >= 0 ? n[static_cast<std::size_t>(kept)] : '0';
        magnitude = kept > 0 ? parseDigits(n.substr(0, static_cast<std::size_t>(kept))) : 0;
        if (firstDropped >= '5')
            ++magnitude;
    }
    magnitude *= pow10(Money::kPlaces - places);
    // Tested after rounding, because a carry can add a digit.
    if (magnitude >= pow10(limitDigits))
        return std::nullopt;
    return Money(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<Money> Money::of(QStringView text, int places)
{
    return parseMoney(text, clampPlaces(places), kLimitDigits);
}

std::optional<Money> Money::of(double value, int places)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Rounding therefore sees the digits numberText writes, not the binary value.
    return of(QStringView(numberText(value)), places);
}

std::optional<Money> Money::of(const nlohmann::json &value, int places)
{
    return moneyOfJson(value, places);
}

std::optional<Money> Money::of(const nlohmann::ordered_json &value, int places)
{
    return moneyOfJson(value, places);
}

Money Money::orZero(double value, int places)
{
    if (!std::isfinite(value))
        return Money();
    // The wider limit still lets amounts be written that of() turns down, from 10^18 to just below
    // 10^29; beyond that the result is zero.
    return parseMoney(QStringView(numberText(value)), clampPlaces(places), kWideLimitDigits).value_or(Money());
}

Money Money::rounded(int places) const
{
    return Money(pricing::rounded(units_, clampPlaces(places)));
}

Money Money::times(Money factor, int places) const
{
    return Money(pricing::times(units_, factor.units_, clampPlaces(places)));
}

Money Money::percent(Money percent, int places) const
{
    return Money(pricing::percentOf(units_, percent.units_, clampPlaces(places)));
}

Money Money::share(Money part, Money whole, int places) const
{
    // There is no proportion to take of a zero whole, so the full amount comes back, rounded. The
    // same happens below when pricing::share gives nothing.
    if (whole.units_ == 0)
        return rounded(places);
    // units x part / whole, brought to the asked places in one rounding (the rule refunds are
    // shared out by); a negative whole turns both signs.
    const Rep sign = whole.units_ < 0 ? -1 : 1;
    const std::optional<Rep> share = pricing::share(units_, part.units_ * sign, whole.units_ * sign, clampPlaces(places));
    return share ? Money(*share) : rounded(places);
}

QString Money::text(int places, bool grouped) const
{
    return text(places, places, grouped);
}

QString Money::text(int minPlaces, int maxPlaces, bool grouped) const
{
    // Clamped first, because it is the upper bound for minPlaces.
    maxPlaces = clampPlaces(maxPlaces);
    minPlaces = std::clamp(minPlaces, 0, maxPlaces);
    const Rep scaled = roundDiv(units_, pow10(kPlaces - maxPlaces)); // in units of 10^-maxPlaces
    // The sign is taken after rounding, so -0.004 at 2 places prints as "0.00" without a minus.
    const bool negative = scaled < 0;
    std::string digits = magnitudeDigits(negative ? -scaled : scaled);
    // Pads so that at least one digit stands before the point: 5 at 2 places becomes "005" and
    // prints as "0.05".
    if (static_cast<int>(digits.size()) <= maxPlaces)
        digits.insert(0, static_cast<std::size_t>(maxPlaces + 1) - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(maxPlaces));
    std::string fraction = digits.substr(whole.size());
    // Drops trailing zeros down to minPlaces: 12.5000 with places 2 to 4 gives "12.50".
    while (static_cast<int>(fraction.size()) > minPlaces && fraction.back() == '0')
        fraction.pop_back();
    // Works from the right, so a comma put in does not shift the places still to come: "1234567"
    // becomes "1234,567", then "1,234,567".
    if (grouped)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), 1, ',');
    std::string out = negative ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

double Money::toDouble() const
{
    const QString written = text(kPlaces);
    const std::string latin = written.toStdString();
    double value = 0;
    // from_chars ignores the locale and gives the double nearest to the decimal text.
    std::from_chars(latin.data(), latin.data() + latin.size(), value);
    return value;
}

double roundedMoney(double value, int places)
{
    const std::optional<Money> amount = Money::of(value, places);
    // A value that is not finite or is too large for Money comes back unchanged.
    return amount ? amount->toDouble() : value;
}

QString moneyText(double value, int places)
{
    return Money::orZero(value, places).text(places);
}

QString moneyText(double value, int minPlaces, int maxPlaces)
{
    return Money::orZero(value, maxPlaces).text(minPlaces, maxPlaces, false);
}

std::optional<Money> typedMoney(const QString &text, int places)
{
    QString ascii = normalizeDigits(text);
    const qsizetype point = ascii.startsWith(u'+') || ascii.startsWith(u'-') ? 1 : 0;
    // The parser wants a digit before the point, so ".5" becomes "0.5" and "-.5" becomes "-0.5". A
    // lone "." is left alone and refused.
    if (ascii.size() > point + 1 && ascii[point] == u'.')
        ascii.insert(point, u'0');
    return Money::of(QStringView(ascii), places);
}

std::optional<Money> storedMoney(double stored)
{
    return Money::of(stored);
}

std::optional<Money> storedMoney(QStringView stored)
{
    return Money::of(stored);
}

std::optional<Money> storedMoney(const nlohmann::json &stored)
{
    return Money::of(stored);
}

// A decimal beyond kPlaces is rounded, not refused: "1.00005" becomes 1.0001.
std::optional<Money> backendDecimal4(QStringView text)
{
    return Money::of(text, Money::kPlaces);
}

// An amount the till holds is already exact at four places.
std::optional<Money> backendDecimal4(Money value)
{
    return value;
}

std::optional<Money> backendDecimal4(double value)
{
    return Money::of(value, Money::kPlaces);
}

std::optional<Money> backendDecimal4(const nlohmann::json &value)
{
    return Money::of(value, Money::kPlaces);
}

std::optional<Money> backendDecimal4(const nlohmann::ordered_json &value)
{
    return Money::of(value, Money::kPlaces);
}

} // namespace quillomar
