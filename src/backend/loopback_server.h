#pragma once

// The loopback HTTP server: a server on 127.0.0.1 (an ephemeral port by default) that answers
// each method and path from a handler or a fixed response. The local back-end serves its
// businesses on it; the tests script it as a stand-in for the back-end (tests/support adds the
// recording of requests and the replies that come late, never or break the connection). It
// depends on Qt only.
//
//   LoopbackServer server;
//   server.listen();
//   server.on("GET", "connector/api/user", Response::json({{"data", nlohmann::json::array()}}));

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace quillomar::backend {

// One request as the server received it.
struct Request {
    QByteArray method;
    // The path relative to "/public/" as sent (percent-encoding kept), e.g.
    // "connector/api/user"; a request outside "/public/" keeps its leading "/".
    QString path;
    // The query items in their order, decoded.
    std::vector<std::pair<QString, QString>> query;
    QString rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The address the connection came from ("127.0.0.1", "127.0.0.2", "::1"); empty for a
    // request that came on no connection.
    QString client;

    // The first value of a header (names compare without regard to case), or nothing.
    std::optional<QByteArray> header(const QByteArray &name) const;
    // Every value of a header, in the order received.
    QList<QByteArray> headerValues(const QByteArray &name) const;
    std::optional<QString> queryValue(const QString &key) const;
    // The body parsed as JSON (discarded when it is not JSON).
    nlohmann::ordered_json json() const;
};

struct Response;

// A reply a handler gives later (work done off the server's thread): the handler answers with
// Response::later(pending) and calls pending->give(reply) once, on the server's thread.
class LaterResponse {
public:
    virtual ~LaterResponse() = default;
    void give(const Response &reply);
    // Set by the server: `send` writes a reply on the connection the request came on (`socket`)
    // and lets the connection read its next request.
    virtual void sendWith(QTcpSocket *socket, std::function<void(const Response &)> send);
    // Whether the reply can still reach its client: false once its connection closed, so that
    // work for it (a password check held back a while) is not done for nobody.
    bool wanted() const { return !stillOpen_ || stillOpen_(); }
    // Set by the server.
    void watchWith(std::function<bool()> stillOpen) { stillOpen_ = std::move(stillOpen); }

private:
    std::function<void(const Response &)> send_;
    std::function<bool()> stillOpen_;
    std::shared_ptr<Response> given_;
};

// What the server does with a matched request.
struct Response {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Given later through this (see LaterResponse); the rest of this reply is not used.
    std::shared_ptr<LaterResponse> pending;
    // The rest of the body, made in pieces while the reply is sent: each call appends the next
    // piece to its argument and says whether another follows. The next piece is made only once
    // less than kPieceLowWater of the reply waits unsent, so that an answer its client does not
    // read holds about two pieces in memory, not the whole answer. Such a reply (`body` is its
    // first piece) is sent with "Transfer-Encoding: chunked" (to an HTTP/1.0 client: ended by
    // closing the connection). A piece that fails (throws) ends the connection, the answer cut
    // short, which its client sees as a failed request.
    std::function<bool(QByteArray &piece)> rest;
    static constexpr qint64 kPieceLowWater = 64 * 1024;

    static Response json(const nlohmann::ordered_json &body, int status = 200);
    static Response text(const QByteArray &body, int status = 200,
                              const QByteArray &contentType = "text/plain; charset=utf-8");
    static Response empty(int status = 204);
    static Response later(std::shared_ptr<LaterResponse> pending);

    Response withHeader(const QByteArray &name, const QByteArray &value) const;
};

class LoopbackServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Response(const Request &)>;

    explicit LoopbackServer(QObject *parent = nullptr);
    ~LoopbackServer() override;

    // Starts listening on 127.0.0.1 (never another interface) on the port given, an ephemeral
    // one by default; false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QUrl origin() const;
    // origin() followed by "/public/": what the application's client takes as base address.
    QUrl baseUrl() const;

    // Scripts the reply to method and path (relative to "/public/", query excluded). A path
    // ending in "*" matches every path that begins with what precedes it. A later script for
    // the same method and path replaces the earlier one.
    void on(const QByteArray &method, const QString &path, Response reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    // The reply to requests nothing matches (by default 404 with a JSON message).
    void setFallback(Response reply);
    // Looked at before the routes: a request it answers reaches no route (for example one
    // without a valid session).
    using Gate = std::function<std::optional<Response>(const Request &)>;
    void setGate(Gate gate) { gate_ = std::move(gate); }
    // Looked at once a request's line and headers arrived, before its body is read (the request
    // it is given has no body yet): a reply it gives is sent at once, the body is never read and
    // the connection ends.
    void setHeadGate(Gate gate) { headGate_ = std::move(gate); }
    // The largest body a request may carry, decided from its line and headers; a larger one is
    // answered 413 before it is read. Without a limit set, 64 MiB.
    void setBodyLimit(std::function<qint64(const Request &)> limit) { bodyLimit_ = std::move(limit); }
    // How long a connection may take to send a request's line and headers once it began, and
    // how long it may stay without sending anything (between requests or within a body); it
    // is closed after either. A connection waiting for an answer is not silent: its time
    // counts from the answer. Zero (the default): no limit.
    void setTimeouts(int headMs, int idleMs)
    {
        headTimeoutMs_ = headMs;
        idleTimeoutMs_ = idleMs;
    }
    // The most connections open at once. A new one past it takes the place of a connection that
    // waits for nothing: one that never sent a whole request, the longest silent first, or else
    // the one idle longest after its last answer; that one is closed. Only when every open
    // connection has a request being answered is the new one answered 503 and closed. Zero (the
    // default): no limit.
    void setMaxConnections(int connections) { maxConnections_ = connections; }
    // The most connections open at once from one client address, so that one neighbour cannot
    // take every slot of the cap above; one more takes the place of one of that address's own
    // as above. Zero: no limit.
    void setMaxConnectionsPerClient(int connections) { maxConnectionsPerClient_ = connections; }
    int openConnections() const { return openConnections_; }
    // How much of its answers a connection may leave unread: while more than `unsentBytes` wait
    // to leave (or an answer is still being made), nothing more of its requests is read, and
    // neither while any of its answers waits and all connections together have more than
    // `unsentInAll` waiting; so a client that sends requests without reading the answers costs
    // one answer's memory, not one per request, and a connection whose client reads is read on
    // whatever the others do. This holds for every answer, a refusal or an interim "100
    // Continue" too. A connection takes no more of what its client sends than one request's
    // head and body and a read chunk (128 KiB); the rest waits in the system's buffers. A
    // connection whose unsent output does not move for `drainMs` is closed. Zero: no limit.
    void setOutputLimits(qint64 unsentBytes, qint64 unsentInAll, int drainMs)
    {
        maxUnsentBytes_ = unsentBytes;
        maxUnsentInAll_ = unsentInAll;
        drainTimeoutMs_ = drainMs;
    }
    // The most a connection held of unsent output since the server started (for tests).
    qint64 largestUnsentOutput() const { return largestUnsent_; }
    // What the server holds for its connections now: requests taken and not yet answered, with
    // their bodies, and answers not yet sent; and the most it held at once since it started.
    qint64 bufferedBytes() const { return buffered_; }
    qint64 largestBuffered() const { return largestBuffered_; }
    // The connections not read on now because their answers are not being read.
    int heldConnections() const { return heldConnections_; }
    // The answers being sent in pieces now (see Response::rest), each waiting for its client to
    // take the piece before.
    int answersInPieces() const { return answersInPieces_; }
    // How many connections were closed to make room for new ones since the server started.
    int evictedConnections() const { return evicted_; }

    // A response's status line and headers as they are written, Content-Length counting its
    // whole body (for a reply made in pieces, "Transfer-Encoding: chunked" in its place).
    static QByteArray headOf(const Response &reply);

protected:
    // Gives the response to a request: the gate's, a route's, or the fallback.
    virtual Response dispatch(Request request);

private:
    class Server;
    class Connection;
    friend class Connection;
    struct Route {
        Handler handler;
    };

    // Dispatches a request read from the socket (a handler that throws gets 500) and gives its
    // reply to `send`, from the event loop, once it is there.
    void answer(Request request, QTcpSocket *socket, std::function<void(const Response &)> send);
    const Route *findRoute(const QByteArray &method, const QString &path) const;
    // Makes room for a connection from `client` when a cap is reached; false when no open
    // connection can give its place.
    bool makeRoomFor(const QString &client);

    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
    std::map<std::pair<QByteArray, QString>, Route> routes_;
    Response fallback_;
    Gate gate_;
    Gate headGate_;
    std::function<qint64(const Request &)> bodyLimit_;
    int headTimeoutMs_ = 0;
    int idleTimeoutMs_ = 0;
    int maxConnections_ = 0;
    int maxConnectionsPerClient_ = 0;
    int openConnections_ = 0;
    std::map<QString, int> openPerClient_;
    // The counted connections, and the clock their activity is stamped with.
    std::vector<Connection *> connections_;
    QElapsedTimer activityClock_;
    int evicted_ = 0;
    qint64 maxUnsentBytes_ = 0;
    qint64 maxUnsentInAll_ = 0;
    int drainTimeoutMs_ = 0;
    qint64 largestUnsent_ = 0;
    // What the connections hold (see bufferedBytes), of it the unsent answers, and the most held.
    qint64 buffered_ = 0;
    qint64 unsentInAll_ = 0;
    qint64 largestBuffered_ = 0;
    int heldConnections_ = 0;
    int answersInPieces_ = 0;
};

} // namespace quillomar::backend
