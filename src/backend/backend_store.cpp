#include "backend_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace quillomar::backend {

namespace {

// One prepared statement, finalized when it leaves scope.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw StoreError(std::string("Cannot prepare a query: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const std::string &text)
    {
        sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StoreError(std::string("A query failed: ") + sqlite3_errmsg(db_));
    }
    std::string text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return data ? std::string(data, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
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

BackendStore::BackendStore(const QString &path)
{
    const QFileInfo info(path);
    makeFolder(info.absolutePath());
    restrictFile(info.absoluteFilePath());
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("Cannot open " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        // What is deleted or replaced (an old password form, an ended session) is overwritten,
        // not left in free pages.
        exec("PRAGMA secure_delete=ON");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS list_rows (list TEXT NOT NULL, position INTEGER NOT NULL, "
             "json TEXT NOT NULL, PRIMARY KEY (list, position)) WITHOUT ROWID");
        exec("CREATE TABLE IF NOT EXISTS uploads (kind INTEGER NOT NULL, local_id TEXT NOT NULL, "
             "id INTEGER NOT NULL, deliveries INTEGER NOT NULL, json TEXT NOT NULL, "
             "PRIMARY KEY (kind, local_id))");
        exec("CREATE TABLE IF NOT EXISTS sessions (token_digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL)");
        // Files from before sessions expired have no expiry column.
        const bool expiring = [this] {
            Statement columns(db_, "SELECT COUNT(*) FROM pragma_table_info('sessions') WHERE name = 'expires_at'");
            columns.step();
            return columns.integer(0) > 0;
        }();
        if (!expiring)
            exec("ALTER TABLE sessions ADD COLUMN expires_at TEXT");
        exec("CREATE TABLE IF NOT EXISTS set_aside (source TEXT NOT NULL, json TEXT NOT NULL, reason TEXT NOT NULL, "
             "at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')))");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

BackendStore::~BackendStore()
{
    sqlite3_close(db_);
}

void BackendStore::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(message);
    }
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
    Statement query(db_, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, key);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

void BackendStore::setSetting(const std::string &key, const std::string &value)
{
    Statement(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)").bind(1, key).bind(2, value).step();
}

void BackendStore::removeSetting(const std::string &key)
{
    Statement(db_, "DELETE FROM settings WHERE key = ?").bind(1, key).step();
}

void BackendStore::checkpoint()
{
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void BackendStore::appendRow(const std::string &list, const std::string &json)
{
    Statement(db_, "INSERT INTO list_rows (list, position, json) VALUES (?1, "
                   "(SELECT COALESCE(MAX(position) + 1, 0) FROM list_rows WHERE list = ?1), ?2)")
        .bind(1, list)
        .bind(2, json)
        .step();
}

std::int64_t BackendStore::rowCount(const std::string &list) const
{
    // Positions run from 0 without gaps, so the count is the last position plus one: one seek
    // in the key instead of a walk over every row (and its JSON) of the list.
    Statement query(db_, "SELECT COALESCE(MAX(position) + 1, 0) FROM list_rows WHERE list = ?");
    query.bind(1, list);
    query.step();
    return query.integer(0);
}

std::vector<std::string> BackendStore::rows(const std::string &list, std::int64_t offset, std::int64_t limit) const
{
    Statement query(db_, "SELECT json FROM list_rows WHERE list = ? AND position >= ? ORDER BY position LIMIT ?");
    query.bind(1, list).bind(2, offset).bind(3, limit);
    std::vector<std::string> result;
    while (query.step())
        result.push_back(query.text(0));
    return result;
}

void BackendStore::replaceRow(const std::string &list, std::int64_t position, const std::string &json)
{
    Statement(db_, "UPDATE list_rows SET json = ? WHERE list = ? AND position = ?")
        .bind(1, json)
        .bind(2, list)
        .bind(3, position)
        .step();
}

std::vector<BackendStore::Upload> BackendStore::uploads() const
{
    Statement query(db_, "SELECT kind, local_id, id, deliveries, json FROM uploads ORDER BY kind, id");
    std::vector<Upload> result;
    while (query.step())
        result.push_back(Upload{int(query.integer(0)), query.text(1), query.integer(2), int(query.integer(3)),
                                query.text(4)});
    return result;
}

void BackendStore::putUpload(const Upload &upload)
{
    Statement(db_, "INSERT OR REPLACE INTO uploads (kind, local_id, id, deliveries, json) VALUES (?, ?, ?, ?, ?)")
        .bind(1, std::int64_t(upload.kind))
        .bind(2, upload.localId)
        .bind(3, upload.id)
        .bind(4, std::int64_t(upload.deliveries))
        .bind(5, upload.json)
        .step();
}

void BackendStore::removeUpload(int kind, const std::string &localId)
{
    Statement(db_, "DELETE FROM uploads WHERE kind = ? AND local_id = ?").bind(1, std::int64_t(kind)).bind(2, localId).step();
}

void BackendStore::setAside(const std::string &source, const std::string &json, const std::string &reason)
{
    Statement(db_, "INSERT INTO set_aside (source, json, reason) VALUES (?, ?, ?)")
        .bind(1, source)
        .bind(2, json)
        .bind(3, reason)
        .step();
}

std::int64_t BackendStore::setAsideCount() const
{
    Statement query(db_, "SELECT COUNT(*) FROM set_aside");
    query.step();
    return query.integer(0);
}

void BackendStore::addSession(const std::string &tokenDigest, std::int64_t userId, const std::string &expiresAt)
{
    Statement(db_, "INSERT OR REPLACE INTO sessions (token_digest, user_id, expires_at) VALUES (?, ?, ?)")
        .bind(1, tokenDigest)
        .bind(2, userId)
        .bind(3, expiresAt)
        .step();
}

std::optional<std::string> BackendStore::sessionExpiry(const std::string &tokenDigest) const
{
    Statement query(db_, "SELECT expires_at FROM sessions WHERE token_digest = ? AND expires_at IS NOT NULL");
    query.bind(1, tokenDigest);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

void BackendStore::setMissingSessionExpiry(const std::string &expiresAt)
{
    Statement(db_, "UPDATE sessions SET expires_at = ? WHERE expires_at IS NULL").bind(1, expiresAt).step();
}

std::optional<std::int64_t> BackendStore::sessionUser(const std::string &tokenDigest) const
{
    Statement query(db_, "SELECT user_id FROM sessions WHERE token_digest = ?");
    query.bind(1, tokenDigest);
    if (!query.step())
        return std::nullopt;
    return query.integer(0);
}

void BackendStore::removeSession(const std::string &tokenDigest)
{
    Statement(db_, "DELETE FROM sessions WHERE token_digest = ?").bind(1, tokenDigest).step();
    Statement(db_, "DELETE FROM settings WHERE key = ?").bind(1, "demo_session:" + tokenDigest).step();
}

void BackendStore::removeAllSessions()
{
    transaction([this] {
        Statement(db_, "DELETE FROM sessions").step();
        Statement(db_, "DELETE FROM settings WHERE key LIKE 'demo\\_session:%' ESCAPE '\\'").step();
    });
}

void BackendStore::setDemoExpiry(const std::string &tokenDigest, const std::string &expiresAt)
{
    setSetting("demo_session:" + tokenDigest, expiresAt);
}

std::optional<std::string> BackendStore::demoExpiry(const std::string &tokenDigest) const
{
    return setting("demo_session:" + tokenDigest);
}

} // namespace quillomar::backend
