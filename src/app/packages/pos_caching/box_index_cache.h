#pragma once

#include "packages/pos_caching/box_key.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

class AdapterRegistry;

// What the box database keeps beside its file ("<file>.index-cache") so that a large typed box
// opens without reading or decoding its records: each record's key, row and index values, as
// they were when the database was last closed. It is derived and rebuilt: the database file
// never depends on it, and a cache that is missing, damaged, or does not describe the file
// exactly as it is now is ignored (the box is then read and decoded whole, as without it).
//
// "Exactly as it is now": the cache names the file by its device, inode, size, and its times
// of last change (mtime and ctime, which no program can set back), taken after the database was
// closed; it is used only when the file still has all five, when no journal beside the file holds
// anything, and when the program and its record adapters are the ones that wrote it. Any write
// to the file after the close (by this program's next run, by another program, a restored copy)
// changes its ctime, so the cache no longer applies. The cache file itself ends in a checksum.
namespace BoxIndexCache {

// One cached box: the record type and index names it was kept with, and where its records
// (key order) stand in the cache.
struct Section {
    int typeId = 0;
    std::vector<QString> indexNames;
    std::uint32_t rows = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// A record's values in the box's indexes: (index position, value).
using RowValues = std::vector<std::pair<std::uint32_t, QString>>;

// The cache as read: the file mapped into memory, and its boxes.
class Contents {
public:
    Contents();
    ~Contents();
    Contents(Contents &&) noexcept;
    Contents &operator=(Contents &&) noexcept;

    bool isEmpty() const { return sections_.empty(); }
    // Takes the box's section out of the cache, if it has one (its rows stay readable until
    // the contents go).
    std::optional<Section> take(const QString &box);
    // Calls f(key, row, values) for every record of the section in key order (the row is a
    // hint: the key decides). Returns false when the section's bytes do not read, f then
    // having been called for some.
    bool readRows(const Section &section,
                  const std::function<void(BoxKey &&key, qint64 rowId, RowValues &values)> &f) const;
    // The section cut into `parts` runs of whole rows that follow each other in key order
    // (fewer when it has fewer rows); the section alone when its bytes do not read (readRows then
    // says so).
    std::vector<Section> split(const Section &section, std::size_t parts) const;

private:
    friend Contents load(const QString &databaseFile, std::uint64_t stamp);
    std::unique_ptr<QFile> file_;
    const char *data_ = nullptr;
    std::map<QString, Section> sections_;
};

// The file's state: device, inode, size, and times of last change (nanoseconds).
struct FileState {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileState &) const = default;
};
std::optional<FileState> stateOf(const QString &path);

QString pathFor(const QString &databaseFile);

// What the values depend on besides the stored bytes: the index rules, the program's version and
// the registry's adapters.
std::uint64_t stampOf(const AdapterRegistry &registry);

// The cached boxes of the database file, or none when the cache does not apply (see above).
// Reads no more than the cache file; call it before the database file is opened.
Contents load(const QString &databaseFile, std::uint64_t stamp);

// Builds the cache's contents, box by box, row by row.
class Writer {
public:
    void beginSection(const QString &box, int typeId, const std::vector<QString> &indexNames,
                      std::size_t rows);
    void row(const BoxKey &key, qint64 rowId, std::size_t values);
    void value(std::uint32_t index, const QString &value);
    void endSection();
    bool isEmpty() const { return sections_ == 0; }

    // Writes the cache for the database file as it is now (closed), replacing the old one.
    // Returns false, leaving no cache, when it cannot be written.
    bool save(const QString &databaseFile, std::uint64_t stamp);

private:
    void text(const QString &text);
    template <typename T>
    void number(T value);

    QByteArray body_;
    std::uint32_t sections_ = 0;
    qsizetype sizeAt_ = 0;
};

// Removes the cache of the database file (nothing when there is none).
void remove(const QString &databaseFile);

} // namespace BoxIndexCache

} // namespace quillomar
