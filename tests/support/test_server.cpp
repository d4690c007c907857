/*
 * Turns scripted replies into what the loopback server sends, faults included, and keeps the
 * requests that came in. A ScriptedReply comes from a factory, is varied by modifiers that return
 * changed copies, and becomes, through staged(), a plain response or a StagedReply that plays on
 * the request's own socket. TestBackend wraps scripted handlers so that the server only sees
 * staged responses. While recording is on, dispatch() stores a request before routing it, so a
 * handler already finds its own request in requests().
 */
#include "support/test_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace quillomar::test {

namespace {

// A scripted reply held back, or breaking its connection, played on the connection its
// request came on.
class StagedReply final : public backend::LaterResponse {
public:
    explicit StagedReply(ScriptedReply reply)
        : reply_(std::move(reply))
    {
    }

    void sendWith(QTcpSocket *socket, std::function<void(const backend::Response &)> send) override
    {
        // Returning without calling send leaves the request open with no answer.
        if (reply_.delayMs < 0)
            return;
        QPointer<QTcpSocket> target(socket);
        // The timer fires after this call has returned, so the lambda holds its own copies of the
        // reply and of send. With the socket as context, Qt drops the shot if the socket is
        // destroyed first.
        QTimer::singleShot(reply_.delayMs, socket, [target, reply = reply_, send] {
            if (target && target->state() == QAbstractSocket::ConnectedState) {
                if (reply.drop) {
                    target->abort();
                } else if (reply.cutOff) {
                    // For a body of "{}" only "{" follows the headers. disconnectFromHost() lets
                    // pending bytes go out before it closes, whereas abort() above discards them.
                    target->write(backend::LoopbackServer::headOf(reply) + reply.body.left(1));
                    target->flush();
                    target->disconnectFromHost();
                }
            }
            // What is left of the connection goes on (nothing is written on one that closed).
            send(reply);
        });
    }

private:
    const ScriptedReply reply_;
};

} // namespace

// ---- ScriptedReply -----------------------------------------------------------------------

ScriptedReply ScriptedReply::json(const nlohmann::ordered_json &body, int status)
{
    return ScriptedReply(backend::Response::json(body, status));
}

ScriptedReply ScriptedReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    return ScriptedReply(backend::Response::text(body, status, contentType));
}

ScriptedReply ScriptedReply::empty(int status)
{
    return ScriptedReply(backend::Response::empty(status));
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.drop = true;
    return reply;
}

ScriptedReply ScriptedReply::never()
{
    ScriptedReply reply;
    reply.delayMs = -1;
    return reply;
}

ScriptedReply ScriptedReply::later(std::shared_ptr<LaterReply> pending)
{
    return ScriptedReply(backend::Response::later(std::move(pending)));
}

ScriptedReply ScriptedReply::cutOffAfterStart() const
{
    ScriptedReply copy = *this;
    // A body of one byte would be complete after its first byte, and an empty one has none to
    // send; "{}" leaves one byte missing.
    if (copy.body.size() < 2)
        copy.body = "{}";
    copy.cutOff = true;
    return copy;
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
    copy.headers.append(qMakePair(name, value));
    return copy;
}

backend::Response ScriptedReply::staged() const
{
    // A drop or cut-off with no delay still needs the socket, so it takes the later path with a
    // timer of 0 ms.
    if (delayMs == 0 && !drop && !cutOff)
        return backend::Response(*this);
    return backend::Response::later(std::make_shared<StagedReply>(*this));
}

// ---- TestBackend -------------------------------------------------------------------------

TestBackend::TestBackend(QObject *parent)
    : backend::LoopbackServer(parent)
{
    setFallback(ScriptedReply::json({{"message", "no scripted reply"}}, 404));
}

void TestBackend::on(const QByteArray &method, const QString &path, ScriptedReply reply)
{
    on(method, path, Handler([reply](const RecordedRequest &) { return reply; }));
}

void TestBackend::on(const QByteArray &method, const QString &path, Handler handler)
{
    // Staging happens per request, after the handler has run, so a handler can answer one request
    // plainly and break the next.
    LoopbackServer::on(method, path, LoopbackServer::Handler([handler = std::move(handler)](const RecordedRequest &request) {
                           return handler(request).staged();
                       }));
}

void TestBackend::onSequence(const QByteArray &method, const QString &path, std::vector<ScriptedReply> replies)
{
    // The handler may be copied, and its copies must share one queue. Scripted with A and B, three
    // requests get A, B, B; an empty list answers 500.
    auto queue = std::make_shared<std::deque<ScriptedReply>>(replies.begin(), replies.end());
    on(method, path, Handler([queue](const RecordedRequest &) {
           if (queue->empty())
               return ScriptedReply::empty(500);
           ScriptedReply next = queue->front();
           if (queue->size() > 1)
               queue->pop_front();
           return next;
       }));
}

void TestBackend::setFallback(ScriptedReply reply)
{
    LoopbackServer::setFallback(backend::Response(reply));
}

std::vector<RecordedRequest> TestBackend::requestsTo(const QByteArray &method, const QString &path) const
{
    std::vector<RecordedRequest> matching;
    for (const auto &request : requests_) {
        // The path is compared literally here: a "*" is no wildcard, unlike in on().
        if (request.method == method.toUpper() && request.path == path)
            matching.push_back(request);
    }
    return matching;
}

std::optional<RecordedRequest> TestBackend::lastRequest(const QByteArray &method, const QString &path) const
{
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if ((method.isEmpty() || it->method == method.toUpper()) && (path.isEmpty() || it->path == path))
            return *it;
    }
    return std::nullopt;
}

backend::Response TestBackend::dispatch(backend::Request request)
{
    if (!recording_)
        return LoopbackServer::dispatch(std::move(request));
    requests_.push_back(std::move(request));
    backend::Response reply = LoopbackServer::dispatch(requests_.back());
    // Emitted once the reply is made but before it is returned, so a listener runs ahead of the
    // answer.
    Q_EMIT requestRecorded(static_cast<int>(requests_.size()) - 1);
    return reply;
}

} // namespace quillomar::test
