#pragma once

#include "networking/http_types.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QImage>
#include <QUrl>

#include <stdexcept>

namespace quillomar {

// Raised for a base address the client will not use: anything but https, except plain http to
// this machine's loopback addresses (for a local test back-end). A session token must never
// cross a network in the clear.
class InsecureBaseUrlError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// True for "localhost" and the loopback addresses 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString &host);

// Checks a base address and returns it with a path that ends in "/"; throws
// InsecureBaseUrlError when the address is not https (or loopback http) or has no host.
QUrl checkedBaseUrl(const QUrl &url);

// The back-end address: the origin from the environment variable "QUILLOMAR_API_ORIGIN" when it
// is set and not blank, else the build's configured origin, followed by "/public/".
QUrl defaultBaseUrl();

// The shared back-end client as the rest of the application sees it (registered as
// BaseHttpService). Every path is relative to baseUrl(). A request raises HttpClientError on
// any failure: no reply (connection error, time-out, cancellation) or a status outside
// 200..299 (kind BadResponse, the reply attached with its decoded body).
class BaseHttpService : public LifecycleController {
    Q_OBJECT
public:
    using LifecycleController::LifecycleController;

    virtual QUrl baseUrl() const = 0;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    // A picture at an absolute http or https address outside the back-end (a picture on a
    // content server), fetched without the back-end's headers or session token; when it is
    // wider than decodeWidth (0: any width) it is decoded at that width. Failures and bytes that
    // are no picture raise HttpClientError.
    virtual QCoro::Task<QImage> fetchImage(QUrl url, int decodeWidth = 0, RequestOptions options = {}) = 0;

    // The application's client when one is registered and started, else null.
    static std::shared_ptr<BaseHttpService> registered();

    // Whether the back-end ended the stored session: true from the moment a request that
    // carried the session token stored now is answered with 401 (the session expired, or was
    // ended on the back-end) until another token is stored or the token is removed (a new
    // sign-in, a log-out). It follows the stored token by itself; the screens that offer the
    // cashier to sign in again watch it.
    Observable<bool> sessionEnded{false};

    QCoro::Task<HttpResponse> get(const QString &path, RequestOptions options = {});
    QCoro::Task<HttpResponse> post(const QString &path,
                                   std::optional<nlohmann::ordered_json> body = std::nullopt,
                                   RequestOptions options = {});
    QCoro::Task<HttpResponse> put(const QString &path,
                                  std::optional<nlohmann::ordered_json> body = std::nullopt,
                                  RequestOptions options = {});
    QCoro::Task<HttpResponse> del(const QString &path,
                                  std::optional<nlohmann::ordered_json> body = std::nullopt,
                                  RequestOptions options = {});

protected:
    // The back-end answered 401 to a request that carried this Authorization value.
    void noteRefusedSession(const QByteArray &sentToken);

private:
    // Compares the stored token with the refused one.
    void followStoredSession();

    // SHA-256 of the last session the back-end refused: the token itself is kept nowhere else
    // than in the store it came from.
    QByteArray refusedSession_;
    // The preference store's changes, watched from the first refusal on.
    ObservableSubscription tokenWatch_;
};

} // namespace quillomar
