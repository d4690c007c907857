#include "networking/http_service.h"
#include "runtime/background_priority.h"

#include "networking/http_interceptor.h"
#include "networking/our_interceptor.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "utils/json_nesting.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QCoroFuture>
#include <QImageReader>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quillomar {

namespace {

// The body of a request that changes data, readable once. The network stack sends a request
// again by itself when a connection closes before any answer arrives; for a sale return or a
// register closing the server may already have acted on the first copy, so the second one must
// never leave. A body that cannot be rewound turns that silent resend into a connection error,
// and the caller's own rules (journals, look-ups) decide what happens next.
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject *parent) : QIODevice(parent), bytes_(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return bytes_.size() - offset_ + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return offset_ >= bytes_.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(bytes_.size()) - offset_);
        if (count <= 0)
            return offset_ >= bytes_.size() ? -1 : 0;
        std::memcpy(data, bytes_.constData() + offset_, size_t(count));
        offset_ += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 offset_ = 0;
};

bool changesData(const QByteArray &method)
{
    return method == "POST" || method == "PATCH";
}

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

// What Qt's network thread may hold of a reply body before this side has taken it: the reply
// stops reading from the connection when that much waits, so the body held in memory is at most
// the size limit plus one slice, however far behind the interface thread is.
constexpr qint64 kReadSlice = 256 * 1024;
// Room kept past the end of a body whose length was announced (see RequestWatch).
constexpr qint64 kReadAheadRoom = 64;

// The copying of reply bodies on this thread: every reply's takes share one budget a pass
// (kTakeMsPerPass of copying), then all of them rest (kTakeRestMs) while the event loop takes
// its other work: the replies of a download's pages arrive together and are handed over in one
// pass (their readyRead events, their take timers), where each taking a few milliseconds of its
// own would hold the interface for all of them in a row. A pass begins with the first take
// after a rest, which takes one slice at least, so every reply gets on.
class TakePasses {
public:
    static constexpr qint64 kTakeMsPerPass = 4;
    static constexpr int kTakeRestMs = 1;

    // Whether a take may copy a slice now.
    static bool mayTake()
    {
        thread_local TakePasses passes;
        return passes.open();
    }

private:
    TakePasses() { clock_.start(); }

    bool open()
    {
        constexpr qint64 kPassNs = kTakeMsPerPass * 1000 * 1000;
        constexpr qint64 kRestNs = qint64(kTakeRestMs) * 1000 * 1000;
        const qint64 now = clock_.nsecsElapsed();
        if (inPass_ && now - passStartNs_ < kPassNs)
            return true;
        if (inPass_) {
            inPass_ = false;
            passEndNs_ = passStartNs_ + kPassNs;
        }
        if (now - passEndNs_ < kRestNs)
            return false;
        inPass_ = true;
        passStartNs_ = now;
        return true;
    }

    QElapsedTimer clock_;
    bool inPass_ = false;
    qint64 passStartNs_ = 0;
    qint64 passEndNs_ = std::numeric_limits<qint64>::min() / 2;
};

// Follows one reply through its three phases and aborts it when a phase stays silent for
// longer than its limit: connecting (until the connection is up or the first byte goes out),
// sending (each chunk of the request restarts the limit) and receiving (each chunk of the
// reply restarts it). It also holds the request to its overall deadline and takes the reply
// body as it comes, in slices, to hold it to the size limit, both of which a server that keeps
// trickling or flooding bytes would otherwise escape. Lives as a child of the reply.
//
// The body is taken a few slices per turn of the event loop, also what is left of it when the
// reply finishes (a long batch's reply holds megabytes by then): bodyTaken tells when all of
// it is taken, or the watch gave up.
class RequestWatch final : public QObject {
    Q_OBJECT
public:
    enum class Phase { Connecting, Sending, Receiving, Done };

    RequestWatch(QNetworkReply *reply, const HttpService::Timeouts &limits)
        : QObject(reply), reply_(reply), limits_(limits), timer_(Clock::current().createTimer()),
          deadline_(Clock::current().createTimer())
    {
        timer_->onTimeout([this] { expire(); });
        deadline_->onTimeout([this] {
            abortWith(kindOf(phase_), QStringLiteral("The request did not finish within %1 ms.")
                                          .arg(toMs(limits_.deadline)));
        });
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
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            receiving();
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) {
                checkBodySize(length.toLongLong());
                // Room for the whole announced body at once: a long batch's reply is megabytes,
                // and growing into it would copy what was taken again and again. A little more
                // past its end, so that a reader that reads ahead in blocks (the list pages'
                // JSON reader) can read the body where it lies rather than a copy.
                if (!abortKind_ && length.toLongLong() + kReadAheadRoom > body_.capacity())
                    body_.reserve(qsizetype(length.toLongLong() + kReadAheadRoom));
            }
        });
        // A take already due in a later turn takes what arrived meanwhile too. It waits for the
        // end of the replies' rest: a timer, not a posted call, so that the interface's own
        // timers and input get their turn before it, also while replies keep arriving.
        nextTake_.setSingleShot(true);
        nextTake_.setInterval(TakePasses::kTakeRestMs);
        connect(&nextTake_, &QTimer::timeout, this, [this] { takeSome(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            receiving();
            if (!nextTake_.isActive())
                takeSome();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { receiving(); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            // Nothing more comes from the server: what is left is this side's work.
            finished_ = true;
            timer_->stop();
            deadline_->stop();
            if (!nextTake_.isActive())
                takeSome();
        });
        enter(Phase::Connecting);
        if (limits_.deadline.count() > 0)
            deadline_->start(toMs(limits_.deadline));
    }

    // The reply finished and its whole body is taken, or the watch gave up.
    bool bodyComplete() const { return phase_ == Phase::Done; }
    std::optional<HttpErrorKind> abortKind() const { return abortKind_; }
    // The body taken so far (all of it once the reply finished).
    QByteArray takenBody() { return std::move(body_); }
    // Why the watch gave up, when it was not a plain phase time-out.
    std::optional<QString> abortMessage() const { return abortMessage_; }

    void abortWith(HttpErrorKind kind, std::optional<QString> message = std::nullopt)
    {
        if (phase_ == Phase::Done || abortKind_)
            return;
        abortKind_ = kind;
        abortMessage_ = std::move(message);
        timer_->stop();
        deadline_->stop();
        reply_->abort();
        if (finished_)
            settle();
    }

Q_SIGNALS:
    void bodyTaken();

private:
    static HttpErrorKind kindOf(Phase phase)
    {
        switch (phase) {
        case Phase::Connecting:
            return HttpErrorKind::ConnectionTimeout;
        case Phase::Sending:
            return HttpErrorKind::SendTimeout;
        case Phase::Receiving:
        case Phase::Done:
            break;
        }
        return HttpErrorKind::ReceiveTimeout;
    }

    void checkBodySize(qint64 bytes)
    {
        if (limits_.maxBodyBytes > 0 && bytes > limits_.maxBodyBytes) {
            abortWith(HttpErrorKind::Unknown,
                      QStringLiteral("The reply is larger than the limit of %1 bytes.").arg(limits_.maxBodyBytes));
        }
    }

    // Moves what the reply holds into the body, one slice at a time, so that the reply's own
    // buffer never fills and the network thread goes on reading only as fast as this side takes.
    // As much as this pass of every reply's takes allows (see TakePasses), the rest in a later
    // turn of the event loop, so that replies that arrive faster than they are taken do not hold
    // the interface (on a loaded machine a megabyte's copy into fresh memory takes tens of
    // milliseconds). Once the reply finished and nothing is left, the body is complete.
    void takeSome()
    {
        if (phase_ == Phase::Done)
            return;
        if (takeSlices()) {
            nextTake_.start();
            return;
        }
        if (finished_)
            settle();
    }

    // Takes slices while this pass of the replies' takes lasts; true when the reply holds more.
    bool takeSlices()
    {
        while (!abortKind_ && reply_->bytesAvailable() > 0) {
            if (!TakePasses::mayTake())
                return true;
            const qint64 slice = std::min(reply_->bytesAvailable(), kTakeSlice);
            checkBodySize(qint64(body_.size()) + slice);
            if (abortKind_)
                return false;
            // Read straight into the body, without a slice of its own in between.
            const qsizetype at = body_.size();
            body_.resize(at + qsizetype(slice));
            const qint64 read = reply_->read(body_.data() + at, slice);
            body_.resize(at + qsizetype(std::max<qint64>(read, 0)));
            if (read <= 0)
                return false;
        }
        return false;
    }

    void settle()
    {
        if (phase_ == Phase::Done)
            return;
        phase_ = Phase::Done;
        Q_EMIT bodyTaken();
    }

    void receiving()
    {
        if (phase_ != Phase::Done && !finished_)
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
        if (phase_ != Phase::Done)
            abortWith(kindOf(phase_));
    }

    QNetworkReply *reply_;
    HttpService::Timeouts limits_;
    std::unique_ptr<ClockTimer> timer_;
    std::unique_ptr<ClockTimer> deadline_;
    Phase phase_ = Phase::Connecting;
    std::optional<HttpErrorKind> abortKind_;
    std::optional<QString> abortMessage_;
    QByteArray body_;
    QTimer nextTake_;
    // The reply finished: nothing more arrives.
    bool finished_ = false;
    static constexpr qint64 kTakeSlice = 64 * 1024;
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
    // The connection closed before an answer and the body of a write may not be sent twice.
    case QNetworkReply::ContentReSendError:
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

enum class BodyDecoding { Decoded, NotJson, TooDeep };

// Whether the body holds nothing but white space (what trimming would take away), without the
// copy of a megabyte body that trimming makes when it ends in a line break.
bool isBlank(const QByteArray &body)
{
    return std::all_of(body.cbegin(), body.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

// Decodes a reply body into data. A JSON body that does not parse, or that nests deeper than
// the client accepts (unless its deep values are to be cut, counted in cut), leaves the text in
// data, so that callers can still see what arrived.
BodyDecoding decodeBody(const QByteArray &body, const QByteArray &contentType, bool cutDeepValues,
                        nlohmann::json &data, std::size_t &cut)
{
    if (isBlank(body)) {
        data = nullptr;
        return BodyDecoding::Decoded;
    }
    if (!isJsonContentType(contentType)) {
        data = body.toStdString();
        return BodyDecoding::Decoded;
    }
    const std::string_view text(body.constData(), std::size_t(body.size()));
    if (jsonTextNestingExceeds(text)) {
        if (cutDeepValues) {
            data = parseJsonCuttingDeepValues(text, kMaxValueNesting, &cut);
            if (!data.is_discarded())
                return BodyDecoding::Decoded;
            data = body.toStdString();
            return BodyDecoding::NotJson;
        }
        data = body.toStdString();
        return BodyDecoding::TooDeep;
    }
    data = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!data.is_discarded())
        return BodyDecoding::Decoded;
    data = body.toStdString();
    return BodyDecoding::NotJson;
}

// Bodies from this size on are decoded on the thread pool: a long day's batch reply or a large
// list page takes tens of milliseconds to parse, more than a frame of the interface.
constexpr qsizetype kDecodeOnPoolFrom = 256 * 1024;

struct DecodedBody {
    nlohmann::json data;
    BodyDecoding decoding = BodyDecoding::Decoded;
    std::size_t cut = 0;
};

QFuture<std::shared_ptr<DecodedBody>> decodeBodyOnPool(QByteArray body, QByteArray contentType, bool cutDeepValues)
{
    return runInBackground([body = std::move(body), contentType = std::move(contentType), cutDeepValues] {
        auto decoded = std::make_shared<DecodedBody>();
        decoded->decoding = decodeBody(body, contentType, cutDeepValues, decoded->data, decoded->cut);
        return decoded;
    });
}

// The client's limits with what the request's options set in their place.
HttpService::Timeouts limitsOf(HttpService::Timeouts limits, const RequestOptions &options)
{
    if (options.connectTimeout)
        limits.connect = *options.connectTimeout;
    if (options.sendTimeout)
        limits.send = *options.sendTimeout;
    if (options.receiveTimeout)
        limits.receive = *options.receiveTimeout;
    if (options.deadline)
        limits.deadline = *options.deadline;
    if (options.maxBodyBytes)
        limits.maxBodyBytes = *options.maxBodyBytes;
    return limits;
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

// A redirect is followed only to the request's own origin, and a request that carries the
// session token only to a place under the base address: elsewhere on the same host may be
// another application that must never see it.
bool mayFollowRedirect(const QUrl &target, const QUrl &base, bool carriesToken)
{
    const int defaultPort = base.scheme() == QLatin1String("https") ? 443 : 80;
    if (target.scheme() != base.scheme() || target.host() != base.host()
        || target.port(defaultPort) != base.port(defaultPort))
        return false;
    if (!carriesToken)
        return true;
    const QString path = target.path(QUrl::FullyEncoded);
    return path.startsWith(base.path(QUrl::FullyEncoded)) && !hasDotSegment(path);
}

} // namespace

struct HttpService::Received {
    int status = 0;
    // A reply cut off after its status arrived still has one.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    HttpHeaders headers;
    QByteArray body;
    QByteArray contentType;
};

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
    client_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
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
    static_cast<void>(client()); // throws before the initialise step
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
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QByteArray payload;
    if (call.jsonText) {
        payload = *call.jsonText;
        request.setRawHeader("Content-Type", "application/json");
    } else if (call.body) {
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

    const Timeouts limits = limitsOf(defaults_, options);

    // Named, not temporaries: a temporary with a destructor in a co_await expression is destroyed
    // twice by this compiler.
    std::optional<QByteArray> sent;
    if (call.body || call.jsonText)
        sent = std::move(payload);
    // What the request carries as its session, to know which session a 401 refused.
    const QByteArray sentSession = request.rawHeader("Authorization");
    std::function<bool(const QUrl &)> mayRedirect = [base = baseUrl_, carriesToken = request.hasRawHeader("Authorization")](
                                                         const QUrl &target) {
        return mayFollowRedirect(target, base, carriesToken);
    };
    Failure failure = [&fail](HttpErrorKind kind, std::optional<QString> message) { return fail(kind, std::move(message)); };
    Received received = co_await transfer(std::move(request), call.method, std::move(sent), limits, options.cancelToken,
                                          std::move(mayRedirect), std::move(failure));

    HttpResponse response;
    response.statusCode = received.status;
    response.headers = std::move(received.headers);
    BodyDecoding decoded = BodyDecoding::Decoded;
    QByteArray body = std::move(received.body);
    const QByteArray contentType = std::move(received.contentType);
    if (options.keepJsonText && response.statusCode >= 200 && response.statusCode <= 299
        && isJsonContentType(contentType) && !isBlank(body)) {
        // Handed over as it arrived: the caller reads it, on the pool, without a copy here.
        response.jsonText = std::move(body);
    } else if (body.size() < kDecodeOnPoolFrom) {
        decoded = decodeBody(body, contentType, options.cutDeepValues, response.data, response.deepValuesCut);
    } else {
        QPointer<HttpService> self(this);
        QFuture<std::shared_ptr<DecodedBody>> decoding =
            decodeBodyOnPool(std::move(body), contentType, options.cutDeepValues);
        const std::shared_ptr<DecodedBody> done = co_await decoding;
        if (!self)
            throw HttpClientError(HttpErrorKind::Cancelled, std::nullopt, std::nullopt, call.method, call.path);
        response.data = std::move(done->data);
        response.deepValuesCut = done->cut;
        decoded = done->decoding;
    }

    if (response.statusCode < 200 || response.statusCode > 299) {
        const int code = response.statusCode;
        // A 401 that names a wrong password (the account's deletion asks for it again)
        // refuses the password; any other refuses the session the request carried.
        const bool wrongPassword = response.data.is_object() && response.data.contains("error")
                                   && response.data["error"] == "invalid_password";
        if (code == 401 && !wrongPassword)
            noteRefusedSession(sentSession);
        throw fail(HttpErrorKind::BadResponse,
                   QStringLiteral("The back-end answered with status %1.").arg(code),
                   std::move(response));
    }
    if (decoded == BodyDecoding::TooDeep) {
        throw fail(HttpErrorKind::Unknown,
                   QStringLiteral("The reply nests arrays or objects deeper than %1 levels.").arg(kMaxValueNesting),
                   std::move(response));
    }
    if (decoded == BodyDecoding::NotJson) {
        throw fail(HttpErrorKind::Unknown, QStringLiteral("The reply is not valid JSON."),
                   std::move(response));
    }
    for (const auto &interceptor : interceptors_)
        interceptor->onResponse(response);
    co_return response;
}


QCoro::Task<HttpService::Received> HttpService::transfer(QNetworkRequest request, QByteArray method,
                                                         std::optional<QByteArray> payload, Timeouts limits,
                                                         CancelToken cancel, std::function<bool(const QUrl &)> mayRedirect,
                                                         Failure fail)
{
    QNetworkAccessManager *manager = client();
    auto cancelledMessage = [&cancel]() -> std::optional<QString> {
        const QString reason = cancel.reason();
        return reason.isEmpty() ? std::nullopt : std::optional<QString>(reason);
    };
    QNetworkReply *raw = nullptr;
    if (!payload) {
        raw = manager->sendCustomRequest(request, method);
    } else if (changesData(method)) {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, payload->size());
        auto *body = new OneShotBody(std::move(*payload), nullptr);
        raw = manager->sendCustomRequest(request, method, body);
        body->setParent(raw);
    } else {
        raw = manager->sendCustomRequest(request, method, *payload);
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
    raw->setReadBufferSize(kReadSlice);
    QPointer<RequestWatch> watch = new RequestWatch(raw, limits);
    if (mayRedirect) {
        connect(raw, &QNetworkReply::redirected, watch.data(), [raw, watch, mayRedirect](const QUrl &target) {
            if (mayRedirect(raw->url().resolved(target))) {
                Q_EMIT raw->redirectAllowed();
                return;
            }
            watch->abortWith(HttpErrorKind::Unknown,
                             QStringLiteral("The back-end redirected the request outside its address; "
                                            "the redirect was not followed."));
        });
    }
    const int cancelListener = cancel.onCancel([watch] {
        if (watch)
            watch->abortWith(HttpErrorKind::Cancelled);
    });

    co_await raw;
    // What the reply still held when it finished is taken over the next turns of the event loop.
    if (watch && !watch->bodyComplete())
        co_await qCoro(watch.data(), &RequestWatch::bodyTaken);
    cancel.removeListener(cancelListener);

    if (const auto aborted = watch ? watch->abortKind() : std::nullopt) {
        if (*aborted == HttpErrorKind::Cancelled)
            throw fail(HttpErrorKind::Cancelled, cancelledMessage());
        if (const auto message = watch->abortMessage())
            throw fail(*aborted, *message);
        throw fail(*aborted, timeoutMessage(*aborted, limits));
    }

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const HttpErrorKind kind = kindOfNetworkError(raw->error());
        if (kind == HttpErrorKind::Cancelled)
            throw fail(kind, cancelledMessage());
        throw fail(kind, raw->errorString());
    }

    // The whole body is taken; the reply goes now.
    Received received;
    received.status = status.toInt();
    received.error = raw->error();
    received.errorText = raw->errorString();
    received.headers = raw->rawHeaderPairs();
    received.body = watch ? watch->takenBody() : QByteArray();
    received.body.append(raw->readAll());
    received.contentType = raw->rawHeader("Content-Type");
    co_return received;
}

QCoro::Task<QByteArray> HttpService::fetch(QUrl url, RequestOptions options)
{
    const QByteArray method = "GET";
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    auto fail = [&method, &shown](HttpErrorKind kind, std::optional<QString> message) {
        return HttpClientError(kind, std::move(message), std::nullopt, method, shown);
    };
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw fail(HttpErrorKind::Unknown, QStringLiteral("Only http and https addresses with a host are fetched."));
    if (options.cancelToken.isCancelled())
        throw fail(HttpErrorKind::Cancelled, std::nullopt);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);

    const Timeouts limits = limitsOf(defaults_, options);

    std::optional<QByteArray> noBody;
    std::function<bool(const QUrl &)> ownPolicy; // the request's policy decides
    Failure failure = fail;
    Received received = co_await transfer(std::move(request), method, std::move(noBody), limits, options.cancelToken,
                                          std::move(ownPolicy), std::move(failure));
    if (received.status < 200 || received.status > 299) {
        HttpResponse response;
        response.statusCode = received.status;
        response.headers = std::move(received.headers);
        throw HttpClientError(HttpErrorKind::BadResponse,
                              QStringLiteral("The server answered with status %1.").arg(received.status),
                              std::move(response), method, shown);
    }
    // Part of a file is no file.
    if (received.error != QNetworkReply::NoError)
        throw fail(kindOfNetworkError(received.error), received.errorText);
    co_return std::move(received.body);
}

QCoro::Task<QImage> HttpService::fetchImage(QUrl url, int decodeWidth, RequestOptions options)
{
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QByteArray bytes = co_await fetch(std::move(url), std::move(options));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (decodeWidth > 0 && reader.size().isValid() && reader.size().width() > decodeWidth) {
        const QSize size = reader.size();
        reader.setScaledSize(
            QSize(decodeWidth, std::max(1, int(std::lround(double(size.height()) * decodeWidth / size.width())))));
    }
    QImage image = bytes.isEmpty() ? QImage() : reader.read();
    if (image.isNull())
        throw HttpClientError(HttpErrorKind::Unknown, QStringLiteral("The reply is not a picture."), std::nullopt,
                              QByteArray("GET"), shown);
    co_return image;
}

} // namespace quillomar

#include "http_service.moc"
