#pragma once

#include "networking/base_http_service.h"

#include <memory>
#include <vector>

class QNetworkAccessManager;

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
    QUrl baseUrl_;
    Timeouts defaults_;
    QNetworkAccessManager *client_ = nullptr;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
};

} // namespace quillomar
