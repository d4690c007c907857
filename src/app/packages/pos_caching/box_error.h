#pragma once

#include <stdexcept>
#include <string>

namespace quillomar {

// Raised by the box database: a box used before it is open, a write that SQLite refused, a
// record of a type without an adapter, a second adapter for one type id.
class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The box database file could not be opened, for a reason the user can act on. `path` is the
// file, or the folder when the folder is what refuses; `keptAs` is where a damaged file was
// moved aside (empty when it was not moved).
class BoxOpenError : public BoxError {
public:
    enum class Reason {
        InUse,       // another process holds the file
        Damaged,     // the file is not a readable database
        ReadOnly,    // the file may be read but not written
        NotWritable, // the folder cannot be created or written, or the disk is full
        Other,
    };

    BoxOpenError(Reason reason, std::string path, const std::string &what)
        : BoxError(what), reason_(reason), path_(std::move(path))
    {
    }

    Reason reason() const { return reason_; }
    const std::string &path() const { return path_; }
    const std::string &keptAs() const { return keptAs_; }
    void setKeptAs(std::string keptAs) { keptAs_ = std::move(keptAs); }

private:
    Reason reason_;
    std::string path_;
    std::string keptAs_;
};

// Stored bytes that cannot be read back as a value or record: too short, an unknown tag, a
// field of the wrong kind, a required field missing.
class DecodeError : public BoxError {
public:
    using BoxError::BoxError;
};

} // namespace quillomar
