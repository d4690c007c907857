#include "networking/http_service.h"

#include "networking/http_interceptor.h"
#include "networking/our_interceptor.h"
#include "runtime/clock.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <stdexcept>

namespace quillomar {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

qint64 toMs(std::chrono::milliseconds value)
{
    return static_cast<qint64>(value.count());
}

// Follows one reply through its three phases and aborts it when a phase stays silent for
// longer than its limit: connecting (until the connection is up or the first byte goes out),
// sending (each chunk of the request restarts the limit) and receiving (each chunk of the
// reply restarts it). Lives as a child of the reply.
class RequestWatch final : public QObject {
public:
    enum class Phase { Connecting, Sending, Receiving, Done };

    RequestWatch(QNetworkReply *reply, const HttpService::Timeouts &limits)
        : QObject(reply), reply_(reply), limits_(limits), timer_(Clock::current().createTimer())
    {
        timer_->onTimeout([this] { expire(); });
        connect(reply, &QNetworkReply::encrypted, this, [this] {
            if (phase_ == Phase::Connecting)
                enter(Phase::Sending);
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent <= 0)
                return;
            if (phase_ == Phase::Connecting || phase_ == Phase::Sending)
                enter(Phase::Sending);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { receiving(); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            phase_ = Phase::Done;
            timer_->stop();
        });
        enter(Phase::Connecting);
    }

    std::optional<HttpErrorKind> abortKind() const { return abortKind_; }

    void abortWith(HttpErrorKind kind)
    {
        if (phase_ == Phase::Done || abortKind_)
            return;
        abortKind_ = kind;
        timer_->stop();
        reply_->abort();
    }

private:
    void receiving()
    {
        if (phase_ != Phase::Done)
            enter(Phase::Receiving);
    }

    void enter(Phase phase)
    {
        phase_ = phase;
        const auto limit = phase == Phase::Connecting ? limits_.connect
                           : phase == Phase::Sending  ? limits_.send
                                                      : limits_.receive;
        if (limit.count() > 0)
            timer_->start(toMs(limit));
        else
            timer_->stop();
    }

    void expire()
    {
        switch (phase_) {
        case Phase::Connecting:
            abortWith(HttpErrorKind::ConnectionTimeout);
            break;
        case Phase::Sending:
            abortWith(HttpErrorKind::SendTimeout);
            break;
        case Phase::Receiving:
            abortWith(HttpErrorKind::ReceiveTimeout);
            break;
        case Phase::Done:
            break;
        }
    }

    QNetworkReply *reply_;
    HttpService::Timeouts limits_;
    std::unique_ptr<ClockTimer> timer_;
    Phase phase_ = Phase::Connecting;
    std::optional<HttpErrorKind> abortKind_;
};

QString timeoutMessage(HttpErrorKind kind, const HttpService::Timeouts &limits)
{
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("The connection to the back-end took longer than %1 ms.")
            .arg(toMs(limits.connect));
    case HttpErrorKind::SendTimeout:
        return QStringLiteral("Sending the request took longer than %1 ms.").arg(toMs(limits.send));
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("The back-end sent no reply data for %1 ms.").arg(toMs(limits.receive));
    default:
        return {};
    }
}

HttpErrorKind kindOfNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return HttpErrorKind::ConnectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::Cancelled;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return HttpErrorKind::ConnectionError;
    default:
        return HttpErrorKind::Unknown;
    }
}

bool isJsonContentType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

// Decodes a reply body into data; false when a JSON body does not parse (data then holds the
// text, so that callers can still see what arrived).
bool decodeBody(const QByteArray &body, const QByteArray &contentType, nlohmann::json &data)
{
    if (body.trimmed().isEmpty()) {
        data = nullptr;
        return true;
    }
    if (isJsonContentType(contentType)) {
        data = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (!data.is_discarded())
            return true;
    }
    data = body.toStdString();
    return !isJsonContentType(contentType);
}

// Dot segments would let a path climb out of the base address once resolved.
bool hasDotSegment(const QString &path)
{
    const QString pathPart = path.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const auto segments = pathPart.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return true;
    }
    return false;
}

} // namespace

HttpService::HttpService(const QUrl &baseUrl, QObject *parent)
    : BaseHttpService(parent), baseUrl_(checkedBaseUrl(baseUrl))
{
}

HttpService::~HttpService() = default;

void HttpService::onInit()
{
    if (client_)
        return;
    client_ = new QNetworkAccessManager(this);
    client_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    interceptors_.insert(interceptors_.begin(), std::make_shared<OurInterceptor>());
}

QNetworkAccessManager *HttpService::client() const
{
    if (!client_)
        throw std::logic_error("HttpService is used before its initialise step ran");
    return client_;
}

void HttpService::setBaseUrl(const QUrl &baseUrl)
{
    baseUrl_ = checkedBaseUrl(baseUrl);
}

void HttpService::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    interceptors_.push_back(std::move(interceptor));
}

QUrl HttpService::resolve(const QString &path, const HttpQuery &query) const
{
    auto refuse = [&path](const QString &why) -> HttpClientError {
        return HttpClientError(HttpErrorKind::Unknown,
                               QStringLiteral("Refusing the request path \"%1\": %2").arg(path, why),
                               std::nullopt, QByteArray(), path);
    };
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || !QUrl(path).isRelative()) {
        throw refuse(QStringLiteral("it must be relative to the back-end address."));
    }
    if (hasDotSegment(path))
        throw refuse(QStringLiteral("it must not contain \".\" or \"..\" segments."));

    const QString base = baseUrl_.toString(QUrl::FullyEncoded);
    QUrl url(base + path);
    if (!url.isValid() || url.scheme() != baseUrl_.scheme() || url.host() != baseUrl_.host()
        || url.port() != baseUrl_.port()
        || !url.path(QUrl::FullyEncoded).startsWith(baseUrl_.path(QUrl::FullyEncoded))) {
        throw refuse(QStringLiteral("it leaves the back-end address."));
    }
    url.setFragment(QString());
    if (!query.empty()) {
        QString encoded = url.query(QUrl::FullyEncoded);
        for (const auto &[key, value] : query) {
            if (!encoded.isEmpty())
                encoded += QLatin1Char('&');
            encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                       + QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        url.setQuery(encoded, QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<HttpResponse> HttpService::send(HttpRequest call)
{
    QNetworkAccessManager *manager = client();
    call.method = call.method.toUpper();
    const RequestOptions &options = call.options;

    // Every failure goes through the interceptors' error step before it reaches the caller.
    auto fail = [this, &call](HttpErrorKind kind, std::optional<QString> message,
                              std::optional<HttpResponse> response = std::nullopt) {
        HttpClientError error(kind, std::move(message), std::move(response), call.method, call.path);
        for (const auto &interceptor : interceptors_)
            interceptor->onError(error);
        return error;
    };
    auto cancelledMessage = [&options]() -> std::optional<QString> {
        const QString reason = options.cancelToken.reason();
        return reason.isEmpty() ? std::nullopt : std::optional<QString>(reason);
    };

    if (options.cancelToken.isCancelled())
        throw fail(HttpErrorKind::Cancelled, cancelledMessage());

    QUrl url;
    try {
        url = resolve(call.path, options.query);
    } catch (const HttpClientError &error) {
        throw fail(error.kind(), error.message());
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QByteArray payload;
    if (call.body) {
        try {
            payload = QByteArray::fromStdString(call.body->dump());
        } catch (const nlohmann::json::exception &error) {
            throw fail(HttpErrorKind::Unknown,
                       QStringLiteral("The request body cannot be written as JSON: %1")
                           .arg(QString::fromUtf8(error.what())));
        }
        request.setRawHeader("Content-Type", "application/json");
    }
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    for (const auto &interceptor : interceptors_) {
        try {
            interceptor->onRequest(request, call);
        } catch (const HttpClientError &error) {
            throw fail(error.kind(), error.message());
        }
    }

    Timeouts limits = defaults_;
    if (options.connectTimeout)
        limits.connect = *options.connectTimeout;
    if (options.sendTimeout)
        limits.send = *options.sendTimeout;
    if (options.receiveTimeout)
        limits.receive = *options.receiveTimeout;

    QNetworkReply *raw = call.body ? manager->sendCustomRequest(request, call.method, payload)
                                   : manager->sendCustomRequest(request, call.method);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
    QPointer<RequestWatch> watch = new RequestWatch(raw, limits);
    const int cancelListener = options.cancelToken.onCancel([watch] {
        if (watch)
            watch->abortWith(HttpErrorKind::Cancelled);
    });

    co_await raw;
    options.cancelToken.removeListener(cancelListener);

    if (const auto aborted = watch ? watch->abortKind() : std::nullopt) {
        if (*aborted == HttpErrorKind::Cancelled)
            throw fail(HttpErrorKind::Cancelled, cancelledMessage());
        throw fail(*aborted, timeoutMessage(*aborted, limits));
    }

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const HttpErrorKind kind = kindOfNetworkError(raw->error());
        if (kind == HttpErrorKind::Cancelled)
            throw fail(kind, cancelledMessage());
        throw fail(kind, raw->errorString());
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.headers = raw->rawHeaderPairs();
    const bool decoded = decodeBody(raw->readAll(), raw->rawHeader("Content-Type"), response.data);

    if (response.statusCode < 200 || response.statusCode > 299) {
        const int code = response.statusCode;
        throw fail(HttpErrorKind::BadResponse,
                   QStringLiteral("The back-end answered with status %1.").arg(code),
                   std::move(response));
    }
    if (!decoded) {
        throw fail(HttpErrorKind::Unknown, QStringLiteral("The reply is not valid JSON."),
                   std::move(response));
    }
    for (const auto &interceptor : interceptors_)
        interceptor->onResponse(response);
    co_return response;
}

} // namespace quillomar
