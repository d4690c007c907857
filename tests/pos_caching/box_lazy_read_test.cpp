// A typed box holds stored bytes and decodes on read: the instance a read hands out, what the
// box keeps alive, rollbacks and clears over entries that were never read, and records that
// cannot be read back.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/box_index_cache.h"
#include "packages/pos_caching/box_text_arena.h"
#include "packages/pos_caching/prepared_record.h"
#include "packages/pos_caching/staging_arena.h"
#include "runtime/background_priority.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace quillomar::test {
namespace {

// A record whose adapter refuses to read while a switch shared with the test is on: a decode
// failure that shows only after the box was opened.
class SwitchedRecord final : public StoredObject {
public:
    static constexpr int kTypeId = 201;
    QString text;
    int recordTypeId() const override { return kTypeId; }
};

class SwitchedRecordAdapter final : public RecordAdapter<SwitchedRecord> {
public:
    explicit SwitchedRecordAdapter(std::shared_ptr<const std::atomic<bool>> refuse)
        : refuse_(std::move(refuse))
    {
    }

protected:
    void writeRecord(BinaryWriter &writer, const SwitchedRecord &r) const override
    {
        writer.beginFields().text(0, r.text);
    }
    std::shared_ptr<SwitchedRecord> readRecord(const FieldSet &f) const override
    {
        if (refuse_->load())
            throw DecodeError("refused by the test");
        auto r = std::make_shared<SwitchedRecord>();
        r->text = f.text(0);
        return r;
    }

private:
    std::shared_ptr<const std::atomic<bool>> refuse_;
};

// An adapter that writes a text where it reads a whole number: its records never read back.
class OneWayRecord final : public StoredObject {
public:
    static constexpr int kTypeId = 202;
    QString text;
    int recordTypeId() const override { return kTypeId; }
};

class OneWayRecordAdapter final : public RecordAdapter<OneWayRecord> {
protected:
    void writeRecord(BinaryWriter &writer, const OneWayRecord &r) const override
    {
        writer.beginFields().text(0, r.text);
    }
    std::shared_ptr<OneWayRecord> readRecord(const FieldSet &f) const override
    {
        auto r = std::make_shared<OneWayRecord>();
        r->text = QString::number(f.integer(0));
        return r;
    }
};

class LazyBoxTest : public BoxFileTest {
protected:
    LazyBoxTest()
    {
        registry_->registerAdapter(std::make_shared<const SwitchedRecordAdapter>(refuse_));
        registry_->registerAdapter<OneWayRecordAdapter>();
    }
    Box &brands() { return db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId); }
    // count brands "b0000".. with the name "name <i>", written and the database reopened, so
    // that every entry is stored bytes that no read has decoded yet.
    void storeBrands(int count)
    {
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({keyOf(i), brand(keyOf(i), QStringLiteral("name %1").arg(i))});
        brands().putAll(entries);
        reopen();
    }
    static QString keyOf(int i) { return QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0')); }
    // Runs the writes in a transaction that then fails.
    void failInsideATransaction(const std::function<void()> &writes)
    {
        EXPECT_THROW(db_->transaction([&] {
            writes();
            throw std::runtime_error("stop");
        }),
                     std::runtime_error);
    }

    std::shared_ptr<std::atomic<bool>> refuse_ = std::make_shared<std::atomic<bool>>(false);
};

// Every way of reading hands out the one instance while it is in use, whether the reads run on
// this thread (a small box) or decode on the thread pool (a large one); once nobody holds it,
// the box does not keep it alive, and the next read decodes the same value again.
TEST_F(LazyBoxTest, ReadsShareTheInstanceInUseAndKeepNoneAlive)
{
    for (const int count : {12, 3000}) {
        SCOPED_TRACE(count);
        brands().clear();
        storeBrands(count);
        Box &box = brands();
        const int probe = count / 2;

        auto held = box.get<BrandList>(keyOf(probe));
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, *brand(keyOf(probe), QStringLiteral("name %1").arg(probe)));
        EXPECT_EQ(held->storedKey(), BoxKey(keyOf(probe)));
        EXPECT_EQ(held->storedBoxName(), QStringLiteral("brand_list"));
        EXPECT_EQ(box.record(keyOf(probe)), held);

        auto values = box.values<BrandList>();
        ASSERT_EQ(values.size(), std::size_t(count));
        EXPECT_EQ(values[std::size_t(probe)], held);
        EXPECT_EQ(box.records()[std::size_t(probe)], held);
        int visited = 0;
        box.forEachRecord([&](const BoxKey &key, const RecordPtr &record) {
            ASSERT_TRUE(record);
            EXPECT_EQ(record->storedKey(), key);
            EXPECT_EQ(record, values[std::size_t(visited)]);
            ++visited;
        });
        EXPECT_EQ(visited, count);
        EXPECT_EQ(values.back()->id, keyOf(count - 1));
        EXPECT_EQ(values.back()->name, QStringLiteral("name %1").arg(count - 1));

        // Nothing but the readers held the records.
        const std::weak_ptr<const StoredObject> watched = held;
        const std::weak_ptr<const StoredObject> watchedLast = values.back();
        const std::shared_ptr<const BrandList> copy = brand(held->id, held->name);
        held.reset();
        values.clear();
        // Whole-box reads let go of their slices on a pool: the work decoding them is on the
        // global one, the releases on the background one.
        QThreadPool::globalInstance()->waitForDone();
        waitForBackgroundWork();
        EXPECT_TRUE(watched.expired());
        EXPECT_TRUE(watchedLast.expired());
        const auto again = box.get<BrandList>(keyOf(probe));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *copy);
        EXPECT_EQ(again->storedKey(), BoxKey(keyOf(probe)));
    }
}

// A whole-box visit decodes ahead of where it is; a read from inside the visit of a record that
// is being decoded ahead gets the one instance the visit then hands out too.
TEST_F(LazyBoxTest, ReadInsideAVisitIsTheInstanceTheVisitGives)
{
    storeBrands(3000);
    Box &box = brands();
    std::map<QString, RecordPtr> readInside;
    int visited = 0;
    box.forEachRecord([&](const BoxKey &key, const RecordPtr &record) {
        if (visited++ % 500 == 0) {
            for (const int ahead : {1, 700, 1100, 2100}) {
                const QString later = keyOf(std::min(2999, visited + ahead));
                readInside.emplace(later, box.record(later));
            }
        }
        if (const auto it = readInside.find(key.text()); it != readInside.end())
            EXPECT_EQ(record, it->second) << key.text().toStdString();
    });
    EXPECT_EQ(visited, 3000);
    EXPECT_GT(readInside.size(), 10u);
}

TEST_F(LazyBoxTest, PutRecordsReadBackAsPutAndReplacedOnesLeaveTheBox)
{
    storeBrands(3);
    Box &box = brands();
    auto tea = brand(QStringLiteral("t"), QStringLiteral("Tea"));
    box.put(keyOf(1), tea);
    EXPECT_EQ(box.record(keyOf(1)), tea);
    EXPECT_EQ(box.values<BrandList>()[1], tea);

    const auto before = box.record(keyOf(2));
    box.put(keyOf(2), brand(QStringLiteral("c"), QStringLiteral("Coffee")));
    EXPECT_FALSE(before->isInBox()); // replaced while in use
    // The put instance was not kept by the box: the read decodes what was written.
    const auto coffee = box.get<BrandList>(keyOf(2));
    ASSERT_TRUE(coffee);
    EXPECT_NE(coffee, before);
    EXPECT_EQ(*coffee, *brand(QStringLiteral("c"), QStringLiteral("Coffee")));
    EXPECT_EQ(coffee->storedKey(), BoxKey(keyOf(2)));

    tea.reset();
    EXPECT_EQ(*box.get<BrandList>(keyOf(1)), *brand(QStringLiteral("t"), QStringLiteral("Tea")));
}

// A rollback puts back the entries as they were: stored bytes that were never read read as
// before, and an instance in use at the start is the one handed out again.
TEST_F(LazyBoxTest, RollbackRestoresUnreadAndInUseEntries)
{
    storeBrands(4);
    Box &box = brands();
    const auto inUse = box.record(keyOf(0));
    std::shared_ptr<const BrandList> putInside;
    failInsideATransaction([&] {
        putInside = brand(QStringLiteral("x"), QStringLiteral("inside"));
        box.put(keyOf(0), putInside);
        box.put(keyOf(1), brand(QStringLiteral("y"), {}));
        box.deleteKeys({keyOf(2)});
    });
    failInsideATransaction([&] { box.clear(); });

    EXPECT_FALSE(putInside->isInBox());
    EXPECT_EQ(box.record(keyOf(0)), inUse);
    EXPECT_TRUE(inUse->isInBox());
    ASSERT_EQ(box.length(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(*box.get<BrandList>(keyOf(i)), *brand(keyOf(i), QStringLiteral("name %1").arg(i)));
    reopen();
    EXPECT_EQ(brands().length(), 4);
    EXPECT_EQ(*brands().get<BrandList>(keyOf(0)), *brand(keyOf(0), QStringLiteral("name 0")));
}

TEST_F(LazyBoxTest, ReadsAfterClearFindNothingOfBefore)
{
    storeBrands(3000);
    Box &box = brands();
    const auto inUse = box.record(keyOf(7));
    box.clear();
    EXPECT_FALSE(inUse->isInBox());
    EXPECT_EQ(box.record(keyOf(7)), nullptr);
    EXPECT_TRUE(box.values<BrandList>().empty());
    EXPECT_TRUE(box.records().empty());
    box.forEachRecord([](const BoxKey &, const RecordPtr &) { ADD_FAILURE() << "visited"; });

    const auto fresh = brand(QStringLiteral("f"), QStringLiteral("fresh"));
    box.put(keyOf(7), fresh);
    EXPECT_EQ(box.record(keyOf(7)), fresh);
    reopen();
    EXPECT_EQ(brands().length(), 1);
    EXPECT_EQ(*brands().get<BrandList>(keyOf(7)), *fresh);
}

// A record whose bytes do not read back is still read as it was put while the box is open, and
// is quarantined, bytes untouched, when the box is opened again.
TEST_F(LazyBoxTest, RecordThatDoesNotReadBackIsHeldUntilTheNextOpening)
{
    const auto openOneWay = [&]() -> Box & {
        return db_->openBox(QStringLiteral("one_way"), OneWayRecord::kTypeId);
    };
    auto record = std::make_shared<OneWayRecord>();
    record->text = QStringLiteral("not a number");
    const std::weak_ptr<const OneWayRecord> watched = record;
    openOneWay().put(QStringLiteral("k"), record);
    record.reset();
    EXPECT_FALSE(watched.expired());
    const auto read = openOneWay().get<OneWayRecord>(QStringLiteral("k"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, QStringLiteral("not a number"));
    EXPECT_EQ(openOneWay().values<OneWayRecord>().size(), 1u);

    reopen();
    EXPECT_TRUE(openOneWay().isEmpty());
    const auto quarantined = db_->quarantinedRecords();
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(quarantined[0].box, QStringLiteral("one_way"));
    EXPECT_EQ(quarantined[0].key, QStringLiteral("k"));
    BinaryWriter writer(registry_.get());
    OneWayRecord written;
    written.text = QStringLiteral("not a number");
    writer.writeRecord(written);
    EXPECT_EQ(hexOf(quarantined[0].bytes), hexOf(writer.bytes()));
}

// A record that decoded when the box was opened but fails on a later read: every read that
// needs it raises a DecodeError naming it, nothing is dropped, and it reads again once the
// adapter does.
TEST_F(LazyBoxTest, LateDecodeFailureRaisesAndLosesNothing)
{
    for (const int count : {5, 600}) {
        SCOPED_TRACE(count);
        const QString name = QStringLiteral("switched_%1").arg(count);
        const auto open = [&]() -> Box & { return db_->openBox(name, SwitchedRecord::kTypeId); };
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int i = 0; i < count; ++i) {
            auto r = std::make_shared<SwitchedRecord>();
            r->text = keyOf(i);
            entries.push_back({keyOf(i), r});
        }
        open().putAll(entries);
        entries.clear();
        reopen();
        const auto inUse = open().get<SwitchedRecord>(keyOf(0));

        refuse_->store(true);
        Box &box = open();
        EXPECT_EQ(box.record(keyOf(0)), inUse); // in use: nothing to decode
        try {
            box.record(keyOf(1));
            ADD_FAILURE() << "read";
        } catch (const DecodeError &error) {
            EXPECT_NE(std::string(error.what()).find(keyOf(1).toStdString()), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(box.values<SwitchedRecord>(), DecodeError);
        EXPECT_THROW(box.forEachRecord([](const BoxKey &, const RecordPtr &) {}), DecodeError);
        EXPECT_EQ(box.length(), count);
        EXPECT_TRUE(box.containsKey(keyOf(1)));

        refuse_->store(false);
        const auto values = box.values<SwitchedRecord>();
        ASSERT_EQ(values.size(), std::size_t(count));
        EXPECT_EQ(values[0], inUse);
        EXPECT_EQ(values[1]->text, keyOf(1));
        EXPECT_TRUE(db_->quarantinedRecords().empty());
    }
}

// A large box stored and the database reopened: the close wrote the index cache, the opening
// took the keys and index values from it.
class CachedBoxTest : public LazyBoxTest {
protected:
    static constexpr int kCount = 1500; // above what the database caches
    static BoxIndex textIndex()
    {
        return {QStringLiteral("text"), [](const BoxKey &, const StoredObject &record) {
                    return BoxIndex::Values{dynamic_cast<const SwitchedRecord &>(record).text};
                }};
    }
    Box &switched(const QString &name = QStringLiteral("switched"))
    {
        return db_->openBox(name, SwitchedRecord::kTypeId, {textIndex()});
    }
    static std::shared_ptr<SwitchedRecord> switchedRecord(const QString &text)
    {
        auto r = std::make_shared<SwitchedRecord>();
        r->text = text;
        return r;
    }
    void storeSwitched(const QString &name = QStringLiteral("switched"))
    {
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int i = 0; i < kCount; ++i)
            entries.push_back({keyOf(i), switchedRecord(QStringLiteral("text %1").arg(i))});
        switched(name).putAll(entries);
        reopen();
    }
    // Runs the check over the box as written, reopened from the index cache, and reopened
    // without it (every record decoded).
    void expectAsWrittenCachedAndDecoded(const std::function<void(const char *)> &check)
    {
        check("as written");
        reopen();
        check("opened from the cache");
        db_.reset();
        BoxIndexCache::remove(file_);
        db_ = BoxDatabase::open(file_, registry_);
        check("opened by decoding");
    }
    QByteArray storedBytesOf(const QString &text) const
    {
        BinaryWriter writer(registry_.get());
        writer.writeRecord(*switchedRecord(text));
        return writer.bytes();
    }
};

// The cache is used only for the file exactly as the last close left it, with the same
// adapters. Whether the opening used it shows with an adapter that refuses every record: an
// opening that decodes quarantines them all at once, one from the cache decodes nothing.
TEST_F(CachedBoxTest, TheCacheIsUsedOnlyForTheFileAsTheLastCloseLeftIt)
{
    const auto flipMiddleByte = [this] {
        QFile cache(BoxIndexCache::pathFor(file_));
        ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
        QByteArray bytes = cache.readAll();
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        cache.seek(0);
        cache.write(bytes);
    };
    const struct {
        const char *what;
        std::function<void()> change;
        bool usesCache;
    } cases[] = {
        {"nothing changed", [] {}, true},
        {"a row written over with bytes of the same size",
         [this] { overwriteStoredValue(file_, "switched", "b0007", storedBytesOf(QStringLiteral("text 9"))); },
         false},
        {"the cache damaged", flipMiddleByte, false},
        {"the cache cut short", [this] { QFile::resize(BoxIndexCache::pathFor(file_), 100); }, false},
        {"the cache gone", [this] { QFile::remove(BoxIndexCache::pathFor(file_)); }, false},
        {"other adapters",
         [this] {
             registry_ = testRegistry();
             registry_->registerAdapter(std::make_shared<const SwitchedRecordAdapter>(refuse_));
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        refuse_->store(false);
        switched().clear();
        storeSwitched();
        db_.reset();
        EXPECT_TRUE(QFile::exists(BoxIndexCache::pathFor(file_)));
        c.change();
        refuse_->store(true);
        db_ = BoxDatabase::open(file_, registry_);
        const auto quarantinedBefore = db_->quarantinedRecords().size();
        Box &box = switched();
        EXPECT_EQ(box.length(), c.usesCache ? kCount : 0);
        EXPECT_EQ(db_->quarantinedRecords().size() - quarantinedBefore, c.usesCache ? 0u : std::size_t(kCount));
        if (c.usesCache) // every value as the close left it
            EXPECT_EQ(box.indexKeys(QStringLiteral("text"), QStringLiteral("text 7")), std::vector<BoxKey>{keyOf(7)});
    }
}

// Large boxes started on the pool are, at their first use, what openBox gives: every key and
// index value, nothing decoded. One that nothing used is finished by the close, whose cache
// then serves the next start as before; a box the cache does not hold opens at once.
TEST_F(CachedBoxTest, ABoxOpenedOnThePoolIsReadyAtItsFirstUse)
{
    const QString names[] = {QStringLiteral("first"), QStringLiteral("second")};
    for (const auto &name : names) {
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int i = 0; i < kCount; ++i)
            entries.push_back({keyOf(i), switchedRecord(name + QStringLiteral(" %1").arg(i))});
        switched(name).putAll(entries);
    }
    brands().put(BoxKey(QStringLiteral("b")), std::make_shared<BrandList>());
    const QString none = QStringLiteral("none");
    switched(none);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        reopen();
        refuse_->store(true); // an opening that decoded would quarantine every record
        for (const auto &name : names)
            db_->startOpeningBox(name, SwitchedRecord::kTypeId, {textIndex()});
        db_->startOpeningBox(none, SwitchedRecord::kTypeId, {textIndex()});
        db_->startOpeningBox(QStringLiteral("brand_list"), BrandList::kTypeId);
        // Whether a box holds records is known while it is still being read.
        EXPECT_FALSE(db_->isBoxEmpty(names[1]));
        EXPECT_TRUE(db_->isBoxEmpty(none));
        EXPECT_THROW(db_->isBoxEmpty(QStringLiteral("never opened")), BoxError);
        EXPECT_TRUE(db_->isBoxOpen(QStringLiteral("brand_list")));
        EXPECT_EQ(db_->box(QStringLiteral("brand_list")).length(), 1);
        if (start == 0) { // the second box is left to the close
            Box &first = db_->box(names[0]);
            EXPECT_EQ(first.length(), kCount);
            EXPECT_EQ(first.indexKeys(QStringLiteral("text"), QStringLiteral("first 7")), std::vector<BoxKey>{keyOf(7)});
            EXPECT_EQ(&switched(names[0]), &first);
        } else {
            for (const auto &name : names) {
                EXPECT_EQ(switched(name).length(), kCount);
                EXPECT_EQ(switched(name).indexCount(QStringLiteral("text"), name + QStringLiteral(" 9")), 1);
            }
        }
        EXPECT_TRUE(db_->quarantinedRecords().empty());
        refuse_->store(false);
    }
}

// A record taken from the cache that does not read is found by the read that meets it: it is
// quarantined with its bytes as they were, as the opening would have done, and leaves the box
// and its index; the watchers hear of it. A record already read in this run that fails later
// is a fault of its adapter, as without the cache: the read raises and nothing moves.
TEST_F(CachedBoxTest, ARecordThatDoesNotReadIsQuarantinedByTheReadThatFindsIt)
{
    storeSwitched();
    Box &box = switched();
    const auto held = box.get<SwitchedRecord>(keyOf(0));
    ASSERT_TRUE(held);
    ASSERT_TRUE(box.get<SwitchedRecord>(keyOf(1))); // read once, then let go
    int changes = 0;
    const auto watch = box.watch([&changes] { ++changes; });

    refuse_->store(true);
    // Not read yet: still counted.
    EXPECT_EQ(box.length(), kCount);
    EXPECT_TRUE(box.containsKey(keyOf(2)));
    EXPECT_EQ(box.record(keyOf(2)), nullptr);
    EXPECT_FALSE(box.containsKey(keyOf(2)));
    EXPECT_EQ(box.length(), kCount - 1);
    EXPECT_FALSE(box.indexContains(QStringLiteral("text"), QStringLiteral("text 2")));
    auto quarantined = db_->quarantinedRecords();
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(quarantined[0].box, QStringLiteral("switched"));
    EXPECT_EQ(quarantined[0].key, keyOf(2));
    EXPECT_EQ(hexOf(quarantined[0].bytes), hexOf(storedBytesOf(QStringLiteral("text 2"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);

    EXPECT_EQ(box.record(keyOf(0)), held);
    EXPECT_THROW(box.record(keyOf(1)), DecodeError);
    EXPECT_TRUE(box.containsKey(keyOf(1)));

    // A whole-box read hands out what reads and leaves out, then quarantines, what does not.
    box.deleteKey(keyOf(1));
    std::vector<BoxKey> visited;
    box.forEachRecord([&](const BoxKey &key, const RecordPtr &record) {
        ASSERT_TRUE(record);
        visited.push_back(key);
    });
    EXPECT_EQ(visited, std::vector<BoxKey>{keyOf(0)});
    EXPECT_EQ(box.keys(), std::vector<BoxKey>{keyOf(0)});
    EXPECT_EQ(db_->quarantinedRecords().size(), std::size_t(kCount - 2));

    // Nothing was lost: every record's bytes are in the quarantine, and the box opens as it is.
    refuse_->store(false);
    reopen();
    EXPECT_EQ(switched().keys(), std::vector<BoxKey>{keyOf(0)});
    EXPECT_EQ(db_->quarantinedRecords().size(), std::size_t(kCount - 2));
    EXPECT_EQ(db_->integrityCheck(), QStringLiteral("ok"));
}

// Writes, deletes and failed transactions over records that no read has decoded: the box, its
// index and the file agree, read now, after a reopening from the cache, and after one that
// decodes everything.
TEST_F(CachedBoxTest, WritesAndDeletesBeforeARecordIsReadKeepTheBoxRight)
{
    storeSwitched();
    Box &box = switched();
    box.put(keyOf(3), switchedRecord(QStringLiteral("tea")));
    box.deleteKey(keyOf(4));
    box.deleteKey(keyOf(8));
    box.put(keyOf(8), switchedRecord(QStringLiteral("again"))); // a row of its own now
    box.put(QStringLiteral("z-new"), switchedRecord(QStringLiteral("new")));
    failInsideATransaction([&] {
        box.put(keyOf(5), switchedRecord(QStringLiteral("inside")));
        box.deleteKeys({keyOf(6)});
    });
    failInsideATransaction([&] { box.clear(); });

    const auto expectContents = [this](const char *when) {
        SCOPED_TRACE(when);
        const Box &box = switched();
        EXPECT_EQ(box.length(), kCount);
        const auto textOf = [&box](const QString &key) {
            const auto record = box.get<SwitchedRecord>(key);
            return record ? record->text : QStringLiteral("(none)");
        };
        EXPECT_EQ(textOf(keyOf(3)), QStringLiteral("tea"));
        EXPECT_EQ(textOf(keyOf(4)), QStringLiteral("(none)"));
        EXPECT_EQ(textOf(keyOf(5)), QStringLiteral("text 5"));
        EXPECT_EQ(textOf(keyOf(6)), QStringLiteral("text 6"));
        EXPECT_EQ(textOf(keyOf(8)), QStringLiteral("again"));
        EXPECT_EQ(textOf(QStringLiteral("z-new")), QStringLiteral("new"));
        EXPECT_EQ(box.indexKeys(QStringLiteral("text"), QStringLiteral("tea")), std::vector<BoxKey>{keyOf(3)});
        for (const char *gone : {"text 3", "text 4", "text 8", "inside"})
            EXPECT_FALSE(box.indexContains(QStringLiteral("text"), QString::fromLatin1(gone))) << gone;
        // Every record reads, in key order, as its index value says.
        int visited = 0;
        box.forEachRecord([&](const BoxKey &key, const RecordPtr &record) {
            ++visited;
            const auto &text = dynamic_cast<const SwitchedRecord &>(*record).text;
            EXPECT_EQ(box.indexKeys(QStringLiteral("text"), text), std::vector<BoxKey>{key});
        });
        EXPECT_EQ(visited, kCount);
        EXPECT_TRUE(db_->quarantinedRecords().empty());
    };
    expectAsWrittenCachedAndDecoded(expectContents);
}

// The box keeps its keys and index values in its own compact store: every kind of key and
// value answers as it was put, as written, opened from the index cache and opened by decoding,
// also after keys were removed and put again and after values were replaced.
TEST_F(CachedBoxTest, KeysAndIndexValuesAnswerAsPutWhateverTheirKind)
{
    const QString longText(20000, QChar(u'\u0634')); // longer than a block of the store
    const struct {
        BoxKey key;
        QString text;
    } table[] = {
        {BoxKey(0u), QStringLiteral("zero")},
        {BoxKey(9u), QStringLiteral("nine")},
        {BoxKey(4294967295u), QStringLiteral("largest")},
        {BoxKey(QStringLiteral("10")), QStringLiteral("digits")}, // a text, after "1" and before "9"
        {BoxKey(QStringLiteral("9")), QStringLiteral("digits")},
        {BoxKey(QStringLiteral("_Local_3f2a")), QStringLiteral("local")},
        {BoxKey(QStringLiteral("شاي")), QStringLiteral("شاي أخضر")},
        {BoxKey(QString::fromUtf8("\xF0\x9F\x98\x80 emoji")), QString::fromUtf8("\xF0\x9F\x8D\xB5")},
        {BoxKey(QString()), QString()}, // the empty key, the empty value
        {BoxKey(QStringLiteral("long")), longText},
    };
    Box &box = switched();
    // Many records, so the store needs several blocks and the cache is written at the close.
    std::vector<std::pair<BoxKey, RecordPtr>> entries;
    for (int i = 0; i < kCount; ++i)
        entries.push_back({keyOf(i), switchedRecord(QStringLiteral("text %1").arg(i))});
    for (const auto &row : table)
        entries.push_back({row.key, switchedRecord(row.text)});
    box.putAll(entries);
    // Removed and put again, replaced by another value, replaced by the same value.
    box.deleteKeys({BoxKey(QStringLiteral("9")), BoxKey(9u)});
    box.put(BoxKey(QStringLiteral("9")), switchedRecord(QStringLiteral("digits")));
    box.put(BoxKey(9u), switchedRecord(QStringLiteral("nine")));
    box.put(keyOf(1), switchedRecord(QStringLiteral("text 2")));
    box.put(keyOf(2), switchedRecord(QStringLiteral("text 2")));

    std::map<BoxKey, QString> expected;
    for (int i = 0; i < kCount; ++i)
        expected[keyOf(i)] = QStringLiteral("text %1").arg(i);
    expected[keyOf(1)] = QStringLiteral("text 2");
    for (const auto &row : table)
        expected[row.key] = row.text;

    const auto expectAnswers = [&](const char *when) {
        SCOPED_TRACE(when);
        Box &box = switched();
        std::vector<BoxKey> keys;
        std::map<QString, std::vector<BoxKey>> byValue;
        for (const auto &[key, text] : expected) {
            keys.push_back(key);
            byValue[text].push_back(key);
        }
        EXPECT_EQ(box.keys(), keys);
        for (const auto &[text, withIt] : byValue) {
            SCOPED_TRACE(text.left(20).toStdString());
            EXPECT_EQ(box.indexKeys(QStringLiteral("text"), text), withIt);
            EXPECT_EQ(box.indexCount(QStringLiteral("text"), text), qsizetype(withIt.size()));
        }
        EXPECT_FALSE(box.indexContains(QStringLiteral("text"), QStringLiteral("text 1")));
        std::map<BoxKey, QString> values;
        box.forEachIndexValue(QStringLiteral("text"), [&](const BoxKey &key, const QString &value) {
            // An ordinary text, ended as every text is.
            EXPECT_EQ(value.utf16()[value.size()], 0);
            values.emplace(key, value);
        });
        EXPECT_EQ(values, expected);
        for (const auto &row : table) {
            const auto record = box.get<SwitchedRecord>(row.key);
            ASSERT_TRUE(record) << row.key.toDisplayString().toStdString();
            EXPECT_EQ(record->text, row.text);
            EXPECT_EQ(record->storedKey(), row.key);
        }
    };
    expectAsWrittenCachedAndDecoded(expectAnswers);
    // Values kept by a reader outlive the box that handed them out.
    QString kept;
    switched().forEachIndexValue(QStringLiteral("text"), [&](const BoxKey &key, const QString &value) {
        if (key == BoxKey(QStringLiteral("long")))
            kept = value;
    });
    db_.reset();
    EXPECT_EQ(kept, longText);
}

// Texts kept by a box's store are ordinary texts: equal to what was given, changed only by
// their own holder (a change copies them out of the shared block), and alive after the store.
TEST(TextArenaTest, KeptTextsAreOrdinaryTexts)
{
    std::vector<QString> given;
    for (int i = 0; i < 3000; ++i) // several blocks, the largest ones too
        given.push_back(QStringLiteral("value %1 \u0634").arg(i));
    given.push_back(QString(9000, QLatin1Char('x'))); // a block of its own
    given.push_back(QString());
    std::vector<QString> kept;
    std::vector<QString> packedValues;
    {
        TextArena arena;
        for (const auto &text : given)
            kept.push_back(arena.keep(text));
        const PackedIndexValues packed = arena.pack(std::vector<std::pair<std::uint32_t, QString>>{
            {1, given[0]}, {0, QString()}, {1, given[3000]}});
        EXPECT_EQ(packed.size(), 3u);
        std::vector<std::size_t> indexes;
        for (const auto &[index, value] : packed) {
            indexes.push_back(index);
            packedValues.push_back(value);
        }
        EXPECT_EQ(indexes, (std::vector<std::size_t>{1, 0, 1}));
        EXPECT_TRUE(arena.pack(std::vector<std::pair<std::uint32_t, QString>>{}).empty());
        EXPECT_EQ(arena.keep(BoxKey(7u)), BoxKey(7u));
        EXPECT_EQ(arena.keep(BoxKey(QStringLiteral("k"))), BoxKey(QStringLiteral("k")));
    }
    EXPECT_EQ(kept, given);
    EXPECT_EQ(packedValues, (std::vector<QString>{given[0], QString(), given[3000]}));
    QString changed = kept[1];
    changed.append(QLatin1Char('!'));
    changed[0] = QLatin1Char('V');
    EXPECT_EQ(kept[1], given[1]);
    EXPECT_EQ(kept[2], given[2]);
    EXPECT_EQ(changed, QStringLiteral("Value 1 \u0634!"));
}

// Copies staged from several threads at once are each what was given, and outlive the arena.
TEST(TextArenaTest, StagedCopiesFromManyThreadsAreWhatWasGiven)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    std::vector<std::vector<QByteArray>> bytes(kThreads);
    std::vector<std::vector<QString>> texts(kThreads);
    {
        StagingArena arena;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    const QByteArray given = QByteArray::number(t) + ':' + QByteArray(i % 300, char('a' + i % 26));
                    bytes[t].push_back(arena.copy(given.constData(), given.size()));
                    texts[t].push_back(arena.copy(QString::fromLatin1(given) + u'\u0634'));
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const QByteArray given = QByteArray::number(t) + ':' + QByteArray(i % 300, char('a' + i % 26));
            ASSERT_EQ(bytes[t][i], given);
            ASSERT_EQ(texts[t][i], QString::fromLatin1(given) + u'\u0634');
            ASSERT_EQ(bytes[t][i].constData()[given.size()], 0);
        }
    }
    QByteArray changed = bytes[0][1];
    changed[0] = 'X';
    EXPECT_EQ(bytes[0][1][0], '0');
}

} // namespace
} // namespace quillomar::test
