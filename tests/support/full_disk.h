#pragma once

// A disk that fills up under one SQLite file: a write to that file's journal fails as a full
// disk fails it (SQLITE_FULL, "database or disk is full"), the write `writes` writes from the
// moment it is asked for. Every SQLite file the process opens while a FullDisk exists goes
// through it (it is SQLite's default file system from the first one made on); a file it does
// not watch is written as usual.
//
//   FullDisk disk(databasePath);      // before the file is opened
//   backend::LocalBackend server(options);
//   disk.failWriteAfter(0);           // the next write to the journal fails
//   ... a request answered 500, nothing of it kept ...
//   disk.failWriteAfter(-1);

#include <QString>

namespace quillomar::test {

class FullDisk {
public:
    // Watches the file at `databasePath` (its write-ahead journal, where every commit is written).
    explicit FullDisk(const QString &databasePath);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // The write `writes` writes from now fails, once (0: the next one); negative: none fails.
    void failWriteAfter(int writes);
};

} // namespace quillomar::test
