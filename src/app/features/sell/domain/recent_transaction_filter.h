/*
 * Decides whether one stored record belongs in a list of recent sales or returns. The record's
 * runtime type picks the rule: a return is tested on the search text alone, a sale on its kind
 * first and then on the text.
 */
#pragma once

#include "features/pagination/pagination.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/sell_return.h"

#include <QString>

#include <optional>

namespace quillomar {

// The test that a list of recent sales or returns applies to one stored record: the kind of
// sale shown and an optional search text (case-sensitive, used as typed).
class RecentTransactionFilter final : public FilterModel<SellRequestModel> {
public:
    RecentTransactionFilter() = default;
    RecentTransactionFilter(SellRequestType type, std::optional<QString> query)
        : type(type), query(std::move(query)) {}

    SellRequestType type = SellRequestType::finalInvoice;
    std::optional<QString> query;

    // An absent argument keeps the present value, so a search cannot be removed by passing
    // nothing; an empty text has that effect, as applyFilter treats it as no search.
    RecentTransactionFilter copyWith(std::optional<SellRequestType> newType,
                                     std::optional<QString> newQuery) const
    {
        return RecentTransactionFilter(newType.value_or(type), newQuery ? newQuery : query);
    }

    bool applyFilter(const SellRequestModel &record) const
    {
        // When this is false the query holds text, which is what makes the later dereferences
        // valid.
        const bool noQuery = !query || query->isEmpty();
        if (const auto *ret = dynamic_cast<const SellReturnRequest *>(&record))
            return noQuery || (ret->invoiceNo && ret->invoiceNo->startsWith(*query));
        const auto *sale = dynamic_cast<const SellsRequest *>(&record);
        if (!sale)
            return false;
        const QString status = sale->status.value_or(QString());
        // Credit sales match in a second way: a record with status "final" and isCreditSale equal
        // to 1 also counts as a credit sale invoice.
        const bool kindMatches = status == sellRequestStatusText(type)
            || (type == SellRequestType::creditSaleInvoice && status == QStringLiteral("final")
                && sale->isCreditSale == 1);
        if (!kindMatches)
            return false;
        return noQuery || (sale->invoiceNo && sale->invoiceNo->startsWith(*query))
            || sale->contactId.startsWith(*query);
    }
};

} // namespace quillomar
