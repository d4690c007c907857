/*
 * Checks the generated version 1, 4 and 7 identifiers by cutting their text at fixed positions and
 * reading the hex fields back as numbers. The free functions take their time from the current
 * Clock, which the fixture replaces with a fake one, while the generator classes are given the
 * milliseconds directly. This lets the tests hold time still, step it back or move it on, and then
 * compare time fields and order exactly.
 */
#include "runtime/clock.h"
#include "utils/uuid.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace quillomar {
namespace {

// Group 1 is the version digit and group 2 the digit that carries the variant; upper-case hex does
// not match.
const QRegularExpression kUuidForm(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-([0-9a-f])[0-9a-f]{3}-([0-9a-f])[0-9a-f]{3}-[0-9a-f]{12}$"));

// The version nibble and whether the variant bits are 10 (RFC 9562).
void expectVersion(const QString &uuid, char version)
{
    const QRegularExpressionMatch m = kUuidForm.match(uuid);
    // A failed ASSERT leaves just this helper, which is enough to keep the empty captures of a
    // failed match from the checks below; contains() is true for an empty string.
    ASSERT_TRUE(m.hasMatch()) << uuid.toStdString();
    EXPECT_EQ(m.captured(1), QString(QLatin1Char(version))) << uuid.toStdString();
    // Top bits 10 leave 1000 to 1011, which are the digits 8, 9, a and b.
    EXPECT_TRUE(QStringLiteral("89ab").contains(m.captured(2))) << uuid.toStdString();
}

quint64 hexValue(const QString &hex)
{
    return hex.toULongLong(nullptr, 16);
}

class UuidTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&clock); }
    // The clock is withdrawn while the member still exists, as the fixture is destroyed after
    // TearDown.
    void TearDown() override { Clock::setCurrent(nullptr); }
    FakeClock clock{QDateTime::fromMSecsSinceEpoch(1767600000123LL, Qt::UTC)};
};

TEST_F(UuidTest, VersionAndVariantBits)
{
    // A random digit would pass the variant check 4 times in 16, so a single round would prove
    // little.
    for (int i = 0; i < 50; ++i) {
        expectVersion(uuidV4(), '4');
        expectVersion(uuidV1(), '1');
        expectVersion(uuidV7(), '7');
    }
}

TEST_F(UuidTest, V7CarriesTheUnixMillisecondsAndSortsInCreationOrder)
{
    const QString first = uuidV7();
    // The first 12 hex digits are the 48-bit time; mid(9, 4) steps over the dash at index 8.
    EXPECT_EQ(hexValue(first.left(8) + first.mid(9, 4)), 1767600000123ULL);

    // Many in one millisecond, then a clock that steps back, then a later millisecond.
    QStringList made{first};
    for (int i = 0; i < 2000; ++i)
        made << uuidV7();
    // The clock goes back 123 ms, yet the next two identifiers must still sort after those already
    // made.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1767600000000LL, Qt::UTC));
    made << uuidV7() << uuidV7();
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1767600001000LL, Qt::UTC));
    made << uuidV7();
    // Text order equals numeric order here because the form has a fixed length and lower-case
    // digits.
    for (int i = 1; i < made.size(); ++i)
        ASSERT_LT(made[i - 1], made[i]) << i;
    EXPECT_EQ(hexValue(made.last().left(8) + made.last().mid(9, 4)), 1767600001000ULL);
}

TEST_F(UuidTest, V7StaysOrderedThroughALongRunInOneMillisecond)
{
    UuidV7Generator generator;
    QString previous = generator.next(5000);
    for (int i = 0; i < 100000; ++i) {
        const QString next = generator.next(5000);
        ASSERT_LT(previous, next);
        previous = next;
    }
    // The time field has not moved on, so the order of all 100001 identifiers came from the bits
    // behind it.
    EXPECT_EQ(hexValue(previous.left(8) + previous.mid(9, 4)), 5000ULL);
}

TEST_F(UuidTest, V1CarriesGregorianTicksAndARandomMulticastNode)
{
    const QString uuid = uuidV1();
    const quint64 timeLow = hexValue(uuid.left(8));
    const quint64 timeMid = hexValue(uuid.mid(9, 4));
    // The mask drops the version digit: 0x1234 would leave 0x234.
    const quint64 timeHigh = hexValue(uuid.mid(14, 4)) & 0x0FFF;
    const quint64 ticks = (timeHigh << 48) | (timeMid << 32) | timeLow;
    // Ticks are 100 ns long, so 10000 make a millisecond and the division drops any ticks within
    // it.
    EXPECT_EQ(ticks / 10000, 1767600000123ULL + 12219292800000ULL); // since 1582-10-15
    EXPECT_TRUE(hexValue(uuid.mid(24, 2)) & 0x01) << "multicast bit of the node";

    // Identifiers within one millisecond stay distinct and their times keep increasing.
    UuidV1Generator generator;
    quint64 previousTicks = 0;
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        // The time passed in stays at 1000 ms, so the generator itself must move the ticks on; one
        // millisecond has room for 10000.
        const QString u = generator.next(1000);
        const quint64 t = ((hexValue(u.mid(14, 4)) & 0x0FFF) << 48) | (hexValue(u.mid(9, 4)) << 32)
                          | hexValue(u.left(8));
        ASSERT_GT(t, previousTicks);
        previousTicks = t;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 1000);
}

} // namespace
} // namespace quillomar
