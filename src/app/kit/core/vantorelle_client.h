#pragma once

#include "kit/core/vantorelle_config.h"
#include "networking/http_types.h"

#include <QCoroTask>
#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

class HttpService;

// One HTTP client of the kit: a base address, default headers sent with every request, and
// request interceptors that may wait before they change a request. Requests go through the
// application's HTTP client machinery (redirect rules, JSON bodies, a bounded reply body) without
// time-outs, and never carry the application's session: the kit back end is another party.
class VantorelleHttpClient {
public:
    using RequestInterceptor = std::function<QCoro::Task<HttpRequest>(HttpRequest request)>;

    // Throws InsecureBaseUrlError for an address other than https (or loopback http).
    VantorelleHttpClient(const QUrl &baseUrl, HttpHeaders defaultHeaders);
    ~VantorelleHttpClient();
    VantorelleHttpClient(const VantorelleHttpClient &) = delete;
    VantorelleHttpClient &operator=(const VantorelleHttpClient &) = delete;

    QUrl baseUrl() const;
    const HttpHeaders &defaultHeaders() const { return defaultHeaders_; }
    void addInterceptor(RequestInterceptor interceptor);
    std::size_t interceptorCount() const { return interceptors_.size(); }

    // Sends a request (path relative to the base address): the default headers first, the
    // request's own headers over them, then every interceptor in turn. Raises HttpClientError
    // like the application's client.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // A picture at an absolute address (an app's icon), as HttpService::fetchImage gets it:
    // neither the default headers nor the interceptors go with it.
    QCoro::Task<QImage> fetchImage(QUrl url, int decodeWidth, RequestOptions options);

private:
    HttpHeaders defaultHeaders_;
    std::vector<RequestInterceptor> interceptors_;
    std::unique_ptr<HttpService> http_;
};

// Sets a header in a list, replacing the values of the same name (names compare without regard
// to case).
void setHttpHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

// The kit's pair of clients over its configuration: version 1 and version 2 of the kit back
// end, each with the header "api-key" and the tracking interceptor
// (vantorelleTrackingInterceptor).
class VantorelleClient {
public:
    explicit VantorelleClient(VantorelleConfig config);

    // Builds the client and keeps it as the process-wide client (VantorelleCore::client).
    static std::shared_ptr<VantorelleClient> create(const VantorelleConfig &config);

    const VantorelleConfig &config() const { return config_; }
    VantorelleHttpClient &v1() { return *v1_; }
    VantorelleHttpClient &v2() { return *v2_; }

private:
    VantorelleConfig config_;
    std::unique_ptr<VantorelleHttpClient> v1_;
    std::unique_ptr<VantorelleHttpClient> v2_;
};

// The request step every kit request passes: waits for the tracking values
// (VantorelleIdentity::getTrackingData), sets each as a header under its key and under the key
// with "_" turned into "-", and merges them into a JSON-object body (the body's own values win),
// or makes them the body of a POST that has none. Other bodies pass unchanged.
QCoro::Task<HttpRequest> vantorelleTrackingInterceptor(HttpRequest request);

} // namespace quillomar
