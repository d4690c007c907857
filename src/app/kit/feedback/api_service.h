#pragma once

#include "kit/feedback/feedback_request.h"
#include "runtime/lifecycle_controller.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillomar {

// The sender's reply (FeedbackResponse): its status when one arrived and its body, of which
// the kit reads nothing.
struct FeedbackResponse {
    std::optional<int> statusCode;
    nlohmann::json data;

    // No status, or a status outside 200..299.
    bool isError() const { return !statusCode || *statusCode < 200 || *statusCode > 299; }
};

namespace vantorelle {

// The feedback module's key: the core configuration's when the core is configured, else the
// module's stored key (set when the page opens).
class Constants {
public:
    static QString apiKey();
    static void setApiKey(const QString &key);
    static bool isApiValid();
};

// The feedback module's sender, registered in the ServiceRegistry (tag "vantorelle_feedback").
// In this program it transmits nothing: with a key it first needs the configured core, then
// it answers at once with an empty reply (no status, no body).
class ApiService : public LifecycleController {
    Q_OBJECT
public:
    QCoro::Task<FeedbackResponse> sendFeedBack(FeedbackRequest request);

    static inline const QString kTag = QStringLiteral("vantorelle_feedback");
};

} // namespace vantorelle

} // namespace quillomar
