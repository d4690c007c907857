/*
 * Fills in the lines of a downloaded return that name only sale lines and quantities. Two sources
 * are tried in order, the till's own copy of the return and then the sale it belongs to, and the
 * first that fits wins. The inputs stay untouched: the outcome is a new object, or null when
 * nothing was awaited. Lines taken from the sale are completed all together or dropped all
 * together.
 */
#include "features/sell_return/domain/downloaded_return.h"

#include "features/sell/sell.h"

#include <algorithm>

namespace quillomar {

namespace {

bool hasItsLines(const SellReturnRequest &held)
{
    // The test for emptiness is needed because all_of is true for an empty list.
    return held.products && !held.products->empty()
        && std::all_of(held.products->begin(), held.products->end(),
                       [](const auto &line) { return line && line->productId && line->variationId; });
}

// The line with its product and price from the sale line of its id; null when the sale has
// not exactly one such line.
std::shared_ptr<const SellReturnProductRequest> fromSaleLine(const SellReturnProductRequest &line,
                                                             const SellsRequest &sale)
{
    const ProductSellLine *source = nullptr;
    for (const auto &candidate : sale.products) {
        if (!candidate || candidate->sellLineId != line.sellLineId)
            continue;
        if (source)
            return nullptr;
        source = candidate.get();
    }
    if (!source)
        return nullptr;
    auto resolved = std::make_shared<SellReturnProductRequest>(line);
    resolved->productId = source->productId;
    resolved->variationId = QString::number(source->variationId);
    resolved->unitPriceIncTax = source->netUnitPriceIncTax();
    return resolved;
}

} // namespace

std::shared_ptr<SellReturnRequest> completeDownloadedReturn(const SellReturnRequest &downloaded,
                                                            const SellReturnRequest *held, const SellsRequest *parent,
                                                            const std::optional<QString> &customerName)
{
    if (!downloaded.awaitsLineDetails())
        return nullptr;
    if (held && held->modelId() == downloaded.modelId() && hasItsLines(*held)
        && (!held->transactionId || held->transactionId == downloaded.transactionId)) {
        auto kept = std::make_shared<SellReturnRequest>(*held);
        // PartialReturnService adds unsynced returns on top of the back-end's figure: with 2
        // recorded there, this copy's 2 would count as 4 if it stayed unsynced.
        kept->isSync = true;
        kept->transactionId = downloaded.transactionId;
        return kept;
    }
    auto completed = std::make_shared<SellReturnRequest>(downloaded);
    // The parent's id is tested first, since two absent ids would compare equal.
    const bool sameSale = parent && parent->transactionId && parent->transactionId == downloaded.transactionId
                          && parent->invoiceNo == downloaded.invoiceNo;
    if (sameSale) {
        SellReturnRequest::Lines lines;
        for (const auto &line : *downloaded.products) {
            auto resolved = line ? fromSaleLine(*line, *parent) : nullptr;
            if (!resolved) {
                lines.clear();
                break;
            }
            lines.push_back(std::move(resolved));
        }
        // An empty list falls through to the reset below. Absent products make
        // PartialReturnService treat the history as unplaced, whereas an empty list would read as
        // nothing returned.
        if (!lines.empty()) {
            completed->products = std::move(lines);
            if (!completed->customerName || completed->customerName->isEmpty())
                completed->customerName = customerName;
            return completed;
        }
    }
    // Lines that cannot be told are not kept half-known.
    completed->products.reset();
    return completed;
}

} // namespace quillomar
