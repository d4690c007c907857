#include "backend_store.h"

#include "file_schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace quillomar::backend {

BackendStore::Query::Query(const BackendStore &store, std::string_view sql) : store_(store)
{
    auto found = store.statements_.find(sql);
    if (found == store.statements_.end())
        found = store.statements_.emplace(std::string(sql), KeptStatement{}).first;
    auto &kept = found->second;
    if (kept.stmt && !kept.inUse) {
        stmt_ = kept.stmt;
        kept.inUse = true;
        kept_ = &kept;
        return;
    }
    if (sqlite3_prepare_v3(store.db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr)
        != SQLITE_OK)
        throw StoreError(std::string("Cannot prepare a query: ") + sqlite3_errmsg(store.db_));
    if (!kept.stmt) {
        kept.stmt = stmt_;
        kept.inUse = true;
        kept_ = &kept;
    }
}

BackendStore::Query::~Query()
{
    if (!kept_) {
        sqlite3_finalize(stmt_);
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    kept_->inUse = false;
}

BackendStore::Query &BackendStore::Query::bind(int index, std::string_view text)
{
    sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

BackendStore::Query &BackendStore::Query::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

BackendStore::Query &BackendStore::Query::bind(int index, const std::optional<std::string> &text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

BackendStore::Query &BackendStore::Query::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool BackendStore::Query::step()
{
    if (!sqlite3_stmt_readonly(stmt_))
        store_.noteWrite();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw StoreError(std::string("A query failed: ") + sqlite3_errmsg(store_.db_));
}

void BackendStore::Query::run()
{
    while (step()) {
    }
}

std::int64_t BackendStore::Query::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string_view BackendStore::Query::view(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return data ? std::string_view(data, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

bool BackendStore::Query::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t BackendStore::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

namespace {

// The store's own statements: the same queries, under the name they had.
class Statement : public BackendStore::Query {
public:
    using Query::Query;
};

} // namespace

namespace {

constexpr auto kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates the folder and every missing folder above it, each one its owner's only; a folder that
// is there already keeps its permissions (it may be one the user shares on purpose).
void makeFolder(const QString &folder)
{
    QStringList missing;
    for (QString path = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(path);) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString &path : missing) {
        if (!QDir().mkdir(path) && !QDir(path).exists())
            throw StoreError("Cannot create the folder " + path.toStdString());
        QFile::setPermissions(path, kOwnerOnlyFolder);
    }
}

// The file (created empty when missing) and its journal files, readable by their owner only.
// SQLite gives a journal it creates the permissions of the file.
void restrictFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const QString &name : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                path + QStringLiteral("-journal")})
        if (QFile::exists(name))
            QFile::setPermissions(name, kOwnerOnlyFile);
}

} // namespace

void BackendStore::openToWrite(const QString &path)
{
    const QFileInfo info(path);
    const bool inMemory = path.isEmpty();
    if (!inMemory) {
        makeFolder(info.absolutePath());
        restrictFile(info.absoluteFilePath());
    }
    if (sqlite3_open_v2(inMemory ? ":memory:" : path.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("Cannot open " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    if (!inMemory) {
        filePath_ = QFile::encodeName(info.absoluteFilePath());
        journalPath_ = filePath_ + "-wal";
    }
    try {
        // What is deleted or replaced (an old password form, an ended session) is overwritten,
        // not left in free pages.
        exec("PRAGMA secure_delete=ON");
        exec("PRAGMA journal_mode=WAL");
        // Each commit reaches the disk before the request that made it is answered: a device
        // deletes the sales the back-end acknowledged and later no longer lists, so a commit
        // rolled back by a power cut would lose a sale on both sides.
        exec("PRAGMA synchronous=FULL");
    } catch (...) {
        close();
        throw;
    }
}

BackendStore::BackendStore(const QString &path, std::int64_t sampleBusiness)
{
    openToWrite(path);
    try {
        // An earlier file is brought to the current version on a connection and a thread of
        // their own, ended once the file is there: the pages the steps read and wrote and the
        // statements they prepared go with the connection, instead of staying with this one for
        // as long as it is open, and what the steps took apart from the program's own memory
        // is given back with the thread (on this thread, this connection's cache and what the
        // program kept later came to lie among the memory the steps gave back, and held it).
        // A file in memory has only this connection; it is brought up on it.
        if (!filePath_.isEmpty() && schemaVersion() != currentSchemaVersion())
            runApart([&] { const BackendStore broughtUp(path, sampleBusiness, BringingUp{}); });
        // Brought to the current version before the map below: a step reads a whole table once,
        // and every page read through the map stays in the program's resident memory.
        upgradeSchema(*this, sampleBusiness);
        // The first part of the file (where a catalogue is written first) is read through a map
        // of the file instead of a read call for every page: a page of 500 catalogue rows spans
        // some 600 pages. Only the first 64 MiB: every page read through the map stays in the
        // program's resident memory, so a whole map would grow it with the shop's history.
        exec("PRAGMA mmap_size=67108864");
    } catch (...) {
        close();
        throw;
    }
}

BackendStore::BackendStore(const QString &path, std::int64_t sampleBusiness, BringingUp)
{
    openToWrite(path);
    try {
        upgradeSchema(*this, sampleBusiness);
    } catch (...) {
        close();
        throw;
    }
}

void runApart(const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::thread apart([&] {
        try {
            work();
        } catch (...) {
            // Thrown again on the caller's thread, below.
            failure = std::current_exception();
        }
    });
    apart.join();
    if (failure)
        std::rethrow_exception(failure);
}

bool BackendStore::hasColumn(const char *table, const char *column) const
{
    Statement query(*this, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    query.bind(1, std::string(table)).bind(2, std::string(column));
    return query.step();
}

int BackendStore::schemaVersion() const
{
    Statement query(*this, "PRAGMA user_version");
    query.step();
    return int(query.integer(0));
}

void BackendStore::setSchemaVersion(int version)
{
    // A pragma takes no parameter; the version is a number of the program's own.
    run(("PRAGMA user_version = " + std::to_string(version)).c_str());
}

BackendStore::~BackendStore()
{
    close();
}

BackendStore::BackendStore(const QString &path, ForReading)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("Cannot open " + path.toStdString() + " for reading: " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    filePath_ = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    journalPath_ = filePath_ + "-wal";
    try {
        // As the writer reads it (see the constructor).
        exec("PRAGMA mmap_size=67108864");
    } catch (...) {
        close();
        throw;
    }
}

std::unique_ptr<BackendStore> BackendStore::reader(const QString &path)
{
    if (path.isEmpty())
        throw StoreError("A file in memory has no reader.");
    return std::unique_ptr<BackendStore>(new BackendStore(path, ForReading{}));
}

QString BackendStore::path() const
{
    return QFile::decodeName(filePath_);
}

void BackendStore::snapshot(const std::function<void()> &work) const
{
    if (transactionDepth_ > 0) {
        work();
        return;
    }
    auto *self = const_cast<BackendStore *>(this);
    self->exec("BEGIN");
    ++self->transactionDepth_;
    try {
        work();
        --self->transactionDepth_;
        self->exec("COMMIT");
    } catch (...) {
        self->transactionDepth_ = 0;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void BackendStore::close()
{
    for (auto &[sql, kept] : statements_)
        sqlite3_finalize(kept.stmt);
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
}

void BackendStore::run(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(message);
    }
}

void BackendStore::aboutToWrite()
{
    if (grouped_)
        groupedWrote_ = true;
}

void BackendStore::transaction(const std::function<void()> &work)
{
    if (transactionDepth_ > 0) {
        work();
        return;
    }
    exec("BEGIN IMMEDIATE");
    ++transactionDepth_;
    try {
        work();
        aboutToWrite();
        --transactionDepth_;
        exec("COMMIT");
    } catch (...) {
        transactionDepth_ = 0;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::string> BackendStore::setting(const std::string &key) const
{
    Statement query(*this, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, key);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

void BackendStore::setSetting(const std::string &key, const std::string &value)
{
    aboutToWrite();
    Statement(*this, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)").bind(1, key).bind(2, value).step();
}

void BackendStore::removeSetting(const std::string &key)
{
    aboutToWrite();
    Statement(*this, "DELETE FROM settings WHERE key = ?").bind(1, key).step();
}

void BackendStore::beginGroupedCommits()
{
    // In write-ahead mode a commit at this level is complete in the journal but not yet synced;
    // the journal synced afterwards holds it as a commit at the full level would.
    exec("PRAGMA synchronous=NORMAL");
    grouped_ = true;
    groupedWrote_ = false;
}

bool BackendStore::endGroupedCommits()
{
    grouped_ = false;
    exec("PRAGMA synchronous=FULL");
    return groupedWrote_;
}

bool BackendStore::syncJournal() const
{
    // The journal holds every commit not yet copied into the file; the copying syncs both. A
    // journal not there (nothing written since the file was opened) leaves the file to sync.
    if (filePath_.isEmpty())
        return true;
    int fd = ::open(journalPath_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(filePath_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void BackendStore::checkpoint()
{
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void BackendStore::keepBusiness(std::int64_t id)
{
    aboutToWrite();
    Statement(*this, "INSERT OR IGNORE INTO businesses (id) VALUES (?)").bind(1, id).step();
}

std::int64_t BackendStore::addBusiness(const std::optional<std::string> &demoExpiresAt)
{
    aboutToWrite();
    Statement insert(*this, "INSERT INTO businesses (demo_expires_at) VALUES (?)");
    if (demoExpiresAt)
        insert.bind(1, *demoExpiresAt);
    insert.step();
    return sqlite3_last_insert_rowid(db_);
}

bool BackendStore::hasBusiness(std::int64_t id) const
{
    Statement query(*this, "SELECT 1 FROM businesses WHERE id = ?");
    query.bind(1, id);
    return query.step();
}

std::vector<std::int64_t> BackendStore::businesses() const
{
    Statement query(*this, "SELECT id FROM businesses ORDER BY id");
    std::vector<std::int64_t> ids;
    while (query.step())
        ids.push_back(query.integer(0));
    return ids;
}

std::optional<std::string> BackendStore::demoExpiry(std::int64_t business) const
{
    Statement query(*this, "SELECT demo_expires_at FROM businesses WHERE id = ? AND demo_expires_at IS NOT NULL");
    query.bind(1, business);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

std::int64_t BackendStore::demoCount() const
{
    Statement query(*this, "SELECT COUNT(*) FROM businesses WHERE demo_expires_at IS NOT NULL");
    query.step();
    return query.integer(0);
}

std::vector<std::int64_t> BackendStore::expiredDemos(const std::string &now) const
{
    Statement query(*this, "SELECT id FROM businesses WHERE demo_expires_at IS NOT NULL AND demo_expires_at <= ?");
    query.bind(1, now);
    std::vector<std::int64_t> ids;
    while (query.step())
        ids.push_back(query.integer(0));
    return ids;
}

void BackendStore::copyRows(std::int64_t from, std::int64_t to)
{
    aboutToWrite();
    // Rows are compact JSON text, so a business id is always written `"business_id":<id>`
    // followed by a comma or a closing brace; one pass of text replacement re-homes a row
    // without decoding it (a large catalogue copies in one statement).
    Statement(*this, "INSERT INTO list_rows (business, list, position, json) SELECT ?2, list, position, "
                   "replace(replace(json, '\"business_id\":' || ?1 || ',', '\"business_id\":' || ?2 || ','), "
                   "'\"business_id\":' || ?1 || '}', '\"business_id\":' || ?2 || '}') "
                   "FROM list_rows WHERE business = ?1")
        .bind(1, from)
        .bind(2, to)
        .step();
}

void BackendStore::renameList(std::int64_t business, const std::string &from, const std::string &to)
{
    aboutToWrite();
    Statement(*this, "UPDATE list_rows SET list = ? WHERE business = ? AND list = ?")
        .bind(1, to)
        .bind(2, business)
        .bind(3, from)
        .step();
}

void BackendStore::removeBusiness(std::int64_t id)
{
    aboutToWrite();
    for (const char *sql : {"DELETE FROM list_rows WHERE business = ?", "DELETE FROM uploads WHERE business = ?",
                            "DELETE FROM stock_taken WHERE business = ?", "DELETE FROM sales_days WHERE business = ?",
                            "DELETE FROM sales_day_groups WHERE business = ?",
                            "DELETE FROM business_settings WHERE business = ?", "DELETE FROM registers WHERE business = ?",
                            "DELETE FROM register_transactions WHERE business = ?",
                            "DELETE FROM attendances WHERE business = ?", "DELETE FROM set_aside WHERE business = ?",
                            "DELETE FROM sessions WHERE business = ?", "DELETE FROM businesses WHERE id = ?"})
        Statement(*this, sql).bind(1, id).step();
}

std::optional<std::string> BackendStore::businessSetting(std::int64_t business, const std::string &key) const
{
    Statement query(*this, "SELECT value FROM business_settings WHERE business = ? AND key = ?");
    query.bind(1, business).bind(2, key);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

void BackendStore::setBusinessSetting(std::int64_t business, const std::string &key, const std::string &value)
{
    aboutToWrite();
    Statement(*this, "INSERT OR REPLACE INTO business_settings (business, key, value) VALUES (?, ?, ?)")
        .bind(1, business)
        .bind(2, key)
        .bind(3, value)
        .step();
}

void BackendStore::removeBusinessSetting(std::int64_t business, const std::string &key)
{
    aboutToWrite();
    Statement(*this, "DELETE FROM business_settings WHERE business = ? AND key = ?").bind(1, business).bind(2, key).step();
}

std::vector<std::pair<std::int64_t, std::string>> BackendStore::businessesWithSetting(const std::string &key) const
{
    Statement query(*this, "SELECT business, value FROM business_settings WHERE key = ? ORDER BY business");
    query.bind(1, key);
    std::vector<std::pair<std::int64_t, std::string>> found;
    while (query.step())
        found.emplace_back(query.integer(0), query.text(1));
    return found;
}

void BackendStore::appendRow(std::int64_t business, const std::string &list, const std::string &json)
{
    aboutToWrite();
    Statement(*this, "INSERT INTO list_rows (business, list, position, json) VALUES (?1, ?2, "
                   "(SELECT COALESCE(MAX(position) + 1, 0) FROM list_rows WHERE business = ?1 AND list = ?2), ?3)")
        .bind(1, business)
        .bind(2, list)
        .bind(3, json)
        .step();
}

std::int64_t BackendStore::rowCount(std::int64_t business, const std::string &list) const
{
    // Positions run from 0 without gaps, so the count is the last position plus one: one seek
    // in the key instead of a walk over every row (and its JSON) of the list.
    Statement query(*this, "SELECT COALESCE(MAX(position) + 1, 0) FROM list_rows WHERE business = ? AND list = ?");
    query.bind(1, business).bind(2, list);
    query.step();
    return query.integer(0);
}

std::vector<std::string> BackendStore::rows(std::int64_t business, const std::string &list, std::int64_t offset,
                                            std::int64_t limit) const
{
    std::vector<std::string> result;
    forEachRow(business, list, offset, limit, [&result](std::string_view row) { result.emplace_back(row); });
    return result;
}

void BackendStore::forEachRow(std::int64_t business, const std::string &list, std::int64_t offset, std::int64_t limit,
                              const std::function<void(std::string_view)> &row) const
{
    Statement query(*this, "SELECT json FROM list_rows WHERE business = ? AND list = ? AND position >= ? "
                         "ORDER BY position LIMIT ?");
    query.bind(1, business).bind(2, list).bind(3, offset).bind(4, limit);
    while (query.step())
        row(query.view(0));
}

void BackendStore::replaceRow(std::int64_t business, const std::string &list, std::int64_t position,
                              const std::string &json)
{
    aboutToWrite();
    Statement(*this, "UPDATE list_rows SET json = ? WHERE business = ? AND list = ? AND position = ?")
        .bind(1, json)
        .bind(2, business)
        .bind(3, list)
        .bind(4, position)
        .step();
}

void BackendStore::removeUpload(std::int64_t business, int kind, const std::string &localId)
{
    aboutToWrite();
    Statement(*this, "DELETE FROM uploads WHERE business = ? AND kind = ? AND local_id = ?")
        .bind(1, business)
        .bind(2, std::int64_t(kind))
        .bind(3, localId)
        .step();
}

void BackendStore::setAside(std::int64_t business, const std::string &source, const std::string &json,
                            const std::string &reason)
{
    aboutToWrite();
    Statement(*this, "INSERT INTO set_aside (business, source, json, reason) VALUES (?, ?, ?, ?)")
        .bind(1, business)
        .bind(2, source)
        .bind(3, json)
        .bind(4, reason)
        .step();
}

std::int64_t BackendStore::setAsideCount() const
{
    Statement query(*this, "SELECT COUNT(*) FROM set_aside");
    query.step();
    return query.integer(0);
}

void BackendStore::addSession(const std::string &tokenDigest, std::int64_t business, std::int64_t userId,
                              const std::string &expiresAt)
{
    aboutToWrite();
    Statement(*this, "INSERT OR REPLACE INTO sessions (token_digest, user_id, business, expires_at) VALUES (?, ?, ?, ?)")
        .bind(1, tokenDigest)
        .bind(2, userId)
        .bind(3, business)
        .bind(4, expiresAt)
        .step();
}

void BackendStore::setMissingSessionExpiry(const std::string &expiresAt)
{
    aboutToWrite();
    Statement(*this, "UPDATE sessions SET expires_at = ? WHERE expires_at IS NULL").bind(1, expiresAt).step();
}

std::optional<BackendStore::Session> BackendStore::session(const std::string &tokenDigest) const
{
    Statement query(*this, "SELECT business, user_id, expires_at IS NOT NULL, expires_at FROM sessions "
                         "WHERE token_digest = ?");
    query.bind(1, tokenDigest);
    if (!query.step())
        return std::nullopt;
    Session found{query.integer(0), query.integer(1), std::nullopt};
    if (query.integer(2) != 0)
        found.expiresAt = query.text(3);
    return found;
}

void BackendStore::removeSession(const std::string &tokenDigest)
{
    aboutToWrite();
    Statement(*this, "DELETE FROM sessions WHERE token_digest = ?").bind(1, tokenDigest).step();
}

void BackendStore::removeAllSessions()
{
    aboutToWrite();
    Statement(*this, "DELETE FROM sessions").step();
}

void BackendStore::removeSessionsOf(std::int64_t business)
{
    aboutToWrite();
    Statement(*this, "DELETE FROM sessions WHERE business = ?").bind(1, business).step();
}

void BackendStore::removeList(std::int64_t business, const std::string &list)
{
    aboutToWrite();
    Statement(*this, "DELETE FROM list_rows WHERE business = ? AND list = ?").bind(1, business).bind(2, list).step();
}

} // namespace quillomar::backend
