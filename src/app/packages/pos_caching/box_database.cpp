/*
 * Opens, finds and closes boxes kept as tables of one SQLite file, and writes their rows. An
 * opening checks its arguments, waits for a background write, gets the box's number from the
 * "boxes" table, then either loads the entries at once or leaves the pool to fill them from the
 * index cache. In the second case the box is in boxes_ and opening_ together, and a lookup by name
 * completes it before handing it out. Statements are prepared on first use and kept for reuse. Row
 * writes that fail inside a transaction mark it as failed before they throw.
 */
#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_database_sql.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/decode_cache.h"
#include "utils/error_text.h"

#include <QDebug>
#include <QCoroFuture>
#include <QFuture>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace quillomar {

using namespace box_sql;

BoxDatabase::BoxDatabase(sqlite3 *db, QString filePath,
                         std::shared_ptr<const AdapterRegistry> registry)
    : db_(db), filePath_(std::move(filePath)), registry_(std::move(registry))
{
    // One empty slot per statement number, made up front because statement() indexes the vector
    // directly and fills a slot on first use.
    statements_.resize(StatementCount);
}

BoxDatabase::~BoxDatabase()
{
    try {
        // Comes first because pool readings hold plain pointers to this database and its boxes,
        // and a reading that falls back to loadBox still needs the open file. The error is only
        // logged, since a destructor must not let it out.
        finishAllOpenings();
    } catch (const std::exception &error) {
        qWarning().noquote() << "box database: a box could not be opened:" << error.what();
    }
    // A background write still running ends first (its boxes take what it committed), so that
    // the close finds the file and the boxes agreeing.
    settle();
    // Destroying the pool waits for its remaining tasks, such as the freeing of replaced box
    // contents. Prepared statements go next, because sqlite3_close_v2 puts off the real close
    // while one is still unfinalized.
    writer_.reset();
    readCache_.reset();
    statements_.clear();
    boxStatements_.clear();
    sqlite3_close_v2(db_);
    // Once the file is closed (its journal folded into it), so that the cache names its state.
    try {
        // Needs the boxes' keys and index values, which is why boxes_ is cleared only afterwards.
        saveIndexCache();
    } catch (const std::exception &error) {
        // No cache is better than a half-written one: without it the next opening decodes the
        // rows.
        BoxIndexCache::remove(filePath_);
        qWarning().noquote() << "box database: the index cache could not be written:" << error.what();
    }
    boxes_.clear();
}

// The message is the connection's latest error, so call this before any other SQLite call can
// replace it.
void BoxDatabase::fail(const QString &what) const
{
    throw BoxError(what.toStdString() + ": " + sqlite3_errmsg(db_));
}

void BoxDatabase::failWrite(const QString &what)
{
    // The mark is set only inside a transaction; a failure outside one must not spoil the next.
    if (transactionDepth_ > 0)
        transactionFailed_ = true;
    fail(what);
}

void BoxDatabase::exec(const QByteArray &sql)
{
    exec(sql.constData());
}

void BoxDatabase::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the buffer is freed below; sqlite3_free accepts null.
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        if (transactionDepth_ > 0)
            transactionFailed_ = true;
        throw BoxError(std::string("SQLite refused \"") + sql + "\": " + message);
    }
}

std::unique_ptr<BoxDatabase::Statement> BoxDatabase::prepare(const QByteArray &sql)
{
    // The handle has its owner before SQLite fills it, and the persistent flag tells SQLite that
    // the statement will be kept for long.
    auto statement = std::make_unique<Statement>();
    if (sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement->stmt, nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("Cannot prepare a statement"));
    return statement;
}

BoxDatabase::Statement &BoxDatabase::statement(int which, const char *sql)
{
    // The SQL text counts only on the first call for a number, so a number must always come with
    // the same text.
    auto &slot = statements_[std::size_t(which)];
    if (!slot)
        slot = prepare(QByteArray(sql));
    return *slot;
}

BoxDatabase::Statement &BoxDatabase::boxStatement(qint64 boxId, int which, const char *sql)
{
    // Keyed by box and statement number, as each box has its own table: for box 7, "$table"
    // becomes "box_7".
    auto &slot = boxStatements_[{boxId, which}];
    if (!slot) {
        // Table names are made of the box's number only, never of its name.
        slot = prepare(QByteArray(sql).replace("$table", boxTable(boxId)));
    }
    return *slot;
}

QByteArray BoxDatabase::boxTable(qint64 boxId)
{
    return "box_" + QByteArray::number(boxId);
}

QString BoxDatabase::pragma(const QString &name) const
{
    // The writer thread uses the same connection, so its write has to end first.
    const_cast<BoxDatabase *>(this)->settle();
    static const QRegularExpression allowed(QStringLiteral("^[a-z_]+(=[A-Za-z0-9_]+)?$"));
    if (!allowed.match(name).hasMatch())
        throw BoxError("Not a pragma name: " + name.toStdString());
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = "PRAGMA " + name.toUtf8();
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail("Cannot read the pragma " + name);
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = columnText(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("Cannot read the pragma " + name);
    return value;
}

// ---- boxes ---------------------------------------------------------------------------------

Box &BoxDatabase::openBox(const QString &name, int recordTypeId, std::vector<BoxIndex> indexes)
{
    if (recordTypeId < 0 || recordTypeId > AdapterRegistry::kMaxTypeId)
        throw BoxError("Type id " + std::to_string(recordTypeId) + " is outside 0 to 223");
    return openBoxWithType(name, recordTypeId, std::move(indexes));
}

void BoxDatabase::startOpeningBox(const QString &name, int recordTypeId, std::vector<BoxIndex> indexes)
{
    if (recordTypeId < 0 || recordTypeId > AdapterRegistry::kMaxTypeId)
        throw BoxError("Type id " + std::to_string(recordTypeId) + " is outside 0 to 223");
    // Returns without waiting when the box is new and cached. A box already open goes through
    // findBox, which does wait for its reading.
    openBoxWithType(name, recordTypeId, std::move(indexes), true);
}

Box &BoxDatabase::openUntypedBox(const QString &name)
{
    return openBoxWithType(name, std::nullopt);
}

Box &BoxDatabase::openBoxWithType(const QString &name, std::optional<int> typeId,
                                  std::vector<BoxIndex> indexes, bool inBackground)
{
    if (Box *open = findBox(name)) {
        // An untyped box has no type id, which compares unequal to every number, so typed and
        // untyped openings of one name refuse each other.
        if (open->recordTypeId() != typeId)
            throw BoxError("The box " + name.toStdString() + " is open with another type");
        // Indexes are compared by name only; the open box may have more of them than were asked
        // for.
        for (const auto &index : indexes) {
            if (!open->hasIndex(index.name))
                throw BoxError("The box " + name.toStdString() + " is open without the index "
                               + index.name.toStdString());
        }
        return *open;
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (!indexes[i].values)
            throw BoxError("The index " + indexes[i].name.toStdString() + " has no function");
        for (std::size_t j = 0; j < i; ++j) {
            if (indexes[j].name == indexes[i].name)
                throw BoxError("Two indexes of the box " + name.toStdString() + " are named "
                               + indexes[i].name.toStdString());
        }
    }
    if (name.isEmpty() || !name.isValidUtf16())
        throw BoxError("Not a box name");
    // A new box creates a row and a table. Were an outer transaction rolled back, both would
    // vanish while the box stayed in memory.
    if (inTransaction())
        throw BoxError("Boxes are opened outside transactions");
    settle();
    const qint64 boxId = boxIdFor(name);
    std::unique_ptr<Box> box(new Box(*this, name, boxId, typeId));
    box->setIndexes(std::move(indexes));
    std::optional<BoxIndexCache::Section> section;
    if (inBackground)
        section = takeCachedSection(*box);
    if (section) {
        // The pointer stays good when the owner moves into boxes_ below, since only the unique_ptr
        // moves. The row count is likewise copied before the section moves into the task.
        Box *reading = box.get();
        const std::uint32_t rows = section->rows;
        opening_.emplace(reading, Opening{QtConcurrent::run([this, reading, section = std::move(*section)] {
                                              return readCachedBox(*reading, section);
                                          }),
                                          rows});
    } else {
        // If this throws, the box has not reached boxes_, so a failed opening leaves nothing
        // behind.
        loadBox(*box);
    }
    Box &ref = *box;
    boxes_.emplace(name, std::move(box));
    return ref;
}

void BoxDatabase::finishOpening(const Box &box) const
{
    const auto it = opening_.find(&box);
    if (it == opening_.end())
        return;
    // Taken out of opening_ before the wait, so that nothing reached from loadBox tries to finish
    // the same box again. result() blocks until the task ends and rethrows what it threw.
    QFuture<bool> reading = std::move(it->second.reading);
    opening_.erase(it);
    auto &self = const_cast<BoxDatabase &>(*this);
    auto &opened = const_cast<Box &>(box);
    try {
        if (!reading.result()) {
            // A failed reading may have left some entries, which would otherwise mix with the
            // decoded ones.
            opened.entries_.clear(); // read and decoded instead
            opened.restartIndexLog();
            self.loadBox(opened);
        }
    } catch (...) {
        // The box did not open: it is not there, as when openBox fails.
        self.boxes_.erase(box.name());
        self.releaseReadCache();
        throw;
    }
    self.releaseReadCache();
}

QCoro::Task<> BoxDatabase::whenBoxesRead() const
{
    // Copies of a future share one result. Waiting on them completes no opening: each box stays in
    // opening_ until its first use, when finishOpening collects the result.
    std::vector<QFuture<bool>> readings;
    for (const auto &entry : opening_)
        readings.push_back(entry.second.reading);
    // Only these copies are reached from here on: the database may be gone when one ends.
    for (QFuture<bool> &reading : readings) {
        try {
            co_await reading;
        } catch (...) {
            // Only the wait is this function's: the box's first use meets the same failure
            // again (its opening ends with it), where its caller tells.
            warnCurrentError(u"box database: a box could not be read ahead");
        }
    }
}

void BoxDatabase::finishAllOpenings()
{
    // Starts again from the first entry each time, because finishOpening erases the one it is
    // given and would invalidate a running iterator.
    while (!opening_.empty())
        finishOpening(*opening_.begin()->first);
}

void BoxDatabase::releaseReadCache()
{
    // Both conditions matter: a section leaves cachedBoxes_ when its reading starts, yet the task
    // still reads the mapped memory until it ends.
    if (cachedBoxes_.isEmpty() && opening_.empty()) // every cached box is read: the mapping can go
        cachedBoxes_ = BoxIndexCache::Contents();
}

bool BoxDatabase::isBoxOpen(const QString &name) const
{
    // Also true for a box still being read on the pool; this does not wait for it.
    return boxes_.count(name) != 0;
}

bool BoxDatabase::isBoxEmpty(const QString &name) const
{
    const auto it = boxes_.find(name);
    if (it == boxes_.end())
        throw BoxError("The box " + name.toStdString() + " is not open");
    if (const auto opening = opening_.find(it->second.get()); opening != opening_.end())
        return opening->second.rows == 0;
    return it->second->isEmpty();
}

Box *BoxDatabase::findBox(const QString &name) const
{
    const auto it = boxes_.find(name);
    if (it == boxes_.end())
        return nullptr;
    Box *box = it->second.get();
    // box() and openBoxWithType look boxes up through here, which keeps one that the pool is still
    // filling out of their callers' hands.
    if (!opening_.empty()) {
        finishOpening(*box);
        // A box whose opening failed is gone.
        if (boxes_.find(name) == boxes_.end())
            return nullptr;
    }
    return box;
}

Box &BoxDatabase::box(const QString &name) const
{
    if (Box *open = findBox(name))
        return *open;
    throw BoxError("The box " + name.toStdString() + " is not open");
}

qint64 BoxDatabase::boxIdFor(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    sqlite3_stmt *select = statement(SelectBoxId, "SELECT id FROM boxes WHERE name = ?1").fresh();
    sqlite3_bind_text(select, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(select);
    if (rc == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(select, 0);
        // Ends the read at once; a kept statement left on its row would hold the read transaction
        // open.
        sqlite3_reset(select);
        return id;
    }
    sqlite3_reset(select);
    // Done without a row means the name is new; any other code is a real error and must not lead
    // to an insert.
    if (rc != SQLITE_DONE)
        fail("Cannot look up the box " + name);
    qint64 id = 0;
    // The name and its table are created together, so a failure cannot leave a numbered box
    // without a table.
    transaction([&] {
        sqlite3_stmt *insert =
            statement(InsertBox, "INSERT INTO boxes(name) VALUES (?1)").fresh();
        sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            failWrite("Cannot create the box " + name);
        sqlite3_reset(insert);
        // Read right after the insert, before another insert on this connection can change it; it
        // names the table made next.
        id = sqlite3_last_insert_rowid(db_);
        // One table per box: opening a box reads its table front to back. The key column
        // holds whole numbers as SQLite integers and texts as SQLite text.
        exec("CREATE TABLE " + boxTable(id)
             + " (key NOT NULL PRIMARY KEY, value BLOB NOT NULL)");
    });
    return id;
}

// ---- writes --------------------------------------------------------------------------------

qint64 BoxDatabase::upsertRow(qint64 boxId, const BoxKey &key, const QByteArray &bytes)
{
    // RETURNING gives the row's id whether the key was inserted or updated;
    // sqlite3_last_insert_rowid would not tell it for an update.
    sqlite3_stmt *stmt = boxStatement(boxId, UpsertEntry,
                                      "INSERT INTO $table(key, value) VALUES (?1, ?2)"
                                      " ON CONFLICT(key) DO UPDATE SET value = excluded.value"
                                      " RETURNING rowid")
                             .fresh();
    bindKey(stmt, 1, key);
    // SQLITE_STATIC means SQLite does not copy the bytes; they must stay unchanged until the
    // statement has run, which the caller's reference ensures.
    sqlite3_bind_blob(stmt, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    int rc = sqlite3_step(stmt);
    qint64 rowId = 0;
    if (rc == SQLITE_ROW) {
        rowId = sqlite3_column_int64(stmt, 0);
        // The first step gives the returned row, the second ends the statement. Without it the
        // code would still be SQLITE_ROW and count as a failure below.
        rc = sqlite3_step(stmt);
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite("Cannot write " + key.toDisplayString());
    return rowId;
}

void BoxDatabase::deleteRow(qint64 boxId, const BoxKey &key)
{
    sqlite3_stmt *stmt =
        boxStatement(boxId, DeleteEntry, "DELETE FROM $table WHERE key = ?1").fresh();
    bindKey(stmt, 1, key);
    // A key without a row deletes nothing and still ends with SQLITE_DONE, so it is not an error.
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite("Cannot delete " + key.toDisplayString());
}

void BoxDatabase::deleteAllRows(qint64 boxId)
{
    // Empties the table but keeps it, so the box's number and its prepared statements remain
    // usable.
    sqlite3_stmt *stmt = boxStatement(boxId, DeleteBoxEntries, "DELETE FROM $table").fresh();
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite(QStringLiteral("Cannot clear a box"));
}

} // namespace quillomar
