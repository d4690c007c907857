#pragma once

#include "utils/money.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class PaymentSellLine;

// The cash the customer hands over in the cash dialog: its check, the change shown while it
// is typed, the round amounts offered to tap and the one cash payment line the dialog sends.
class TenderedCash {
public:
    // A message key, or nothing when the tender pays the total: "payment_invoice_total_invalid"
    // for a total that is not above 0, "tendered_amount_invalid" for a tender that is absent
    // or not above 0, "payment_amount_too_large" for a tender at what a sale may carry or past
    // it (CashChangePolicy::staysBelowBound, at the currency's places as it is paid),
    // "tendered_less_than_total" for a tender short of the total.
    static std::optional<QString> validate(std::optional<Money> tendered, Money total);

    // Whether a tender is so far beyond the total that the cashier confirms it before the sale:
    // more than a hundred times the total and more than the largest note a customer plausibly
    // hands over. A code scanned or keyed into the amount is such a figure; a note of 100 for
    // a coffee is not.
    static bool isFarBeyond(Money tendered, Money total);
    // The largest note a customer plausibly hands over: the largest round amount the cash
    // dialog offers (1000, or 100000 in a currency without decimals).
    static Money largestPlausibleNote();

    // The change (CashChangePolicy) of a tender that validates; 0 otherwise.
    static Money changeFor(std::optional<Money> tendered, Money total);

    // One cash line of the tendered amount (not the total), paid now (local time).
    static std::vector<std::shared_ptr<const PaymentSellLine>> paymentLines(Money tendered);

    // Up to five amounts to offer: the total at the currency's places, then the next multiples
    // of 5, 10, 20, 50, 100, 200, 500 and 1000 above it (of 500, 1000, ... 100000 in a currency
    // without decimals), each once. Empty for a total that is not above 0.
    static std::vector<Money> quickAmounts(Money total);
};

} // namespace quillomar
