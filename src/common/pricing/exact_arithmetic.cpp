/*
 * Multiplies, divides and adds signed 128-bit whole numbers, giving an empty result or an
 * exception where a checked product or sum does not fit. Division works on unsigned magnitudes and
 * puts the sign back last, which is what makes halves round away from zero on both sides. mulDiv
 * goes through roundDiv while the product fits, and otherwise through a 256-bit product and long
 * division. The OrThrow forms wrap the optional ones.
 */
#include "pricing/exact_arithmetic.h"

namespace quillomar::pricing {

namespace {

using Unsigned = unsigned __int128;

Unsigned magnitude(Units value)
{
    // Negating in the unsigned type stays defined for the most negative value, whose magnitude
    // 2^127 does not fit in Units.
    return value < 0 ? Unsigned(0) - Unsigned(value) : Unsigned(value);
}

// The 256-bit product of two magnitudes, as its high and low halves.
void wideProduct(Unsigned a, Unsigned b, Unsigned &high, Unsigned &low)
{
    constexpr Unsigned kMask = (Unsigned(1) << 64) - 1;
    const Unsigned a0 = a & kMask, a1 = a >> 64;
    const Unsigned b0 = b & kMask, b1 = b >> 64;
    const Unsigned p00 = a0 * b0;
    const Unsigned p01 = a0 * b1;
    const Unsigned p10 = a1 * b0;
    const Unsigned p11 = a1 * b1;
    // Three terms below 2^64 cannot overflow; the upper half of the sum is the carry into high.
    const Unsigned middle = (p00 >> 64) + (p01 & kMask) + (p10 & kMask);
    low = (p00 & kMask) | (middle << 64);
    high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

} // namespace

Units roundDiv(Units a, Units b)
{
    const Unsigned x = magnitude(a);
    const Unsigned y = magnitude(b);
    Unsigned quotient = x / y;
    // For -7 / 2 the quotient is 3 and the remainder 1; 1 >= 2 - 1 rounds it up to 4, and the sign
    // makes it -4.
    const Unsigned remainder = x % y;
    // Twice the remainder at least the divisor, written so that it cannot overflow.
    if (remainder >= y - remainder)
        ++quotient;
    const Units q = Units(quotient);
    return (a < 0) != (b < 0) ? -q : q;
}

std::optional<Units> mulDiv(Units a, Units b, Units c)
{
    if (c == 0)
        return std::nullopt;
    Units product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return roundDiv(product, c);
    // The product takes more than 128 bits: divide its 256-bit magnitude by long division.
    Unsigned high = 0;
    Unsigned low = 0;
    wideProduct(magnitude(a), magnitude(b), high, low);
    const Unsigned divisor = magnitude(c);
    if (high >= divisor)
        return std::nullopt; // the quotient alone needs more than 128 bits
    // As high is below the divisor, it is already a valid remainder; each step brings down one
    // more bit of low.
    Unsigned remainder = high;
    Unsigned quotient = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const bool carry = (remainder >> 127) != 0;
        remainder = (remainder << 1) | ((low >> bit) & 1);
        // A carry means the shifted remainder passed 2^128 and so exceeds the divisor; the
        // unsigned subtraction wraps back to the true difference.
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            quotient |= Unsigned(1) << bit;
        }
    }
    if (remainder >= divisor - remainder)
        ++quotient;
    if (quotient >> 127)
        return std::nullopt;
    const Units q = Units(quotient);
    return ((a < 0) != (b < 0)) != (c < 0) ? -q : q;
}

std::optional<Units> checkedMul(Units a, Units b)
{
    Units out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        return std::nullopt;
    return out;
}

std::optional<Units> checkedAdd(Units a, Units b)
{
    Units out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return std::nullopt;
    return out;
}

Units mulOrThrow(Units a, Units b)
{
    const auto out = checkedMul(a, b);
    if (!out)
        throw ArithmeticOverflow();
    return *out;
}

Units addOrThrow(Units a, Units b)
{
    const auto out = checkedAdd(a, b);
    if (!out)
        throw ArithmeticOverflow();
    return *out;
}

Units mulDivOrThrow(Units a, Units b, Units c)
{
    const auto out = mulDiv(a, b, c);
    if (!out)
        throw ArithmeticOverflow();
    return *out;
}

} // namespace quillomar::pricing
