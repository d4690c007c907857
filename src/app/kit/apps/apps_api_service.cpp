#include "kit/apps/apps_api_service.h"

#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_errors.h"
#include "kit/core/vantorelle_process.h"

#include <QCoroTimer>
#include <QDesktopServices>

namespace quillomar {

namespace {

struct AppsModuleState {
    QString apiKey;
};

} // namespace

QString VantorelleAppItem::openLink() const
{
    if (storeLink)
        return *storeLink;
    if (secondLink)
        return *secondLink;
    if (thirdLink)
        return *thirdLink;
    return QString();
}

bool openVantorelleApp(const VantorelleAppItem &app, const std::function<bool(const QUrl &)> &open)
{
    const QUrl url(app.openLink(), QUrl::StrictMode);
    // An address the system can hand to a handler names its scheme.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (open)
        return open(url);
    return QDesktopServices::openUrl(url);
}

QString AppsConstants::apiKey()
{
    return vantorelleProcessWide<AppsModuleState>().apiKey;
}

void AppsConstants::setApiKey(const QString &key)
{
    vantorelleProcessWide<AppsModuleState>().apiKey = key;
}

bool AppsConstants::isApiValid()
{
    return !apiKey().isEmpty();
}

QCoro::Task<std::vector<VantorelleAppItem>> AppsApiService::fetchApps()
{
    // The answer comes on a later turn of the event loop, as any fetch's would: the page shows
    // its loading state first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (AppsConstants::isApiValid() || VantorelleCore::isConfigured()) {
        VantorelleCore::requireInitialized();
        throw VantorelleUnsupportedError(kNoBridge);
    }
    throw VantorelleStateError(kNoKey);
    co_return {};
}

} // namespace quillomar
