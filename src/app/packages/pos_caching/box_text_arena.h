#pragma once

#include "packages/pos_caching/box_key.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace quillomar {

struct IndexedValue;

// A record's values in its box's indexes, packed into one run of text kept by the box's
// TextArena: the number of values, then for each its index position, its length and its
// characters (ended by a zero, as every QString is). Copies share the run.
class PackedIndexValues {
public:
    // One value: the index's position among the box's indexes, and the value (sharing the
    // arena's memory: no copy of the characters).
    struct Value {
        std::size_t index;
        QString value;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Value;

        Iterator() = default;
        Value operator*() const;
        // The value's index position, without making its text.
        std::size_t index() const { return at_[0]; }
        Iterator &operator++();
        bool operator==(const Iterator &other) const { return at_ == other.at_; }

    private:
        friend class PackedIndexValues;
        Iterator(const PackedIndexValues *owner, const char16_t *at) : owner_(owner), at_(at) {}
        std::uint32_t length() const { return std::uint32_t(at_[1]) | std::uint32_t(at_[2]) << 16; }
        const PackedIndexValues *owner_ = nullptr;
        const char16_t *at_ = nullptr;
    };

    PackedIndexValues() = default;

    std::size_t size() const { return run_.isEmpty() ? 0 : std::size_t(run_.data_ptr().data()[0]); }
    bool empty() const { return run_.isEmpty(); }
    Iterator begin() const;
    Iterator end() const;

    // The same values in the same order.
    bool operator==(const PackedIndexValues &other) const { return run_ == other.run_; }
    // The very same run (a copy of it), not just equal values.
    bool isSameRun(const PackedIndexValues &other) const
    {
        return run_.constData() == other.run_.constData() && run_.size() == other.run_.size();
    }

private:
    friend class TextArena;
    explicit PackedIndexValues(QString run) : run_(std::move(run)) {}
    QString run_;
};

// Where a box keeps the texts it holds for as long as it is open: its keys and its records'
// index values. They are copied into a few large blocks of the arena's own instead of one
// allocation each, which counts twice for a large box: a 100,000-record box holds hundreds of
// thousands of such texts, and texts made on the thread pool (a download prepares records
// there) would otherwise stay scattered among the freed memory of the pool's threads, keeping
// all of it from going back to the system.
//
// A text taken from the arena is an ordinary QString that shares its block (the block's
// reference count keeps it alive): the catalogue may keep the index values it reads, and a
// block is freed when the last text in it goes. The arena only appends: a text replaced in
// the box leaves its room unused until every other text of its block is gone too, so a box
// that replaces all its records (the start-up download does) frees its old blocks as it goes.
//
// One arena serves one thread at a time (the box's); the texts it hands out may go anywhere.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    // The text, kept in the arena.
    QString keep(QStringView text);
    QString keep(const QString &text) { return keep(QStringView(text)); }
    // The key with its text kept in the arena (a number key as it is).
    BoxKey keep(const BoxKey &key);
    // The values packed into one run of the arena, in the order given.
    PackedIndexValues pack(const std::vector<IndexedValue> &values);
    PackedIndexValues pack(const std::vector<std::pair<std::uint32_t, QString>> &values);

private:
    template <typename Values, typename IndexOf, typename TextOf>
    PackedIndexValues packRun(const Values &values, IndexOf indexOf, TextOf textOf);
    // A text of the units that write puts in place: in the current block (a new one when it
    // has not room enough), sharing it.
    template <typename Write>
    QString place(qsizetype units, Write write);

    // The block being filled; the arena's reference to it goes when a new one starts.
    QString block_;
    qsizetype used_ = 0;
    qsizetype nextBlock_ = kFirstBlock;

    // Blocks grow from a small first one (a box of a few records keeps a few hundred bytes)
    // to kLargestBlock characters; a text of more than a quarter of that gets a block of its own.
    static constexpr qsizetype kFirstBlock = 256;
    static constexpr qsizetype kLargestBlock = 32 * 1024;
};

} // namespace quillomar
