#pragma once

#include <QCoroTask>
#include <QVariantMap>

namespace quillomar {

// A background push message: its data map.
struct VantorellePushMessage {
    QVariantMap data;
};

// The entry point a background push service would call for the kit's ad pushes. Nothing in
// this program registers it, and this platform has no such service.
class VantorellePushHandler {
public:
    VantorellePushHandler() = delete;

    // A message whose data has "action" "FETCH_AD" runs the kit's ad-fetch step (empty in this
    // program); any other message is ignored.
    static QCoro::Task<> handleBackgroundMessage(VantorellePushMessage message);
    // Whether a message asks for the ad-fetch step.
    static bool asksForAd(const VantorellePushMessage &message);
};

} // namespace quillomar
