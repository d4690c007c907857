/*
 * Joins two ready texts with one blank; neither is parsed or trimmed.
 */
#include "utils/amount_with_currency.h"

namespace quillomar {

QString amountWithCurrency(const QString &amount, const QString &currency)
{
    return currency.isEmpty() ? amount : amount + QLatin1Char(' ') + currency;
}

} // namespace quillomar
