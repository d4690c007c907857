#include "utils/uuid.h"

#include "runtime/clock.h"

#include <QRandomGenerator>
#include <QUuid>

namespace quillomar {

namespace {

// 100 ns intervals between 1582-10-15 (the Gregorian reform) and 1970-01-01.
constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000ULL;
constexpr std::uint64_t kCounterBits = 42;
constexpr std::uint64_t kCounterMax = (1ULL << kCounterBits) - 1;

QRandomGenerator &random()
{
    return *QRandomGenerator::system();
}

// The 16 bytes (as two 64-bit halves) in the 8-4-4-4-12 text form.
QString format(std::uint64_t hi, std::uint64_t lo)
{
    static const char *hex = "0123456789abcdef";
    char out[36];
    int pos = 0;
    auto put = [&](std::uint64_t word, int nibbles, int skipNibbles) {
        for (int i = 0; i < nibbles; ++i) {
            const int shift = 60 - 4 * (skipNibbles + i);
            out[pos++] = hex[(word >> shift) & 0xF];
        }
    };
    put(hi, 8, 0);
    out[pos++] = '-';
    put(hi, 4, 8);
    out[pos++] = '-';
    put(hi, 4, 12);
    out[pos++] = '-';
    put(lo, 4, 0);
    out[pos++] = '-';
    put(lo, 12, 4);
    return QString::fromLatin1(out, 36);
}

std::int64_t nowMs()
{
    return Clock::current().now().toMSecsSinceEpoch();
}

} // namespace

QString uuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

UuidV1Generator::UuidV1Generator()
    : clockSequence_(static_cast<std::uint16_t>(random().generate() & 0x3FFF)),
      node_(random().generate64() & 0xFFFFFFFFFFFFULL)
{
    node_ |= 0x010000000000ULL; // multicast bit of the first octet: not a hardware address
}

QString UuidV1Generator::next(std::int64_t unixMs)
{
    std::uint64_t ticks = static_cast<std::uint64_t>(unixMs) * 10000ULL + kGregorianOffset;
    // The clock gives milliseconds; the 100 ns steps in between count identifiers made within
    // the same millisecond, so every identifier of the process is distinct and increasing.
    if (ticks <= lastTicks_)
        ticks = lastTicks_ + 1;
    lastTicks_ = ticks;
    ticks &= 0x0FFFFFFFFFFFFFFFULL;

    const std::uint64_t timeLow = ticks & 0xFFFFFFFFULL;
    const std::uint64_t timeMid = (ticks >> 32) & 0xFFFFULL;
    const std::uint64_t timeHigh = (ticks >> 48) & 0x0FFFULL;
    const std::uint64_t hi = (timeLow << 32) | (timeMid << 16) | 0x1000ULL | timeHigh;
    const std::uint64_t lo = (static_cast<std::uint64_t>(0x8000 | clockSequence_) << 48) | node_;
    return format(hi, lo);
}

QString UuidV7Generator::next(std::int64_t unixMs)
{
    // A 42-bit counter in rand_a and the top of rand_b (RFC 9562, 6.2 method 1), seeded at
    // random for each new millisecond with its top bit clear so that it has room to grow.
    if (unixMs > lastMs_) {
        lastMs_ = unixMs;
        counter_ = random().generate64() & (kCounterMax >> 1);
    } else if (counter_ < kCounterMax) {
        ++counter_; // same millisecond, or the clock stepped back: keep counting
    } else {
        ++lastMs_; // counter exhausted: borrow the next millisecond
        counter_ = random().generate64() & (kCounterMax >> 1);
    }
    const std::uint64_t ms = static_cast<std::uint64_t>(lastMs_) & 0xFFFFFFFFFFFFULL;
    const std::uint64_t randA = counter_ >> 30;                 // 12 bits
    const std::uint64_t counterLow = counter_ & 0x3FFFFFFFULL;  // 30 bits
    const std::uint64_t tail = random().generate() & 0xFFFFFFFFULL; // 32 random bits
    const std::uint64_t hi = (ms << 16) | 0x7000ULL | randA;
    const std::uint64_t lo = 0x8000000000000000ULL | (counterLow << 32) | tail;
    return format(hi, lo);
}

QString uuidV1()
{
    static UuidV1Generator generator;
    return generator.next(nowMs());
}

QString uuidV7()
{
    static UuidV7Generator generator;
    return generator.next(nowMs());
}

} // namespace quillomar
