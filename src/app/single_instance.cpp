/*
 * Lets a later start of the till hand over to the one already running, through a one-line exchange
 * on a local socket. The asking side connects, sends the request line and waits for the confirming
 * line; the listening side runs its callback and then confirms. Both derive the socket's name from
 * the same key, so a process asks first and listens only when nobody confirmed.
 */
#include "single_instance.h"

#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QtDebug>

namespace quillomar {

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShown = "shown\n";

} // namespace

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent), name_(socketName(key)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey()
{
    return QDir::cleanPath(PosBoxManager::defaultDirectory());
}

QString SingleInstance::socketName(const QString &key)
{
    // The first 24 hex digits are 12 bytes of the digest: short enough for the tight length limit
    // of Unix socket paths, and free of separators whatever the key holds.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    const QString name = QStringLiteral("quillomar-") + hash;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return name;
    return QDir(runtime).filePath(name);
}

bool SingleInstance::askRunningInstanceToShow(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Only a till that confirms counts: a socket left behind by a crash never answers.
    QByteArray reply;
    // The line may arrive in pieces. Each wait gets the full timeoutMs, and a closed connection
    // ends the loop.
    while (!reply.contains('\n') && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return reply == kShown;
}

bool SingleInstance::listen(std::function<void()> show)
{
    show_ = std::move(show);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (server_->listen(name_))
        return true;
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // A till that started at the same moment may have just opened it; only a socket that
        // nobody listens on is left over from a till that ended without closing it.
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) {
            qWarning("single instance: another start opened the socket first");
            return false;
        }
        QLocalServer::removeServer(name_);
        if (server_->listen(name_))
            return true;
    }
    qWarning().noquote() << "single instance: later starts cannot reach this one:" << server_->errorString();
    return false;
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // An incomplete line stays buffered until more bytes arrive; over five bytes without a
        // line end cannot be the request.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kShowRequest.size())
                    socket->disconnectFromServer(); // not one of ours
                return;
            }
            if (socket->readLine(64) == kShowRequest) {
                qInfo("single instance: another start asked for this window");
                // The callback runs before the confirmation is written, so the asking process
                // leaves only after it has returned.
                if (show_)
                    show_();
                socket->write(kShown);
                socket->flush();
            }
            // Pending bytes are still written before the socket closes; disconnected then deletes
            // it.
            socket->disconnectFromServer();
        });
    }
}

} // namespace quillomar
