#pragma once

// Whole numbers of a fixed decimal scale, as the till's money and the local back-end's exact
// decimals both count: the one division that rounds halves away from zero, and products that
// are exact however large their intermediate value, or say that the result does not fit.
//
// Plain C++ without Qt: the till and the local back-end both build from it.

#include <optional>
#include <stdexcept>

namespace quillomar::pricing {

using Units = __int128;

// Raised by arithmetic whose result leaves the 128-bit range.
class ArithmeticOverflow : public std::overflow_error {
public:
    ArithmeticOverflow() : std::overflow_error("exact amount out of range") {}
};

constexpr Units pow10(int n)
{
    Units p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// a / b rounded half away from zero. b must not be 0; neither may be the most negative value.
Units roundDiv(Units a, Units b);

// a x b / c rounded once, half away from zero, exact even when a x b needs more than 128 bits;
// nothing when c is 0 or the quotient does not fit.
std::optional<Units> mulDiv(Units a, Units b, Units c);

// Checked arithmetic: nothing instead of a wrapped value.
std::optional<Units> checkedMul(Units a, Units b);
std::optional<Units> checkedAdd(Units a, Units b);

// The same, raising ArithmeticOverflow.
Units mulOrThrow(Units a, Units b);
Units addOrThrow(Units a, Units b);
Units mulDivOrThrow(Units a, Units b, Units c);

} // namespace quillomar::pricing
