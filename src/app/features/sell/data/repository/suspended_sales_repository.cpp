/*
 * Fetches the suspended sales of a location and turns the JSON reply into shared sale records.
 * fetch awaits the loader given at construction, hands the body to parse, and folds an exception
 * from either into one failure key. parse is static and does no loading, so it can also be run on
 * a body obtained elsewhere.
 */
#include "features/sell/data/repository/suspended_sales_repository.h"

#include "features/sell/data/model/sells_request.h"
#include "networking/networking_app_service.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace quillomar {

SuspendedSalesRepository::SuspendedSalesRepository(Loader loader) : loader_(std::move(loader)) {}

SuspendedSalesRepository SuspendedSalesRepository::network(std::shared_ptr<NetworkingAppService> service)
{
    // The service pointer lives in the closure, not in the coroutine frame, so the repository that
    // holds the closure must outlive a load in progress.
    return SuspendedSalesRepository([service = std::move(service)](QString locationId) -> QCoro::Task<nlohmann::json> {
        const HttpResponse response = co_await service->suspendedSales(locationId);
        co_return response.data;
    });
}

QCoro::Task<Outcome<SuspendedSalesRepository::Sales, QString>> SuspendedSalesRepository::fetch(QString locationId) const
{
    using Result = Outcome<Sales, QString>;
    try {
        const nlohmann::json body = co_await loader_(locationId);
        co_return parse(body, locationId);
    } catch (...) {
        co_return Result::failure(QString::fromLatin1(kLoadFailed));
    }
}

SuspendedSalesRepository::Sales SuspendedSalesRepository::parse(const nlohmann::json &body, const QString &locationId)
{
    const nlohmann::json *rows = &body;
    if (body.is_object()) {
        const auto data = body.find("data");
        if (data == body.end())
            throw std::invalid_argument(kInvalid);
        rows = &*data;
    }
    // An object whose "data" is null or another object is refused here too, while an empty list
    // passes and gives no sales.
    if (!rows->is_array())
        throw std::invalid_argument(kInvalid);

    Sales sales;
    for (const nlohmann::json &row : *rows) {
        if (!row.is_object())
            continue;
        // Whatever status the row gives, a sale of this list reads as suspended.
        nlohmann::json suspended = row;
        suspended["is_suspend"] = 1;
        std::shared_ptr<SellsRequest> sale;
        try {
            sale = SellsRequest::fromApi(suspended);
        } catch (const std::exception &) {
            continue; // one unreadable row never costs the others
        }
        if (!sale || !sale->transactionId)
            continue;
        // A sale that names no location is kept; only one that names a different location is
        // dropped.
        if (sale->locationId && *sale->locationId != locationId)
            continue;
        sales.push_back(std::move(sale));
    }
    return sales;
}

} // namespace quillomar
