#include "packages/pos_caching/staging_arena.h"

#include "packages/pos_caching/shared_units.h"

#include <cstring>

namespace quillomar {

namespace {

// Room for units (and the zero that ends them) in the block, a new block when it has not
// enough: the block's array (a reference of the caller's, so that the block outlives a
// replacement by another thread) and where the room starts. Called under the arena's lock.
template <typename Array>
std::pair<Array, qsizetype> reserveIn(Array &block, qsizetype &used, qsizetype units, qsizetype blockUnits)
{
    if (block.isNull() || used + units + 1 > block.size()) {
        block = Array(blockUnits, Qt::Uninitialized);
        used = 0;
    }
    const qsizetype at = used;
    used += units + 1;
    return {block, at};
}

} // namespace

QByteArray StagingArena::copy(const char *data, qsizetype size)
{
    // A request larger than a quarter of the block would leave too much of it unused.
    if (size + 1 > kBlockBytes / 4)
        return QByteArray(data, size);
    auto [block, offset] = [&] {
        std::lock_guard lock(mutex_);
        return reserveIn(bytes_, bytesUsed_, size, kBlockBytes);
    }();
    // Written by this thread only: the room was handed to it alone.
    char *at = block.data_ptr().data() + offset;
    std::memcpy(at, data, std::size_t(size));
    at[size] = 0;
    return shareOf(block, at, size);
}

QString StagingArena::copy(QStringView text)
{
    const qsizetype blockUnits = kBlockBytes / qsizetype(sizeof(char16_t));
    if (text.isEmpty() || text.size() + 1 > blockUnits / 4)
        return text.toString();
    auto [block, offset] = [&] {
        std::lock_guard lock(mutex_);
        return reserveIn(texts_, textsUsed_, text.size(), blockUnits);
    }();
    char16_t *at = block.data_ptr().data() + offset;
    std::memcpy(at, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    at[text.size()] = 0;
    return shareOf(block, at, text.size());
}

} // namespace quillomar
