#pragma once

#include "networking/base_http_service.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkRequest;

namespace quillomar {

class HttpInterceptor;

// The back-end client on Qt Network. Bodies are sent as JSON; replies are decoded from JSON
// (other content types arrive as text), error replies included; a JSON reply nested deeper
// than kMaxValueNesting levels is refused. Each request may wait 30 s to connect, 30 s between
// bytes sent and 30 s between bytes received, takes at most 120 s in all and receives a body
// of at most 64 MiB, unless its options say otherwise. Cookies are never stored or sent, and
// redirects are followed only within the same origin, and for a request that carries the
// session token only to places under the base address, so the Authorization header never
// reaches another host or another application on the same host.
class HttpService final : public BaseHttpService {
    Q_OBJECT
public:
    struct Timeouts {
        std::chrono::milliseconds connect{30000};
        std::chrono::milliseconds send{30000};
        std::chrono::milliseconds receive{30000};
        // The whole request, from sending to the last byte of the reply.
        std::chrono::milliseconds deadline{120000};
        // The reply body held in memory.
        qint64 maxBodyBytes = qint64(64) * 1024 * 1024;
    };

    // Throws InsecureBaseUrlError for a base address it must not use (see checkedBaseUrl).
    explicit HttpService(const QUrl &baseUrl = defaultBaseUrl(), QObject *parent = nullptr);
    ~HttpService() override;

    // Creates the client with its one interceptor, OurInterceptor.
    void onInit() override;

    QUrl baseUrl() const override { return baseUrl_; }
    QCoro::Task<HttpResponse> send(HttpRequest request) override;

    // Fetches the file at an absolute http or https address outside the back-end (a picture on
    // a content server) with GET, under the same time limits and reply size limit as every
    // request (the options may set others, a cancel token and headers) and with the same
    // failures (HttpClientError). The interceptors never see it, so neither the session token
    // nor the back-end's own headers leave with it; no cookies; redirects are followed unless
    // they go from https to http.
    QCoro::Task<QByteArray> fetch(QUrl url, RequestOptions options = {});
    // A picture fetched so, turned as its metadata says and, when it is wider than decodeWidth
    // (0: any width), decoded at that width. Bytes that are no picture raise HttpClientError too.
    QCoro::Task<QImage> fetchImage(QUrl url, int decodeWidth = 0, RequestOptions options = {}) override;

    // The configured client; using it before onInit() is a programming error (throws).
    QNetworkAccessManager *client() const;

    // For tests: another base address (checked like the constructor's) and other defaults.
    void setBaseUrl(const QUrl &baseUrl);
    void setDefaultTimeouts(Timeouts timeouts) { defaults_ = timeouts; }
    Timeouts defaultTimeouts() const { return defaults_; }
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // The absolute address of a path (with the extra query appended); throws HttpClientError
    // for a path that would leave the base address.
    QUrl resolve(const QString &path, const HttpQuery &query = {}) const;

private:
    struct Received;
    using Failure = std::function<HttpClientError(HttpErrorKind, std::optional<QString>)>;
    // Sends one request and takes its whole reply under the limits; a redirect is followed only
    // where mayRedirect allows (when given). Raises what fail makes when no reply arrives.
    QCoro::Task<Received> transfer(QNetworkRequest request, QByteArray method, std::optional<QByteArray> payload,
                                   Timeouts limits, CancelToken cancel, std::function<bool(const QUrl &)> mayRedirect,
                                   Failure fail);

    QUrl baseUrl_;
    Timeouts defaults_;
    QNetworkAccessManager *client_ = nullptr;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
};

} // namespace quillomar
