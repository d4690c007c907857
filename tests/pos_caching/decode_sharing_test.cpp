// Opening a box shares repeated texts and nested records between records. What is read must
// still be exactly what was written: look-alike values stay apart, and each key keeps its own
// record.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/decode_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

namespace quillomar::test {
namespace {

// A long name that differs from its look-alikes in one character away from the start, middle
// and end of the record's bytes (what the record hash samples).
QString lookAlikeName(int variant)
{
    QString name(120, QLatin1Char('n'));
    name[40] = QChar(u'a' + variant);
    return name;
}

// Texts around the sharing limits: empty, exactly at and one past the longest shared length,
// non-ASCII, and short texts that repeat.
std::vector<QString> edgeTexts()
{
    return {QString(),
            QString(int(DecodeCache::kMaxSharedText), QLatin1Char('x')),
            QString(int(DecodeCache::kMaxSharedText) + 1, QLatin1Char('x')),
            QStringLiteral("شاي أخضر"),
            QStringLiteral("Tea"),
            QStringLiteral("Tee"),
            QStringLiteral("1")};
}

std::shared_ptr<const TicketRecord> ticket(int i)
{
    const auto texts = edgeTexts();
    auto t = std::make_shared<TicketRecord>();
    t->number = i % 3 == 0 ? texts[std::size_t(i) % texts.size()] : QStringLiteral("T-%1").arg(i);
    t->brands = {brand(QStringLiteral("1"), QStringLiteral("House")),
                 brand(QStringLiteral("2"), lookAlikeName(i % 4)),
                 brand(QStringLiteral("%1").arg(i), texts[std::size_t(i) % texts.size()])};
    t->paid = i % 2 == 0;
    return t;
}

class DecodeSharingTest : public ::testing::TestWithParam<int> {};

TEST_P(DecodeSharingTest, ReadsBackExactlyWhatWasWrittenAndSharesTheRepeats)
{
    const int count = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("boxes.sqlite3"));
    const auto registry = testRegistry();
    {
        auto db = BoxDatabase::open(file, registry);
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0')), ticket(i)});
        // Two keys with the very same bytes.
        entries.push_back({QStringLiteral("twin-a"), ticket(6)});
        entries.push_back({QStringLiteral("twin-b"), ticket(6)});
        db->openBox(QStringLiteral("tickets"), TicketRecord::kTypeId).putAll(entries);
    }
    auto db = BoxDatabase::open(file, registry);
    Box &box = db->openBox(QStringLiteral("tickets"), TicketRecord::kTypeId);
    ASSERT_EQ(box.length(), count + 2);

    std::set<const BrandList *> houses;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto read = box.get<TicketRecord>(QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0')));
        const auto written = ticket(i);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->number, written->number);
        EXPECT_EQ(read->paid, written->paid);
        ASSERT_EQ(read->brands.size(), 3u);
        for (std::size_t b = 0; b < 3; ++b) {
            EXPECT_EQ(read->brands[b]->id, written->brands[b]->id);
            EXPECT_EQ(read->brands[b]->name, written->brands[b]->name);
        }
        houses.insert(read->brands[0].get());
    }
    // The brand every ticket carries is held a few times at most, not once per ticket.
    EXPECT_LT(houses.size(), 20u);

    const auto a = box.get<TicketRecord>(QStringLiteral("twin-a"));
    const auto b = box.get<TicketRecord>(QStringLiteral("twin-b"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->storedKey(), BoxKey(QStringLiteral("twin-a")));
    EXPECT_EQ(b->storedKey(), BoxKey(QStringLiteral("twin-b")));
    EXPECT_TRUE(db->quarantinedRecords().empty());
}

// A box small enough to decode on the opening thread, and one large enough for the pool.
INSTANTIATE_TEST_SUITE_P(BoxSizes, DecodeSharingTest, ::testing::Values(300, 5000));

} // namespace
} // namespace quillomar::test
