#pragma once

#include "features/sell_return/domain/partial_return_service.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

class NetworkingAppService;
class SellsRequest;

enum class SaleLookupStatus { found, notFound, failed };

struct SaleLookupResult {
    SaleLookupStatus status = SaleLookupStatus::notFound;
    // Present only with found.
    std::shared_ptr<const SellsRequest> sale;
};

// Asks the back-end about one sale by its invoice number, for returns: a final sale that is
// not stored here, or how much of each line of a synced sale the back-end already records as
// returned. Keeps nothing between calls, writes nothing and never raises.
class SaleLookupService {
public:
    using BranchIds = std::function<QStringList()>;

    SaleLookupService(std::shared_ptr<NetworkingAppService> network, BranchIds allowedBranchIds);

    // The one final sale of an allowed branch with exactly this (trimmed) invoice number.
    QCoro::Task<SaleLookupResult> findFinalSale(QString invoiceNo) const;
    // The back-end's returned quantities per line of a synced sale with a back-end id, or
    // nothing whenever they cannot be trusted.
    QCoro::Task<std::optional<ReturnSelection>> returnedQuantities(std::shared_ptr<const SellsRequest> sale) const;

    // The ids of the branches stored on this device (the box "business_locations"); empty when
    // the box cannot be read. The usual source of allowed branch ids.
    static QStringList storedBranchIds();

    // Whether an invoice number can be asked for: not blank, no comma.
    static bool isQueryable(const QString &invoiceNo);
    // The path segment of an invoice number: trimmed, percent-encoded as a URI component.
    static QString encodedInvoice(const QString &invoiceNo);

private:
    std::shared_ptr<NetworkingAppService> network_;
    BranchIds allowedBranchIds_;
};

} // namespace quillomar
