/*
 * Hashes the UTF-8 bytes of a text with SHA-256 into 64 lower-case hex digits.
 */
#include "utils/hashing.h"

#include <QCryptographicHash>

namespace quillomar {

QString sha256Hex(QStringView text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

} // namespace quillomar
