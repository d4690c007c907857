#include "packages/cache_storage/atomic_file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillomar::AtomicFile {

namespace {

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// After the rename the new directory entry itself must reach the disk, or a power loss could
// bring back the old file (or none) although the write reported success.
void syncDirectory(const QString &directory)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(directory)
#endif
}

} // namespace

bool write(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions,
           QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot create a temporary file beside %1: %2").arg(path, file.errorString()));
    // The temporary file takes these permissions, so the bytes are never readable by others,
    // not even for the moment before the rename.
    file.setPermissions(permissions);
    errno = 0;
    if (file.write(data) != data.size() || !file.flush()) {
        // Take the cause now: a short write leaves Qt's own text at "Unknown error", and
        // abandoning the write replaces it with "canceled".
        const int code = errno;
        const QString cause = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
        file.cancelWriting();
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, cause));
    }
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) {
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return fail(error, QStringLiteral("cannot sync %1 to the disk: %2").arg(path, cause));
    }
#endif
    if (!file.commit())
        return fail(error, QStringLiteral("cannot replace %1: %2").arg(path, file.errorString()));
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

bool ensurePrivateDirectory(const QString &path, QString *error)
{
    if (path.isEmpty())
        return fail(error, QStringLiteral("no folder given"));
    if (!QDir().mkpath(path))
        return fail(error, QStringLiteral("cannot create the folder %1").arg(path));
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return fail(error, QStringLiteral("cannot restrict the folder %1 to its owner").arg(path));
    return true;
}

void restrictParentDirectory(const QString &directory)
{
    const QString parent = QFileInfo(directory).absolutePath();
    QString error;
    if (!ensurePrivateDirectory(parent, &error))
        qWarning().noquote() << "The program's folder" << parent << "is not private:" << error;
}

QString setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QString target = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    for (int n = 1; QFile::exists(target); ++n)
        target = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    if (!QFile::rename(path, target))
        return {};
    return target;
}

} // namespace quillomar::AtomicFile
