// The box database: order, write-through, transactions, quarantine.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

class BoxDatabaseTest : public BoxFileTest {
protected:
    Box &brands() { return db_->openBox(QStringLiteral("brand_list"), BrandList::kTypeId); }
    Box &jsonBox() { return db_->openUntypedBox(QStringLiteral("stock_reservations_v1")); }
    QStringList brandKeys()
    {
        QStringList keys;
        for (const auto &key : brands().keys())
            keys << key.toDisplayString();
        return keys;
    }

};

TEST_F(BoxDatabaseTest, KeysAreListedInAscendingOrderWhateverTheWriteOrder)
{
    // Numbers before texts; texts by UTF-16 code unit: "Z" < "a" < "é" < "😀" (a surrogate
    // pair, 0xD83D...) < "\uFFFD", although U+1F600 is above U+FFFD as a code point.
    const QStringList texts = {QStringLiteral("b"), QString::fromUtf8("😀"),
                               QStringLiteral("a"), QString::fromUtf8("\uFFFD"),
                               QStringLiteral("Z"), QString::fromUtf8("é"),
                               QStringLiteral("10"), QStringLiteral("9")};
    Box &box = brands();
    for (const auto &key : texts)
        box.put(key, brand(key, key));
    box.put(BoxKey(7u), brand(QStringLiteral("n7"), {}));
    box.put(BoxKey(0), brand(QStringLiteral("n0"), {}));

    const QStringList expected = {QStringLiteral("0"), QStringLiteral("7"),
                                  QStringLiteral("10"), QStringLiteral("9"),
                                  QStringLiteral("Z"), QStringLiteral("a"),
                                  QStringLiteral("b"), QString::fromUtf8("é"),
                                  QString::fromUtf8("😀"), QString::fromUtf8("\uFFFD")};
    EXPECT_EQ(brandKeys(), expected);
    EXPECT_TRUE(brands().keys().front().isNumber());
    // Taken a slice at a time, they come in the same order, a key put between slices after the
    // last one taken included.
    for (const std::size_t slice : {std::size_t(1), std::size_t(3), std::size_t(100)}) {
        SCOPED_TRACE(slice);
        const QString late = QString::fromUtf8("\uFFFDz");
        QStringList sliced;
        std::optional<BoxKey> last;
        bool added = false;
        for (;;) {
            const auto keys = box.keysAfter(last, slice);
            if (keys.empty())
                break;
            EXPECT_LE(keys.size(), slice);
            for (const auto &key : keys)
                sliced << key.toDisplayString();
            last = keys.back();
            if (!added) {
                box.put(late, brand(late, {}));
                added = true;
            }
        }
        EXPECT_EQ(sliced, expected + QStringList{late});
        box.deleteKey(late);
    }

    reopen();
    EXPECT_EQ(brandKeys(), expected);
    const auto values = brands().values<BrandList>();
    ASSERT_EQ(values.size(), std::size_t(expected.size()));
    EXPECT_EQ(values[0]->id, QStringLiteral("n0"));
    EXPECT_EQ(values.back()->name, QString::fromUtf8("\uFFFD"));
    // The number 0 and the text "0" are different keys.
    EXPECT_FALSE(brands().containsKey(QStringLiteral("0")));
}

TEST_F(BoxDatabaseTest, WritesGoThroughAndTheBoxHoldsThePutInstance)
{
    Box &box = brands();
    const auto tea = brand(QStringLiteral("7"), QStringLiteral("Tea"));
    box.put(tea->modelId(), tea);
    EXPECT_EQ(box.get<BrandList>(QStringLiteral("7")), tea); // the very instance
    EXPECT_EQ(tea->storedBoxName(), QStringLiteral("brand_list"));
    EXPECT_EQ(tea->storedKey(), BoxKey(QStringLiteral("7")));

    const auto replaced = brand(QStringLiteral("7"), QStringLiteral("Green tea"));
    box.put(QStringLiteral("7"), replaced);
    EXPECT_FALSE(tea->isInBox());
    box.put(QStringLiteral("8"), brand(QStringLiteral("8"), QStringLiteral("Coffee")));
    box.deleteKeys({QStringLiteral("8"), QStringLiteral("missing")});
    EXPECT_EQ(box.length(), 1);

    reopen();
    const auto back = brands().get<BrandList>(QStringLiteral("7"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *replaced);
    EXPECT_FALSE(brands().containsKey(QStringLiteral("8")));
}

TEST_F(BoxDatabaseTest, ClearEmptiesWithoutClosing)
{
    Box &box = brands();
    for (const char *key : {"a", "b", "c"})
        box.put(key, brand(QString::fromUtf8(key), {}));
    box.clear();
    EXPECT_TRUE(box.isEmpty());
    EXPECT_TRUE(db_->isBoxOpen(QStringLiteral("brand_list")));
    box.put("d", brand(QStringLiteral("d"), {}));
    EXPECT_EQ(&db_->box(QStringLiteral("brand_list")), &box);

    reopen();
    EXPECT_EQ(brandKeys(), QStringList{QStringLiteral("d")});
}

TEST_F(BoxDatabaseTest, TransactionCommitsAllOrNothing)
{
    Box &box = brands();
    Box &values = jsonBox();
    const auto kept = brand(QStringLiteral("k"), QStringLiteral("kept"));
    box.put("k", kept);

    // Work that fails halfway: a clear, puts into two boxes, then an error. Nothing of it
    // stays, in memory or on disk, and the kept record is the same instance again.
    EXPECT_THROW(db_->transaction([&] {
        box.clear();
        box.put("x", brand(QStringLiteral("x"), {}));
        values.putValue("entries", nlohmann::json::array({1, 2}));
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(brandKeys(), QStringList{QStringLiteral("k")});
    EXPECT_EQ(box.get<BrandList>("k"), kept);
    EXPECT_EQ(kept->storedKey(), BoxKey(QStringLiteral("k")));
    EXPECT_TRUE(values.isEmpty());

    // An inner transaction that failed cannot be committed by an outer one that caught it.
    EXPECT_THROW(db_->transaction([&] {
        box.put("y", brand(QStringLiteral("y"), {}));
        try {
            db_->transaction([&] {
                box.put("z", brand(QStringLiteral("z"), {}));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {
        }
    }),
                 BoxError);
    EXPECT_EQ(brandKeys(), QStringList{QStringLiteral("k")});

    // A whole group commits together.
    db_->transaction([&] {
        box.putAll({{"a", brand(QStringLiteral("a"), {})}, {"b", brand(QStringLiteral("b"), {})}});
        values.putValue("entries", nlohmann::json::array({1, 2}));
        box.deleteKey("k");
    });
    reopen();
    EXPECT_EQ(brandKeys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(jsonBox().value("entries"), nlohmann::json::array({1, 2}));
}

TEST_F(BoxDatabaseTest, RefusedWritesChangeNothing)
{
    Box &box = brands();
    const auto foreign = std::make_shared<NotSync>();
    EXPECT_THROW(box.put("a", foreign), BoxError);            // another record type
    EXPECT_THROW(box.put("a", nullptr), BoxError);            // no record
    EXPECT_THROW(box.putValue("a", 1), BoxError);             // JSON into a typed box
    EXPECT_THROW(jsonBox().put("a", brand({}, {})), BoxError); // a record into a JSON box
    const QString loneSurrogate(QChar(0xD800));
    EXPECT_THROW(box.put(loneSurrogate, brand({}, {})), BoxError);
    EXPECT_THROW(db_->box(QStringLiteral("never_opened")), BoxError);
    EXPECT_THROW(db_->openUntypedBox(QStringLiteral("brand_list")), BoxError);
    EXPECT_TRUE(box.isEmpty());

    // A record whose nested record has no adapter is refused before anything is written.
    auto ticket = std::make_shared<TicketRecord>();
    ticket->number = QStringLiteral("1");
    Box &tickets = db_->openBox(QStringLiteral("tickets"), TicketRecord::kTypeId);
    tickets.put("ok", ticket);
    auto registryWithoutBrands = std::make_shared<AdapterRegistry>();
    registryWithoutBrands->registerAdapter<TicketRecordAdapter>();
    db_.reset();
    db_ = BoxDatabase::open(file_, registryWithoutBrands);
    Box &reopened = db_->openBox(QStringLiteral("tickets"), TicketRecord::kTypeId);
    ticket = std::make_shared<TicketRecord>();
    ticket->brands = {brand(QStringLiteral("1"), {})};
    EXPECT_THROW(reopened.put("ok", ticket), BoxError);
    ASSERT_TRUE(reopened.get<TicketRecord>("ok"));
    EXPECT_TRUE(reopened.get<TicketRecord>("ok")->brands.empty());
}

TEST_F(BoxDatabaseTest, UntypedBoxesHoldJsonValues)
{
    const nlohmann::json entries = nlohmann::json::parse(
        R"([{"product":"7","qty":2,"price":12.5,"whole":25.0,"tags":["a"],"meta":{}}])");
    jsonBox().putValue("entries", entries);
    jsonBox().putValue("big", 9007199254740993);
    jsonBox().putValue("text", "legacy-uncertain");
    // Memory holds what the disk will give back.
    EXPECT_EQ(jsonBox().value("big"), nlohmann::json(9007199254740992));

    reopen();
    EXPECT_EQ(jsonBox().value("entries"), entries);
    EXPECT_TRUE((*jsonBox().value("entries"))[0]["whole"].is_number_float());
    EXPECT_EQ(jsonBox().value("big"), nlohmann::json(9007199254740992));
    EXPECT_EQ(jsonBox().value("text"), nlohmann::json("legacy-uncertain"));
    EXPECT_FALSE(jsonBox().value("missing").has_value());
}

TEST_F(BoxDatabaseTest, FileIsPrivateDurableAndSound)
{
    EXPECT_EQ(db_->pragma(QStringLiteral("journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(db_->pragma(QStringLiteral("synchronous")), QStringLiteral("2")); // FULL
    EXPECT_EQ(db_->integrityCheck(), QStringLiteral("ok"));
    brands().put("a", brand({}, {}));
    for (const QString &file : {file_, file_ + QStringLiteral("-wal")}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
    }
    EXPECT_THROW(db_->pragma(QStringLiteral("journal_mode; DROP TABLE entries")), BoxError);

    // Not a database file: a clear error, not a crash.
    const QString junk = dir_.filePath(QStringLiteral("junk.sqlite3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_THROW(BoxDatabase::open(junk, registry_), BoxError);
}

TEST_F(BoxDatabaseTest, UnreadableRecordsAreQuarantinedAndTheRestOpens)
{
    Box &box = brands();
    for (const char *key : {"a", "b", "c", "d", "e"})
        box.put(key, brand(QString::fromUtf8(key), QStringLiteral("brand")));
    jsonBox().putValue("entries", nlohmann::json::array());
    jsonBox().putValue("good", 1);
    db_.reset();

    // Four kinds of damage, and one record of another type where brands belong.
    const QByteArray truncated = hexBytes("26 04 00 04 01 00 00");
    const QByteArray trailing = hexBytes("26 00 00");
    const QByteArray badTag = hexBytes("07 00");
    const QByteArray otherType = hexBytes("35 00");
    const QByteArray jsonWithRecord = hexBytes("26 00");
    overwriteStoredValue(file_, "brand_list", "b", truncated);
    overwriteStoredValue(file_, "brand_list", "c", trailing);
    overwriteStoredValue(file_, "brand_list", "d", badTag);
    overwriteStoredValue(file_, "brand_list", "e", otherType);
    overwriteStoredValue(file_, "stock_reservations_v1", "entries", jsonWithRecord);

    QStringList warnings;
    static QStringList *sink = nullptr;
    sink = &warnings;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtWarningMsg && sink)
                *sink << message;
        });
    db_ = BoxDatabase::open(file_, registry_);
    EXPECT_EQ(brandKeys(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(jsonBox().keys().size(), 1u);
    EXPECT_EQ(jsonBox().value("good"), nlohmann::json(1));
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_EQ(warnings.size(), 5);
    EXPECT_TRUE(warnings.join('\n').contains(QStringLiteral("brand_list")));

    const auto quarantined = db_->quarantinedRecords();
    ASSERT_EQ(quarantined.size(), 5u);
    std::map<QString, QByteArray> byKey;
    for (const auto &q : quarantined)
        byKey[q.box + '/' + q.key] = q.bytes;
    EXPECT_EQ(byKey["brand_list/b"], truncated); // the bytes exactly as they were
    EXPECT_EQ(byKey["brand_list/c"], trailing);
    EXPECT_EQ(byKey["brand_list/d"], badTag);
    EXPECT_EQ(byKey["brand_list/e"], otherType);
    EXPECT_EQ(byKey["stock_reservations_v1/entries"], jsonWithRecord);
    EXPECT_FALSE(quarantined.front().reason.isEmpty());

    // The box works on: its keys are free again, and the next opening finds nothing new.
    brands().put("b", brand(QStringLiteral("b"), QStringLiteral("again")));
    reopen();
    EXPECT_EQ(brandKeys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(db_->quarantinedRecords().size(), 5u);
    EXPECT_EQ(db_->integrityCheck(), QStringLiteral("ok"));
}

TEST_F(BoxDatabaseTest, LargeBoxOpensWholeAndInOrder)
{
    // Enough rows for the decoding to run on the thread pool, in several batches.
    constexpr int kCount = 6000;
    std::vector<std::pair<BoxKey, RecordPtr>> entries;
    for (int i = kCount; i > 0; --i) {
        const QString key = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        entries.push_back({key, brand(key, QString(200, QLatin1Char('x')))});
    }
    brands().putAll(entries);
    db_.reset();
    overwriteStoredValue(file_, "brand_list", "03000", hexBytes("26 04"));
    reopen();

    const auto keys = brands().keys();
    ASSERT_EQ(keys.size(), std::size_t(kCount - 1));
    for (std::size_t i = 1; i < keys.size(); ++i)
        ASSERT_LT(keys[i - 1], keys[i]);
    EXPECT_EQ(keys.front().text(), QStringLiteral("00001"));
    EXPECT_EQ(brands().get<BrandList>(QStringLiteral("05999"))->id, QStringLiteral("05999"));
    EXPECT_FALSE(brands().containsKey(QStringLiteral("03000")));
    ASSERT_EQ(db_->quarantinedRecords().size(), 1u);
    EXPECT_EQ(db_->quarantinedRecords()[0].key, QStringLiteral("03000"));
}

TEST_F(BoxDatabaseTest, ALargeBoxReadFromTheFileReadsAsPutThroughWritesAndUndoneWrites)
{
    // A large box keeps its records' bytes in blocks shared by many records: each record must
    // read as it was put, also once its neighbours in the block were replaced, deleted or
    // cleared, and when a failed transaction brings the cleared ones back.
    constexpr int kCount = 5000;
    const auto keyOf = [](int i) { return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); };
    const auto nameOf = [](int i) { return QStringLiteral("brand %1 ").arg(i) + QString(150, QChar(u'\u0628')); };
    std::vector<std::pair<BoxKey, RecordPtr>> entries;
    for (int i = 0; i < kCount; ++i)
        entries.push_back({keyOf(i), brand(keyOf(i), nameOf(i))});
    brands().putAll(entries);
    entries.clear();
    reopen();

    const auto readsAsPut = [&](int i) {
        const auto read = brands().get<BrandList>(keyOf(i));
        return read && read->id == keyOf(i) && read->name == nameOf(i);
    };
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(readsAsPut(i)) << i;

    // Every third replaced, then every seventh deleted; the rest read as put.
    for (int i = 0; i < kCount; i += 3)
        brands().put(keyOf(i), brand(keyOf(i), QStringLiteral("new")));
    std::vector<BoxKey> deleted;
    for (int i = 1; i < kCount; i += 7)
        deleted.push_back(keyOf(i));
    brands().deleteKeys(deleted);
    const auto expected = [&](int i) -> std::optional<QString> {
        if (i % 7 == 1)
            return std::nullopt;
        if (i % 3 == 0)
            return QStringLiteral("new");
        return nameOf(i);
    };
    const auto checkAll = [&] {
        for (int i = 0; i < kCount; ++i) {
            const auto read = brands().get<BrandList>(keyOf(i));
            const auto want = expected(i);
            ASSERT_EQ(read != nullptr, want.has_value()) << i;
            if (read)
                ASSERT_EQ(read->name, want) << i;
        }
    };
    checkAll();

    // A clear undone by a failed transaction: the records come back from their blocks.
    EXPECT_THROW(db_->transaction([&] {
        brands().clear();
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    checkAll();
    reopen();
    checkAll();
    EXPECT_TRUE(db_->quarantinedRecords().empty());
}

TEST_F(BoxDatabaseTest, KeysOfTheWrongKindAreQuarantinedToo)
{
    brands().put("a", brand(QStringLiteral("a"), {}));
    db_.reset();
    // A key stored as a real number, and one as a negative number.
    const std::string table = boxTableOf(file_, "brand_list");
    rawSql(file_, "INSERT INTO " + table + "(key, value) SELECT 1.5, value FROM " + table + ";"
                  "INSERT INTO " + table + "(key, value) SELECT -1, value FROM " + table
                      + " WHERE key = 'a'");
    reopen();
    EXPECT_EQ(brandKeys(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(db_->quarantinedRecords().size(), 2u);
}

} // namespace
} // namespace quillomar::test
