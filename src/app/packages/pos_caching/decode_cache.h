#pragma once

#include "packages/pos_caching/stored_object.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillomar {

// Shares what repeats while a box is read. A catalogue repeats itself: every product of a
// shop carries the same business id, the same handful of units, taxes and brands, the same
// flags and often the same timestamps. Decoding each repetition into its own text and its own
// nested record costs an allocation per value and most of the memory of an opened box.
//
// The cache keeps one text and one nested record per hash slot (a direct-mapped table), so
// its size is fixed whatever the box holds. A value is kept when it is seen a second time (the
// first sighting leaves only its hash), and a value that keeps coming back holds its slot, so
// the many values seen once (ids, codes, prices) pass through at the cost of a hash. A hit is
// checked byte for byte, so a shared value is exactly what its bytes decode to.
//
// Sharing nested records is sound because records are never changed after they are read and
// adapters read the same bytes into the same record. Records at the top of a box are never
// shared: each key keeps its own instance.
//
// One cache serves one thread at a time.
class DecodeCache {
public:
    // Longer texts are decoded each time (they are rarely repeated: names, descriptions).
    static constexpr std::uint32_t kMaxSharedText = 40;
    // Larger nested records are decoded each time.
    static constexpr std::size_t kMaxSharedRecord = 2048;

    DecodeCache();
    ~DecodeCache();
    DecodeCache(const DecodeCache &) = delete;
    DecodeCache &operator=(const DecodeCache &) = delete;

    // The text of the UTF-8 bytes, shared with its earlier occurrences while it stays in the
    // cache (texts longer than kMaxSharedText are always decoded anew).
    QString text(const std::uint8_t *utf8, std::uint32_t length);

    // The nested record of this type already read from exactly these bytes, or nullptr. Sets
    // hash for keepRecord.
    RecordPtr findRecord(int typeId, const std::uint8_t *bytes, std::size_t size,
                         std::uint64_t &hash);
    // Remembers the record read from these bytes (at most kMaxSharedRecord of them); hash is
    // what findRecord set for the same bytes.
    void keepRecord(std::uint64_t hash, int typeId, const std::uint8_t *bytes, std::size_t size,
                    RecordPtr record);

private:
    // What a look-up reads first, packed so that the probes of a whole table stay in the
    // processor's cache; the text itself is only touched on a likely hit or a replacement.
    struct TextProbe {
        std::uint32_t hash = 0;
        std::uint8_t length = 0; // 0: the slot is empty (the empty text is never kept)
        std::uint8_t hits = 0;
        bool kept = false; // the entry holds this text; otherwise it was seen once
    };
    struct TextEntry {
        char bytes[kMaxSharedText];
        QString text;
    };
    struct RecordSlot {
        std::uint64_t hash = 0;
        std::uint8_t hits = 0;
        bool kept = false; // bytes and record are of this hash; otherwise it was seen once
        int typeId = -1;
        std::string bytes;
        RecordPtr record;
    };

    static constexpr std::size_t kTextSlots = 2048;
    static constexpr std::size_t kRecordSlots = 1024;
    static constexpr std::uint8_t kKeep = 3;

    std::vector<TextProbe> textProbes_;
    std::vector<TextEntry> textEntries_;
    std::vector<RecordSlot> records_;
};

// Text conversion as every reader does it: ASCII through the quicker Latin-1 path.
QString decodeUtf8Text(const std::uint8_t *utf8, std::uint32_t length);

} // namespace quillomar
