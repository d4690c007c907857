/*
 * Rebuilds an edited text unit by unit in normalised form, counting the dropped units so that
 * cursor, selection and composing offsets can follow. The result is then matched against a pattern
 * compiled once in the constructor. A refused edit leaves normalize() as nothing, which
 * formatEditUpdate() answers with the old value and the validator with Invalid.
 */
#include "utils/normalized_decimal_formatter.h"

#include "utils/digit_normalization.h"

#include <algorithm>
#include <vector>

namespace quillomar {

NormalizedDecimalFormatter::NormalizedDecimalFormatter(std::optional<int> maxDecimals, bool digitsOnly)
    : maxDecimals_(maxDecimals)
    , digitsOnly_(digitsOnly)
{
    // Without the Unicode option \d matches the ASCII digits only; \A and \z make the pattern
    // hold for the whole text (a plain $ would also accept a trailing line feed).
    accepted_ = QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(pattern()));
    accepted_.optimize();
}

QString NormalizedDecimalFormatter::pattern() const
{
    if (!maxDecimals_)
        return QStringLiteral("^\\d*(\\.\\d*)?$");
    // Needs a case of its own, since a limit of {0,0} below would still let the point itself
    // through.
    if (*maxDecimals_ == 0)
        return QStringLiteral("^\\d*$");
    // With 2 this takes "", "." and "12." as well as "12.34", so a number can be typed key by key;
    // "12.345" is refused.
    return QStringLiteral("^\\d*(\\.\\d{0,%1})?$").arg(*maxDecimals_);
}

std::optional<TextEditingValue> NormalizedDecimalFormatter::normalize(const TextEditingValue &newValue) const
{
    const QString &text = newValue.text;
    const int n = int(text.size());
    // dropped[j]: units dropped before position j, to move offsets onto the normalised text.
    std::vector<int> dropped(size_t(n) + 1, 0);
    int droppedSoFar = 0;
    QString result;
    result.reserve(n);
    for (int j = 0; j < n; ++j) {
        dropped[size_t(j)] = droppedSoFar;
        std::optional<QChar> unit = normalizeUnit(text.at(j).unicode());
        if (digitsOnly_ && unit && !(unit->unicode() >= u'0' && unit->unicode() <= u'9'))
            unit.reset();
        if (unit)
            result.append(*unit);
        else
            ++droppedSoFar;
    }
    // An offset may also stand behind the last unit, hence the one extra entry.
    dropped[size_t(n)] = droppedSoFar;

    if (!digitsOnly_ && !accepted_.match(result).hasMatch())
        return std::nullopt;
    if (result == text)
        return newValue;

    const auto map = [&](int offset) {
        if (offset < 0)
            return offset;
        const int clamped = std::min(offset, n);
        // With digitsOnly, "1a2" becomes "12" and dropped holds 0, 0, 1, 1: a cursor at 3 moves to
        // 2, one at 2 moves to 1.
        return clamped - dropped[size_t(clamped)];
    };

    TextEditingValue out;
    out.text = result;
    out.selection = newValue.selection;
    if (newValue.selection.start() >= 0 && newValue.selection.end() >= 0) {
        out.selection.baseOffset = map(newValue.selection.baseOffset);
        out.selection.extentOffset = map(newValue.selection.extentOffset);
    }
    const TextRange &composing = newValue.composing;
    if (composing.start < 0 || composing.end < 0 || composing.start == composing.end)
        out.composing = TextRange::empty();
    else
        out.composing = {map(composing.start), map(composing.end)};
    return out;
}

TextEditingValue NormalizedDecimalFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                              const TextEditingValue &newValue) const
{
    if (auto accepted = normalize(newValue))
        return *std::move(accepted);
    return oldValue;
}

NormalizedDecimalValidator::NormalizedDecimalValidator(NormalizedDecimalFormatter formatter, QObject *parent)
    : QValidator(parent)
    , formatter_(std::move(formatter))
{
}

QValidator::State NormalizedDecimalValidator::validate(QString &input, int &pos) const
{
    const auto accepted = formatter_.normalize({input, TextSelection::collapsed(pos), TextRange::empty()});
    if (!accepted)
        return Invalid;
    input = accepted->text;
    pos = accepted->selection.extentOffset;
    // Half-typed text already counts as Acceptable and Intermediate is never returned, so an
    // accepted field can still be empty.
    return Acceptable;
}

} // namespace quillomar
