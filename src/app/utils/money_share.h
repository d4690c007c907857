#pragma once

#include "utils/money.h"

#include <optional>

namespace quillomar {

// The part of `amount` that `numerator` of `denominator` equal parts take (amount x numerator /
// denominator), rounded once, half away from zero, at `places`: the refund of k of the n units
// of a line whose total was `amount`. Nothing when the denominator is not above 0 or the
// product leaves the exact range.
std::optional<Money> moneyShare(Money amount, Money::Rep numerator, Money::Rep denominator, int places);

} // namespace quillomar
