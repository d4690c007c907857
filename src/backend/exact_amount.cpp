/*
 * Reads, rounds, multiplies and writes decimal figures held as one 128-bit integer of
 * hundred-millionths, and prices stored sale lines with them. Text and JSON values come in through
 * one parser, which yields nothing for what it cannot read; the pricing functions then count such
 * a field as 0 or use a fallback. Those functions turn each figure into ten-thousandths, hand it
 * to the shared pricing rule and turn the result back. Rounding to the currency's places therefore
 * happens in the rule or in one explicit step, and sums of the results are plain integer sums.
 */
#include "backend/exact_amount.h"

#include "backend/json_values.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quillomar::backend {

namespace {

// A trillion at the scale: larger figures are refused, so products stay far inside 128 bits.
constexpr __int128 kLimit = Exact::pow10(12 + Exact::kScale);

} // namespace

std::optional<Exact> Exact::parse(std::string_view text)
{
    // The bound includes a trillion itself: 10^12 at the scale is 10^20, which equals the limit
    // and passes.
    return parseWithin(text, kLimit);
}

std::optional<Exact> Exact::parseKept(std::string_view text)
{
    // A sum the back-end kept (a drawer's expected cash) may pass what one figure of a till
    // does; it is read back whole.
    return parseWithin(text, pow10(28 + kScale));
}

// Collects the significant digits as one integer, counts those after the point, reads an optional
// exponent, and shifts the integer to the scale. "12.345" gives digits 12345 and fraction 3, so
// shift is 8 + 0 - 3 = 5 and the value 1234500000. The limit may be at most 10^36, as parseKept
// passes: the shifting loop multiplies by ten before it compares, and 10^37 still fits in 128
// bits.
std::optional<Exact> Exact::parseWithin(std::string_view text, __int128 limit)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    __int128 digits = 0;
    int fraction = 0; // digits after the point
    int count = 0;
    bool point = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // A second point also ends the loop here, and "1.2.3" is then refused because what follows
        // is no exponent.
        if (c < '0' || c > '9')
            break;
        // Leading zeros cost nothing; more than 30 significant digits is no amount.
        if (digits == 0 && c == '0') {
            // A zero after the point still moves the later digits down: "0.05" ends with digits 5
            // and fraction 2.
            if (point)
                ++fraction;
            continue;
        }
        if (++count > 30)
            return std::nullopt;
        digits = digits * 10 + (c - '0');
        if (point)
            ++fraction;
    }
    // `count` skips leading zeros and so cannot tell "0" from "."; the characters themselves are
    // looked at. ".5" and "5." pass, "-" and "e5" do not.
    const bool anyDigit = std::any_of(text.begin(), text.begin() + std::ptrdiff_t(i),
                                      [](char c) { return c >= '0' && c <= '9'; });
    if (!anyDigit)
        return std::nullopt;
    int exponent = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        // Copied because strtol needs a terminating zero, which a string_view does not promise.
        const std::string rest(text.substr(i + 1));
        char *end = nullptr;
        const long e = std::strtol(rest.c_str(), &end, 10);
        // "1e" leaves an empty rest, on which strtol stops at the end as if it had succeeded,
        // hence the separate test. The range also refuses the extreme value strtol returns on
        // overflow, before the cast to int.
        if (rest.empty() || *end != '\0' || e < -40 || e > 40)
            return std::nullopt;
        exponent = int(e);
    }
    // The value is digits * 10^(exponent - fraction); at the scale, digits * 10^shift.
    const int shift = kScale + exponent - fraction;
    __int128 value = 0;
    // Zero is zero under whatever shift, so "0e40" is not refused for its exponent.
    if (digits == 0) {
        value = 0;
    } else if (shift >= 0) {
        if (shift > 20 + kScale)
            return std::nullopt;
        value = digits;
        for (int k = 0; k < shift; ++k) {
            value *= 10;
            if (value > limit)
                return std::nullopt;
        }
    } else {
        // More digits than the scale holds: "0.123456789" has shift -1, and 123456789 / 10 rounds
        // to 12345679. Past 38 the power of ten would not fit in 128 bits, and digits below 10^30
        // would round to 0 anyway.
        value = -shift > 38 ? 0 : pricing::roundDiv(digits, pow10(-shift));
    }
    // Needed besides the test in the loop, which does not run when the shift is 0 or negative.
    if (value > limit)
        return std::nullopt;
    return Exact(negative ? -value : value);
}

namespace {

// A template because the ordered and the plain JSON value are separate types; both must read a
// figure alike.
template <typename J>
std::optional<Exact> exactOf(const J &value)
{
    if (value.is_string())
        return Exact::parse(value.template get_ref<const std::string &>());
    // A whole number as it is; a fraction read from its shortest text (so 0.1 is one tenth),
    // written on the stack rather than through the JSON writer.
    constexpr long long kWholeLimit = 1'000'000'000'000LL;
    // The library calls an unsigned number an integer too. Unsigned ones get their own branch, as
    // reading a large one as signed would wrap.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const long long whole = value.template get<long long>();
        if (whole >= -kWholeLimit && whole <= kWholeLimit)
            return Exact::whole(whole);
    } else if (value.is_number_unsigned()) {
        const auto whole = value.template get<unsigned long long>();
        if (whole <= (unsigned long long)kWholeLimit)
            return Exact::whole((long long)whole);
    }
    if (value.is_number_float()) {
        const double number = value.template get<double>();
        if (!std::isfinite(number))
            return std::nullopt;
        // The shortest text of a double takes at most 24 characters, so the buffer cannot run out.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, number);
        return Exact::parse(std::string_view(text, std::size_t(written.ptr - text)));
    }
    // Reached only by integers beyond a trillion either way, which the parser then refuses by its
    // limit.
    if (value.is_number())
        return Exact::parse(value.dump());
    return std::nullopt;
}

} // namespace

std::optional<Exact> Exact::of(const nlohmann::ordered_json &value)
{
    return exactOf(value);
}

std::optional<Exact> Exact::of(const nlohmann::json &value)
{
    return exactOf(value);
}

Exact Exact::rounded(int places) const
{
    // Clamped so that the power stays between 0 and 8. For 2.345 at 2 places the step is 10^6:
    // 234500000 becomes 235, then 235000000, which is 2.35.
    const __int128 step = pow10(kScale - std::clamp(places, 0, kScale));
    return Exact(pricing::roundDiv(value_, step) * step);
}

Exact Exact::times(Exact other) const
{
    // Both factors carry the scale, so the product carries it twice and one division takes it out:
    // 1.5 times 2 is 150000000 * 200000000 / 10^8 = 300000000.
    return Exact(pricing::mulDivOrThrow(value_, other.value_, pow10(kScale)));
}

Exact Exact::scaled(Exact numerator, Exact denominator, int places) const
{
    // A zero denominator gives 0 instead of a division by zero.
    if (denominator.value_ == 0)
        return Exact();
    // Both figures carry the scale, so it cancels in the ratio; rounded once at `places`.
    const __int128 step = pow10(kScale - std::clamp(places, 0, kScale));
    // With the step inside the divisor, the ratio and the rounding are one division. 10 times 1
    // over 3 at 2 places gives 333, and times 10^6 that is 3.33.
    const __int128 divisor = pricing::mulOrThrow(denominator.value_, step);
    return Exact(pricing::mulDivOrThrow(value_, numerator.value_, divisor) * step);
}

pricing::Units Exact::units4() const
{
    // Drops what lies past four places: 1.23456 becomes 12346, and ofUnits4 turns that into
    // 1.2346.
    return pricing::roundDiv(value_, pow10(kScale - pricing::kUnitPlaces));
}

Exact Exact::ofUnits4(pricing::Units units)
{
    return Exact(pricing::mulOrThrow(units, pow10(kScale - pricing::kUnitPlaces)));
}

std::string Exact::text(int places) const
{
    places = std::clamp(places, 0, kScale);
    // The sign is taken from the rounded figure, so -0.001 at 2 places reads "0.00", not "-0.00".
    const __int128 v = rounded(places).value_;
    __int128 magnitude = (v < 0 ? -v : v) / pow10(kScale - places);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    if (places > 0) {
        // Pads until one digit stands before the point: 0.05 at 2 places starts as "5", becomes
        // "005" and then "0.05".
        if (digits.size() <= std::size_t(places))
            digits.insert(0, std::size_t(places) + 1 - digits.size(), '0');
        digits.insert(digits.end() - places, '.');
    }
    return v < 0 ? "-" + digits : digits;
}

double Exact::toDouble() const
{
    // The nearest double to the decimal, whose shortest text is the decimal again. Below 2^53
    // both the figure's integer and the scale are doubles exactly, and one division of them is
    // rounded correctly: the nearest double, as reading its text gives, without writing it.
    constexpr __int128 kExactInDouble = __int128(1) << 53;
    // The scale leaves this path to figures below about 90 million; larger ones go through their
    // text.
    if (value_ > -kExactInDouble && value_ < kExactInDouble)
        return double(static_cast<long long>(value_)) / double(pow10(kScale)) + 0.0;
    return std::strtod(text(kScale).c_str(), nullptr) + 0.0;
}

LineAmounts lineAmounts(const nlohmann::ordered_json &line, int places)
{
    const auto field = [&line](const char *key) -> const nlohmann::ordered_json & {
        // A shared null, so that the returned reference outlives the call; a missing field then
        // reads as an unreadable one.
        static const nlohmann::ordered_json none;
        const auto found = line.is_object() ? line.find(key) : line.end();
        return line.is_object() && found != line.end() ? *found : none;
    };
    const Exact unit = Exact::orZero(field("unit_price"));
    // Without a readable price with tax, the price before tax serves as both.
    const Exact incTax = Exact::of(field("unit_price_inc_tax")).value_or(unit);
    const auto &type = field("line_discount_type");
    const pricing::LineDiscount discount{type.is_string() && type.get_ref<const std::string &>() == "percentage",
                                         Exact::orZero(field("line_discount_amount")).units4()};
    LineAmounts a;
    // Brought to four places first, so that the quantity reported is the one priced.
    a.sold = Exact::ofUnits4(Exact::orZero(field("quantity")).units4());
    const pricing::LineAmounts priced = pricing::priceLine(a.sold.units4(), discount, unit.units4(), incTax.units4(), places);
    a.netIncTax = Exact::ofUnits4(priced.netIncTax);
    a.netExTax = Exact::ofUnits4(priced.netExTax);
    a.gross = Exact::ofUnits4(priced.gross);
    a.total = Exact::ofUnits4(priced.total);
    a.tax = Exact::ofUnits4(priced.tax);
    return a;
}

std::vector<ModifierAmounts> modifierAmounts(const nlohmann::ordered_json &line, int places)
{
    std::vector<ModifierAmounts> modifiers;
    const auto list = [&line](const char *key) -> const nlohmann::ordered_json * {
        const auto found = line.is_object() ? line.find(key) : line.end();
        return line.is_object() && found != line.end() && found->is_array() ? &*found : nullptr;
    };
    const auto *ids = list("modifier");
    if (!ids)
        return modifiers;
    // The id list alone sets how many modifiers there are. With two ids and one price, the second
    // modifier gets price 0; a surplus price is ignored.
    const auto entry = [&list](const char *key, std::size_t i) -> const nlohmann::ordered_json & {
        static const nlohmann::ordered_json none;
        const auto *values = list(key);
        return values && i < values->size() ? (*values)[i] : none;
    };
    for (std::size_t i = 0; i < ids->size(); ++i) {
        ModifierAmounts m;
        m.id = textOf((*ids)[i]).toStdString();
        m.setId = textOf(entry("modifier_set_id", i)).toStdString();
        m.quantity = Exact::ofUnits4(Exact::orZero(entry("modifier_quantity", i)).units4());
        m.price = Exact::ofUnits4(Exact::orZero(entry("modifier_price", i)).units4());
        m.total = Exact::ofUnits4(pricing::lineTotal(m.quantity.units4(), m.price.units4(), places));
        modifiers.push_back(std::move(m));
    }
    return modifiers;
}

Exact totalWithModifiers(const nlohmann::ordered_json &line, int places)
{
    Exact total = lineAmounts(line, places).total;
    // Each part is already rounded to the currency's places, so the sum needs no rounding. The
    // line's quantity is not applied to a modifier, whose total rests on its own.
    for (const auto &modifier : modifierAmounts(line, places))
        total += modifier.total;
    return total;
}

Exact invoiceDiscount(const nlohmann::ordered_json &sale, Exact lines, int places)
{
    const auto field = [&sale](const char *key) -> const nlohmann::ordered_json & {
        static const nlohmann::ordered_json none;
        const auto found = sale.is_object() ? sale.find(key) : sale.end();
        return sale.is_object() && found != sale.end() ? *found : none;
    };
    const auto &type = field("discount_type");
    const Exact amount = Exact::orZero(field("discount_amount"));
    // Any other type, or none, makes the figure a fixed amount, which is not capped at what the
    // lines come to.
    if (type.is_string() && type.get_ref<const std::string &>() == "percentage")
        return Exact::ofUnits4(pricing::percentOf(lines.units4(), amount.units4(), places));
    return amount.rounded(places);
}

Exact returnedShare(Exact amount, Exact sold, Exact before, Exact now, int places)
{
    // Every figure is rounded to four places on its way in, so finer digits do not reach the rule.
    return Exact::ofUnits4(pricing::returnedShare(amount.units4(), sold.units4(), before.units4(), now.units4(), places));
}

Exact paidFor(Exact value, Exact lines, Exact adjustment, int places)
{
    return Exact::ofUnits4(pricing::paidFor(value.units4(), lines.units4(), adjustment.units4(), places));
}

} // namespace quillomar::backend
