/*
 * Builds keys from signed numbers, prints them and orders them; operator<=> ranks the kind of key
 * first and its content second, so number 10 sorts before text "2".
 */
#include "packages/pos_caching/box_key.h"

#include "packages/pos_caching/box_error.h"

namespace quillomar {

BoxKey::BoxKey(int number) : key_(std::uint32_t(0))
{
    // Without this check the cast below would wrap, turning -1 into key 4294967295.
    if (number < 0)
        throw BoxError("A box key number cannot be negative");
    key_ = std::uint32_t(number);
}

QString BoxKey::toDisplayString() const
{
    // Number 7 and text "7" read alike here.
    return isNumber() ? QString::number(number()) : text();
}

std::strong_ordering BoxKey::operator<=>(const BoxKey &other) const
{
    if (key_.index() != other.key_.index())
        return key_.index() <=> other.key_.index();
    if (isNumber())
        return number() <=> other.number();
    // QString::compare with the default case sensitivity compares UTF-16 code units.
    const int c = text().compare(other.text(), Qt::CaseSensitive);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

} // namespace quillomar
