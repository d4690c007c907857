/*
 * Turns JSON values into text and reads text or JSON back as numbers. The two JSON types, one
 * sorting its keys and one keeping their insertion order, share one set of templates, and the
 * public overloads only forward to them. Member lookups pass through memberTextOf into textOf,
 * which sends numbers to numberText and containers through the nesting check before printing.
 * backendReal runs the other way on top of this: it takes the member's text and hands it to
 * parseReal, so a number and a string holding that number read alike. No state is kept between
 * calls.
 */
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar {

// Takes the shortest digits and the exponent from std::to_chars, then lays them out itself,
// because the standard layouts do not follow the limits wanted here.
QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero compares equal to 0.0, so only the sign bit tells the two apart.
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Scientific notation without a precision gives the shortest digits that read back to
    // the same double: "d[.ddd]e[+-]xx". The layout below places the point from them.
    char buffer[64];
    // The sign is left out here and put back below, so the text surely begins with a digit.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t ePos = text.find('e');
    std::string digits(1, text[0]);
    if (ePos > 1)
        digits.append(text.substr(2, ePos - 2));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // A string_view has no terminating zero, which atoi needs, hence the copy. "+01" reads as 1.
    const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());

    // With k digits, n is where the point falls. 12.5 prints as "1.25e+01", so the digits are
    // "125", k is 3 and n is 2.
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits x 10^n
    std::string out = value < 0 ? "-" : "";
    // The digits end at or before the point: 1500 has digits "15" and n 4, so two zeros and ".0"
    // follow.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // The point lies before the digits: 0.00015 has digits "15" and n -3, giving "0." then
        // "000" then "15".
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // One digit stands before the point here, so the written exponent is n - 1: 1.5e-7 has n
        // -6 and ends in "e-7".
        const int e = n - 1;
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += e < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(e));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

// Decimal digits with a leading "-" when negative, as QString::number gives them, written
// without its locale machinery: a large download turns millions of numbers into texts.
template <typename Integer>
QString decimalText(Integer value)
{
    // The longest 64-bit values, signed or unsigned, take 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, qsizetype(result.ptr - buffer));
}

} // namespace

QString numberText(std::int64_t value)
{
    return decimalText(value);
}

QString numberText(std::uint64_t value)
{
    return decimalText(value);
}

namespace {

// Keeps its own stack on the heap, one entry for each container now open, so the stack's size is
// the level of the container being read. It stops at the first container that is too deep.
template <typename Json>
bool nestingWithinOf(const Json &value, int limit)
{
    if (!value.is_structured())
        return true;
    if (limit < 1)
        return false;
    struct Level {
        const Json *node;
        typename Json::const_iterator next;
    };
    std::vector<Level> open{{&value, value.cbegin()}};
    while (!open.empty()) {
        Level &top = open.back();
        if (top.next == top.node->cend()) {
            open.pop_back();
            continue;
        }
        const Json &child = *top.next;
        // Advance before the push below: push_back may move the entries and leave top dangling.
        // child stays valid because it refers to the JSON value, not to the stack.
        ++top.next;
        if (child.is_structured()) {
            // The child would sit one level below the current size. With limit 1, "[[1]]" fails
            // here, as the outer list already fills the one level.
            if (int(open.size()) >= limit)
                return false;
            open.push_back({&child, child.cbegin()});
        }
    }
    return true;
}

template <typename Json>
void requireNestingWithinOf(const Json &value, const char *what)
{
    if (!nestingWithinOf(value, kMaxValueNesting))
        throw std::invalid_argument(std::string(what) + " is nested more than "
                                    + std::to_string(kMaxValueNesting) + " levels deep");
}

template <typename Json>
std::optional<QString> textOf(const Json &value)
{
    using Type = nlohmann::detail::value_t;
    switch (value.type()) {
    case Type::string:
        return QString::fromStdString(value.template get_ref<const std::string &>());
    case Type::number_integer:
        return numberText(value.template get<std::int64_t>());
    case Type::number_unsigned:
        return numberText(value.template get<std::uint64_t>());
    case Type::number_float:
        return numberText(value.template get<double>());
    case Type::boolean:
        return value.template get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::object:
    case Type::array:
        // dump calls itself for each level, so the depth must be bounded before it runs or deep
        // input could exhaust the call stack.
        requireNestingWithinOf(value, "A value");
        // An indent of -1 gives the compact form. The replace handler writes U+FFFD for invalid
        // UTF-8, where the default handler would throw.
        return QString::fromStdString(
            value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
    default:
        return std::nullopt;
    }
}

// A member holding an empty string gives an empty text, which is distinct from the nothing given
// for a missing or null member.
template <typename Json>
std::optional<QString> memberTextOf(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return textOf(*it);
}

} // namespace

bool nestingWithin(const nlohmann::json &value, int limit)
{
    return nestingWithinOf(value, limit);
}
bool nestingWithin(const nlohmann::ordered_json &value, int limit)
{
    return nestingWithinOf(value, limit);
}

void requireNestingWithin(const nlohmann::json &value, const char *what)
{
    requireNestingWithinOf(value, what);
}
void requireNestingWithin(const nlohmann::ordered_json &value, const char *what)
{
    requireNestingWithinOf(value, what);
}

std::optional<QString> backendText(const nlohmann::json &value) { return textOf(value); }
std::optional<QString> backendText(const nlohmann::ordered_json &value) { return textOf(value); }

std::optional<QString> backendText(const nlohmann::json &object, std::string_view key)
{
    return memberTextOf(object, key);
}
std::optional<QString> backendText(const nlohmann::ordered_json &object, std::string_view key)
{
    return memberTextOf(object, key);
}

// Here a missing member, a null and an empty string can no longer be told apart; use backendText
// where that matters.
QString backendTextOrEmpty(const nlohmann::json &object, std::string_view key)
{
    return memberTextOf(object, key).value_or(QString());
}
QString backendTextOrEmpty(const nlohmann::ordered_json &object, std::string_view key)
{
    return memberTextOf(object, key).value_or(QString());
}

// A member holding the string "null" gives the same result as a null or missing one.
QString backendTextOrNullWord(const nlohmann::json &object, std::string_view key)
{
    return memberTextOf(object, key).value_or(QStringLiteral("null"));
}
QString backendTextOrNullWord(const nlohmann::ordered_json &object, std::string_view key)
{
    return memberTextOf(object, key).value_or(QStringLiteral("null"));
}

std::optional<std::int64_t> parseWholeNumber(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    // Catches both the empty text and a lone sign.
    if (at == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the smallest 64-bit value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds toward
        // zero, which gives the exact lowest value that may still take this digit: at
        // -922337203685477580 a further 8 reaches the minimum and passes, a further 9 is refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
    // minus.
    if (value == kMin)
        return std::nullopt;
    return -value;
}

namespace {

// The plain forms, an optional minus, digits and an optional point with digits, read without
// a copy of the text: a catalogue reads two of them (stock, tax) for each of 100,000 rows while
// the first sales frame waits. Nothing for any other form, or for more digits than a double
// holds exactly: the full reading takes those. Within these bounds the digits are a whole number
// below 2^53 and the divisor a power of ten a double holds exactly, so the one division rounds
// once, to the same double as any correct reading of the decimal.
std::optional<double> plainDecimal(QStringView text)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qsizetype at = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative)
        ++at;
    std::int64_t digits = 0;
    int count = 0;
    int fraction = -1; // digits after the point; -1 without a point
    const qsizetype first = at;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        // A leading or second point fails this test and is then refused below as a non-digit.
        if (c == u'.' && fraction < 0 && at > first) {
            fraction = 0;
            continue;
        }
        // The count includes leading zeros and grows only for digits. Fifteen digits stay below
        // 2^53 and keep the table index within its 16 entries.
        if (c < u'0' || c > u'9' || ++count > 15)
            return std::nullopt;
        digits = digits * 10 + (c - u'0');
        if (fraction >= 0)
            ++fraction;
    }
    // No digits at all, or a point with none after it, such as "5.".
    if (count == 0 || fraction == 0)
        return std::nullopt;
    // "12.50" arrives as 1250 with fraction 2, so 1250 / 100 gives 12.5. Without a point, -1 is
    // raised to 0 and the divisor is 1.
    const double value = double(digits) / kPowersOfTen[std::max(fraction, 0)];
    return negative ? -value : value;
}

} // namespace

std::optional<double> parseReal(QStringView text)
{
    if (const auto plain = plainDecimal(text.trimmed()))
        return plain;
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> backendReal(const nlohmann::json &object, std::string_view key)
{
    const auto text = backendText(object, key);
    return text ? parseReal(*text) : std::nullopt;
}

std::optional<std::int64_t> wholeNumberOf(const nlohmann::json &value)
{
    // Must come before the is_number_integer test, which is also true for unsigned values: a large
    // one would otherwise be converted without the range check.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0
            || d >= 9223372036854775808.0)
            return std::nullopt;
        return std::int64_t(d);
    }
    return std::nullopt;
}

// A default-constructed JSON value is null. An empty text that is present becomes "", not null.
nlohmann::ordered_json textOrNull(const std::optional<QString> &text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json();
}

nlohmann::ordered_json wholeOrNull(const std::optional<std::int64_t> &number)
{
    return number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json();
}

} // namespace quillomar
