#pragma once

// Whether the money of a sale a device uploads is a till's: its total follows from its own lines
// by the till's pricing rule, its change from its payments and total, and it holds no price the
// till never makes. A till prices its cart by the same rule (src/common/pricing), so every sale a
// till makes passes; a sale that does not is refused in its batch row with the reason.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillomar::backend {

// Why the money of `sale` (a batch's sale as a device sends it) cannot be taken in a currency of
// `places` decimals, or nothing: a line, a modifier or a discount priced below zero, a discount
// and points that come to more than the lines, a total that does not follow from the lines, a
// payment that is not above zero, card and other payments above the total, or change that is not
// what was paid less the total. Figures are compared in the currency's places.
std::optional<std::string> refusedSaleFigures(const nlohmann::ordered_json &sale, int places);

} // namespace quillomar::backend
