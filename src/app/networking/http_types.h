#pragma once

// The value types of the back-end client: what a caller sends (HttpRequest, RequestOptions),
// what it gets back (HttpResponse) and the one error every failed request raises
// (HttpClientError).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "utils/error_scrubber.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillomar {

using HttpHeader = QPair<QByteArray, QByteArray>;
using HttpHeaders = QList<HttpHeader>;
// Query parameters in the order they are sent; keys and values are plain text and are
// percent-encoded by the client.
using HttpQuery = std::vector<std::pair<QString, QString>>;

// A reply that arrived: its status, its headers as received, and its body decoded from JSON
// (a reply of another content type arrives as a JSON string holding the text; an empty body
// is null).
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    nlohmann::json data;
    // Values of the body that nested too deep and stand as discarded values in data (only for a
    // request that asked for them to be cut; see RequestOptions::cutDeepValues).
    std::size_t deepValuesCut = 0;
    // The body of a successful JSON reply to a request that kept it as text
    // (RequestOptions::keepJsonText); data is null then. Empty otherwise.
    QByteArray jsonText;

    // The first value of a header (names compare without regard to case); empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// Lets a caller give up on a request in flight. Copies share one state, so a caller keeps one
// copy and hands another to the request.
class CancelToken {
public:
    CancelToken();

    // Cancels every request that carries this token (and every later one). The reason, when
    // given, becomes the client error's message.
    void cancel(const QString &reason = QString());
    bool isCancelled() const;
    QString reason() const;

    // Calls fn when the token is cancelled; the returned id removes it again.
    int onCancel(std::function<void()> fn) const;
    void removeListener(int id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Per-request settings. A time-out left empty takes the client's default (30 s); a zero or
// negative time-out means no limit. The deadline bounds the whole request, however steadily
// bytes trickle in (client default 120 s), and the body limit bounds the reply body held in
// memory (client default 64 MiB); left empty they take the client's defaults, and zero or
// negative means no limit.
struct RequestOptions {
    HttpQuery query;
    HttpHeaders headers;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> deadline;
    std::optional<qint64> maxBodyBytes;
    // A JSON reply nested deeper than kMaxValueNesting is refused as a whole, unless this is set:
    // then every value beyond the limit arrives as a discarded value in its place, and the rest
    // as sent (for lists whose readers take what they can and set the rest aside).
    bool cutDeepValues = false;
    // A successful JSON reply arrives as its text in HttpResponse::jsonText, not parsed: for a
    // caller that reads a large body on the thread pool in its own way (a list page read row by
    // row). Any other reply is parsed as usual, so that its failure is read as ever.
    bool keepJsonText = false;
    CancelToken cancelToken;
};

// One request: the method, a path relative to the client's base address (it may carry its own
// query, such as "connector/api/taxonomy?type=product"), an optional JSON body and options.
// Bodies keep the caller's key order.
struct HttpRequest {
    QByteArray method = "GET";
    QString path;
    std::optional<nlohmann::ordered_json> body;
    RequestOptions options;
    // A body already written as JSON text, sent as it is instead of `body` (a long batch is
    // written on the thread pool rather than on the interface thread).
    std::optional<QByteArray> jsonText;
};

// What went wrong with a request.
enum class HttpErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,  // a reply arrived with a status outside 200..299 (the reply is attached)
    Cancelled,
    ConnectionError,
    Unknown,
};

// The client error: raised by every failed request. It carries its kind, the reply when one
// arrived, an optional message, and the method and path that were passed to the client; crash
// reporting describes it by those parts alone (never by the reply body or the headers).
class HttpClientError : public std::exception, public HttpErrorDescription {
public:
    HttpClientError(HttpErrorKind kind, std::optional<QString> message,
                    std::optional<HttpResponse> response = std::nullopt,
                    QByteArray method = QByteArray(), QString path = QString());

    HttpErrorKind kind() const { return kind_; }
    const std::optional<QString> &message() const { return message_; }
    const std::optional<HttpResponse> &response() const { return response_; }
    // The reply's status, or 0 when no reply arrived.
    int statusCode() const { return response_ ? response_->statusCode : 0; }
    const QByteArray &method() const { return method_; }
    const QString &path() const { return path_; }

    // The kind's name as the client gives it ("badResponse", "receiveTimeout", ...).
    QString kindName() const override { return kindName(kind_); }
    static QString kindName(HttpErrorKind kind);

    std::optional<int> responseStatus() const override;
    QString requestMethod() const override { return QString::fromLatin1(method_); }
    QString requestPath() const override { return path_; }

    const char *what() const noexcept override { return what_.c_str(); }

private:
    HttpErrorKind kind_;
    std::optional<QString> message_;
    std::optional<HttpResponse> response_;
    QByteArray method_;
    QString path_;
    std::string what_;
};

} // namespace quillomar
