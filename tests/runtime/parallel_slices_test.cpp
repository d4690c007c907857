// Work cut into slices over the thread pool.
#include "runtime/parallel_slices.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace quillomar {
namespace {

// Every index is visited once, by the slice that sliceCount foresaw, slices in order; a short
// count is one slice on the calling thread.
TEST(ForEachSlice, CoversTheRangeOnceInOrderedSlices)
{
    const int threadsBefore = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    for (const std::size_t count : {std::size_t(0), std::size_t(7), std::size_t(1000), std::size_t(100003)}) {
        SCOPED_TRACE(count);
        const std::size_t slices = sliceCount(count, 100);
        EXPECT_EQ(slices, count < 200 ? 1u : 4u);
        std::vector<std::atomic<int>> visits(count);
        std::vector<std::pair<std::size_t, std::size_t>> bounds(slices);
        forEachSlice(count, 100, [&](std::size_t slice, std::size_t begin, std::size_t end) {
            bounds[slice] = {begin, end};
            for (std::size_t i = begin; i < end; ++i)
                ++visits[i];
        });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << i;
        std::size_t next = 0;
        for (const auto &[begin, end] : bounds) {
            EXPECT_EQ(begin, next);
            next = end;
        }
        EXPECT_EQ(next, count);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threadsBefore);
}

// An error of any slice reaches the caller once every slice has finished.
TEST(ForEachSlice, RaisesTheErrorOfASliceAfterAllHaveRun)
{
    std::atomic<int> finished{0};
    EXPECT_THROW(forEachSlice(100000, 10, [&](std::size_t slice, std::size_t, std::size_t) {
                     ++finished;
                     if (slice == sliceCount(100000, 10) - 1)
                         throw std::runtime_error("the last slice failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), int(sliceCount(100000, 10)));
}

} // namespace
} // namespace quillomar
