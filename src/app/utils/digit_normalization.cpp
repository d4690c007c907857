/*
 * Rewrites number text one UTF-16 unit at a time through a single mapping, normalizeUnit.
 * normalizeDigits applies it to every unit, while asciiDigits applies it only to units that have a
 * replacement, so nothing is dropped there.
 */
#include "utils/digit_normalization.h"

namespace quillomar {

namespace {

// The comma is left out on purpose: asciiDigits must keep it. Every unit accepted here must map to
// a character in normalizeUnit, as asciiDigits dereferences the result unchecked.
bool isArabicDigitOrDecimal(char16_t unit)
{
    return (unit >= 0x0660 && unit <= 0x0669) || (unit >= 0x06F0 && unit <= 0x06F9) || unit == 0x066B;
}

bool isWhiteSpaceUnit(char16_t unit)
{
    return (unit >= 0x0009 && unit <= 0x000D) || unit == 0x0020 || unit == 0x0085 || unit == 0x00A0
        || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029
        || unit == 0x202F || unit == 0x205F || unit == 0x3000 || unit == 0xFEFF;
}

} // namespace

std::optional<QChar> normalizeUnit(char16_t unit)
{
    if (unit >= 0x0660 && unit <= 0x0669)
        return QChar(char16_t(u'0' + (unit - 0x0660)));
    if (unit >= 0x06F0 && unit <= 0x06F9)
        return QChar(char16_t(u'0' + (unit - 0x06F0)));
    if (unit == 0x066B || unit == u',')
        return QChar(u'.');
    if (unit == 0x066C || unit == 0x200E || unit == 0x200F || unit == 0x061C)
        return std::nullopt;
    if (isWhiteSpaceUnit(unit))
        return std::nullopt;
    return QChar(unit);
}

QString asciiDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (isArabicDigitOrDecimal(c.unicode()))
            c = *normalizeUnit(c.unicode());
    }
    return out;
}

// "1,234.5" becomes "1.234.5", which later parsing as a number refuses.
QString normalizeDigits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (const auto unit = normalizeUnit(c.unicode()))
            out.append(*unit);
    }
    return out;
}

} // namespace quillomar
