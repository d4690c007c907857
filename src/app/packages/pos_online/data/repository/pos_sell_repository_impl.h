#pragma once

#include "packages/pos_online/domain/repository/pos_sell_repository.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quillomar {

class NetworkingAppService;

class PosSellRepositoryImpl final : public PosSellRepository {
public:
    explicit PosSellRepositoryImpl(std::shared_ptr<NetworkingAppService> networking);

    QCoro::Task<Outcome<SyncResponse>> syncCachedSellsWithOnlinePos(
        std::vector<SellsRequestCPtr> sales, std::vector<std::shared_ptr<const ExpenseRequest>> expenses,
        std::vector<std::shared_ptr<const CustomerModel>> customers,
        std::vector<std::shared_ptr<const ProductModel>> products) override;
    QCoro::Task<ReturnPreparation> prepareReturnForSync(SellReturnRequestCPtr candidate) override;
    QCoro::Task<SyncResponse> syncReturn(SellReturnRequestCPtr prepared) override;
    QCoro::Task<SentReturnFinding> findSentReturn(SellReturnRequestCPtr sent,
                                                  std::vector<SellReturnRequestCPtr> settledReturns) override;
    QCoro::Task<std::vector<SellsRequestCPtr>> recoverAlreadySyncedSales(std::vector<SellsRequestCPtr> sales) override;

    // The back-end id of the sale's customer as text: the contact id itself when it is a whole
    // number above 0, else the one synced stored customer whose local identity it is.
    static std::optional<QString> _resolvedContactId(const QString &contactId);
    // Lines, payments and change of the sale agree with the back-end's sale row.
    static bool _sameLinesAndPayments(const SellsRequest &sale, const nlohmann::json &row);

private:
    // The "data" list of GET "connector/api/sell/<invoice>", or nothing.
    QCoro::Task<std::optional<nlohmann::json>> saleRows(QString invoiceNo);

    std::shared_ptr<NetworkingAppService> networking_;
};

} // namespace quillomar
