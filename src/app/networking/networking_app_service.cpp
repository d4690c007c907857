/*
 * Turns back-end operations into requests on one shared HTTP client. Each method builds its path,
 * body or options and returns the client's task directly. None is a coroutine itself, so an
 * exception while building a request leaves the call at once rather than through the task. The
 * client pointer is used without a null check, so it must be set at construction.
 */
#include "networking/networking_app_service.h"

#include "networking/api_constants.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"

#include <QUrl>

namespace quillomar {

NetworkingAppService::NetworkingAppService(std::shared_ptr<BaseHttpService> http, QObject *parent)
    : LifecycleController(parent), http_(std::move(http))
{
}

QCoro::Task<HttpResponse> NetworkingAppService::updateCustomer(const QString &customerId,
                                                               nlohmann::ordered_json fields)
{
    // Encodes the slash too: "12/3" becomes "12%2F3" and stays one segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(customerId));
    return http_->put(ApiConstants::contactApi + QLatin1Char('/') + segment, std::move(fields));
}

QCoro::Task<HttpResponse> NetworkingAppService::sells(const QString &id)
{
    return http_->get(ApiConstants::sell + QLatin1Char('/') + id);
}

QCoro::Task<HttpResponse> NetworkingAppService::addSellReturn(const nlohmann::ordered_json &returnJson,
                                                              const QString &modelId)
{
    // Works on a copy, so the caller's form keeps its own "local_id". A form that is not an object
    // is replaced by an empty one, since a string key on an array, for example, would throw; the
    // body then holds "local_id" alone.
    nlohmann::ordered_json body = returnJson.is_object() ? returnJson : nlohmann::ordered_json::object();
    body["local_id"] = modelId.toStdString();
    return http_->post(ApiConstants::sellReturn, std::move(body));
}

namespace {

// The batch upload's options: the query "created_at" carries the preference "time_stamp"
// while it holds a value.
RequestOptions syncMangerOptions()
{
    RequestOptions options;
    // Read anew for each upload, so a changed preference takes effect with the next call.
    const auto timeStamp = CacheStorageManager::cacheStorage().read(PreferenceKeys::timeStamp);
    if (timeStamp && !timeStamp->is_null()) {
        // A string is taken as it is, because dump() would wrap it in quotes; a number such as
        // 1500 becomes "1500".
        const QString value = timeStamp->is_string()
                                  ? QString::fromStdString(timeStamp->get<std::string>())
                                  : QString::fromStdString(timeStamp->dump());
        options.query.emplace_back(QStringLiteral("created_at"), value);
    }
    return options;
}

} // namespace

QCoro::Task<HttpResponse> NetworkingAppService::syncManger(nlohmann::ordered_json requestMap)
{
    return http_->post(ApiConstants::syncManger, std::move(requestMap), syncMangerOptions());
}

QCoro::Task<HttpResponse> NetworkingAppService::syncMangerText(QByteArray requestText)
{
    HttpRequest request;
    // Must be set, as a request defaults to GET.
    request.method = "POST";
    request.path = ApiConstants::syncManger;
    // Shares the options of syncManger(), so both forms of the upload carry the same query.
    request.options = syncMangerOptions();
    request.jsonText = std::move(requestText);
    return http_->send(std::move(request));
}

QCoro::Task<HttpResponse> NetworkingAppService::suspendedSales(const QString &locationId)
{
    RequestOptions options;
    if (!locationId.isEmpty())
        options.query.emplace_back(QStringLiteral("location_id"), locationId);
    return http_->get(ApiConstants::suspended, std::move(options));
}

} // namespace quillomar
