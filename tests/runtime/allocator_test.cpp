#include <mimalloc.h>

#include <QByteArray>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace quillomar {
namespace {

// Every allocation of the process comes from the allocator the programs link, whoever makes
// it (our code, the C++ library, Qt) and on whichever thread: the interface thread never
// takes a lock of the C library's heaps, which a trim of another thread's would hold.
TEST(Allocator, EveryAllocationOfTheProcessComesFromTheLinkedAllocator)
{
    void *plain = std::malloc(64);
    EXPECT_TRUE(mi_is_in_heap_region(plain)) << "malloc";
    std::free(plain);

    const auto owned = std::make_unique<std::array<char, 64>>();
    EXPECT_TRUE(mi_is_in_heap_region(owned.get())) << "operator new";

    const QByteArray bytes(4096, 'x');
    EXPECT_TRUE(mi_is_in_heap_region(bytes.constData())) << "Qt";

    // Made on a pool thread, a large block among them, and let go on this one.
    QString text = QtConcurrent::run([] { return QString(1 << 20, QLatin1Char('y')); }).result();
    EXPECT_TRUE(mi_is_in_heap_region(text.constData())) << "a pool thread";
    text = QString();
}

} // namespace
} // namespace quillomar
