#include "backend/loopback_server.h"

#include <QHostAddress>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <exception>

namespace quillomar::backend {

namespace {

const QString kPublicPrefix = QStringLiteral("/public/");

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
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Whether `name` is a header name: one or more of the characters a token allows, nothing else.
bool isToken(const QByteArray &name)
{
    static const QByteArray others("!#$%&'*+-.^_`|~");
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || others.contains(c);
    });
}

// The client's address as text; an IPv4 address reached over IPv6 reads as the IPv4 one, so
// that one client has one key.
QString clientOf(const QTcpSocket *socket)
{
    const QHostAddress address = socket->peerAddress();
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ipv4).toString() : address.toString();
}

// One piece of a reply made in pieces, as it goes on the wire.
QByteArray chunkOf(const QByteArray &piece, bool chunked)
{
    if (!chunked || piece.isEmpty())
        return piece;
    return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
}

// Writes the reply ourselves rather than through QHttpServerResponder, so that a reply can be
// given later (see LaterResponse). Of a reply made in pieces, its head and first piece.
void deliver(const QPointer<QTcpSocket> &socket, const Response &reply, bool chunked = true)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = LoopbackServer::headOf(reply);
    // Sent at once, not held back for the acknowledgement of what went before: a client that
    // delays its acknowledgements would otherwise wait tens of milliseconds for every reply.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (reply.rest) {
        if (!chunked) {
            // An HTTP/1.0 client knows no chunks: the body ends where the connection does.
            out.replace("Transfer-Encoding: chunked\r\n", "Connection: close\r\n");
        }
        socket->write(out + chunkOf(reply.body, chunked));
        socket->flush();
        return;
    }
    // A reply of ordinary size goes out in one write; a large body (a page of a catalogue) is
    // written apart from the head, so that the socket keeps it as it is instead of copying it.
    constexpr qsizetype kCopiedBody = 256 * 1024;
    if (reply.body.size() <= kCopiedBody) {
        out += reply.body;
        socket->write(out);
    } else {
        socket->write(out);
        socket->write(reply.body);
    }
    socket->flush();
}

} // namespace

// ---- Request ---------------------------------------------------------------------

std::optional<QByteArray> Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> Request::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

std::optional<QString> Request::queryValue(const QString &key) const
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

nlohmann::ordered_json Request::json() const
{
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// ---- Response -----------------------------------------------------------------------

Response Response::json(const nlohmann::ordered_json &body, int status)
{
    Response reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

Response Response::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Response reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    reply.body = body;
    return reply;
}

Response Response::empty(int status)
{
    Response reply;
    reply.status = status;
    return reply;
}

Response Response::later(std::shared_ptr<LaterResponse> pending)
{
    Response reply;
    reply.pending = std::move(pending);
    return reply;
}

void LaterResponse::give(const Response &reply)
{
    if (send_) {
        send_(reply);
        send_ = nullptr;
    } else {
        given_ = std::make_shared<Response>(reply);
    }
}

void LaterResponse::sendWith(QTcpSocket *, std::function<void(const Response &)> send)
{
    if (given_) {
        send(*given_);
        given_.reset();
        return;
    }
    send_ = std::move(send);
}

Response Response::withHeader(const QByteArray &name, const QByteArray &value) const
{
    Response copy = *this;
    copy.headers.append(qMakePair(name, value));
    return copy;
}

// ---- Server ------------------------------------------------------------------------------

// One connection: reads a request's line and headers, lets the owner refuse it from those alone
// (the body is then never read), reads a body no larger than the owner allows, and hands the
// whole request on. Requests on one connection are read one after another.
class LoopbackServer::Connection final : public QObject {
public:
    // A connection refused at once is not `counted`: it holds no slot of either cap for the
    // moment its answer takes.
    Connection(LoopbackServer *owner, QTcpSocket *socket, bool counted = true)
        : QObject(socket), owner_(owner), socket_(socket), client_(clientOf(socket)), counted_(counted)
    {
        if (counted_) {
            ++owner_->openConnections_;
            ++owner_->openPerClient_[client_];
            owner_->connections_.push_back(this);
        }
        lastActiveMs_ = owner_->activityClock_.elapsed();
        // What the client sends waits in the system's buffers (not ours) while its answers are
        // unread: the socket takes a chunk's worth from the system, and the connection takes no
        // more into its own buffer than a chunk.
        if (owner_->maxUnsentBytes_ > 0)
            socket_->setReadBufferSize(kReadChunk);
        drainTimer_.setSingleShot(true);
        connect(&drainTimer_, &QTimer::timeout, this, [this] {
            // Nothing of the answers left for the whole time: the client does not read them.
            if (socket_->bytesToWrite() > 0)
                socket_->abort();
        });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            outputMoved();
            // The next piece of an answer made in pieces, once the one before has mostly left.
            if (rest_)
                sendPieces();
            // Read on from the event loop, never from inside a write.
            if (waitingForOutput_)
                QMetaObject::invokeMethod(this, &Connection::resume, Qt::QueuedConnection);
        });
        // A connection held while all connections' unsent answers were over their bound reads on
        // once its own are out; the others' going does not wake it, its own moving does.
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::readMore);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        // A connection that sends nothing for too long, or takes too long over one request's
        // head, is closed: it would hold a descriptor (and a slot of the cap) for good.
        headTimer_.setSingleShot(true);
        idleTimer_.setSingleShot(true);
        connect(&headTimer_, &QTimer::timeout, this, [this] { refuse(408, "The request head took too long."); });
        connect(&idleTimer_, &QTimer::timeout, this, [this] {
            // A connection waiting for an answer the server still owes it (a sign-in's password
            // check on a busy machine) is not idle: its silence counts from the answer.
            if (!waitsForNothing()) {
                idleTimer_.start(owner_->idleTimeoutMs_);
                return;
            }
            // Activity only stamps the time; the timer looks at the stamp when it runs out.
            const qint64 silent = sinceActive_.elapsed();
            if (silent >= owner_->idleTimeoutMs_)
                socket_->abort();
            else
                idleTimer_.start(int(owner_->idleTimeoutMs_ - silent));
        });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { stillActive(); });
        stillActive();
    }
    ~Connection() override
    {
        uncount();
        // The socket is going (it owns this): what was counted of it is taken out as counted.
        owner_->unsentInAll_ -= unsent_;
        owner_->buffered_ -= held_;
        if (waitingForOutput_)
            --owner_->heldConnections_;
        if (rest_)
            --owner_->answersInPieces_;
    }

    const QString &client() const { return client_; }
    // Whether the connection waits for nothing of the server's: no request of it is being
    // answered (an answer its client does not read waits for the client, one sent in pieces too
    // while a piece's worth of it waits unsent).
    bool waitsForNothing() const
    {
        return inFlight_ == 0 || (rest_ && socket_->bytesToWrite() >= Response::kPieceLowWater);
    }
    // Whether it ever sent a whole request, and when it last sent or got anything.
    bool sentWholeRequest() const { return wholeRequests_ > 0; }
    qint64 lastActiveMs() const { return lastActiveMs_; }

    // Closes the connection to make room for another: it no longer counts from now on.
    void evict()
    {
        uncount();
        state_ = State::refused;
        socket_->abort();
    }

    // Answers before any request is read, and ends the connection.
    void refuseAtOnce(int status, const char *text)
    {
        state_ = State::refused;
        QTimer::singleShot(0, this, [this, status, text] { refuse(status, text); });
    }

private:
    enum class State { head, body, chunkSize, chunkData, chunkEnd, trailer, refused };

    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qint64 kReadChunk = 128 * 1024;

    void uncount()
    {
        if (!counted_)
            return;
        counted_ = false;
        --owner_->openConnections_;
        const auto found = owner_->openPerClient_.find(client_);
        if (found != owner_->openPerClient_.end() && --found->second <= 0)
            owner_->openPerClient_.erase(found);
        std::erase(owner_->connections_, this);
    }

    void readMore()
    {
        if (state_ == State::refused) {
            // The answer was given; what the client still sends is read and dropped.
            socket_->skip(socket_->bytesAvailable());
            return;
        }
        for (;;) {
            if (held()) {
                account();
                return;
            }
            // No more is taken from the socket than the buffer has room for: a client that
            // sends requests faster than they are answered leaves them in the system's buffers,
            // however many it sends.
            const qint64 room = kReadChunk - buffer_.size();
            bool took = false;
            if (room > 0 && socket_->bytesAvailable() > 0) {
                const QByteArray arrived = socket_->read(room);
                took = !arrived.isEmpty();
                if (took) {
                    lastActiveMs_ = owner_->activityClock_.elapsed();
                    buffer_ += arrived;
                }
            }
            stillActive();
            if (state_ == State::head && !buffer_.isEmpty() && !headTimer_.isActive() && owner_->headTimeoutMs_ > 0)
                headTimer_.start(owner_->headTimeoutMs_);
            bool stepped = false;
            while (!held() && step())
                stepped = true;
            account();
            // On while the socket holds more and there is room for it or a step was made;
            // readyRead says when more comes.
            if (state_ == State::refused || socket_->bytesAvailable() == 0 || (!took && !stepped))
                return;
        }
    }

    // Whether the next request waits: with output limits, one request is answered at a time,
    // and none is read while too much of the connection's answers is unsent, or while it has
    // answers unsent and all connections together have too much unsent.
    bool held()
    {
        if (owner_->maxUnsentBytes_ <= 0)
            return false;
        const qint64 unsent = socket_->bytesToWrite();
        const bool waiting = unsent > owner_->maxUnsentBytes_
            || (unsent > 0 && owner_->maxUnsentInAll_ > 0
                && owner_->unsentInAll_ - unsent_ + unsent > owner_->maxUnsentInAll_);
        if (waiting != waitingForOutput_)
            owner_->heldConnections_ += waiting ? 1 : -1;
        waitingForOutput_ = waiting;
        return answering_ || waitingForOutput_;
    }

    void resume()
    {
        if (!held())
            readMore();
        else
            account();
    }

    // Counts what the connection holds now (requests taken and not yet handled, answers not yet
    // sent) into the server's totals.
    void account()
    {
        const qint64 unsent = socket_->bytesToWrite();
        const qint64 held = buffer_.size() + request_.body.size() + socket_->bytesAvailable() + unsent;
        owner_->unsentInAll_ += unsent - unsent_;
        unsent_ = unsent;
        owner_->buffered_ += held - held_;
        held_ = held;
        owner_->largestBuffered_ = std::max(owner_->largestBuffered_, owner_->buffered_);
    }

    // Keeps the high-water mark, and watches that unsent output keeps leaving.
    void outputMoved()
    {
        lastActiveMs_ = owner_->activityClock_.elapsed();
        const qint64 unsent = socket_->bytesToWrite();
        owner_->largestUnsent_ = std::max(owner_->largestUnsent_, unsent);
        account();
        if (owner_->drainTimeoutMs_ <= 0 || unsent == 0) {
            drainTimer_.stop();
            return;
        }
        drainTimer_.start(owner_->drainTimeoutMs_);
    }

    // Sends the answer to the request being answered: whole, or its head and first piece, the
    // rest following as it leaves.
    void send(const Response &reply)
    {
        deliver(socket_, reply, !http10_);
        if (reply.rest && socket_->state() == QAbstractSocket::ConnectedState) {
            rest_ = reply.rest;
            ++owner_->answersInPieces_;
            sendPieces();
            return;
        }
        answered();
    }

    // Makes and writes pieces while less than a piece's worth waits unsent; ends the answer
    // after the last.
    void sendPieces()
    {
        if (pieceUnderWay_)
            return; // a write below reported progress; the loop under way goes on
        pieceUnderWay_ = true;
        bool last = false;
        while (socket_->state() == QAbstractSocket::ConnectedState
               && socket_->bytesToWrite() < Response::kPieceLowWater) {
            QByteArray piece;
            bool more = false;
            try {
                more = rest_(piece);
            } catch (const std::exception &error) {
                // The head is out: the answer can only be cut short, which its client sees.
                qWarning("A reply made in pieces failed: %s", error.what());
                endPieces();
                pieceUnderWay_ = false;
                socket_->abort();
                return;
            }
            QByteArray out = chunkOf(piece, !http10_);
            if (!more && !http10_)
                out += "0\r\n\r\n";
            socket_->write(out);
            socket_->flush();
            if (!more) {
                last = true;
                break;
            }
        }
        pieceUnderWay_ = false;
        outputMoved();
        if (!last)
            return;
        endPieces();
        if (http10_)
            socket_->disconnectFromHost();
        answered();
    }

    void endPieces()
    {
        rest_ = nullptr;
        --owner_->answersInPieces_;
    }

    // The answer to the last request was written (or given up).
    void answered()
    {
        answering_ = false;
        inFlight_ = std::max(0, inFlight_ - 1);
        lastActiveMs_ = owner_->activityClock_.elapsed();
        stillActive();
        if (socket_->bytesToWrite() > 0) {
            owner_->largestUnsent_ = std::max(owner_->largestUnsent_, socket_->bytesToWrite());
            if (owner_->drainTimeoutMs_ > 0 && !drainTimer_.isActive())
                drainTimer_.start(owner_->drainTimeoutMs_);
        }
        account();
        resume();
    }

    void stillActive()
    {
        if (owner_->idleTimeoutMs_ <= 0)
            return;
        sinceActive_.start();
        if (!idleTimer_.isActive())
            idleTimer_.start(owner_->idleTimeoutMs_);
    }

    // Takes what the buffer allows of the current request; false when more bytes are needed.
    bool step()
    {
        switch (state_) {
        case State::head: {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer_.size() > kMaxHead)
                    refuse(400, "The request head is too large.");
                return false;
            }
            if (end > kMaxHead) {
                refuse(400, "The request head is too large.");
                return false;
            }
            const QByteArray head = buffer_.left(end);
            buffer_.remove(0, end + 4);
            headTimer_.stop();
            return startRequest(head);
        }
        case State::body:
            if (!takeAwaited())
                return false;
            finishRequest();
            return true;
        case State::chunkSize: {
            const qsizetype end = buffer_.indexOf("\r\n");
            if (end < 0) {
                if (buffer_.size() > 1024)
                    refuse(400, "A chunk size line is malformed.");
                return false;
            }
            QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 2);
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            // Hex digits only: no sign, no "0x", at most 16 of them (what 64 bits hold).
            line = line.trimmed();
            const bool hex = !line.isEmpty() && line.size() <= 16
                             && std::all_of(line.begin(), line.end(), [](char c) {
                                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                                });
            bool ok = false;
            const qulonglong size = hex ? line.toULongLong(&ok, 16) : 0;
            if (!ok) {
                refuse(400, "A chunk size line is malformed.");
                return false;
            }
            if (size == 0) {
                state_ = State::trailer;
                return true;
            }
            // Compared with what is left of the limit, so that no sum can overflow.
            if (size > qulonglong(limit_ - std::min<qint64>(request_.body.size(), limit_))) {
                refuseTooLarge();
                return false;
            }
            remaining_ = size;
            state_ = State::chunkData;
            return true;
        }
        case State::chunkData:
            if (!takeAwaited())
                return false;
            state_ = State::chunkEnd;
            return true;
        case State::chunkEnd:
            if (buffer_.size() < 2)
                return false;
            if (!buffer_.startsWith("\r\n")) {
                refuse(400, "A chunk is malformed.");
                return false;
            }
            buffer_.remove(0, 2);
            state_ = State::chunkSize;
            return true;
        case State::trailer: {
            // Trailer fields are read and dropped, up to the empty line.
            const qsizetype end = buffer_.indexOf("\r\n");
            if (end < 0) {
                if (buffer_.size() > kMaxHead)
                    refuse(400, "The request trailer is too large.");
                return false;
            }
            buffer_.remove(0, end + 2);
            if (end == 0)
                finishRequest();
            return true;
        }
        case State::refused:
            return false;
        }
        return false;
    }

    // Moves what the buffer holds of the body bytes still awaited into the body; true once
    // they all came.
    bool takeAwaited()
    {
        const qsizetype take = qsizetype(std::min<qint64>(remaining_, buffer_.size()));
        request_.body += buffer_.left(take);
        buffer_.remove(0, take);
        remaining_ -= take;
        return remaining_ == 0;
    }

    bool startRequest(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            refuse(400, "The request line is malformed.");
            return false;
        }
        request_ = Request();
        request_.method = requestLine[0].toUpper();
        http10Request_ = requestLine[2].trimmed() == "HTTP/1.0";
        // The target is a path, or an absolute address whose authority names the server in
        // place of any Host header.
        QByteArray target = requestLine[1];
        std::optional<QByteArray> authority;
        if (!target.startsWith('/')) {
            static const QByteArray scheme("http://");
            if (target.left(scheme.size()).toLower() != scheme) {
                refuse(400, "The request target is malformed.");
                return false;
            }
            const QByteArray rest = target.mid(scheme.size());
            qsizetype end = rest.size();
            for (const char stop : {'/', '?', '#'}) {
                const qsizetype at = rest.indexOf(stop);
                if (at >= 0)
                    end = std::min(end, at);
            }
            authority = rest.left(end);
            if (authority->isEmpty() || authority->contains('@')) {
                refuse(400, "The request target is malformed.");
                return false;
            }
            target = rest.mid(end);
            if (!target.startsWith('/'))
                target.prepend('/');
        }
        const QUrl url = QUrl::fromEncoded(target);
        const QString fullPath = url.path(QUrl::FullyEncoded);
        request_.path = fullPath.startsWith(kPublicPrefix) ? fullPath.mid(kPublicPrefix.size()) : fullPath;
        request_.rawQuery = url.query(QUrl::FullyEncoded);
        const auto items = QUrlQuery(request_.rawQuery).queryItems(QUrl::FullyDecoded);
        for (const auto &[key, value] : items)
            request_.query.emplace_back(key, value);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            // A name is a token right before its colon: "Host :" or a line folded onto the one
            // before (starting with a blank) could be read as two different headers by two
            // readers, and is refused.
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.left(colon))) {
                refuse(400, "A header line is malformed.");
                return false;
            }
            request_.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
        }
        if (authority) {
            request_.headers.removeIf([](const QPair<QByteArray, QByteArray> &header) {
                return header.first.compare("Host", Qt::CaseInsensitive) == 0;
            });
            request_.headers.append(qMakePair(QByteArray("Host"), *authority));
        }

        if (owner_->headGate_) {
            if (auto refused = owner_->headGate_(request_)) {
                refuseWith(std::move(*refused));
                return false;
            }
        }
        limit_ = owner_->bodyLimit_ ? owner_->bodyLimit_(request_) : kDefaultBodyLimit;
        const bool chunked =
            request_.header("Transfer-Encoding").value_or(QByteArray()).toLower().contains("chunked");
        if (chunked) {
            continueIfAsked();
            state_ = State::chunkSize;
            return true;
        }
        qint64 length = 0;
        // Two lengths that disagree leave the end of the body (and the start of the next
        // request) open to two readings.
        const QList<QByteArray> lengths = request_.headerValues("Content-Length");
        for (const QByteArray &other : lengths)
            if (other.trimmed() != lengths.front().trimmed()) {
                refuse(400, "The Content-Length headers disagree.");
                return false;
            }
        if (const auto declared = request_.header("Content-Length")) {
            // Decimal digits only: no sign, no spaces inside, no more than 18 of them.
            const QByteArray text = declared->trimmed();
            const bool digits = !text.isEmpty() && text.size() <= 18
                                && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            bool ok = false;
            length = digits ? text.toLongLong(&ok) : -1;
            if (!ok || length < 0) {
                refuse(400, "The Content-Length header is malformed.");
                return false;
            }
        }
        if (length > limit_) {
            refuseTooLarge();
            return false;
        }
        if (length > 0) {
            continueIfAsked();
            request_.body.reserve(qsizetype(length));
        }
        remaining_ = length;
        state_ = State::body;
        return true;
    }

    void continueIfAsked()
    {
        const auto expect = request_.header("Expect");
        if (expect && expect->trimmed().toLower() == "100-continue")
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    void finishRequest()
    {
        state_ = State::head;
        headTimer_.stop();
        request_.client = client_;
        answering_ = owner_->maxUnsentBytes_ > 0;
        ++inFlight_;
        ++wholeRequests_;
        http10_ = http10Request_;
        QPointer<Connection> self(this);
        owner_->answer(std::move(request_), socket_, [self](const Response &reply) {
            if (self)
                self->send(reply);
        });
        request_ = Request();
    }

    void refuseTooLarge()
    {
        refuseWith(Response::json(
            {{"message", "The request body is larger than the " + std::to_string(limit_) + " bytes this path takes."}},
            413));
    }

    void refuse(int status, const char *text) { refuseWith(Response::json({{"message", text}}, status)); }

    // Answers at once and ends the connection: the rest of the request is never read into
    // memory. The client gets a moment to read the answer before the connection is cut, so
    // that its unsent body does not reset the connection under the answer.
    void refuseWith(Response reply)
    {
        headTimer_.stop();
        idleTimer_.stop();
        state_ = State::refused;
        buffer_.clear();
        request_ = Request();
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        deliver(socket_, reply);
        account();
        QPointer<QTcpSocket> socket(socket_);
        QTimer::singleShot(2000, socket_, [socket] {
            if (socket)
                socket->abort();
        });
    }

    static constexpr qint64 kDefaultBodyLimit = 64LL * 1024 * 1024;

    LoopbackServer *owner_;
    QTcpSocket *socket_;
    const QString client_;
    bool counted_;
    bool answering_ = false;
    // The rest of an answer made in pieces (see Response::rest), while it is sent; whether the
    // request read now and the one answered came as HTTP/1.0.
    std::function<bool(QByteArray &)> rest_;
    bool pieceUnderWay_ = false;
    bool http10Request_ = false;
    bool http10_ = false;
    int inFlight_ = 0;
    qint64 wholeRequests_ = 0;
    qint64 lastActiveMs_ = 0;
    bool waitingForOutput_ = false;
    // What was last counted of it into the server's totals.
    qint64 unsent_ = 0;
    qint64 held_ = 0;
    QTimer drainTimer_;
    QByteArray buffer_;
    State state_ = State::head;
    Request request_;
    qint64 remaining_ = 0;
    qint64 limit_ = kDefaultBodyLimit;
    QTimer headTimer_;
    QTimer idleTimer_;
    QElapsedTimer sinceActive_;
};

class LoopbackServer::Server final : public QTcpServer {
public:
    explicit Server(LoopbackServer *owner) : owner_(owner)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Past the cap, or past one client's share of it, the new connection takes the
                // place of one that waits for nothing; when there is none, it is told so and
                // closed.
                const bool over = !owner_->makeRoomFor(clientOf(socket));
                auto *connection = new Connection(owner_, socket, !over);
                if (over)
                    connection->refuseAtOnce(503, "Too many connections are open.");
            }
        });
    }

private:
    LoopbackServer *owner_;
};

bool LoopbackServer::makeRoomFor(const QString &client)
{
    // The connection to close among `among` (all when empty): one that never sent a whole
    // request before one that did, then the longest silent.
    const auto closeOne = [this](const QString &among) {
        Connection *victim = nullptr;
        for (Connection *c : connections_) {
            if ((!among.isEmpty() && c->client() != among) || !c->waitsForNothing())
                continue;
            if (!victim
                || std::make_pair(c->sentWholeRequest(), c->lastActiveMs())
                       < std::make_pair(victim->sentWholeRequest(), victim->lastActiveMs()))
                victim = c;
        }
        if (!victim)
            return false;
        ++evicted_;
        victim->evict();
        return true;
    };
    if (maxConnectionsPerClient_ > 0) {
        const auto fromClient = openPerClient_.find(client);
        if (fromClient != openPerClient_.end() && fromClient->second >= maxConnectionsPerClient_ && !closeOne(client))
            return false;
    }
    if (maxConnections_ > 0 && openConnections_ >= maxConnections_ && !closeOne(QString()))
        return false;
    return true;
}

void LoopbackServer::answer(Request request, QTcpSocket *socket, std::function<void(const Response &)> send)
{
    Response reply;
    try {
        reply = dispatch(std::move(request));
    } catch (const std::exception &error) {
        // A handler that fails answers 500; the server itself stays up.
        qWarning("A request failed: %s", error.what());
        reply = Response::json({{"message", "Server Error"}}, 500);
    }
    // Always answer from the event loop, never from inside the read handler, so that a
    // connection closed meanwhile does not pull the socket away under the reader.
    QPointer<QTcpSocket> target(socket);
    if (reply.pending) {
        QPointer<LoopbackServer> self(this);
        reply.pending->watchWith([target] { return target && target->state() == QAbstractSocket::ConnectedState; });
        reply.pending->sendWith(socket, [self, send](const Response &given) {
            if (self)
                QTimer::singleShot(0, self.data(), [given, send] { send(given); });
        });
        return;
    }
    QTimer::singleShot(0, this, [reply, send] { send(reply); });
}

// ---- LoopbackServer -------------------------------------------------------------------------

LoopbackServer::LoopbackServer(QObject *parent)
    : QObject(parent),
      server_(std::make_unique<Server>(this)),
      fallback_(Response::json({{"message", "Not found."}}, 404))
{
    activityClock_.start();
}

LoopbackServer::~LoopbackServer()
{
    // The connections go first: they count themselves out of the members below.
    server_.reset();
}

bool LoopbackServer::listen(quint16 port)
{
    if (!server_->listen(QHostAddress::LocalHost, port))
        return false;
    port_ = server_->serverPort();
    return port_ != 0;
}

QUrl LoopbackServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QUrl LoopbackServer::baseUrl() const
{
    return QUrl(origin().toString() + kPublicPrefix);
}

void LoopbackServer::on(const QByteArray &method, const QString &path, Response reply)
{
    on(method, path, Handler([reply](const Request &) { return reply; }));
}

void LoopbackServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    routes_[{method.toUpper(), path}] = Route{std::move(handler)};
}

void LoopbackServer::setFallback(Response reply)
{
    fallback_ = std::move(reply);
}

const LoopbackServer::Route *LoopbackServer::findRoute(const QByteArray &method, const QString &path) const
{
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

Response LoopbackServer::dispatch(Request request)
{
    if (gate_) {
        if (auto refused = gate_(request))
            return std::move(*refused);
    }
    const Route *route = findRoute(request.method, request.path);
    if (!route)
        return fallback_;
    return route->handler(request);
}

QByteArray LoopbackServer::headOf(const Response &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    }
    if (reply.rest)
        out += "Transfer-Encoding: chunked\r\n\r\n";
    else
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    return out;
}

} // namespace quillomar::backend
