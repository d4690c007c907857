#pragma once

// Whether the money of a sale or an expense a device uploads is a till's. A sale: its total
// follows from its own lines by the till's pricing rule, its change from its payments and total,
// and it holds no price or quantity the till never makes. A till prices its cart by the same rule
// (src/common/pricing), so every sale a till makes passes. An expense: what the till's expense
// form lets through, a total not below zero paid at most in full. A record that does not pass is
// refused in its batch row with the reason.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillomar::backend {

// Why the money of `sale` (a batch's sale as a device sends it) cannot be taken in a currency of
// `places` decimals, or nothing: a line of no quantity or one below zero (a till sells a unit or
// more; stock comes back only through a return), a modifier whose quantity is below zero, a line,
// a modifier or a discount priced below zero, a discount
// and points that come to more than the lines, a total that does not follow from the lines, a
// payment that is not above zero, card and other payments above the total, or change that is not
// what was paid less the total. Figures are compared in the currency's places.
std::optional<std::string> refusedSaleFigures(const nlohmann::ordered_json &sale, int places);

// Why the money of `expense` (a batch's expense as a device sends it) cannot be taken in a
// currency of `places` decimals, or nothing: a total below zero, a payment below zero, or
// payments that come to more than the total. (Each figure is held to what a sale may carry by the batch's shape, so a total within it
// bounds its payments too.) The register's expected cash takes each payment out of the drawer.
std::optional<std::string> refusedExpenseFigures(const nlohmann::ordered_json &expense, int places);

} // namespace quillomar::backend
