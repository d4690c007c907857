/*
 * Runs an HTTP server on the loopback address that records requests and gives scripted replies.
 * Server turns an incoming request into a RecordedRequest and hands it to TestBackend::dispatch,
 * which records it, asks the gate, and then runs the matching route's handler or uses the
 * fallback. The resulting ScriptedReply goes back to Server, which schedules deliver() to write it
 * to the socket as raw HTTP. Besides a status, headers and a body, a reply can describe a delay,
 * silence, a dropped connection or a body cut short. listen() has to succeed before origin() and
 * baseUrl() give a usable address.
 */
#include "support/test_backend.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace quillomar::test {

namespace {

// Shared by baseUrl(), which adds it, and handleRequest, which strips it, so routes are written
// without it.
const QString kPublicPrefix = QStringLiteral("/public/");

// A status outside the list still gets a phrase: 418 goes out as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Writes the reply ourselves rather than through QHttpServerResponder, so that a reply can be
// held back for a while or replaced by a dropped connection.
void deliver(const QPointer<QTcpSocket> &socket, const ScriptedReply &reply)
{
    // The client may have gone during the delay. The QPointer is null once the socket is deleted,
    // and the state check covers one that still exists but is no longer connected.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (reply.drop) {
        // abort() closes at once without sending anything, so the client sees the connection end
        // with no answer.
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers) {
        // A scripted Content-Length is left out because the real one is added below, and two of
        // them could contradict each other.
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    // The header has already promised the full length, so one byte leaves the answer visibly
    // incomplete: for "{}" it announces 2 bytes and sends "{".
    if (reply.cutOff) {
        out += reply.body.left(1);
        socket->write(out);
        socket->flush();
        // Unlike abort(), this lets data still waiting be written before the connection closes.
        socket->disconnectFromHost();
        return;
    }
    out += reply.body;
    socket->write(out);
    socket->flush();
}

} // namespace

// ---- RecordedRequest ---------------------------------------------------------------------

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    // HTTP header names ignore case, so "content-type" finds "Content-Type". The first match wins;
    // headerValues gives repeated ones in order.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

std::optional<QString> RecordedRequest::queryValue(const QString &key) const
{
    // Unlike header names, query keys are compared exactly, and the first of several equal keys
    // wins.
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

nlohmann::ordered_json RecordedRequest::json() const
{
    // With exceptions turned off, an empty or malformed body gives a discarded value, which a test
    // can check with is_discarded().
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// ---- ScriptedReply -----------------------------------------------------------------------

ScriptedReply ScriptedReply::json(const nlohmann::ordered_json &body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

ScriptedReply ScriptedReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    reply.body = body;
    return reply;
}

ScriptedReply ScriptedReply::empty(int status)
{
    // Sends no Content-Type; deliver() still adds a Content-Length of 0.
    ScriptedReply reply;
    reply.status = status;
    return reply;
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    // deliver() checks this flag first, so the status, headers and body no longer matter; a delay
    // set with after() still applies.
    reply.drop = true;
    return reply;
}

ScriptedReply ScriptedReply::cutOffAfterStart() const
{
    ScriptedReply copy = *this;
    // A body of one byte would be complete after the first byte and an empty one has nothing to
    // cut, so shorter bodies are replaced by one of two bytes.
    if (copy.body.size() < 2)
        copy.body = "{}";
    copy.cutOff = true;
    return copy;
}

ScriptedReply ScriptedReply::never()
{
    ScriptedReply reply;
    // A negative delay makes handleRequest schedule no delivery, so the connection stays open and
    // silent.
    reply.delayMs = -1;
    return reply;
}

ScriptedReply ScriptedReply::after(int ms) const
{
    ScriptedReply copy = *this;
    copy.delayMs = ms;
    return copy;
}

ScriptedReply ScriptedReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    ScriptedReply copy = *this;
    // Appended and not replaced: adding a Content-Type to a json() reply sends both headers.
    copy.headers.append(qMakePair(name, value));
    return copy;
}

// ---- Server ------------------------------------------------------------------------------

class TestBackend::Server final : public QAbstractHttpServer {
public:
    explicit Server(TestBackend *owner) : owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        RecordedRequest recorded;
        recorded.method = methodName(request.method());
        const QUrl url = request.url();
        const QString fullPath = url.path(QUrl::FullyEncoded);
        // Under the prefix "/public/api/x" becomes "api/x", without a leading slash, while a path
        // outside it keeps its slash. The path stays percent-encoded, so a route for a name with a
        // space has to spell it %20.
        recorded.path = fullPath.startsWith(kPublicPrefix) ? fullPath.mid(kPublicPrefix.size()) : fullPath;
        recorded.rawQuery = url.query(QUrl::FullyEncoded);
        // Keys and values are decoded here, unlike rawQuery. QUrlQuery leaves a plus sign as it is
        // and does not read it as a space.
        const auto items = QUrlQuery(recorded.rawQuery).queryItems(QUrl::FullyDecoded);
        for (const auto &[key, value] : items)
            recorded.query.emplace_back(key, value);
        recorded.headers = request.headers();
        recorded.body = request.body();

        const ScriptedReply reply = owner_->dispatch(std::move(recorded));
        // Returning true claims the request, so the server does not treat it as unhandled and the
        // client is left waiting.
        if (reply.delayMs < 0)
            return true;
        // Always answer from the event loop, never from inside the server's read handler, so
        // that a dropped connection does not pull the socket away under the server.
        QPointer<QTcpSocket> target(socket);
        // Even a delay of 0 goes through the event loop. With owner_ as the context, a reply still
        // waiting is cancelled when the backend is destroyed.
        QTimer::singleShot(reply.delayMs, owner_, [target, reply] { deliver(target, reply); });
        return true;
    }

    // handleRequest claims whatever it is given, so nothing is left to do here; the base class
    // requires the override.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    // The names are upper case to match the keys that on() stores.
    static QByteArray methodName(QHttpServerRequest::Method method)
    {
        switch (method) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Head: return "HEAD";
        case QHttpServerRequest::Method::Options: return "OPTIONS";
        case QHttpServerRequest::Method::Patch: return "PATCH";
        case QHttpServerRequest::Method::Connect: return "CONNECT";
        case QHttpServerRequest::Method::Trace: return "TRACE";
        default: return "UNKNOWN";
        }
    }

    TestBackend *owner_;
};

// ---- TestBackend -------------------------------------------------------------------------

TestBackend::TestBackend(QObject *parent)
    : QObject(parent),
      server_(std::make_unique<Server>(this)),
      fallback_(ScriptedReply::json({{"message", "no scripted reply"}}, 404))
{
}

TestBackend::~TestBackend() = default;

bool TestBackend::listen(quint16 port)
{
    // Port 0 lets the system pick a free port. The result is the port in use, or 0 when listening
    // failed.
    port_ = server_->listen(QHostAddress::LocalHost, port);
    return port_ != 0;
}

QUrl TestBackend::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QUrl TestBackend::baseUrl() const
{
    return QUrl(origin().toString() + kPublicPrefix);
}

void TestBackend::on(const QByteArray &method, const QString &path, ScriptedReply reply)
{
    on(method, path, Handler([reply](const RecordedRequest &) { return reply; }));
}

void TestBackend::on(const QByteArray &method, const QString &path, Handler handler)
{
    // Scripting the same method and path again replaces the earlier route. A path ending in "*" is
    // a prefix pattern for findRoute.
    routes_[{method.toUpper(), path}] = Route{std::move(handler)};
}

void TestBackend::onSequence(const QByteArray &method, const QString &path,
                             std::vector<ScriptedReply> replies)
{
    // The queue is held by shared pointer so that copies of the handler share their progress
    // through it.
    auto queue = std::make_shared<std::deque<ScriptedReply>>(replies.begin(), replies.end());
    on(method, path, Handler([queue](const RecordedRequest &) {
           // Reached just when the list was empty from the start, since the last reply is not
           // removed.
           if (queue->empty())
               return ScriptedReply::empty(500);
           ScriptedReply next = queue->front();
           // The last reply repeats: with A and B scripted, the requests get A, B, B and so on.
           if (queue->size() > 1)
               queue->pop_front();
           return next;
       }));
}

void TestBackend::setFallback(ScriptedReply reply)
{
    fallback_ = std::move(reply);
}

void TestBackend::clearScripts()
{
    // The fallback, the gate and the recorded requests stay as they are.
    routes_.clear();
}

std::vector<RecordedRequest> TestBackend::requestsTo(const QByteArray &method, const QString &path) const
{
    std::vector<RecordedRequest> matching;
    for (const auto &request : requests_) {
        if (request.method == method.toUpper() && request.path == path)
            matching.push_back(request);
    }
    return matching;
}

std::optional<RecordedRequest> TestBackend::lastRequest(const QByteArray &method, const QString &path) const
{
    // Searched from the back for the newest match. An empty method or path matches whatever was
    // recorded.
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if ((method.isEmpty() || it->method == method.toUpper()) && (path.isEmpty() || it->path == path))
            return *it;
    }
    return std::nullopt;
}

const TestBackend::Route *TestBackend::findRoute(const QByteArray &method, const QString &path) const
{
    // An exact route beats a pattern however long the pattern is.
    auto exact = routes_.find({method, path});
    if (exact != routes_.end())
        return &exact->second;
    // The longest matching prefix pattern wins.
    const Route *best = nullptr;
    qsizetype bestLength = -1;
    for (const auto &[key, route] : routes_) {
        const auto &[routeMethod, pattern] = key;
        if (routeMethod != method || !pattern.endsWith(QLatin1Char('*')))
            continue;
        const QString prefix = pattern.chopped(1);
        if (path.startsWith(prefix) && prefix.size() > bestLength) {
            best = &route;
            bestLength = prefix.size();
        }
    }
    return best;
}

ScriptedReply TestBackend::dispatch(RecordedRequest request)
{
    const auto answer = [this](const RecordedRequest &recorded) {
        // A request the gate refuses reaches neither a handler nor afterRoute_, though it has been
        // recorded if recording is on.
        if (gate_) {
            if (auto refused = gate_(recorded))
                return std::move(*refused);
        }
        const Route *route = findRoute(recorded.method, recorded.path);
        if (!route)
            return fallback_;
        // The reply is fixed before afterRoute_ runs, so what that hook changes counts from the
        // next request on. A request that got the fallback does not call it.
        ScriptedReply reply = route->handler(recorded);
        if (afterRoute_)
            afterRoute_(recorded);
        return reply;
    };
    // Without recording, the request is still answered, but it is not kept and requestRecorded is
    // not emitted.
    if (!recording_)
        return answer(request);
    // Recorded before it is answered, so a handler calling lastRequest can find the request it is
    // serving.
    requests_.push_back(std::move(request));
    ScriptedReply reply = answer(requests_.back());
    // Emitted once the reply is decided but before it is sent, as Server schedules delivery after
    // dispatch returns. The argument is the request's index, 0 for the first.
    Q_EMIT requestRecorded(static_cast<int>(requests_.size()) - 1);
    return reply;
}

} // namespace quillomar::test
