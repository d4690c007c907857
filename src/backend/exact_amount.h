#pragma once

// The back-end's money and quantities as exact decimals. Every figure is a whole number of
// hundred-millionths, enough for a four-place quantity times a four-place price, so sums and
// differences are integer sums; rounding to the business currency's places happens once, half
// away from zero, where the money rule says so. A double never carries a sum. A sale line, its
// tax and a return's share are priced by the pricing rule the till builds from too
// (pricing/line_rule.h); products are exact however large, and one whose result does not fit
// raises pricing::ArithmeticOverflow rather than wrapping.
#include "pricing/line_rule.h"

#include <nlohmann/json.hpp>

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::backend {

class Exact {
public:
    static constexpr int kScale = 8;

    constexpr Exact() = default;
    static constexpr Exact whole(long long value) { return Exact(__int128(value) * pow10(kScale)); }

    // A decimal text ("12.345", "-0.5", "1e-3"); nothing for anything else or for a figure
    // beyond a trillion (no till sends one). Digits past the scale are rounded half away from
    // zero.
    static std::optional<Exact> parse(std::string_view text);
    // The text of a figure the back-end kept itself (text(kScale) of a sum), read back whole
    // however far past a trillion it went.
    static std::optional<Exact> parseKept(std::string_view text);
    // A number (read from its shortest text, so 0.1 is exactly one tenth) or its text.
    static std::optional<Exact> of(const nlohmann::ordered_json &value);
    static std::optional<Exact> of(const nlohmann::json &value);
    static Exact orZero(const nlohmann::ordered_json &value) { return of(value).value_or(Exact()); }

    // Rounded once at `places` (0 to 8), half away from zero.
    Exact rounded(int places) const;
    // This figure times `other`, exact to the scale (rounded half away from zero past it).
    Exact times(Exact other) const;
    // This figure times `numerator` over `denominator` (not 0), rounded at `places`.
    Exact scaled(Exact numerator, Exact denominator, int places) const;

    // In ten-thousandths (rounded half away from zero), the pricing rule's form, and back.
    pricing::Units units4() const;
    static Exact ofUnits4(pricing::Units units);

    // As a JSON number whose shortest text is this figure's decimal text ("94.68", "12.0").
    double toDouble() const;
    // Decimal text with exactly `places` decimals ("4.6100" for places 4).
    std::string text(int places) const;

    bool isZero() const { return value_ == 0; }
    Exact operator-() const { return Exact(-value_); }
    Exact &operator+=(Exact other) { value_ += other.value_; return *this; }
    Exact &operator-=(Exact other) { value_ -= other.value_; return *this; }
    friend Exact operator+(Exact a, Exact b) { return a += b; }
    friend Exact operator-(Exact a, Exact b) { return a -= b; }
    friend bool operator==(Exact a, Exact b) { return a.value_ == b.value_; }
    friend auto operator<=>(Exact a, Exact b) { return a.value_ <=> b.value_; }

    static constexpr __int128 pow10(int n) { return pricing::pow10(n); }

private:
    constexpr explicit Exact(__int128 value) : value_(value) {}
    static std::optional<Exact> parseWithin(std::string_view text, __int128 limit);

    __int128 value_ = 0;
};

// A unit price keeps four places, as the till keeps it (the till's own constant); amounts take
// the currency's.
using pricing::kUnitPlaces;

// A stored sale line ("quantity", "unit_price", "unit_price_inc_tax" before the line discount,
// "line_discount_amount" per unit before tax or a percentage by "line_discount_type"), read at
// four places as the till holds it and priced by the till's rule (pricing::priceLine): the net
// unit prices at four places, and the line's amounts each rounded once to the currency's places.
struct LineAmounts {
    Exact sold;      // the quantity
    Exact netIncTax; // per unit, after the line discount
    Exact netExTax;
    Exact gross;     // the line before its discount, tax included
    Exact total;     // the line after it, tax included: what the customer pays for it
    Exact tax;       // the tax within `total`
};
LineAmounts lineAmounts(const nlohmann::ordered_json &line, int places);

// One chosen modifier of a stored line (entry i of its "modifier", "modifier_price",
// "modifier_quantity" and "modifier_set_id" lists), priced as the till prices it: its price
// with tax, no discount and no tax of its own, its quantity its own (pricing::lineTotal). A
// missing or unreadable price or quantity counts 0.
struct ModifierAmounts {
    std::string id;    // the modifier's variation id, as listed
    std::string setId; // its product (the modifier set)
    Exact quantity;
    Exact price;
    Exact total;
};
std::vector<ModifierAmounts> modifierAmounts(const nlohmann::ordered_json &line, int places);
// What a line comes to with its modifiers: the line's own total and each modifier's.
Exact totalWithModifiers(const nlohmann::ordered_json &line, int places);

// The invoice discount of a sale (its "discount_type" and "discount_amount", as a device sends
// them and as the back-end stores them) in money, by the till's rule: a percentage of what the
// sale's lines come to (pricing::percentOf), or the fixed amount, in the currency's places.
Exact invoiceDiscount(const nlohmann::ordered_json &sale, Exact lines, int places);

// pricing::returnedShare and pricing::paidFor on exact decimals (see there).
Exact returnedShare(Exact amount, Exact sold, Exact before, Exact now, int places);
Exact paidFor(Exact value, Exact lines, Exact adjustment, int places);

} // namespace quillomar::backend
