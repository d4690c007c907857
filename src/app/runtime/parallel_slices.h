#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

namespace quillomar {

// How many slices forEachSlice cuts [0, count) into: as many as the thread pool has threads,
// each at least minSlice long, and at least one.
inline std::size_t sliceCount(std::size_t count, std::size_t minSlice)
{
    const std::size_t threads = std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    return std::max<std::size_t>(1, std::min(threads, count / std::max<std::size_t>(1, minSlice)));
}

// Calls work(slice, begin, end) for the consecutive slices of [0, count) (see sliceCount),
// numbered from 0, on the thread pool and on the calling thread, and returns once all are done;
// the first error of a slice is raised then. A small count runs on the calling thread alone.
// work reads only what nothing changes meanwhile and writes only what belongs to its slice.
// Called from the interface thread (a pool thread waiting here could hold a thread its slices
// need).
template <typename Work>
void forEachSlice(std::size_t count, std::size_t minSlice, const Work &work)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const std::size_t slices = sliceCount(count, minSlice);
    std::vector<std::exception_ptr> errors(slices);
    const auto run = [&](std::size_t slice) {
        try {
            work(slice, count * slice / slices, count * (slice + 1) / slices);
        } catch (...) {
            errors[slice] = std::current_exception();
        }
    };
    std::vector<QFuture<void>> others;
    others.reserve(slices - 1);
    for (std::size_t slice = 1; slice < slices; ++slice)
        others.push_back(QtConcurrent::run(pool, [&run, slice] { run(slice); }));
    run(0);
    for (auto &other : others)
        other.waitForFinished();
    for (const auto &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace quillomar
