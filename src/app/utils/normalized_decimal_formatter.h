#pragma once

#include <QRegularExpression>
#include <QString>
#include <QValidator>

#include <optional>

namespace quillomar {

// A selection inside an edited text: base and extent offsets in UTF-16 units (the extent is
// where the cursor is). Negative offsets mean there is no selection.
struct TextSelection {
    int baseOffset = -1;
    int extentOffset = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    int start() const { return baseOffset < extentOffset ? baseOffset : extentOffset; }
    int end() const { return baseOffset < extentOffset ? extentOffset : baseOffset; }
    bool operator==(const TextSelection &) const = default;
};

// The part of the text still being composed by an input method; (-1, -1) is the empty range.
struct TextRange {
    int start = -1;
    int end = -1;

    static TextRange empty() { return {}; }
    bool operator==(const TextRange &) const = default;
};

// What a text field shows: its text, selection and composing range.
struct TextEditingValue {
    QString text;
    TextSelection selection;
    TextRange composing;

    bool operator==(const TextEditingValue &) const = default;
};

// Keeps amount and count fields numeric while the cashier types: every edit is normalised as
// normalizeDigits does (Arabic-Indic digits, the Arabic and comma decimal separators, marks and
// blanks), and an edit whose result is not a non-negative decimal number is refused, so the
// field keeps its previous text. Immutable; usually held as a shared constant.
class NormalizedDecimalFormatter {
public:
    // maxDecimals: digits allowed after the point (none: any number; 0: no point at all).
    // digitsOnly: every unit that does not normalise to an ASCII digit is dropped and the
    // pattern check is skipped (whole-number fields).
    explicit NormalizedDecimalFormatter(std::optional<int> maxDecimals = std::nullopt, bool digitsOnly = false);
    virtual ~NormalizedDecimalFormatter() = default;

    std::optional<int> maxDecimals() const { return maxDecimals_; }
    bool digitsOnly() const { return digitsOnly_; }

    // The value to show after an edit from oldValue to newValue: newValue normalised, with its
    // selection and composing range moved onto the normalised text, or oldValue when refused.
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const;

    // newValue normalised as above, or nothing when the edit is refused.
    std::optional<TextEditingValue> normalize(const TextEditingValue &newValue) const;

    // The pattern the normalised text must match as a whole (ASCII digits only).
    QString pattern() const;

private:
    std::optional<int> maxDecimals_;
    bool digitsOnly_;
    QRegularExpression accepted_;
};

// The formatter for fields that accept no negative amount; it behaves exactly like its base.
class NonNegativeDecimalFormatter : public NormalizedDecimalFormatter {
public:
    using NormalizedDecimalFormatter::NormalizedDecimalFormatter;
};

// Puts a formatter on a Qt line edit. The line edit calls validate() with the edited text and
// cursor on every change: an accepted edit is rewritten to its normalised form with the cursor
// moved to the same place among the kept characters; a refused edit makes the line edit keep
// its previous text.
class NormalizedDecimalValidator : public QValidator {
public:
    explicit NormalizedDecimalValidator(NormalizedDecimalFormatter formatter, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    const NormalizedDecimalFormatter &formatter() const { return formatter_; }

private:
    NormalizedDecimalFormatter formatter_;
};

} // namespace quillomar
