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

// The same for the folder that holds `directory`: the program's own folder above a store's
// folder ("Documents/quillomar" above "Documents/quillomar/db"), whose names of folders and
// files are the owner's business as much as what they hold. A refusal is logged, never
// raised: the store below it is private in any case.
void restrictParentDirectory(const QString &directory);

// Moves a file that cannot be read aside (same folder, "<name>.damaged-<UTC time>") so that its
// bytes are kept for a support case instead of being overwritten. Returns the new path, or
// an empty text when the move failed.
QString setAside(const QString &path);

} // namespace AtomicFile

} // namespace quillomar
