#include "backend/sale_figures.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;

// A sale line as a device sends it, in the form the back-end stores and prices lines in: the
// line discount under the stored keys, the prices and the chosen modifiers as sent.
Json storedLine(const Json &line)
{
    Json stored = Json::object();
    for (const char *key : {"quantity", "unit_price", "unit_price_inc_tax", "modifier", "modifier_price",
                            "modifier_quantity", "modifier_set_id"})
        stored[key] = member(line, key);
    stored["line_discount_amount"] = member(line, "discount_amount");
    stored["line_discount_type"] = member(line, "discount_type");
    return stored;
}

std::string figure(Exact amount, int places)
{
    return amount.text(places);
}

} // namespace

std::optional<std::string> refusedSaleFigures(const Json &sale, int places)
{
    const Exact zero;
    // What the lines come to, each priced by the till's rule with its modifiers.
    Exact lines;
    const Json &products = member(sale, "products");
    for (const auto &line : products.is_array() ? products : Json::array()) {
        if (Exact::orZero(member(line, "quantity")) <= zero)
            return "Each line of the sale must have a quantity above zero.";
        const Exact unit = Exact::orZero(member(line, "unit_price"));
        const Exact incTax = Exact::of(member(line, "unit_price_inc_tax")).value_or(unit);
        if (unit < zero || incTax < zero)
            return "A line of the sale is priced below zero.";
        if (Exact::orZero(member(line, "discount_amount")) < zero)
            return "A line discount of the sale is below zero.";
        const Json stored = storedLine(line);
        const LineAmounts amounts = lineAmounts(stored, places);
        if (amounts.netIncTax < zero || amounts.netExTax < zero)
            return "A line discount of the sale is more than its price.";
        lines += amounts.total;
        for (const auto &modifier : modifierAmounts(stored, places)) {
            if (modifier.price < zero)
                return "A modifier of the sale is priced below zero.";
            if (modifier.quantity < zero)
                return "A modifier of the sale has a quantity below zero.";
            lines += modifier.total;
        }
    }

    // The invoice's own adjustments, each in the currency's places as the till counts them.
    for (const char *key : {"discount_amount", "shipping_charges", "rp_redeemed_amount", "change_return"})
        if (Exact::orZero(member(sale, key)) < zero)
            return "The sale's discount, shipping, points or change is below zero.";
    const Exact discount = invoiceDiscount(sale, lines, places);
    const Exact points = Exact::orZero(member(sale, "rp_redeemed_amount")).rounded(places);
    const Exact shipping = Exact::orZero(member(sale, "shipping_charges")).rounded(places);
    if (discount + points > lines)
        return "The sale's discount and points come to more than its lines, " + figure(lines, places) + ".";
    const Exact expected = lines - discount - points + shipping;
    const auto sent = Exact::of(member(sale, "final_total"));
    if (!sent)
        return "The sale's final_total is required.";
    const Exact total = sent->rounded(places);
    if (total != expected)
        return "The sale's total " + figure(total, places) + " does not follow from its lines, which come to "
               + figure(expected, places) + ".";

    // The payments: each above zero; only cash is paid over the total, and what is over is the
    // change.
    Exact paid, cash;
    const Json &payments = member(sale, "payments");
    for (const auto &payment : payments.is_array() ? payments : Json::array()) {
        const Exact amount = Exact::orZero(member(payment, "amount"));
        if (amount <= zero)
            return "Each payment of the sale must be above zero.";
        paid += amount;
        if (text(payment, "method") == QLatin1String("cash"))
            cash += amount;
    }
    // What was paid over the total.
    const Exact over = (paid - total).rounded(places);
    if (over > zero && over > cash.rounded(places))
        return "The sale's card and other payments come to more than its total.";
    const Exact change = Exact::orZero(member(sale, "change_return")).rounded(places);
    const Exact owed = over > zero ? over : zero;
    if (change != owed)
        return "The sale's change " + figure(change, places) + " is not what was paid less its total, "
               + figure(owed, places) + ".";
    return std::nullopt;
}

std::optional<std::string> refusedExpenseFigures(const Json &expense, int places)
{
    const Exact zero;
    const Exact total = Exact::orZero(member(expense, "final_total")).rounded(places);
    if (total < zero)
        return "The expense's total is below zero.";
    Exact paid;
    const Json &payments = member(expense, "payment");
    for (const auto &payment : payments.is_array() ? payments : Json::array()) {
        const Exact amount = Exact::orZero(member(payment, "amount"));
        if (amount < zero)
            return "A payment of the expense is below zero.";
        // Each payment is booked on the register in the currency's places.
        paid += amount.rounded(places);
    }
    if (paid > total)
        return "The expense's payments come to " + figure(paid, places) + ", more than its total "
               + figure(total, places) + ".";
    return std::nullopt;
}

} // namespace quillomar::backend
