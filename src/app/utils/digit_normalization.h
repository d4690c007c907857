#pragma once

#include <QString>

#include <optional>

namespace quillomar {

// Cashiers type numbers with whatever keyboard layout the machine has: Arabic-Indic or
// Persian digits, the Arabic decimal and thousands separators, invisible direction marks
// pasted with right-to-left text, blanks. These helpers bring such text to ASCII before it is
// parsed, compared or searched. They work on UTF-16 code units, one unit at a time.

// The normalised form of one code unit: a digit of either Arabic-Indic range becomes its ASCII
// digit, the Arabic decimal separator and the comma become ".", and the Arabic thousands
// separator, the direction marks (U+200E, U+200F, U+061C) and white space give nothing (the
// unit is dropped). Every other unit stays as it is.
std::optional<QChar> normalizeUnit(char16_t unit);

// Digits of both Arabic-Indic ranges become ASCII and the Arabic decimal separator becomes ".";
// every other unit (comma, thousands separator, marks, blanks, letters) is kept, so the result
// has the input's length. For barcodes, phone numbers and search text.
QString asciiDigits(const QString &text);

// The full normalisation for numbers: every unit through normalizeUnit, dropped units left out.
// The comma is always taken as a decimal separator, never as a thousands separator.
QString normalizeDigits(const QString &text);

} // namespace quillomar
