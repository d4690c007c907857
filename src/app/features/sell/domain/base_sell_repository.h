#pragma once

#include "features/failure/failure.h"
#include "features/pagination/pagination.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quillomar {

class RecentTransactionFilter;
class SellRequestModel;
class SellReturnRequest;
class SellsRequest; // a stored sale record
using SellsRequestPtr = std::shared_ptr<const SellsRequest>;
using SellReturnRequestPtr = std::shared_ptr<const SellReturnRequest>;
using SellRequestModelPtr = std::shared_ptr<const SellRequestModel>;
// A failure given as a text already translated into the current language.
template <typename T>
using TextOutcome = Outcome<T, QString>;

// The local store of sales and returns (the sales box). Every operation reads the box's current
// contents and none raises: failures come back as values.
class BaseSellRepository {
public:
    virtual ~BaseSellRepository() = default;

    // The stored sale (never a return) with this invoice number; a failure when there is none
    // or the sales box cannot be read. Never raises.
    virtual Outcome<SellsRequestPtr> getSellById(const QString &invoiceNo) const = 0;

    // Stores a sale or a return. A stored sale is replaced only while it is an unsynced draft.
    virtual QCoro::Task<TextOutcome<NoValue>> cacheSell(SellRequestModelPtr record) = 0;
    // Deletes an unsynced local draft of the current branch.
    virtual QCoro::Task<TextOutcome<NoValue>> deleteSell(QString invoiceNo) = 0;
    // One page of ten stored sales that pass the filter, newest first, each marked whether a
    // local return of it exists.
    virtual TextOutcome<PaginationDataModel<SellsRequestPtr>>
    getSells(const PaginationDataModel<SellsRequestPtr> &page, const RecentTransactionFilter &filter) const = 0;
    // One page of ten stored returns that pass the filter, in key order.
    virtual TextOutcome<PaginationDataModel<SellReturnRequestPtr>>
    getSellsReturn(const PaginationDataModel<SellReturnRequestPtr> &page,
                   const RecentTransactionFilter &filter) const = 0;
    // The stored returns of the sale, earliest first; empty when none or unreadable.
    virtual std::vector<SellReturnRequestPtr> getReturnsForSale(const SellsRequest &sale) const = 0;
    // One return found through a sale's invoice number or the return's own identity.
    virtual TextOutcome<SellReturnRequestPtr> getSellReturnById(const QString &id) const = 0;
    // The highest running number among stored sales whose invoice number holds the prefix.
    virtual Outcome<std::int64_t> getLastInvoiceNo(const QString &prefix) const = 0;
    // Stores a synced final sale fetched from the back-end unless its number is already stored.
    virtual QCoro::Task<TextOutcome<NoValue>> cacheServerSale(SellsRequestPtr sale) = 0;
};

} // namespace quillomar
