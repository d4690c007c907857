#pragma once

#include <QString>

namespace quillomar {

// An amount's text as the checkout shows it: followed by one blank and the currency text when
// that text is not empty, the amount text alone otherwise ("12.50 SAR", "12.50"). The one
// writer of that form for every screen that puts a currency after an amount.
QString amountWithCurrency(const QString &amount, const QString &currency);

} // namespace quillomar
