// A typed box holds stored bytes and decodes on read: the instance a read hands out, what the
// box keeps alive, rollbacks and clears over entries that were never read, and records that
// cannot be read back.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>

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
        // Whole-box reads let go of their slices on the thread pool.
        QThreadPool::globalInstance()->waitForDone();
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
    const auto failing = [&](const std::function<void()> &writes) {
        EXPECT_THROW(db_->transaction([&] {
            writes();
            throw std::runtime_error("stop");
        }),
                     std::runtime_error);
    };
    failing([&] {
        putInside = brand(QStringLiteral("x"), QStringLiteral("inside"));
        box.put(keyOf(0), putInside);
        box.put(keyOf(1), brand(QStringLiteral("y"), {}));
        box.deleteKeys({keyOf(2)});
    });
    failing([&] { box.clear(); });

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

} // namespace
} // namespace quillomar::test
