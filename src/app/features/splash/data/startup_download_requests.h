#pragma once

#include "features/splash/data/cacheable_request.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

// What the download's requests share beyond the boxes: the signed-in business id, which the
// business-details request sets and the customer-group request's path reads, and the step
// that tells the demonstration mode about the received business.
struct StartupDownloadContext {
    std::shared_ptr<QString> currentBusinessId = std::make_shared<QString>();
    // Started with every received business-details object and not awaited; may be empty.
    std::function<void(const nlohmann::json &)> applyDemoFlagFromBusinessDetails;
};

// The 17 requests of the start-up download in download order, each fresh (page 1, no total or
// error, not completed). The typed boxes must be open.
std::vector<CacheableRequest> defineCacheableRequests(const StartupDownloadContext &context);

// The keys of the variation rows of the products that the back-end has not accepted yet (the
// product name followed by "_Local"): those rows must outlive a download that does not list
// them, since the push reads the product's local variation identity from its row.
QSet<QString> unsyncedLocalProductKeys();

} // namespace quillomar
