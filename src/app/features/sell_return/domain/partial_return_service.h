#pragma once

#include "features/sell_return/data/model/sell_return_request.h"
#include "utils/money.h"

#include "pricing/line_rule.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillomar {

class ProductSellLine;
class SellsRequest;

// Quantities by the 0-based position of a line in the sale: what to return, or what the
// back-end records as returned already.
using ReturnSelection = std::map<int, double>;

// Why a sale cannot be returned on this device.
enum class ReturnBlockReason { notFinal, shipping, amountUnverifiable, historyUnknown, fullyReturned };

// The translation key of the reason's message.
QString returnBlockMessageKey(ReturnBlockReason reason);

// Raised when an exact amount leaves the range the arithmetic can hold.
using ScaledOverflow = pricing::ArithmeticOverflow;

// Exact decimals of returns: whole numbers scaled by 10 000 ("4-scaled"); a 4-scaled quantity
// times a 4-scaled price is 8-scaled. Every rounding, product and share is the pricing rule's.
namespace return_math {
using Rep = Money::Rep;
inline constexpr Rep kTen4 = 10000;
inline constexpr Rep kHundred4 = 1000000; // one hundred per cent

// A 4-scaled value as a number: a whole number when it is a whole multiple of 10 000 (and fits),
// else the real number its decimal text spells (12 345 -> 1.2345).
WholeOrReal<double> scaledToNum(Rep scaled4);
// The 4-scaled form of a return number (nothing when it is no plain finite decimal).
std::optional<Rep> decimal4(const WholeOrReal<double> &number);
std::optional<Rep> decimal4(double number);
} // namespace return_math

// One line of a sale as a return sees it.
struct ReturnableLine {
    int index = 0;
    std::shared_ptr<const ProductSellLine> line;
    Money::Rep sold4 = 0;
    // May exceed sold4 when returns were recorded in several places.
    Money::Rep returned4 = 0;
    // What was paid for the line: its quantity times its unit price with tax after the line
    // discount, rounded once at the currency's places, and the modifiers chosen on it, which go
    // back with it.
    Money total;

    WholeOrReal<double> sold() const { return return_math::scaledToNum(sold4); }
    WholeOrReal<double> returned() const { return return_math::scaledToNum(returned4); }
    Money::Rep remaining4() const { return sold4 > returned4 ? sold4 - returned4 : 0; }
};

// The price of one selection.
struct ReturnQuote {
    Money::Rep subtotal4 = 0;
    Money::Rep discount4 = 0;
    Money::Rep total4 = 0;
    // The sale's percentage with "percentage", the money share with "fixed".
    WholeOrReal<Money> discountAmount = WholeOrReal<Money>::worked(Money());
    QString discountType;
    // The refund of each chosen line before the sale's discount, by line position; they add up
    // to subtotal4.
    std::map<int, Money> lineRefunds;

    Money subtotal() const { return Money(subtotal4); }
    Money discount() const { return Money(discount4); }
    Money total() const { return Money(total4); }
};

// What an evaluation found: the lines with what is left of them, or why the sale cannot be
// returned here.
class ReturnableSale {
public:
    std::shared_ptr<const SellsRequest> sale;
    // Empty when blocked by any reason but fullyReturned.
    std::vector<ReturnableLine> lines;
    std::optional<ReturnBlockReason> blockReason;
    bool partialAllowed = false;
    QString wholeOnlyMessageKey;
    Money::Rep subtotal8 = 0;
    // An amount, or a percentage with "percentage".
    Money::Rep discount4 = 0;
    QString discountType = QStringLiteral("fixed");
    // The currency's places, which every refund is counted in.
    int places = Money::kPlaces;
    // The sum of the lines' totals, what the customer paid for the sale (its stored total at the
    // currency's places: an older till stored four places, but no smaller coin than the
    // currency's changed hands) and what the sale took off (or added to) its lines as a whole:
    // the lines less what was paid.
    Money linesTotal;
    Money paid;
    Money saleAdjustment;

    // False when fully returned; else whether any line has something returned.
    bool isPartiallyReturned() const;
    // Every line with something left, mapped to what is left: a whole return of the rest.
    ReturnSelection allRemaining() const;

    // The translation key of the first problem of the selection, or nothing.
    std::optional<QString> validate(const ReturnSelection &selection) const;
    // Prices a selection (validate first) by the pricing rule the back-end checks refunds with:
    // each line gives back its share of what was paid for it, so that all of a line's returns
    // give back its total, and the sale's adjustment is shared over the value returned, so that
    // all returns together give back what was paid. Each return takes the difference between
    // everything returned after it and before it.
    ReturnQuote quote(const ReturnSelection &selection) const;

private:
    // What `quantity4` units of the line take of its total.
    Money lineShare(const ReturnableLine &line, Money::Rep quantity4) const;
    // What the lines' value `value` (of everything returned so far) was paid for.
    Money refundOfValue(Money value) const;
};

// Evaluates sales for return and builds return records. Holds no state.
class PartialReturnService {
public:
    // Judges the sale with its returns stored on this device (in the order to place them) and,
    // when known, the quantities the back-end records as returned per line. Bad sale data gives
    // a block reason, never an error.
    static ReturnableSale evaluate(std::shared_ptr<const SellsRequest> sale,
                                   const std::vector<std::shared_ptr<const SellReturnRequest>> &earlierReturns,
                                   const std::optional<ReturnSelection> &serverReturned = std::nullopt);

    // The return record of a valid selection, made at the given time (microseconds since the
    // epoch). Raises std::invalid_argument carrying the validation's message key.
    static std::shared_ptr<SellReturnRequest> build(const ReturnableSale &sale, const ReturnSelection &selection,
                                                    const std::optional<QString> &customerName,
                                                    std::chrono::sys_time<std::chrono::microseconds> time);
    static std::shared_ptr<SellReturnRequest> build(const ReturnableSale &sale, const ReturnSelection &selection,
                                                    const std::optional<QString> &customerName, const QDateTime &time);

    // Pairs each line of the sale with exactly one line of the back-end's "sell_lines" and reads
    // its "quantity_returned"; nothing when the pairing is not one to one or a figure is not a
    // plain non-negative number.
    static std::optional<ReturnSelection> serverReturnedFromLines(const SellsRequest &sale,
                                                                  const nlohmann::json &sellLines);

    // "yyyy-MM-dd HH:mm:ss.zzz" in local time, then three more digits when the microseconds are
    // not zero.
    static QString transactionDateText(std::chrono::sys_time<std::chrono::microseconds> time);
    // Microseconds since the epoch in base 36 (0-9, a-z), no leading zeros.
    static QString returnKeyText(std::chrono::sys_time<std::chrono::microseconds> time);
};

} // namespace quillomar
