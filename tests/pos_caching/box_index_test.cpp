// A box's indexes: values derived from each record, kept right by every write, undone with a
// failed transaction, computed again when the box is opened.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/staging_arena.h"
#include "packages/pos_caching/typed_walks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <set>
#include <thread>

namespace quillomar::test {
namespace {

// A brand's name, and every word of its description (a record may give several values, and
// the same value twice).
BoxIndex nameIndex()
{
    return {QStringLiteral("name"), [](const BoxKey &, const StoredObject &record) {
                const auto &brand = dynamic_cast<const BrandList &>(record);
                return brand.name ? BoxIndex::Values{*brand.name} : BoxIndex::Values{};
            }};
}
BoxIndex wordIndex()
{
    return {QStringLiteral("word"), [](const BoxKey &, const StoredObject &record) {
                const auto &brand = dynamic_cast<const BrandList &>(record);
                BoxIndex::Values words;
                if (brand.description) {
                    for (const auto &word : brand.description->split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        words.push_back(word);
                }
                return words;
            }};
}

class BoxIndexTest : public BoxFileTest {
protected:
    Box &brands()
    {
        return db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId,
                            {nameIndex(), wordIndex()});
    }

    // What each index should hold, worked out by reading every record of the box.
    static std::map<QString, std::map<QString, std::vector<BoxKey>>> scanned(const Box &box)
    {
        std::map<QString, std::map<QString, std::vector<BoxKey>>> out;
        for (const auto &index : {nameIndex(), wordIndex()}) {
            auto &values = out[index.name];
            box.forEachRecord([&](const BoxKey &key, const RecordPtr &record) {
                for (const auto &value : index.values(key, *record)) {
                    auto &keys = values[value];
                    if (keys.empty() || keys.back() != key)
                        keys.push_back(key);
                }
            });
        }
        return out;
    }
    // The box's indexes agree with its records for every value in probes (values that were
    // ever given, so that a value left behind by a write shows up too).
    void expectIndexesMatchRecords(const Box &box, const std::set<QString> &probes)
    {
        const auto expected = scanned(box);
        for (const auto &[index, values] : expected) {
            for (const auto &probe : probes) {
                SCOPED_TRACE(index.toStdString() + " " + probe.toStdString());
                const auto found = values.find(probe);
                const std::vector<BoxKey> keys =
                    found == values.end() ? std::vector<BoxKey>{} : found->second;
                EXPECT_EQ(box.indexKeys(index, probe), keys);
                EXPECT_EQ(box.indexCount(index, probe), qsizetype(keys.size()));
                EXPECT_EQ(box.indexContains(index, probe), !keys.empty());
            }
        }
    }

};

TEST_F(BoxIndexTest, IndexesFollowEveryWriteRollbackAndReopen)
{
    const std::set<QString> probes = {
        QStringLiteral("Tea"), QStringLiteral("Coffee"), QStringLiteral("Juice"),
        QStringLiteral("hot"), QStringLiteral("cold"), QStringLiteral("sweet"),
        QStringLiteral("green"), QString()};
    struct Step {
        const char *what;
        std::function<void(Box &)> write;
        bool fails = false;
    };
    const auto put = [](const char *key, const char *name, const char *description) {
        return [=](Box &box) {
            box.put(QString::fromUtf8(key),
                    brand(QString::fromUtf8(key), name ? std::optional(QString::fromUtf8(name)) : std::nullopt,
                          description ? std::optional(QString::fromUtf8(description)) : std::nullopt));
        };
    };
    const std::vector<Step> steps = {
        {"first records", [&](Box &box) {
             put("a", "Tea", "hot green hot")(box);
             put("b", "Coffee", "hot")(box);
             put("c", "Tea", "cold sweet")(box);
             box.put(BoxKey(7u), brand(QStringLiteral("n7"), QStringLiteral("Juice"), QStringLiteral("cold")));
         }},
        {"an overwrite that changes every value", put("a", "Juice", "sweet")},
        {"an overwrite that keeps them", put("b", "Coffee", "hot")},
        {"a record that gives nothing", put("d", nullptr, nullptr)},
        {"a delete", [](Box &box) { box.deleteKey(QStringLiteral("c")); }},
        {"deleting keys some of which are absent",
         [](Box &box) { box.deleteKeys({QStringLiteral("zz"), BoxKey(7u)}); }},
        {"a failed transaction of puts, deletes and a clear",
         [&](Box &box) {
             db_->transaction([&] {
                 put("e", "Tea", "green")(box);
                 put("b", "Coffee", "cold")(box);
                 box.deleteKey(QStringLiteral("b"));
                 box.clear(); // "a" is left to the clear alone
                 put("b", "Tea", "hot")(box);
                 EXPECT_EQ(box.indexKeys(QStringLiteral("word"), QStringLiteral("hot")),
                           std::vector<BoxKey>{QStringLiteral("b")});
                 throw std::runtime_error("stop");
             });
         },
         true},
        {"a committed transaction", [&](Box &box) {
             db_->transaction([&] {
                 box.clear();
                 put("x", "Tea", "hot cold")(box);
                 put("y", "Coffee", "green")(box);
             });
         }},
        {"a clear", [](Box &box) { box.clear(); }},
        {"records after the clear", put("z", "Tea", "sweet")},
    };
    // An index is built when first asked; every other step writes to a box just opened,
    // whose indexes are not built yet.
    bool reopened = true;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.fails)
            EXPECT_THROW(step.write(brands()), std::runtime_error);
        else
            step.write(brands());
        expectIndexesMatchRecords(brands(), probes);
        reopened = !reopened;
        if (reopened)
            reopen();
    }
    reopen();
    expectIndexesMatchRecords(brands(), probes);
    EXPECT_EQ(brands().indexKeys(QStringLiteral("name"), QStringLiteral("Tea")),
              std::vector<BoxKey>{QStringLiteral("z")});
}

// A box large enough to be decoded on the thread pool while it opens.
TEST_F(BoxIndexTest, ALargeBoxIndexesEveryRecordWhenOpened)
{
    Box &written = brands();
    db_->transaction([&] {
        for (int i = 0; i < 2500; ++i) {
            const QString key = QString::number(i);
            written.put(key, brand(key, QStringLiteral("Brand %1").arg(i % 1000),
                                    i % 2 ? QStringLiteral("odd") : QStringLiteral("even")));
        }
    });
    reopen();
    const Box &box = brands();
    EXPECT_EQ(box.indexCount(QStringLiteral("word"), QStringLiteral("odd")), 1250);
    EXPECT_EQ(box.indexKeys(QStringLiteral("name"), QStringLiteral("Brand 7")),
              (std::vector<BoxKey>{QStringLiteral("1007"), QStringLiteral("2007"),
                                   QStringLiteral("7")}));
    expectIndexesMatchRecords(box, {QStringLiteral("Brand 0"), QStringLiteral("Brand 999"),
                                    QStringLiteral("even"), QStringLiteral("Brand 1000")});
}

// A typed index reads only the records of its kind, and a typed walk hands out only those, as
// the records themselves or as shared records a caller may keep.
TEST_F(BoxIndexTest, ATypedIndexAndWalkSeeOnlyTheirKind)
{
    const BoxIndex named = typedIndex<BrandList>(QStringLiteral("name"), [](const BoxKey &, const BrandList &b) {
        return b.name ? BoxIndex::Values{*b.name} : BoxIndex::Values{};
    });
    EXPECT_EQ(named.values(BoxKey(QStringLiteral("a")), *brand(QStringLiteral("a"), QStringLiteral("Tea"))),
              BoxIndex::Values{QStringLiteral("Tea")});
    TicketRecord ticket;
    ticket.number = QStringLiteral("T-1");
    EXPECT_TRUE(named.values(BoxKey(QStringLiteral("t")), ticket).empty());

    Box &box = db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId, {named});
    box.put(QStringLiteral("a"), brand(QStringLiteral("a"), QStringLiteral("Tea")));
    box.put(QStringLiteral("b"), brand(QStringLiteral("b"), QStringLiteral("Coffee")));
    EXPECT_EQ(box.indexKeys(QStringLiteral("name"), QStringLiteral("Coffee")),
              std::vector<BoxKey>{BoxKey(QStringLiteral("b"))});
    std::vector<std::shared_ptr<const BrandList>> kept;
    forEachSharedOf<BrandList>(box,
        [&kept](const BoxKey &, std::shared_ptr<const BrandList> record) { kept.push_back(std::move(record)); });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->name, QStringLiteral("Tea"));
    EXPECT_EQ(kept[1]->name, QStringLiteral("Coffee"));
    std::vector<QString> keys;
    box.forEachOf<BrandList>([&keys](const BoxKey &key, const BrandList &) { keys.push_back(key.text()); });
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    bool other = false;
    box.forEachOf<TicketRecord>([&other](const BoxKey &, const TicketRecord &) { other = true; });
    forEachSharedOf<TicketRecord>(box, [&other](const BoxKey &, std::shared_ptr<const TicketRecord>) { other = true; });
    EXPECT_FALSE(other);
}

// An index that fails is a fault of the index: the write is refused, and an opening fails
// without quarantining the record.
TEST_F(BoxIndexTest, AFailingIndexRefusesTheWriteAndKeepsTheRecord)
{
    const BoxIndex refusesTea = {QStringLiteral("picky"), [](const BoxKey &, const StoredObject &record) {
                                     const auto &b = dynamic_cast<const BrandList &>(record);
                                     if (b.name == QStringLiteral("Tea"))
                                         throw std::runtime_error("no tea");
                                     return BoxIndex::Values{};
                                 }};
    Box &plain = db_->openBox(QStringLiteral("plain"), BrandList::kTypeId);
    plain.put(QStringLiteral("t"), brand(QStringLiteral("t"), QStringLiteral("Tea")));
    reopen();
    EXPECT_THROW(db_->openBox(QStringLiteral("plain"), BrandList::kTypeId, {refusesTea}), BoxError);
    EXPECT_FALSE(db_->isBoxOpen(QStringLiteral("plain")));
    EXPECT_TRUE(db_->quarantinedRecords().empty());
    EXPECT_TRUE(db_->openBox(QStringLiteral("plain"), BrandList::kTypeId).containsKey(QStringLiteral("t")));

    Box &picky = db_->openBox(QStringLiteral("picky"), BrandList::kTypeId, {refusesTea});
    EXPECT_THROW(picky.put(QStringLiteral("t"), brand(QStringLiteral("t"), QStringLiteral("Tea"))),
                 BoxError);
    EXPECT_FALSE(picky.containsKey(QStringLiteral("t")));
    reopen();
    EXPECT_TRUE(db_->openBox(QStringLiteral("picky"), BrandList::kTypeId, {refusesTea}).isEmpty());
}

// A record prepared on another thread and put with putPrepared is stored and indexed exactly as
// one put whole: the same bytes in the file, the same answers from every index, before and
// after a reopen, and the same undo when its transaction fails.
TEST_F(BoxIndexTest, PreparedRecordsIndexAsRecordsPutWhole)
{
    const std::set<QString> probes = {QStringLiteral("Tea"), QStringLiteral("Coffee"),
                                      QStringLiteral("hot"), QStringLiteral("green"),
                                      QStringLiteral("cold"), QString()};
    const std::vector<std::shared_ptr<const BrandList>> records = {
        brand(QStringLiteral("a"), QStringLiteral("Tea"), QStringLiteral("hot green hot")),
        brand(QStringLiteral("b"), QStringLiteral("Coffee"), QStringLiteral("hot")),
        brand(QStringLiteral("c"), QStringLiteral("Tea")),
        brand(QStringLiteral("d"), std::nullopt, QStringLiteral("cold")),
        brand(QStringLiteral("a"), QStringLiteral("Coffee"), QStringLiteral("cold")), // overwrites "a"
    };
    Box &whole = brands();
    Box &prepared = db_->openBox(QStringLiteral("prepared"), BrandList::kTypeId, {nameIndex(), wordIndex()});
    // Built before the puts, so that the puts' values go into the built index.
    EXPECT_FALSE(prepared.indexContains(QStringLiteral("name"), QStringLiteral("Tea")));

    std::vector<PreparedRecord> made(records.size());
    // Some staged in an arena, as a download stages them; the arena goes before the puts.
    std::thread([&, preparer = prepared.recordPreparer()] {
        StagingArena staging;
        for (std::size_t i = 0; i < records.size(); ++i)
            made[i] = preparer->prepare(BoxKey(*records[i]->id), *records[i], i % 2 ? &staging : nullptr);
    }).join();
    db_->transaction([&] {
        for (std::size_t i = 0; i < records.size(); ++i) {
            whole.put(BoxKey(*records[i]->id), records[i]);
            prepared.putPrepared(BoxKey(*records[i]->id), made[i]);
        }
    });
    EXPECT_THROW(db_->transaction([&] {
        prepared.putPrepared(BoxKey(QStringLiteral("e")), made[0]);
        prepared.putPrepared(BoxKey(QStringLiteral("b")), made[2]);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);

    const auto expectSameAnswers = [&](const Box &a, const Box &b) {
        expectIndexesMatchRecords(b, probes);
        EXPECT_EQ(a.keys(), b.keys());
        for (const char *index : {"name", "word"}) {
            for (const auto &probe : probes) {
                SCOPED_TRACE(std::string(index) + " " + probe.toStdString());
                EXPECT_EQ(a.indexKeys(QString::fromLatin1(index), probe),
                          b.indexKeys(QString::fromLatin1(index), probe));
            }
        }
    };
    expectSameAnswers(whole, prepared);
    reopen();
    Box &wholeAgain = brands();
    Box &preparedAgain = db_->openBox(QStringLiteral("prepared"), BrandList::kTypeId, {nameIndex(), wordIndex()});
    expectSameAnswers(wholeAgain, preparedAgain);
    db_.reset();
    const auto storedBytes = [&](const char *box) {
        return rawCount(file_, "SELECT count(*) FROM " + boxTableOf(file_, "brand_list") + " w JOIN "
                                   + boxTableOf(file_, box) + " p ON p.key = w.key AND p.value = w.value");
    };
    EXPECT_EQ(storedBytes("prepared"), 4);
}

// A background write gives its boxes the very keys, index values and stored bytes that puts and
// deletes of the same records give, whether an index was built before the write or is built
// after it, and again after a reopen.
TEST_F(BoxIndexTest, ABackgroundWriteIndexesAsPlainPuts)
{
    const std::set<QString> probes = {QStringLiteral("Tea"), QStringLiteral("Coffee"), QStringLiteral("hot"),
                                      QStringLiteral("green"), QStringLiteral("cold"), QStringLiteral("Juice")};
    const std::vector<std::shared_ptr<const BrandList>> records = {
        brand(QStringLiteral("a"), QStringLiteral("Tea"), QStringLiteral("hot green hot")),
        brand(QStringLiteral("b"), QStringLiteral("Coffee"), QStringLiteral("hot")),
        brand(QStringLiteral("c"), QStringLiteral("Tea")),
        brand(QStringLiteral("a"), QStringLiteral("Coffee"), QStringLiteral("cold")), // overwrites "a"
        brand(QStringLiteral("y"), QStringLiteral("Juice"), QStringLiteral("cold green")),
    };
    const std::vector<const char *> names = {"brand_list", "built", "lazy"};
    const auto open = [&](const char *name) -> Box & {
        return db_->openBox(QString::fromLatin1(name), BrandList::kTypeId, {nameIndex(), wordIndex()});
    };
    for (const char *name : names) {
        // What was there before: one record replaced, one deleted, one kept.
        open(name).put(BoxKey(QStringLiteral("y")), brand(QStringLiteral("y"), QStringLiteral("Tea"), QStringLiteral("hot")));
        open(name).put(BoxKey(QStringLiteral("z")), brand(QStringLiteral("z"), QStringLiteral("Juice"), QStringLiteral("cold")));
        open(name).put(BoxKey(7u), brand(QStringLiteral("n7"), QStringLiteral("Juice")));
    }
    EXPECT_TRUE(open("built").indexContains(QStringLiteral("word"), QStringLiteral("cold")));

    BoxWriteBatch batch;
    std::vector<PreparedRecord> built(records.size());
    std::vector<PreparedRecord> lazy(records.size());
    std::thread([&, forBuilt = open("built").recordPreparer(), forLazy = open("lazy").recordPreparer()] {
        for (std::size_t i = 0; i < records.size(); ++i) {
            built[i] = forBuilt->prepare(BoxKey(*records[i]->id), *records[i]);
            lazy[i] = forLazy->prepare(BoxKey(*records[i]->id), *records[i]);
        }
    }).join();
    for (std::size_t i = 0; i < records.size(); ++i) {
        brands().put(BoxKey(*records[i]->id), records[i]);
        batch.put(open("built"), BoxKey(*records[i]->id), std::move(built[i]));
        batch.put(open("lazy"), BoxKey(*records[i]->id), std::move(lazy[i]));
    }
    brands().deleteKey(BoxKey(QStringLiteral("z")));
    batch.remove(open("built"), BoxKey(QStringLiteral("z")));
    batch.remove(open("lazy"), BoxKey(QStringLiteral("z")));
    runTaskOrThrow(db_->writeInBackground(std::move(batch)));

    const auto expectSameAnswers = [&] {
        for (const char *name : {"built", "lazy"}) {
            SCOPED_TRACE(name);
            expectIndexesMatchRecords(open(name), probes);
            EXPECT_EQ(open(name).keys(), brands().keys());
            for (const char *index : {"name", "word"}) {
                for (const auto &probe : probes)
                    EXPECT_EQ(open(name).indexKeys(QString::fromLatin1(index), probe),
                              brands().indexKeys(QString::fromLatin1(index), probe))
                        << index << " " << probe.toStdString();
            }
        }
    };
    expectSameAnswers();
    reopen();
    expectSameAnswers();
    db_.reset();
    for (const char *name : {"built", "lazy"}) {
        EXPECT_EQ(rawCount(file_, "SELECT count(*) FROM " + boxTableOf(file_, "brand_list") + " w JOIN "
                                      + boxTableOf(file_, name) + " p ON p.key = w.key AND p.value = w.value"),
                  5)
            << name;
    }
}

// A record prepared for one box and put into another gets that box's own check and index
// values; a preparer refuses what its box's put would refuse.
TEST_F(BoxIndexTest, APreparedRecordIsCheckedByTheBoxItIsPutInto)
{
    Box &plain = db_->openBox(QStringLiteral("plain"), BrandList::kTypeId);
    Box &indexed = brands();
    const auto tea = brand(QStringLiteral("t"), QStringLiteral("Tea"), QStringLiteral("hot"));
    indexed.putPrepared(BoxKey(QStringLiteral("t")), plain.recordPreparer()->prepare(BoxKey(QStringLiteral("t")), *tea));
    EXPECT_EQ(indexed.indexKeys(QStringLiteral("word"), QStringLiteral("hot")),
              std::vector<BoxKey>{QStringLiteral("t")});
    Box &tickets = db_->openBox(QStringLiteral("tickets"), TicketRecord::kTypeId);
    EXPECT_THROW(tickets.putPrepared(BoxKey(QStringLiteral("t")),
                                     plain.recordPreparer()->prepare(BoxKey(QStringLiteral("t")), *tea)),
                 DecodeError);
    EXPECT_FALSE(tickets.containsKey(QStringLiteral("t")));

    EXPECT_THROW(tickets.recordPreparer()->prepare(BoxKey(QStringLiteral("t")), *tea), BoxError);
    const BoxIndex refusesTea = {QStringLiteral("picky"), [](const BoxKey &, const StoredObject &) -> BoxIndex::Values {
                                     throw std::runtime_error("no tea");
                                 }};
    Box &picky = db_->openBox(QStringLiteral("picky"), BrandList::kTypeId, {refusesTea});
    EXPECT_THROW(picky.recordPreparer()->prepare(BoxKey(QStringLiteral("t")), *tea), BoxError);
    EXPECT_THROW(db_->openUntypedBox(QStringLiteral("json")).recordPreparer(), BoxError);
}

TEST_F(BoxIndexTest, IndexesAreGivenOnceWhenTheBoxOpens)
{
    Box &box = brands();
    EXPECT_TRUE(box.hasIndex(QStringLiteral("name")));
    EXPECT_THROW(box.indexContains(QStringLiteral("colour"), QStringLiteral("red")), BoxError);
    // Asking again for a box that keeps the index returns it; one it does not keep is refused.
    EXPECT_EQ(&db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId, {nameIndex()}), &box);
    EXPECT_THROW(db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId,
                              {{QStringLiteral("colour"), nameIndex().values}}),
                 BoxError);
    EXPECT_THROW(db_->openBox(QStringLiteral("other"), BrandList::kTypeId, {nameIndex(), nameIndex()}),
                 BoxError);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The box's log of index changes names, since a mark, exactly the keys whose index values a
// write changed (a key written again with the same values is no change), whichever way the
// write came (a put, a delete, a background write of a few or of many records); a clear, a
// rolled-back transaction and a reopened box start a new log, and an old mark then gets no
// answer (the reader reads everything), as does one older than what the log keeps.
TEST_F(BoxIndexTest, TheLogOfIndexChangesNamesTheKeysWhoseValuesChanged)
{
    using Keys = std::optional<std::vector<BoxKey>>;
    const auto keys = [](std::initializer_list<const char *> texts) {
        std::vector<BoxKey> out;
        for (const char *text : texts)
            out.emplace_back(QString::fromLatin1(text));
        return Keys(std::move(out));
    };
    const auto put = [](const QString &key, const char *name, const char *description) {
        return [=](Box &box) {
            box.put(key, brand(key, QString::fromUtf8(name), QString::fromUtf8(description)));
        };
    };
    // A background write of `count` records "m0000".. written again as they are, but for the
    // changes given.
    const auto many = [this](int count, std::function<void(BoxWriteBatch &, Box &)> changes) {
        return [this, count, changes](Box &box) {
            BoxWriteBatch batch;
            for (int i = 0; i < count; ++i) {
                const QString key = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
                batch.put(box, key, box.recordPreparer()->prepare(key, *brand(key, QStringLiteral("Tea"), QStringLiteral("hot"))));
            }
            changes(batch, box);
            runTaskOrThrow(db_->writeInBackground(std::move(batch)));
        };
    };
    const auto prepared = [](Box &box, const QString &key, const char *name) {
        return box.recordPreparer()->prepare(key, *brand(key, QString::fromUtf8(name), QStringLiteral("hot")));
    };
    struct Step {
        const char *what;
        std::function<void(Box &)> write;
        Keys expected; // nothing: no answer
        bool fails = false;
        std::size_t count = 0; // when given, only the number of keys is compared
    };
    const std::vector<Step> steps = {
        {"first records", [&](Box &box) {
             put(QStringLiteral("a"), "Tea", "hot")(box);
             put(QStringLiteral("b"), "Coffee", "cold")(box);
             put(QStringLiteral("c"), "Juice", "sweet")(box);
         }, keys({"a", "b", "c"})},
        {"a record written again as it was", put(QStringLiteral("b"), "Coffee", "cold"), keys({})},
        {"a changed value, twice", [&](Box &box) {
             put(QStringLiteral("b"), "Coffee", "hot")(box);
             put(QStringLiteral("b"), "Coffee", "cold")(box);
         }, keys({"b"})},
        {"a new key and a delete", [&](Box &box) {
             put(QStringLiteral("d"), "Tea", "green")(box);
             box.deleteKeys({QStringLiteral("a"), QStringLiteral("absent")});
         }, keys({"a", "d"})},
        {"a committed transaction", [&](Box &box) {
             db_->transaction([&] { put(QStringLiteral("e"), "Tea", "hot")(box); });
         }, keys({"e"})},
        {"a failed transaction", [&](Box &box) {
             db_->transaction([&] {
                 put(QStringLiteral("f"), "Tea", "hot")(box);
                 throw std::runtime_error("stop");
             });
         }, std::nullopt, true},
        {"a background write of many records, every one new", many(1200, [](BoxWriteBatch &, Box &) {}),
         keys({}), false, 1200},
        {"a background write of many again: one changed, one added, one removed",
         many(1200, [&](BoxWriteBatch &batch, Box &box) {
             batch.put(box, QStringLiteral("m0007"), prepared(box, QStringLiteral("m0007"), "Coffee"));
             batch.put(box, QStringLiteral("n"), prepared(box, QStringLiteral("n"), "Coffee"));
             batch.remove(box, QStringLiteral("c"));
         }), keys({"c", "m0007", "n"})},
        {"a background write of a few", [&](Box &box) {
             BoxWriteBatch batch;
             batch.put(box, QStringLiteral("m0008"), prepared(box, QStringLiteral("m0008"), "Tea"));   // as it was
             batch.put(box, QStringLiteral("m0009"), prepared(box, QStringLiteral("m0009"), "Juice")); // changed
             batch.remove(box, QStringLiteral("n"));
             runTaskOrThrow(db_->writeInBackground(std::move(batch)));
         }, keys({"m0009", "n"})},
        {"a clear", [](Box &box) { box.clear(); }, std::nullopt},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const IndexMark mark = brands().indexMark();
        if (step.fails)
            EXPECT_THROW(step.write(brands()), std::runtime_error);
        else
            step.write(brands());
        const Keys changes = brands().indexChangesSince(mark);
        if (step.count)
            EXPECT_EQ(changes ? changes->size() : 0u, step.count);
        else
            EXPECT_EQ(changes, step.expected);
        // A mark taken now follows on from here, whatever came before.
        const IndexMark now = brands().indexMark();
        EXPECT_EQ(brands().indexChangesSince(now), keys({}));
    }
    // A mark of the box before it was opened again gets no answer.
    put(QStringLiteral("g"), "Tea", "hot")(brands());
    const IndexMark beforeReopen = brands().indexMark();
    reopen();
    put(QStringLiteral("h"), "Tea", "hot")(brands());
    EXPECT_EQ(brands().indexChangesSince(beforeReopen), std::nullopt);
    // One older than the log keeps gets no answer either.
    const IndexMark old = brands().indexMark();
    db_->transaction([&] {
        for (int i = 0; i < 5000; ++i)
            put(QStringLiteral("k%1").arg(i), "Tea", "hot")(brands());
    });
    EXPECT_EQ(brands().indexChangesSince(old), std::nullopt);
}

} // namespace
} // namespace quillomar::test
