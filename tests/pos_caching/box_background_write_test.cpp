// A background write (BoxDatabase::writeInBackground): its SQLite work on the writer thread, all
// of it or none of it on disk, the boxes taking its changes all at once, reads and a close
// during it waiting for it.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <vector>

namespace quillomar::test {
namespace {

BoxIndex brandNameIndex()
{
    return {QStringLiteral("name"), [](const BoxKey &, const StoredObject &record) {
                const auto &brand = dynamic_cast<const BrandList &>(record);
                return brand.name ? BoxIndex::Values{*brand.name} : BoxIndex::Values{};
            }};
}

QString keyOf(int i)
{
    return QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
}

class BackgroundWriteTest : public BoxFileTest {
protected:
    Box &brands() { return db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId, {brandNameIndex()}); }

    // Old brands k0000 to k0009 named "Old".
    void putOldBrands()
    {
        Box &box = brands();
        db_->transaction([&] {
            for (int i = 0; i < 10; ++i)
                box.put(BoxKey(keyOf(i)), brand(keyOf(i), QStringLiteral("Old")));
        });
    }

    // New brands k0005 to k0005+count-1 named "New" (replacing k0005 to k0009), and the
    // deletion of k0000 and k0001.
    BoxWriteBatch newBrands(int count)
    {
        Box &box = brands();
        BoxWriteBatch batch;
        for (int i = 5; i < 5 + count; ++i) {
            const BoxKey key(keyOf(i));
            batch.put(box, key, box.recordPreparer()->prepare(key, *brand(keyOf(i), QStringLiteral("New"))));
        }
        batch.remove(box, BoxKey(keyOf(0)));
        batch.remove(box, BoxKey(keyOf(1)));
        return batch;
    }

    std::vector<BoxKey> keysNamed(const char *name)
    {
        return brands().indexKeys(QStringLiteral("name"), QString::fromLatin1(name));
    }

    static std::vector<BoxKey> keyRange(int from, int to)
    {
        std::vector<BoxKey> keys;
        for (int i = from; i < to; ++i)
            keys.emplace_back(keyOf(i));
        return keys;
    }

    // The box holds the old brands only, in memory and in the file.
    void expectOldBrands()
    {
        EXPECT_EQ(brands().keys(), keyRange(0, 10));
        EXPECT_EQ(keysNamed("Old"), keyRange(0, 10));
        EXPECT_TRUE(keysNamed("New").empty());
        for (const auto &key : keyRange(0, 10))
            EXPECT_EQ(brands().get<BrandList>(key)->name, QStringLiteral("Old"));
    }
};

// A write that fails halfway (the file refuses one row in the middle) leaves the boxes and the
// file as they were, indexes included, and the database takes the next write.
TEST_F(BackgroundWriteTest, AFailedWriteLeavesTheBoxesAndTheFileAsTheyWere)
{
    putOldBrands();
    db_.reset();
    rawSql(file_, "CREATE TRIGGER refuse BEFORE INSERT ON " + boxTableOf(file_, "brand_list") + " WHEN NEW.key = '"
                      + keyOf(50).toStdString() + "' BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    reopen();
    EXPECT_FALSE(keysNamed("Old").empty()) << "the index is built before the write";

    try {
        runTaskOrThrow(db_->writeInBackground(newBrands(100)));
        ADD_FAILURE() << "the write should fail";
    } catch (const BoxError &error) {
        EXPECT_NE(std::string(error.what()).find("disk trouble"), std::string::npos) << error.what();
    }
    expectOldBrands();
    reopen();
    expectOldBrands();
    EXPECT_EQ(db_->integrityCheck(), QStringLiteral("ok"));

    // The next write goes through.
    runTaskOrThrow(db_->writeInBackground(newBrands(10)));
    EXPECT_EQ(brands().keys(), keyRange(2, 15));
    EXPECT_EQ(keysNamed("Old"), keyRange(2, 5));
    EXPECT_EQ(keysNamed("New"), keyRange(5, 15));
}

// Until a write is taken in, the boxes answer as before it; a record read waits for it and
// finds all of it, and so does everything after.
TEST_F(BackgroundWriteTest, AReadDuringTheWriteWaitsForAllOfIt)
{
    putOldBrands();
    EXPECT_EQ(keysNamed("Old"), keyRange(0, 10)) << "built before the write";
    // Large enough that the box rebuilds its index afterwards instead of taking a pair at a time.
    QCoro::Task<> writing = db_->writeInBackground(newBrands(1200));
    EXPECT_EQ(brands().length(), 10) << "not yet taken in";
    EXPECT_EQ(keysNamed("Old"), keyRange(0, 10)) << "not yet taken in";
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(7)))->name, QStringLiteral("New"));
    EXPECT_EQ(brands().length(), 1203);
    EXPECT_FALSE(brands().containsKey(BoxKey(keyOf(0))));
    EXPECT_EQ(keysNamed("New"), keyRange(5, 1205));
    EXPECT_EQ(keysNamed("Old"), keyRange(2, 5));
    runTaskOrThrow(std::move(writing));
    EXPECT_EQ(brands().length(), 1203);
    // A put right after a write waits for it too (one transaction at a time on the file).
    QCoro::Task<> second = db_->writeInBackground(newBrands(1));
    brands().put(BoxKey(QStringLiteral("late")), brand(QStringLiteral("late"), QStringLiteral("Late")));
    runTaskOrThrow(std::move(second));
    EXPECT_EQ(brands().length(), 1204);
    EXPECT_EQ(keysNamed("Late"), std::vector<BoxKey>{BoxKey(QStringLiteral("late"))});
    reopen();
    EXPECT_EQ(brands().length(), 1204);
    EXPECT_EQ(keysNamed("New"), keyRange(5, 1205));
}

// A large write is taken in whole (its box's next content made on the writer thread): the box
// then holds what the same writes put one by one would leave (the last write of a key winning,
// deletions, untouched entries), answers its index alike, and a record held from before is
// still the one a read gives when the write left it alone.
TEST_F(BackgroundWriteTest, ALargeWriteTakenWholeLeavesWhatWritesOneByOneWould)
{
    putOldBrands();
    const auto untouched = brands().get<BrandList>(BoxKey(keyOf(3)));
    const auto replaced = brands().get<BrandList>(BoxKey(keyOf(7)));
    ASSERT_TRUE(untouched && replaced);
    BoxWriteBatch batch = newBrands(1500);
    Box &box = brands();
    // A key written twice: its last write wins.
    batch.put(box, BoxKey(keyOf(9)), box.recordPreparer()->prepare(BoxKey(keyOf(9)), *brand(keyOf(9), QStringLiteral("Again"))));
    // A key deleted after it was written, and a key written after it was deleted.
    batch.remove(box, BoxKey(keyOf(600)));
    batch.put(box, BoxKey(keyOf(1)), box.recordPreparer()->prepare(BoxKey(keyOf(1)), *brand(keyOf(1), QStringLiteral("Back"))));
    runTaskOrThrow(db_->writeInBackground(std::move(batch)));

    std::vector<BoxKey> expected = keyRange(1, 600);
    const auto rest = keyRange(601, 1505);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(brands().keys(), expected);
    EXPECT_EQ(brands().length(), qsizetype(expected.size()));
    EXPECT_EQ(keysNamed("Old"), keyRange(2, 5));
    EXPECT_EQ(keysNamed("Again"), std::vector<BoxKey>{BoxKey(keyOf(9))});
    EXPECT_EQ(keysNamed("Back"), std::vector<BoxKey>{BoxKey(keyOf(1))});
    EXPECT_EQ(keysNamed("New").size(), expected.size() - 5);
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(3))), untouched) << "left alone: the same instance";
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(7)))->name, QStringLiteral("New"));
    EXPECT_NE(brands().get<BrandList>(BoxKey(keyOf(7))), replaced);
    EXPECT_EQ(replaced->name, QStringLiteral("Old")) << "a record held keeps its values";
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(600))), nullptr);

    // The file holds the same, and the next write and put build on it.
    brands().put(BoxKey(keyOf(2)), brand(keyOf(2), QStringLiteral("Late")));
    reopen();
    EXPECT_EQ(brands().keys(), expected);
    EXPECT_EQ(keysNamed("Late"), std::vector<BoxKey>{BoxKey(keyOf(2))});
    EXPECT_EQ(keysNamed("Again"), std::vector<BoxKey>{BoxKey(keyOf(9))});
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(1)))->name, QStringLiteral("Back"));
}

// A record written again with the same index values keeps the very texts the box handed out
// for them (a reader that kept them, as the catalogue does, tells by their address that nothing
// changed); a changed value gets a new text. So for every way a record is written.
TEST_F(BackgroundWriteTest, ARecordWrittenAgainUnchangedKeepsItsIndexTexts)
{
    enum class Way { put, putPrepared, smallBackgroundWrite, largeBackgroundWrite };
    const struct {
        const char *name;
        Way way;
    } cases[] = {
        {"put", Way::put},
        {"prepared put", Way::putPrepared},
        {"small background write", Way::smallBackgroundWrite},
        {"large background write (the box's content made anew)", Way::largeBackgroundWrite},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        brands().clear();
        putOldBrands();
        const auto textOf = [this](int i) {
            QString found;
            brands().forEachIndexValue(QStringLiteral("name"), [&](const BoxKey &key, const QString &text) {
                if (key == BoxKey(keyOf(i)))
                    found = text;
            });
            return found;
        };
        const QString unchanged = textOf(3);
        const QString changed = textOf(4);
        ASSERT_EQ(unchanged, QStringLiteral("Old"));

        Box &box = brands();
        const auto write = [&](int i, const QString &name) {
            const BoxKey key(keyOf(i));
            return std::make_pair(key, brand(keyOf(i), name));
        };
        std::vector<std::pair<BoxKey, std::shared_ptr<const BrandList>>> writes{write(3, QStringLiteral("Old")),
                                                                          write(4, QStringLiteral("Changed"))};
        if (c.way == Way::largeBackgroundWrite) {
            for (int i = 10; i < 1510; ++i)
                writes.push_back(write(i, QStringLiteral("New")));
        }
        switch (c.way) {
        case Way::put:
            for (const auto &[key, record] : writes)
                box.put(key, record);
            break;
        case Way::putPrepared:
            for (const auto &[key, record] : writes)
                box.putPrepared(key, box.recordPreparer()->prepare(key, *record));
            break;
        case Way::smallBackgroundWrite:
        case Way::largeBackgroundWrite: {
            BoxWriteBatch batch;
            for (const auto &[key, record] : writes)
                batch.put(box, key, box.recordPreparer()->prepare(key, *record));
            runTaskOrThrow(db_->writeInBackground(std::move(batch)));
            break;
        }
        }

        EXPECT_EQ(textOf(3).constData(), unchanged.constData()) << "the very text kept";
        EXPECT_EQ(textOf(4), QStringLiteral("Changed"));
        EXPECT_NE(textOf(4).constData(), changed.constData());
        EXPECT_EQ(keysNamed("Old"), (std::vector<BoxKey>{BoxKey(keyOf(0)), BoxKey(keyOf(1)), BoxKey(keyOf(2)),
                                                         BoxKey(keyOf(3)), BoxKey(keyOf(5)), BoxKey(keyOf(6)),
                                                         BoxKey(keyOf(7)), BoxKey(keyOf(8)), BoxKey(keyOf(9))}));
        EXPECT_EQ(keysNamed("Changed"), std::vector<BoxKey>{BoxKey(keyOf(4))});
    }
    // What was kept reads back from the file as written.
    reopen();
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(3)))->name, QStringLiteral("Old"));
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(4)))->name, QStringLiteral("Changed"));
}

// The program quits while a large write runs: the close waits for it, so the file holds all of
// it, reads back whole through the index cache written at that close, and the write's caller,
// resumed after the close, ends without touching the closed database.
TEST_F(BackgroundWriteTest, AQuitDuringTheWriteKeepsAllOfIt)
{
    putOldBrands();
    QCoro::Task<> writing = db_->writeInBackground(newBrands(2000));
    db_.reset();
    runTaskOrThrow(std::move(writing));

    reopen();
    EXPECT_EQ(db_->integrityCheck(), QStringLiteral("ok"));
    EXPECT_EQ(brands().length(), 2003);
    EXPECT_EQ(keysNamed("New"), keyRange(5, 2005));
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(1999)))->name, QStringLiteral("New"));
    EXPECT_EQ(brands().get<BrandList>(BoxKey(keyOf(3)))->name, QStringLiteral("Old"));
}

} // namespace
} // namespace quillomar::test
