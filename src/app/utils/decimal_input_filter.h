#pragma once

#include "utils/normalized_decimal_formatter.h"

class QLineEdit;

namespace quillomar {

// Installs a NormalizedDecimalValidator owned by the line edit and returns it.
NormalizedDecimalValidator *installDecimalInputFilter(QLineEdit *edit, const NormalizedDecimalFormatter &formatter);

} // namespace quillomar
