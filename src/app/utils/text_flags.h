#pragma once

// Switches a record keeps as text (the back-end's value in its text form: a customer's
// "is_default", a catalogue row's "not_for_selling"), read by the reader kit's flag rules
// (utils/json_fields.h) as flagOf reads that JSON text. flagOf reads a JSON text through these
// too, so a switch reads the same whether it is held as JSON or as text.

#include "utils/json_fields.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quillomar::fields {

// The switch read by the rule; no text is off.
bool flagOfText(QStringView text, FlagRule rule);
bool flagOfText(const std::optional<QString> &text, FlagRule rule);
// A switch a person may have written by hand: "1" or "true" in any letter case, blanks around
// it allowed; no text, and any other text, is off.
bool handWrittenFlagOfText(QStringView text);
bool handWrittenFlagOfText(const std::optional<QString> &text);

} // namespace quillomar::fields
