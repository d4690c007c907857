/*
 * Filters background messages by one data entry and awaits a step that finishes at once.
 */
#include "kit/push/vantorelle_push_handler.h"

namespace quillomar {

namespace {

// The kit's ad-fetch step: empty in this program.
QCoro::Task<> fetchVantorelleAd()
{
    co_return;
}

} // namespace

bool VantorellePushHandler::asksForAd(const VantorellePushMessage &message)
{
    const QVariant action = message.data.value(QStringLiteral("action"));
    // A missing key gives an invalid QVariant, which fails the type test; nothing is converted to
    // text.
    return action.typeId() == QMetaType::QString && action.toString() == QStringLiteral("FETCH_AD");
}

QCoro::Task<> VantorellePushHandler::handleBackgroundMessage(VantorellePushMessage message)
{
    if (asksForAd(message))
        co_await fetchVantorelleAd();
}

} // namespace quillomar
