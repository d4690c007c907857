#include "packages/pos_caching/decode_cache.h"

#include <cstring>

namespace quillomar {

namespace {

std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

std::uint64_t word(const std::uint8_t *bytes, std::size_t size)
{
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, size < 8 ? size : 8);
    return w;
}

// A hash of a short text, eight bytes at a time.
std::uint64_t hashText(const std::uint8_t *bytes, std::size_t size)
{
    std::uint64_t h = size * 0x9e3779b97f4a7c15ull;
    for (std::size_t at = 0; at < size; at += 8)
        h = mix(h ^ word(bytes + at, size - at));
    return h;
}

// A hash of a record's bytes from its size and three samples: the start (the type's first
// fields, usually its id), the middle and the end. Records that agree on all of them but
// differ elsewhere share a slot and are told apart by the full comparison.
std::uint64_t hashRecord(int typeId, const std::uint8_t *bytes, std::size_t size)
{
    std::uint64_t h = mix(std::uint64_t(typeId) << 32 ^ size);
    const auto sample = [&](std::size_t from) {
        for (std::size_t at = from; at < size && at < from + 32; at += 8)
            h = mix(h ^ word(bytes + at, size - at));
    };
    sample(0);
    if (size > 32)
        sample(size / 2);
    if (size > 64)
        sample(size - 32);
    return h;
}

} // namespace

QString decodeUtf8Text(const std::uint8_t *utf8, std::uint32_t length)
{
    // Most stored texts are ASCII, which converts faster as Latin-1 (the same code points).
    std::uint8_t high = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        high |= utf8[i];
    const char *chars = reinterpret_cast<const char *>(utf8);
    return high < 0x80 ? QString::fromLatin1(chars, qsizetype(length))
                       : QString::fromUtf8(chars, qsizetype(length));
}

DecodeCache::DecodeCache()
    : textProbes_(kTextSlots), textEntries_(kTextSlots), records_(kRecordSlots)
{
}

DecodeCache::~DecodeCache() = default;

QString DecodeCache::text(const std::uint8_t *utf8, std::uint32_t length)
{
    if (length == 0 || length > kMaxSharedText)
        return decodeUtf8Text(utf8, length);
    const std::uint64_t hash = hashText(utf8, length);
    const std::size_t index = hash % kTextSlots;
    TextProbe &probe = textProbes_[index];
    const auto shortHash = std::uint32_t(hash >> 32);
    if (probe.hash == shortHash && probe.length == length) {
        TextEntry &entry = textEntries_[index];
        if (!probe.kept) {
            // Seen a second time: worth keeping.
            std::memcpy(entry.bytes, utf8, length);
            entry.text = decodeUtf8Text(utf8, length);
            probe.kept = true;
            return entry.text;
        }
        if (std::memcmp(entry.bytes, utf8, length) == 0) {
            if (probe.hits < kKeep)
                ++probe.hits;
            return entry.text;
        }
    }
    if (probe.hits > 0) {
        --probe.hits; // a text that keeps coming back keeps its slot
    } else {
        probe.hash = shortHash;
        probe.length = std::uint8_t(length);
        probe.kept = false;
    }
    return decodeUtf8Text(utf8, length);
}

RecordPtr DecodeCache::findRecord(int typeId, const std::uint8_t *bytes, std::size_t size,
                                  std::uint64_t &hash)
{
    if (size > kMaxSharedRecord)
        return nullptr;
    hash = hashRecord(typeId, bytes, size);
    RecordSlot &slot = records_[hash % kRecordSlots];
    if (slot.kept && slot.hash == hash && slot.typeId == typeId && slot.bytes.size() == size
        && std::memcmp(slot.bytes.data(), bytes, size) == 0) {
        if (slot.hits < kKeep)
            ++slot.hits;
        return slot.record;
    }
    return nullptr;
}

void DecodeCache::keepRecord(std::uint64_t hash, int typeId, const std::uint8_t *bytes,
                             std::size_t size, RecordPtr record)
{
    if (size > kMaxSharedRecord || !record)
        return;
    RecordSlot &slot = records_[hash % kRecordSlots];
    if (slot.hash == hash && !slot.kept) {
        // Seen a second time: worth keeping.
        slot.kept = true;
        slot.typeId = typeId;
        slot.bytes.assign(reinterpret_cast<const char *>(bytes), size); // reuses the slot's room
        slot.record = std::move(record);
        return;
    }
    if (slot.hits > 0) {
        --slot.hits; // a record that keeps coming back keeps its slot
        return;
    }
    slot.hash = hash;
    slot.kept = false;
}

} // namespace quillomar
