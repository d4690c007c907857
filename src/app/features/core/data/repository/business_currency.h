#pragma once

#include "utils/normalized_decimal_formatter.h"

namespace quillomar {

// The places of the signed-in business's currency (0, 2 or 3): every amount the till shows,
// charges, stores, uploads or prints is rounded once at these places. Read afresh from the one
// stored business details record (its currency's code); 2 while there is none, several, or the
// box database cannot be read. Callers read it once per figure they build and hand it down.
int currencyPlaces();

// What a field that takes an amount of money accepts: digits with at most the currency's places
// after the point, and no point at all in a currency without decimals (read when the field is
// built).
NonNegativeDecimalFormatter amountInputFormatter();

} // namespace quillomar
