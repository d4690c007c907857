#pragma once

#include "features/sell/domain/base_sell_repository.h"
#include "packages/pos_caching/box_index.h"

#include <functional>

namespace quillomar {

// The sales box "SellsRequest": sales under their invoice number, returns under their own
// identity. Holds no state; every operation reads the box as it is now.
class SellRepositoryImpl : public BaseSellRepository {
public:
    // currentLocationId gives the branch chosen in the header bar (empty when none).
    explicit SellRepositoryImpl(std::function<QString()> currentLocationId);

    Outcome<SellsRequestPtr> getSellById(const QString &invoiceNo) const override;
    QCoro::Task<TextOutcome<NoValue>> cacheSell(SellRequestModelPtr record) override;
    QCoro::Task<TextOutcome<NoValue>> deleteSell(QString invoiceNo) override;
    TextOutcome<PaginationDataModel<SellsRequestPtr>>
    getSells(const PaginationDataModel<SellsRequestPtr> &page, const RecentTransactionFilter &filter) const override;
    TextOutcome<PaginationDataModel<SellReturnRequestPtr>>
    getSellsReturn(const PaginationDataModel<SellReturnRequestPtr> &page,
                   const RecentTransactionFilter &filter) const override;
    std::vector<SellReturnRequestPtr> getReturnsForSale(const SellsRequest &sale) const override;
    TextOutcome<SellReturnRequestPtr> getSellReturnById(const QString &id) const override;
    Outcome<std::int64_t> getLastInvoiceNo(const QString &prefix) const override;
    QCoro::Task<TextOutcome<NoValue>> cacheServerSale(SellsRequestPtr sale) override;

    // Whether the return belongs to the sale: both carry the same back-end transaction id
    // (above 0), or the return has none, is not synced and carries the sale's invoice number.
    static bool isReturnForSale(const SellReturnRequest &ret, const SellsRequest &sale);

    // The index of the sales box by kind, so that a list of one kind decodes only the records of
    // that kind: "sale:" and the status for a sale (and "sale:credit_sale" as well for a final
    // sale on credit), "return" for a return.
    static constexpr const char *kKindIndex = "recent_kind";
    static BoxIndex kindIndex();
    // The index of the sales box by invoice number: a sale's number, nothing for a return, so
    // that the next number is worked out without decoding the box.
    static constexpr const char *kInvoiceNumberIndex = "invoice_number";
    static BoxIndex invoiceNumberIndex();

private:
    std::function<QString()> currentLocationId_;
};

} // namespace quillomar
