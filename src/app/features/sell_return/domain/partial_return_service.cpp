#include "features/sell_return/domain/partial_return_service.h"

#include "features/core/core.h"
#include "features/sell/sell.h"
#include "utils/backend_value.h"
#include "utils/stored_date_time.h"

#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace quillomar {

using return_math::Rep;

using pricing::addOrThrow;
using pricing::mulOrThrow;

QString returnBlockMessageKey(ReturnBlockReason reason)
{
    switch (reason) {
    case ReturnBlockReason::notFinal:
        return QStringLiteral("return_final_only");
    case ReturnBlockReason::shipping:
        return QStringLiteral("return_shipping_unsupported");
    case ReturnBlockReason::amountUnverifiable:
        return QStringLiteral("return_amount_unverifiable");
    case ReturnBlockReason::historyUnknown:
        return QStringLiteral("return_history_needs_online");
    case ReturnBlockReason::fullyReturned:
        return QStringLiteral("this_sell_already_returned");
    }
    return QStringLiteral("return_amount_unverifiable");
}

namespace return_math {

WholeOrReal<double> scaledToNum(Rep scaled4)
{
    if (scaled4 % kTen4 == 0) {
        const Rep whole = scaled4 / kTen4;
        if (whole >= std::numeric_limits<std::int64_t>::min() && whole <= std::numeric_limits<std::int64_t>::max())
            return static_cast<std::int64_t>(whole);
    }
    return Money(scaled4).toDouble();
}

std::optional<Rep> decimal4(double number)
{
    const auto scaled = backendDecimal4(number);
    return scaled ? std::optional<Rep>(scaled->units()) : std::nullopt;
}

std::optional<Rep> decimal4(const WholeOrReal<double> &number)
{
    if (const auto whole = number.whole()) {
        const auto scaled = backendDecimal4(numberText(*whole));
        return scaled ? std::optional<Rep>(scaled->units()) : std::nullopt;
    }
    return decimal4(*number.real());
}

} // namespace return_math

namespace {

using namespace return_math;

// The line's unit price with tax after its discount, 4-scaled.
std::optional<Rep> netPrice4(const ProductSellLine &line)
{
    return line.netUnitPriceIncTax().units();
}

QString variationText(const ProductSellLine &line)
{
    return QString::number(line.variationId);
}

// Places a returned quantity on the sale lines it names, filling each up to what was sold
// before the next; what is left over goes to the last match. False when no line matches.
bool place(const std::vector<ReturnableLine> &lines, const SellReturnProductRequest &returned, Rep quantity4,
           std::vector<Rep> &tally)
{
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProductSellLine &line = *lines[i].line;
        const bool byIdentity = returned.sellLineId && line.sellLineId;
        const bool same = byIdentity ? *returned.sellLineId == *line.sellLineId
                                     : returned.productId && *returned.productId == line.productId
                                           && returned.variationId && *returned.variationId == variationText(line);
        if (same)
            matches.push_back(i);
    }
    if (matches.empty())
        return false;
    for (std::size_t i : matches) {
        if (quantity4 == 0)
            break;
        const Rep free = lines[i].sold4 - tally[i];
        if (free > 0) {
            const Rep taken = std::min(free, quantity4);
            tally[i] = addOrThrow(tally[i], taken);
            quantity4 -= taken;
        }
    }
    if (quantity4 > 0)
        tally[matches.back()] = addOrThrow(tally[matches.back()], quantity4);
    return true;
}

ReturnableSale blocked(ReturnableSale outcome, ReturnBlockReason reason)
{
    outcome.blockReason = reason;
    outcome.lines.clear();
    outcome.partialAllowed = false;
    outcome.subtotal8 = 0;
    outcome.discount4 = 0;
    return outcome;
}

// The sale's lines with what each sold, and their value before the sale's discount.
struct SoldLines {
    std::vector<ReturnableLine> lines;
    Rep subtotal8 = 0;
};

// Nothing when a line is missing, sold no positive quantity or has no plain non-negative price.
std::optional<SoldLines> soldLines(const SellsRequest &sale)
{
    SoldLines sold;
    sold.lines.reserve(sale.products.size());
    for (std::size_t i = 0; i < sale.products.size(); ++i) {
        const auto &line = sale.products[i];
        if (!line)
            return std::nullopt;
        const auto quantity4 = decimal4(line->quantity);
        const auto price4 = netPrice4(*line);
        if (!quantity4 || *quantity4 <= 0 || !price4 || *price4 < 0)
            return std::nullopt;
        ReturnableLine returnable;
        returnable.index = static_cast<int>(i);
        returnable.line = line;
        returnable.sold4 = *quantity4;
        sold.lines.push_back(std::move(returnable));
        sold.subtotal8 = addOrThrow(sold.subtotal8, mulOrThrow(*quantity4, *price4));
        // The modifiers chosen on the line are sold with it.
        sold.subtotal8 = addOrThrow(sold.subtotal8, mulOrThrow(line->modifiersTotal(Money::kPlaces).units(), kTen4));
    }
    return sold;
}

// What a sold line came to, rounded at `places`: the line itself and the modifiers chosen on
// it, which go back with it.
Money lineValue(const ReturnableLine &l, int places)
{
    return Money(pricing::lineTotal(l.sold4, *netPrice4(*l.line), places)) + l.line->modifiersTotal(places);
}

// The sale's discount as the return reads it: an amount, or a percentage with "percentage".
struct SaleDiscount {
    Rep amount4 = 0;
    bool percentage = false;
};

// Nothing when the discount is negative, of an unknown type or over a hundred per cent.
std::optional<SaleDiscount> saleDiscount(const QString &discountType, std::optional<Rep> discount4)
{
    const bool known = discountTypeNamed(discountType).has_value();
    const bool percentage = namesPercentage(discountType);
    if (!discount4 || *discount4 < 0 || !known || (percentage && *discount4 > kHundred4))
        return std::nullopt;
    return SaleDiscount{*discount4, percentage};
}

// The stored total as an older till counted it: the lines' value at four places, less the
// discount (a percentage taken of the unrounded value), rounded once at four places.
Rep fourPlaceTotal(const SoldLines &sold, const SaleDiscount &discount)
{
    if (discount.percentage)
        return pricing::mulDivOrThrow(sold.subtotal8, kHundred4 - discount.amount4, kHundred4 * kTen4);
    return pricing::roundDiv(sold.subtotal8, kTen4) - discount.amount4;
}

// Whether the stored total is one of the ways a till counts it: an older till's four-place
// value, or what the customer paid in the currency's places (the items at four places less the
// discount, a percentage taken to the currency's places, rounded once; or the sum of the lines
// each rounded at those places less the discount rounded once). Else the amount cannot be
// verified.
bool totalIsVerified(const SoldLines &sold, const SaleDiscount &discount, Money linesTotal, Rep stored4, int places)
{
    const Rep older4 = fourPlaceTotal(sold, discount);
    if (older4 < 0)
        return false;
    if (older4 == stored4)
        return true;
    const Money stored(stored4);
    if (stored.rounded(places) != stored)
        return false;
    const Money items(pricing::roundDiv(sold.subtotal8, kTen4));
    const Money discountAmount(discount.amount4);
    const Money itemsOff = discount.percentage ? items.percent(discountAmount, places) : discountAmount;
    const Money linesOff =
        discount.percentage ? linesTotal.percent(discountAmount, places) : discountAmount.rounded(places);
    return stored == (items - itemsOff).rounded(places) || stored == linesTotal - linesOff;
}

// What was paid for the sale, at the currency's places, and what it took off its lines. Raises
// when the shares a quote takes of these figures would leave the range.
void setWhatWasPaid(ReturnableSale &outcome, const std::vector<ReturnableLine> &lines, Money linesTotal, Rep stored4)
{
    // Shares of a line's total are taken of up to all it sold: keep that in range.
    for (const auto &l : lines)
        static_cast<void>(mulOrThrow(l.total.units(), l.sold4));
    outcome.linesTotal = linesTotal;
    outcome.paid = Money(stored4).rounded(outcome.places);
    outcome.saleAdjustment = outcome.linesTotal - outcome.paid;
    static_cast<void>(mulOrThrow(outcome.saleAdjustment.units(), outcome.linesTotal.units()));
}

// The earlier returns kept on this device, placed on the lines: those the back-end holds and
// those only here.
struct EarlierReturnsTally {
    std::vector<Rep> synced;
    std::vector<Rep> local;
    // Some earlier return could not be placed on a line.
    bool unplaced = false;
};

EarlierReturnsTally tallyEarlierReturns(const std::vector<ReturnableLine> &lines,
                                        const std::vector<std::shared_ptr<const SellReturnRequest>> &earlierReturns)
{
    EarlierReturnsTally tally{std::vector<Rep>(lines.size(), 0), std::vector<Rep>(lines.size(), 0), false};
    for (const auto &earlier : earlierReturns) {
        if (!earlier)
            continue;
        if (!earlier->products) {
            tally.unplaced = true;
            continue;
        }
        auto &onLines = earlier->isSync ? tally.synced : tally.local;
        for (const auto &returnedLine : *earlier->products) {
            if (!returnedLine)
                continue;
            const auto quantity4 = decimal4(returnedLine->quantity);
            if (!quantity4 || *quantity4 <= 0)
                continue;
            if (!place(lines, *returnedLine, *quantity4, onLines))
                tally.unplaced = true;
        }
    }
    return tally;
}

// What the back-end records as returned per line: the figures given, or the snapshots every
// line carried when it was stored, or none.
struct BackEndFigures {
    enum class Source { none, server, snapshot } source = Source::none;
    std::vector<Rep> returned;
};

BackEndFigures backEndFigures(const std::vector<ReturnableLine> &lines, const std::optional<ReturnSelection> &serverReturned)
{
    BackEndFigures figures{BackEndFigures::Source::none, std::vector<Rep>(lines.size(), 0)};
    if (serverReturned) {
        figures.source = BackEndFigures::Source::server;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto found = serverReturned->find(static_cast<int>(i));
            if (found != serverReturned->end())
                figures.returned[i] = decimal4(found->second).value_or(0);
        }
    } else if (std::all_of(lines.begin(), lines.end(),
                           [](const ReturnableLine &l) { return l.line->quantityReturned.has_value(); })) {
        figures.source = BackEndFigures::Source::snapshot;
        for (std::size_t i = 0; i < lines.size(); ++i)
            figures.returned[i] = decimal4(*lines[i].line->quantityReturned).value_or(0);
    }
    return figures;
}

// How much of each line was returned already: the back-end's figure for what it holds (never
// less than the synced returns kept here; a snapshot predates them), plus the returns only here.
void setReturnedSoFar(std::vector<ReturnableLine> &lines, const EarlierReturnsTally &tally, const BackEndFigures &figures)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        switch (figures.source) {
        case BackEndFigures::Source::none:
            lines[i].returned4 = addOrThrow(tally.synced[i], tally.local[i]);
            break;
        case BackEndFigures::Source::server:
            lines[i].returned4 = addOrThrow(std::max(figures.returned[i], tally.synced[i]), tally.local[i]);
            break;
        case BackEndFigures::Source::snapshot:
            lines[i].returned4 = addOrThrow(addOrThrow(figures.returned[i], tally.synced[i]), tally.local[i]);
            break;
        }
    }
}

// The whole-return rules: an item repeated on lines without identity, or add-ons, go back only
// whole; the message says which.
void applyWholeOnlyRules(ReturnableSale &outcome, const std::vector<ReturnableLine> &lines)
{
    bool repeated = false;
    bool modifiers = false;
    std::set<QString> keys;
    for (const auto &l : lines) {
        if (!l.line->sellLineId
            && !keys.insert(l.line->productId + QLatin1Char('|') + variationText(*l.line)).second)
            repeated = true;
        if (l.line->isModifier || (l.line->modifier && !l.line->modifier->isEmpty()))
            modifiers = true;
    }
    outcome.partialAllowed = !repeated && !modifiers;
    outcome.wholeOnlyMessageKey = modifiers ? QStringLiteral("return_modifiers_whole_only")
                                            : QStringLiteral("return_repeated_item_whole_only");
}

} // namespace

// ---- evaluation

ReturnableSale PartialReturnService::evaluate(std::shared_ptr<const SellsRequest> sale,
                                              const std::vector<std::shared_ptr<const SellReturnRequest>> &earlierReturns,
                                              const std::optional<ReturnSelection> &serverReturned)
{
    ReturnableSale outcome;
    outcome.sale = sale;
    if (!sale)
        return blocked(std::move(outcome), ReturnBlockReason::amountUnverifiable);

    outcome.discountType = sale->discountType.value_or(DiscountX::discountTypeString(DiscountType::fixed));
    const std::optional<Rep> discount4 = sale->discountAmount.value_or(Money()).units();

    if (sale->status.value_or(QString()) != QStringLiteral("final"))
        return blocked(std::move(outcome), ReturnBlockReason::notFinal);
    if (sale->shippingCharges.value_or(Money()) != Money())
        return blocked(std::move(outcome), ReturnBlockReason::shipping);

    try {
        std::optional<SoldLines> sold = soldLines(*sale);
        if (!sold)
            return blocked(std::move(outcome), ReturnBlockReason::amountUnverifiable);
        const std::optional<SaleDiscount> discount = saleDiscount(outcome.discountType, discount4);
        const auto finalTotal4 = sale->finalTotal ? backendDecimal4(*sale->finalTotal) : std::nullopt;
        if (sold->lines.empty() || !discount || !finalTotal4)
            return blocked(std::move(outcome), ReturnBlockReason::amountUnverifiable);
        std::vector<ReturnableLine> &lines = sold->lines;
        outcome.places = currencyPlaces();
        Money linesTotal;
        for (auto &l : lines) {
            l.total = lineValue(l, outcome.places);
            linesTotal += l.total;
        }
        if (!totalIsVerified(*sold, *discount, linesTotal, finalTotal4->units(), outcome.places))
            return blocked(std::move(outcome), ReturnBlockReason::amountUnverifiable);
        setWhatWasPaid(outcome, lines, linesTotal, finalTotal4->units());

        const EarlierReturnsTally tally = tallyEarlierReturns(lines, earlierReturns);
        const BackEndFigures figures = backEndFigures(lines, serverReturned);
        if (figures.source == BackEndFigures::Source::none && tally.unplaced)
            return blocked(std::move(outcome), ReturnBlockReason::historyUnknown);
        setReturnedSoFar(lines, tally, figures);

        applyWholeOnlyRules(outcome, lines);
        outcome.subtotal8 = sold->subtotal8;
        outcome.discount4 = discount->amount4;
        outcome.lines = std::move(lines);
        if (std::all_of(outcome.lines.begin(), outcome.lines.end(),
                        [](const ReturnableLine &l) { return l.remaining4() == 0; }))
            outcome.blockReason = ReturnBlockReason::fullyReturned;
        return outcome;
    } catch (const ScaledOverflow &) {
        return blocked(std::move(outcome), ReturnBlockReason::amountUnverifiable);
    }
}

bool ReturnableSale::isPartiallyReturned() const
{
    if (blockReason == ReturnBlockReason::fullyReturned)
        return false;
    return std::any_of(lines.begin(), lines.end(), [](const ReturnableLine &l) { return l.returned4 > 0; });
}

ReturnSelection ReturnableSale::allRemaining() const
{
    ReturnSelection all;
    for (const auto &l : lines) {
        if (l.remaining4() > 0)
            all[l.index] = Money(l.remaining4()).toDouble();
    }
    return all;
}

// ---- selection and price

std::optional<QString> ReturnableSale::validate(const ReturnSelection &selection) const
{
    if (blockReason)
        return returnBlockMessageKey(*blockReason);
    std::map<int, Rep> chosen;
    for (const auto &[index, quantity] : selection) {
        const auto quantity4 = decimal4(quantity);
        if (!quantity4 || *quantity4 < 0)
            return QStringLiteral("return_quantity_invalid");
        if (*quantity4 == 0)
            continue;
        const auto line = std::find_if(lines.begin(), lines.end(), [i = index](const ReturnableLine &l) { return l.index == i; });
        if (line == lines.end())
            return QStringLiteral("return_quantity_invalid");
        if (*quantity4 > line->remaining4())
            return QStringLiteral("return_quantity_exceeds");
        chosen[index] = *quantity4;
    }
    if (chosen.empty())
        return QStringLiteral("return_select_items");
    if (!partialAllowed) {
        for (const auto &l : lines) {
            if (l.remaining4() <= 0)
                continue;
            const auto found = chosen.find(l.index);
            if (found == chosen.end() || found->second != l.remaining4())
                return wholeOnlyMessageKey;
        }
    }
    return std::nullopt;
}

Money ReturnableSale::lineShare(const ReturnableLine &line, Rep quantity4) const
{
    return Money(pricing::returnedShare(line.total.units(), line.sold4, 0, quantity4, places));
}

Money ReturnableSale::refundOfValue(Money value) const
{
    // linesTotal less the adjustment is what was paid, all of which the whole sale gives back.
    return Money(pricing::paidFor(value.units(), linesTotal.units(), saleAdjustment.units(), places));
}

ReturnQuote ReturnableSale::quote(const ReturnSelection &selection) const
{
    ReturnQuote out;
    Money before;
    Money after;
    for (const auto &l : lines) {
        const Rep earlier4 = std::min(l.returned4, l.sold4);
        const Money was = lineShare(l, earlier4);
        before += was;
        const auto found = selection.find(l.index);
        const auto quantity4 = found == selection.end() ? std::nullopt : decimal4(found->second);
        if (!quantity4 || *quantity4 <= 0) {
            after += was;
            continue;
        }
        const Money now = lineShare(l, std::min(addOrThrow(earlier4, *quantity4), l.sold4));
        after += now;
        out.lineRefunds[l.index] = now - was;
    }
    out.subtotal4 = (after - before).units();
    out.total4 = (refundOfValue(after) - refundOfValue(before)).units();
    out.discount4 = out.subtotal4 - out.total4;
    const bool percentage = namesPercentage(discountType);
    out.discountType = DiscountX::discountTypeString(percentage ? DiscountType::percentage : DiscountType::fixed);
    out.discountAmount = WholeOrReal<Money>::worked(Money(percentage ? discount4 : out.discount4));
    return out;
}

// ---- building

QString PartialReturnService::transactionDateText(std::chrono::sys_time<std::chrono::microseconds> time)
{
    const qint64 micros = time.time_since_epoch().count();
    const qint64 millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const int extra = static_cast<int>(micros - millis * 1000);
    QString text = storedDateTimeText(QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::systemTimeZone()),
                                      StoredDateTimeForm::Milliseconds);
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

QString PartialReturnService::returnKeyText(std::chrono::sys_time<std::chrono::microseconds> time)
{
    return QString::number(time.time_since_epoch().count(), 36);
}

std::shared_ptr<SellReturnRequest> PartialReturnService::build(const ReturnableSale &sale,
                                                               const ReturnSelection &selection,
                                                               const std::optional<QString> &customerName,
                                                               const QDateTime &time)
{
    return build(sale, selection, customerName,
                 std::chrono::sys_time<std::chrono::microseconds>(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

std::shared_ptr<SellReturnRequest> PartialReturnService::build(const ReturnableSale &sale,
                                                               const ReturnSelection &selection,
                                                               const std::optional<QString> &customerName,
                                                               std::chrono::sys_time<std::chrono::microseconds> time)
{
    if (const auto problem = sale.validate(selection))
        throw std::invalid_argument(problem->toStdString());
    const ReturnQuote quote = sale.quote(selection);

    SellReturnRequest::Lines products;
    for (const auto &l : sale.lines) {
        const auto found = selection.find(l.index);
        const Rep quantity4 = found == selection.end() ? 0 : decimal4(found->second).value_or(0);
        if (quantity4 <= 0)
            continue;
        auto returned = std::make_shared<SellReturnProductRequest>();
        returned->sellLineId = l.line->sellLineId;
        returned->quantity = scaledToNum(quantity4);
        returned->unitPriceIncTax = Money(netPrice4(*l.line).value_or(0));
        // A line with modifiers gives them back with it (whole): its unit price is then what
        // each unit came to with them, so that the return's lines add up to what it gives back.
        if (l.line->modifiersTotal(Money::kPlaces) != Money()) {
            const auto refunded = quote.lineRefunds.find(l.index);
            if (refunded != quote.lineRefunds.end())
                returned->unitPriceIncTax = Money(pricing::roundDiv(mulOrThrow(refunded->second.units(), kTen4), quantity4));
        }
        returned->productId = l.line->productId;
        returned->variationId = variationText(*l.line);
        products.push_back(std::move(returned));
    }

    const SellsRequest &source = *sale.sale;
    return std::make_shared<SellReturnRequest>(source.transactionId, transactionDateText(time), source.invoiceNo,
                                               quote.discountAmount, quote.discountType, std::move(products), false,
                                               WholeOrReal<Money>::worked(quote.total()), customerName, source.locationId, returnKeyText(time));
}

// ---- the back-end's figures

std::optional<ReturnSelection> PartialReturnService::serverReturnedFromLines(const SellsRequest &sale,
                                                                             const nlohmann::json &sellLines)
{
    if (!sellLines.is_array())
        return std::nullopt;
    std::vector<const nlohmann::json *> rows;
    for (const auto &row : sellLines) {
        if (row.is_object())
            rows.push_back(&row);
    }
    std::vector<bool> used(rows.size(), false);
    ReturnSelection answer;
    for (std::size_t i = 0; i < sale.products.size(); ++i) {
        const auto &line = sale.products[i];
        if (!line)
            return std::nullopt;
        std::optional<std::size_t> match;
        int candidates = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (used[r])
                continue;
            const nlohmann::json &row = *rows[r];
            bool same = false;
            if (line->sellLineId) {
                const auto id = backendText(row, "id");
                const auto parsed = id ? parseWholeNumber(id->trimmed()) : std::nullopt;
                same = parsed && *parsed == *line->sellLineId;
            } else {
                same = backendText(row, "product_id") == std::optional<QString>(line->productId)
                    && backendText(row, "variation_id") == std::optional<QString>(variationText(*line));
            }
            if (same) {
                ++candidates;
                match = r;
            }
        }
        if (candidates != 1)
            return std::nullopt;
        const QString text = backendText(*rows[*match], "quantity_returned").value_or(QStringLiteral("0")).trimmed();
        double quantity = 0;
        if (const auto whole = parseWholeNumber(text)) {
            quantity = static_cast<double>(*whole);
        } else if (const auto real = parseReal(text)) {
            quantity = *real;
        } else {
            return std::nullopt;
        }
        if (!std::isfinite(quantity) || quantity < 0)
            return std::nullopt;
        used[*match] = true;
        answer[static_cast<int>(i)] = quantity;
    }
    return answer;
}

} // namespace quillomar
