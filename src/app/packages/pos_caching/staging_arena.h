#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <mutex>

namespace quillomar {

// Where the records of a large write wait for it on any thread: their stored bytes and the
// texts of their index values (see RecordPreparer::prepare), copied into a few very large
// blocks instead of one allocation each.
//
// A download prepares hundreds of thousands of records on the thread pool and holds them all
// until its save. Held one allocation each, they would fill every pool thread's heap with
// small pieces that outlive the work around them, and that memory would stay with the process
// after the save. A block of this size is mapped for itself and goes back to the system whole
// once the last record in it goes, so the memory the records held is given back after the save.
//
// What it hands out are ordinary QByteArray and QString values sharing their block (a change
// copies them out). Several threads may copy into one arena at once. The arena holds its
// current block only as long as it lives: keep it for one batch of work (one download), not
// for the program's life.
class StagingArena {
public:
    StagingArena() = default;
    StagingArena(const StagingArena &) = delete;
    StagingArena &operator=(const StagingArena &) = delete;

    QByteArray copy(const char *data, qsizetype size);
    QString copy(QStringView text);

    // A block's size in bytes: large enough that the allocator maps it on its own.
    static constexpr qsizetype kBlockBytes = qsizetype(32) << 20;

private:
    std::mutex mutex_;
    QByteArray bytes_;
    qsizetype bytesUsed_ = 0;
    QString texts_;
    qsizetype textsUsed_ = 0;
};

} // namespace quillomar
