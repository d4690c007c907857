#pragma once

// The local back-end's server as the tests script it: a stand-in back-end on 127.0.0.1 that
// answers each method and path from scripted replies or handlers, records every request, and
// can answer late, never, or break the connection as a network or a server does. The fault
// forms live here only: the shipped back-end's server has none.
//
//   TestBackend backend;
//   backend.listen();
//   backend.on("GET", "connector/api/user", ScriptedReply::json({{"data", nlohmann::json::array()}}));
//   http.setBaseUrl(backend.baseUrl());
//   ... backend.requests().back().header("Authorization") ...

#include "backend/loopback_server.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar::test {

using RecordedRequest = backend::Request;
using LaterReply = backend::LaterResponse;

// A reply a test scripts: a response, held back for a while or for good, or replaced by a
// connection that breaks.
struct ScriptedReply : backend::Response {
    // Milliseconds to wait before answering; negative: never answer (the request hangs until
    // the client gives up or the server closes).
    int delayMs = 0;
    // Close the connection instead of answering (after the delay). A client may send the
    // request again over a new connection when nothing of the answer arrived.
    bool drop = false;
    // Send the status line, the headers and the first byte of the body, then close the
    // connection: the answer is lost for good (a client does not send the request again once
    // an answer began to arrive).
    bool cutOff = false;

    ScriptedReply() = default;
    ScriptedReply(backend::Response response)
        : backend::Response(std::move(response))
    {
    }

    static ScriptedReply json(const nlohmann::ordered_json &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, int status = 200,
                              const QByteArray &contentType = "text/plain; charset=utf-8");
    static ScriptedReply empty(int status = 204);
    static ScriptedReply dropped();
    static ScriptedReply never();
    static ScriptedReply later(std::shared_ptr<LaterReply> pending);
    // This reply (by default a JSON object) cut off after its first byte.
    ScriptedReply cutOffAfterStart() const;
    ScriptedReply after(int ms) const;
    ScriptedReply withHeader(const QByteArray &name, const QByteArray &value) const;

    // What the server is handed: this response, or, when it is held back or breaks the
    // connection, a later response that does so on the connection the request came on.
    backend::Response staged() const;
};

class TestBackend : public backend::LoopbackServer {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    explicit TestBackend(QObject *parent = nullptr);

    // Scripts the reply to method and path (relative to "/public/", query excluded). A path
    // ending in "*" matches every path that begins with what precedes it. A later script for
    // the same method and path replaces the earlier one.
    void on(const QByteArray &method, const QString &path, ScriptedReply reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    // Replies in turn, one per request; the last one repeats.
    void onSequence(const QByteArray &method, const QString &path, std::vector<ScriptedReply> replies);
    // The reply to requests nothing matches (by default 404 with a JSON message).
    void setFallback(ScriptedReply reply);

    // Whether requests() keeps every request (the default).
    void setRecording(bool recording) { recording_ = recording; }
    const std::vector<RecordedRequest> &requests() const { return requests_; }
    std::vector<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    // The most recent request to method and path, or the most recent of all without arguments.
    std::optional<RecordedRequest> lastRequest(const QByteArray &method = QByteArray(),
                                               const QString &path = QString()) const;
    void clearRequests() { requests_.clear(); }
    // Answers a request handed to it as though it had come on a connection (recorded, then the
    // gate, the routes or the fallback): for tests that talk to what the routes reach without
    // a client.
    backend::Response respond(backend::Request request) { return dispatch(std::move(request)); }

Q_SIGNALS:
    // Emitted after a request was recorded (its index in requests()).
    void requestRecorded(int index);

protected:
    backend::Response dispatch(backend::Request request) override;

private:
    bool recording_ = true;
    std::vector<RecordedRequest> requests_;
};

} // namespace quillomar::test
