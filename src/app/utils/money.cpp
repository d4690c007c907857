#include "utils/money.h"

#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace quillomar {

bool moneyEqual(double a, double b)
{
    return std::fabs(a - b) <= kMoneyTolerance;
}

bool moneyLess(double a, double b)
{
    return a + kMoneyTolerance < b;
}

bool moneyGreater(double a, double b)
{
    return a > b + kMoneyTolerance;
}

QString fixedDecimalText(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    decimals = std::clamp(decimals, 0, 20);

    // The exact decimal expansion of the double: its fraction never has more than 1074
    // digits, so this precision loses nothing and the rounding below sees the true value.
    constexpr int kExactDigits = 1100;
    static thread_local char buffer[kExactDigits + 400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::fixed, kExactDigits);
    const std::string_view exact(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t point = exact.find('.');

    // Keep the integer digits and `decimals` fraction digits; the next digit decides. A digit
    // of 5 rounds up whatever follows, which is "half away from zero" on the magnitude.
    std::string digits(exact.substr(0, point));
    digits.append(exact.substr(point + 1, static_cast<std::size_t>(decimals)));
    const bool roundUp = exact[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[static_cast<std::size_t>(i)];
    }
    const bool isZero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });

    std::string out = (value < 0 && !isZero) ? "-" : "";
    const std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
    out.append(digits, 0, intLen);
    if (decimals > 0) {
        out += '.';
        out.append(digits, intLen, std::string::npos);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

double fixedDecimalValue(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const std::string text = fixedDecimalText(value, decimals).toStdString();
    double parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

namespace {

using Rep = Scaled4::Rep;

constexpr Rep pow10(int n)
{
    Rep r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

constexpr Rep kLimit = pow10(22); // in units of 0.0001, i.e. 10^18 in value
constexpr int kMaxExponent = 100;
constexpr int kMaxDigits = 120;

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

Rep parseDigits(std::string_view digits)
{
    Rep value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString Scaled4::toText() const
{
    const bool negative = units_ < 0;
    std::string digits = magnitudeDigits(negative ? -units_ : units_);
    if (digits.size() < 5)
        digits.insert(0, 5 - digits.size(), '0');
    digits.insert(digits.size() - 4, 1, '.');
    if (negative)
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

double Scaled4::toDouble() const
{
    const std::string text = toText().toStdString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<Scaled4> backendDecimal4(QStringView text)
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
        while (i < end && isDigit(text[i])) {
            exponent = std::min(exponent * 10 + (text[i++].unicode() - u'0'), kMaxExponent + 1);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end || std::abs(exponent) > kMaxExponent || static_cast<int>(digits.size()) > kMaxDigits)
        return std::nullopt;

    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos)
        return Scaled4(0);
    const std::string_view n = std::string_view(digits).substr(firstSignificant);
    const int length = static_cast<int>(n.size());
    const int shift = exponent + 4 - fractionDigits;

    Rep magnitude = 0;
    if (shift >= 0) {
        if (length + shift > 22)
            return std::nullopt;
        magnitude = parseDigits(n) * pow10(shift);
    } else {
        // Divide by 10^-shift: drop that many trailing digits; the first dropped digit
        // decides the rounding (twice the remainder reaches the divisor exactly when it is 5+).
        const int dropped = -shift;
        const int kept = length - dropped;
        if (kept > 23)
            return std::nullopt;
        const char firstDropped = kept >= 0 ? n[static_cast<std::size_t>(kept)] : '0';
        magnitude = kept > 0 ? parseDigits(n.substr(0, static_cast<std::size_t>(kept))) : 0;
        if (firstDropped >= '5')
            ++magnitude;
    }
    if (magnitude >= kLimit)
        return std::nullopt;
    return Scaled4(negative ? -magnitude : magnitude);
}

std::optional<Scaled4> backendDecimal4(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return backendDecimal4(QStringView(numberText(value)));
}

namespace {

template <typename Json>
std::optional<Scaled4> decimalOfJson(const Json &value)
{
    if (value.is_number_integer() || value.is_number_float()) {
        const std::optional<QString> text = backendText(value);
        return text ? backendDecimal4(QStringView(*text)) : std::nullopt;
    }
    if (value.is_string())
        return backendDecimal4(QStringView(QString::fromStdString(value.template get_ref<const std::string &>())));
    return std::nullopt;
}

} // namespace

std::optional<Scaled4> backendDecimal4(const nlohmann::json &value)
{
    return decimalOfJson(value);
}

std::optional<Scaled4> backendDecimal4(const nlohmann::ordered_json &value)
{
    return decimalOfJson(value);
}

} // namespace quillomar
