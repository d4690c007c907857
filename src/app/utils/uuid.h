#pragma once

#include <QString>

#include <cstdint>

namespace quillomar {

// UUIDs in their usual text form: 36 lower-case characters with hyphens, no braces (RFC 9562).

// Random (version 4): identifiers of contacts and shift-drawer operations created offline.
QString uuidV4();

// Time-based (version 1): identifiers of cart lines. The time is the current clock
// (Clock::current()) in 100 ns steps since 1582-10-15, strictly increasing within the process;
// the node is a random 48-bit value with the multicast bit set (RFC 9562, 6.10), so no
// network card address leaves the device.
QString uuidV1();

// Time-ordered (version 7): identifiers of products created offline. The first 48 bits are
// the Unix time in milliseconds from the current clock; identifiers made by this process sort
// (as text or as bytes) in the order they were made, even within one millisecond or when the
// clock steps back.
QString uuidV7();

// The generators behind uuidV1 and uuidV7, with the time passed in (tests, and callers with a
// clock of their own). Each keeps the state that makes its output monotonic.
class UuidV1Generator {
public:
    UuidV1Generator();
    QString next(std::int64_t unixMs);

private:
    std::uint64_t lastTicks_ = 0;
    std::uint16_t clockSequence_;
    std::uint64_t node_;
};

class UuidV7Generator {
public:
    QString next(std::int64_t unixMs);

private:
    std::int64_t lastMs_ = -1;
    std::uint64_t counter_ = 0; // 42 bits: rand_a (12) and the top 30 bits of rand_b
};

} // namespace quillomar
