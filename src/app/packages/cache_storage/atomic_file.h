#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

namespace quillomar {

// Small files that must never be half-written (the preference file, the protected store's
// files). The bytes go to a temporary file beside the target, are flushed and synced to the
// disk, and only then replace the target by a rename, so a reader (or the next start after a
// crash or power loss) sees either the old file whole or the new one whole.
namespace AtomicFile {

inline constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes `data` to `path` atomically with the given permissions. Returns false, leaving the
// old file untouched and no temporary file behind, when any step fails; `error` then says why.
bool write(const QString &path, const QByteArray &data,
           QFileDevice::Permissions permissions = ownerOnly, QString *error = nullptr);

// Restricts a folder to its owner (0700), creating it (and its parents) when missing.
bool ensurePrivateDirectory(const QString &path, QString *error = nullptr);

// Moves a file that cannot be read aside (same folder, "<name>.damaged-<UTC time>") so that its
// bytes are kept for a support case instead of being overwritten. Returns the new path, or
// an empty text when the move failed.
QString setAside(const QString &path);

} // namespace AtomicFile

} // namespace quillomar
