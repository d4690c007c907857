/*
 * Builds the kit's two HTTP clients and carries each request through them. A request gathers its
 * headers in layers: the client's defaults, its own, then what the interceptors set. setHttpHeader
 * makes a later layer replace an earlier one of the same name. HttpService then does the sending,
 * with the session stripper among its own interceptors. VantorelleClient attaches the tracking
 * step to both clients, so the identity values are read anew for each request sent.
 */
#include "kit/core/vantorelle_client.h"

#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_identity.h"
#include "networking/http_interceptor.h"
#include "networking/http_service.h"

#include <QNetworkRequest>
#include <QPointer>

namespace quillomar {

namespace {

// The application's client adds the session of the application's own back end; the kit back end
// is another party and never receives it.
class VantorelleSessionStripper final : public HttpInterceptor {
public:
    void onRequest(QNetworkRequest &request, const HttpRequest &) override
    {
        // Qt drops a raw header that is set to a null QByteArray, so the name does not go out with
        // an empty value.
        request.setRawHeader("Authorization", QByteArray());
    }
};

} // namespace

// The old entries go before the new one is appended at the end, so one entry per name remains:
// "API-Key" set over "api-key" leaves just "API-Key". Neither name nor value may refer to an entry
// of headers itself, since the removal would destroy it before the append.
void setHttpHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&name](const HttpHeader &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

VantorelleHttpClient::VantorelleHttpClient(const QUrl &baseUrl, HttpHeaders defaultHeaders)
    : defaultHeaders_(std::move(defaultHeaders)), http_(std::make_unique<HttpService>(baseUrl))
{
    http_->start();
    // The kit's clients set no time-outs of their own (the reply body stays bounded); whoever
    // waits on the kit bounds the wait.
    HttpService::Timeouts none = http_->defaultTimeouts();
    none.connect = none.send = none.receive = none.deadline = std::chrono::milliseconds(0);
    http_->setDefaultTimeouts(none);
    http_->addInterceptor(std::make_shared<VantorelleSessionStripper>());
}

VantorelleHttpClient::~VantorelleHttpClient() = default;

QUrl VantorelleHttpClient::baseUrl() const
{
    return http_->baseUrl();
}

void VantorelleHttpClient::addInterceptor(RequestInterceptor interceptor)
{
    interceptors_.push_back(std::move(interceptor));
}

QCoro::Task<HttpResponse> VantorelleHttpClient::send(HttpRequest request)
{
    HttpHeaders headers = defaultHeaders_;
    // A request bringing its own "api-key" overrides the default for this send alone, because
    // headers is a copy of defaultHeaders_.
    for (const auto &[name, value] : request.options.headers)
        setHttpHeader(headers, name, value);
    request.options.headers = std::move(headers);
    // The interceptors are copied and the client watched: it may go while one of them waits.
    const std::vector<RequestInterceptor> interceptors = interceptors_;
    QPointer<HttpService> http = http_.get();
    for (const auto &interceptor : interceptors)
        request = co_await interceptor(std::move(request));
    // From the first wait on, this object may be gone, so the code here uses locals and not
    // members. The pointer turns null when the HttpService is destroyed.
    if (!http)
        throw HttpClientError(HttpErrorKind::Cancelled, QStringLiteral("The kit's client was closed."), std::nullopt,
                              request.method, request.path);
    co_return co_await http->send(std::move(request));
}

QCoro::Task<QImage> VantorelleHttpClient::fetchImage(QUrl url, int decodeWidth, RequestOptions options)
{
    co_return co_await http_->fetchImage(std::move(url), decodeWidth, std::move(options));
}

VantorelleClient::VantorelleClient(VantorelleConfig config) : config_(std::move(config))
{
    const HttpHeaders headers{{QByteArrayLiteral("api-key"), config_.apiKey.toUtf8()}};
    v1_ = std::make_unique<VantorelleHttpClient>(config_.v1BaseUrl, headers);
    v2_ = std::make_unique<VantorelleHttpClient>(config_.v2BaseUrl, headers);
    v1_->addInterceptor(&vantorelleTrackingInterceptor);
    v2_->addInterceptor(&vantorelleTrackingInterceptor);
}

std::shared_ptr<VantorelleClient> VantorelleClient::create(const VantorelleConfig &config)
{
    // The new client is complete before it is stored, so an error from its construction leaves the
    // client kept until then in place.
    auto client = std::make_shared<VantorelleClient>(config);
    VantorelleCore::state().client = client;
    return client;
}

QCoro::Task<HttpRequest> vantorelleTrackingInterceptor(HttpRequest request)
{
    const VantorelleTrackingData tracking = co_await VantorelleIdentity::getTrackingData();
    nlohmann::ordered_json trackingMap = nlohmann::ordered_json::object();
    for (const auto &[key, value] : tracking) {
        const QByteArray text = value.toUtf8();
        setHttpHeader(request.options.headers, key.toUtf8(), text);
        // "attribution_id" also goes out as "attribution-id". A key without "_" would be set twice
        // under one name, which setHttpHeader reduces to one entry.
        QString hyphenated = key;
        hyphenated.replace(QLatin1Char('_'), QLatin1Char('-'));
        setHttpHeader(request.options.headers, hyphenated.toUtf8(), text);
        trackingMap[key.toStdString()] = value.toStdString();
    }
    if (request.body && request.body->is_object()) {
        // Starting from the tracking values and writing the body over them lets the body win: with
        // "a" stored, {"x":1} becomes {"attribution_id":"a","x":1}, while a body with its own
        // "attribution_id" keeps that value.
        nlohmann::ordered_json merged = trackingMap;
        for (const auto &[key, value] : request.body->items())
            merged[key] = value;
        request.body = std::move(merged);
    } else if (request.method.toUpper() == "POST" && !request.body) {
        // Without tracking values the map is still an object, so such a POST gets the body {}.
        request.body = std::move(trackingMap);
    }
    co_return request;
}

} // namespace quillomar
