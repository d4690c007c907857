#pragma once

#include "features/failure/failure.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

class NetworkingAppService;
class SellsRequest;

// The suspended sales of one business location, loaded from the back-end and read as sale
// records marked suspended. Stores nothing.
class SuspendedSalesRepository {
public:
    using Sales = std::vector<std::shared_ptr<const SellsRequest>>;
    // Asks the back-end for a location id and answers the reply body.
    using Loader = std::function<QCoro::Task<nlohmann::json>(QString locationId)>;

    static constexpr const char *kLoadFailed = "suspended_sales_load_failed";
    static constexpr const char *kInvalid = "suspended_sales_invalid";

    explicit SuspendedSalesRepository(Loader loader);
    // Loads through the back-end's suspended-sales request.
    static SuspendedSalesRepository network(std::shared_ptr<NetworkingAppService> service);

    // The suspended sales in reply order; the failure is the untranslated kLoadFailed.
    QCoro::Task<Outcome<Sales, QString>> fetch(QString locationId) const;

    // The sales of a reply body (a list of rows, or an object whose "data" is that list). Rows
    // that are no objects, do not read as a sale, carry no id or belong to another location are
    // left out. Raises std::invalid_argument(kInvalid) when the body holds no list.
    static Sales parse(const nlohmann::json &body, const QString &locationId);

private:
    Loader loader_;
};

} // namespace quillomar
