/*
 * Packs short texts into shared blocks and walks the runs of index values stored there. keep() and
 * pack() both go through place(), which hands back a QString sharing the block; packRun() sizes a
 * run first, then writes it in one pass. The iterators decode that same layout, so packRun(),
 * operator* and operator++ must change together.
 */
#include "packages/pos_caching/box_text_arena.h"

#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/prepared_record.h"
#include "packages/pos_caching/shared_units.h"

#include <algorithm>
#include <cstring>

namespace quillomar {

// ---- PackedIndexValues

PackedIndexValues::Value PackedIndexValues::Iterator::operator*() const
{
    // The three units skipped are the index and the low and high halves of the length. The run is
    // reached through the owner, so the PackedIndexValues must outlive its iterators.
    return {index(), shareOf(owner_->run_, at_ + 3, qsizetype(length()))};
}

PackedIndexValues::Iterator &PackedIndexValues::Iterator::operator++()
{
    at_ += 3 + length() + 1;
    return *this;
}

PackedIndexValues::Iterator PackedIndexValues::begin() const
{
    return run_.isEmpty() ? Iterator() : Iterator(this, run_.data_ptr().data() + 1);
}

PackedIndexValues::Iterator PackedIndexValues::end() const
{
    return run_.isEmpty() ? Iterator() : Iterator(this, run_.data_ptr().data() + run_.size());
}

// ---- TextArena

template <typename Write>
QString TextArena::place(qsizetype units, Write write)
{
    // Every text ends with a zero after its last character, as a QString's does.
    if (units + 1 > kLargestBlock / 4) {
        // From 8192 units up a text gets its own allocation, and the current block keeps its free
        // room for later texts.
        QString own(units, Qt::Uninitialized);
        write(own.data_ptr().data());
        return own;
    }
    if (block_.isNull() || used_ + units + 1 > block_.size()) {
        // The block is at least as large as the text: with nextBlock_ at 256, a text of 300 units
        // gets a block of 301, and the next is planned at 512.
        block_ = QString(std::max(nextBlock_, units + 1), Qt::Uninitialized);
        used_ = 0;
        nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
    }
    // data_ptr() gives the pointer without detaching; data() would copy a block that earlier texts
    // share.
    char16_t *at = block_.data_ptr().data() + used_;
    write(at);
    at[units] = 0;
    used_ += units + 1;
    return shareOf(block_, at, units);
}

QString TextArena::keep(QStringView text)
{
    if (text.isEmpty())
        return text.toString();
    return place(text.size(), [&text](char16_t *at) {
        std::memcpy(at, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    });
}

BoxKey TextArena::keep(const BoxKey &key)
{
    return key.isNumber() ? key : BoxKey(keep(QStringView(key.text())));
}

template <typename Values, typename IndexOf, typename TextOf>
PackedIndexValues TextArena::packRun(const Values &values, IndexOf indexOf, TextOf textOf)
{
    if (values.empty())
        return {};
    if (values.size() > 0xFFFF)
        throw BoxError("A record gives more index values than a box keeps");
    // One unit holds the count, and each value takes three of header, its characters and a zero.
    // For (0, "ab") and (2, "") that is 1 + 6 + 4 = 11; iteration starts at offset 1, steps to 7
    // and ends at 11.
    qsizetype units = 1;
    for (const auto &value : values) {
        if (indexOf(value) > 0xFFFF)
            throw BoxError("A box keeps more indexes than it can pack");
        units += 3 + textOf(value).size() + 1;
    }
    return PackedIndexValues(place(units, [&](char16_t *at) {
        *at++ = char16_t(values.size());
        for (const auto &value : values) {
            const QString &text = textOf(value);
            const auto length = std::uint32_t(text.size());
            *at++ = char16_t(indexOf(value));
            *at++ = char16_t(length & 0xFFFF);
            *at++ = char16_t(length >> 16);
            std::memcpy(at, text.constData(), std::size_t(length) * sizeof(char16_t));
            at += length;
            *at++ = 0;
        }
    }));
}

PackedIndexValues TextArena::pack(const std::vector<IndexedValue> &values)
{
    return packRun(
        values, [](const IndexedValue &value) { return value.index; },
        [](const IndexedValue &value) -> const QString & { return value.value; });
}

PackedIndexValues TextArena::pack(const std::vector<std::pair<std::uint32_t, QString>> &values)
{
    return packRun(
        values, [](const auto &value) { return std::size_t(value.first); },
        [](const auto &value) -> const QString & { return value.second; });
}

} // namespace quillomar
