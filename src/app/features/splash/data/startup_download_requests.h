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

// The "<name>_Local" keys of the products made on this device that the back-end has not
// accepted yet: their
// variation rows, stored under the same keys, must outlive a download that does not list them.
QSet<QString> unsyncedLocalProductKeys();

} // namespace quillomar
