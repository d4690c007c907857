#pragma once

// The local back-end's own SQLite file: its businesses (the sample one, those signed up and the
// demo sandboxes), the rows their list endpoints serve (as JSON text, in order), what devices
// uploaded to each, the sign-in of the sample account and the sessions given out, each bound to
// one business. Every write is a transaction; a crash or a power cut loses nothing committed.
// The file and its journal are readable by their owner only, and a folder the store creates is
// the owner's only.
//
// The file says which version of its schema it has, and a file of an earlier version is brought
// to the current one as it is opened, whoever opens it, a step at a time (see file_schema.h): a
// file made before businesses were told apart is taken over as the sample business's, its
// uploads get the keys they are found by, and so on.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillomar::backend {

// A prepared statement the store keeps for the next query of its text.
struct KeptStatement {
    sqlite3_stmt *stmt = nullptr;
    bool inUse = false;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `work` on a thread of its own and waits for it to end; what it throws is thrown here.
// For work done once that keeps nothing in memory (bringing a file up): what it takes is made
// apart from the memory the program keeps, and all of it is given back when the work ends. Done
// on the program's own thread, the memory it gave back lay among what the program made
// meanwhile and kept, and stayed with the program.
void runApart(const std::function<void()> &work);

class BackendStore {
public:
    // Opens (creating when missing) the file and brings it to the current schema, taking over the
    // rows of an older file as the sample business's (`sampleBusiness`); throws StoreError (a
    // file of a later schema than this one knows is not opened). An empty path: a file in
    // memory, gone with the store.
    BackendStore(const QString &path, std::int64_t sampleBusiness);
    ~BackendStore();
    // The same file opened for reading only, beside the store that writes it: the write-ahead
    // journal lets it read the last commit while the writer goes on. It changes nothing in the
    // file (its schema is the writer's). Throws StoreError; a file in memory has no reader.
    static std::unique_ptr<BackendStore> reader(const QString &path);
    // The file's path; empty for a file in memory.
    QString path() const;
    // Runs `work` on one snapshot of the file: every read in it sees the same commits.
    void snapshot(const std::function<void()> &work) const;
    BackendStore(const BackendStore &) = delete;
    BackendStore &operator=(const BackendStore &) = delete;

    // Runs `work` in one transaction: everything it wrote, or nothing when it throws. Called
    // inside another transaction's work, it is part of that one.
    void transaction(const std::function<void()> &work);

    // One SQL statement on the file, for the parts that keep their records in tables of their
    // own. It is prepared once and kept for the next query of the same text (the text itself,
    // wherever it is held), parameters bound by position from 1; a statement in use by a query
    // still running is prepared anew. A statement that writes counts as a write of the grouped
    // commits.
    class Query {
    public:
        Query(const BackendStore &store, std::string_view sql);
        ~Query();
        Query(const Query &) = delete;
        Query &operator=(const Query &) = delete;

        Query &bind(int index, std::int64_t value);
        Query &bind(int index, std::string_view text);
        Query &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
        Query &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
        // Null when empty.
        Query &bind(int index, const std::optional<std::string> &text);
        Query &bindNull(int index);
        // True while a row is there to read; throws StoreError when the statement fails.
        bool step();
        // Steps to the end (a statement that writes).
        void run();
        std::int64_t integer(int column) const;
        std::string text(int column) const { return std::string(view(column)); }
        // The column's text in the statement's own memory, valid until the next step.
        std::string_view view(int column) const;
        bool isNull(int column) const;

    private:
        const BackendStore &store_;
        sqlite3_stmt *stmt_ = nullptr;
        // The store's keeping of the statement for the next query of its text; none: the
        // statement is finalized at the end.
        KeptStatement *kept_ = nullptr;
    };
    // The rowid of the row the last insert made.
    std::int64_t lastInsertId() const;
    // Runs SQL text of one statement or more, without parameters (the schema's steps).
    void run(const char *sql);
    bool hasColumn(const char *table, const char *column) const;
    // The version of the file's schema (0: a file made before the file said it; see file_schema.h).
    int schemaVersion() const;
    void setSchemaVersion(int version);

    std::optional<std::string> setting(const std::string &key) const;
    void setSetting(const std::string &key, const std::string &value);
    void removeSetting(const std::string &key);
    // Writes the journal into the file and empties it, so that what was replaced (with
    // secure deletion on, overwritten) is left in neither.
    void checkpoint();

    // The businesses. A demo carries its expiry (ISO 8601 text in UTC); a business that is no
    // demo has none.
    // Keeps the sample business (its id fixed) in the list; nothing when it is there.
    void keepBusiness(std::int64_t id);
    // A new business under an id no business of the file has had, even one removed since.
    std::int64_t addBusiness(const std::optional<std::string> &demoExpiresAt = std::nullopt);
    bool hasBusiness(std::int64_t id) const;
    // Every business of the file, by id.
    std::vector<std::int64_t> businesses() const;
    std::optional<std::string> demoExpiry(std::int64_t business) const;
    // How many demos the file holds.
    std::int64_t demoCount() const;
    // The demos whose expiry is at or before `now` (same text form).
    std::vector<std::int64_t> expiredDemos(const std::string &now) const;
    // Gives business `to` a copy of every list row of business `from`, each row's
    // "business_id" naming `to`.
    void copyRows(std::int64_t from, std::int64_t to);
    // Files a list of a business under another name (a list named after its business).
    void renameList(std::int64_t business, const std::string &from, const std::string &to);
    // Removes the business and everything in it: its rows, uploads, settings, registers and
    // attendances, set-aside rows and sessions.
    void removeBusiness(std::int64_t id);

    // A business's own settings.
    std::optional<std::string> businessSetting(std::int64_t business, const std::string &key) const;
    void setBusinessSetting(std::int64_t business, const std::string &key, const std::string &value);
    void removeBusinessSetting(std::int64_t business, const std::string &key);
    // Every business that holds the setting, with its value, by business id.
    std::vector<std::pair<std::int64_t, std::string>> businessesWithSetting(const std::string &key) const;

    // The rows of a list of a business (or the one object of an object endpoint at position 0).
    void appendRow(std::int64_t business, const std::string &list, const std::string &json);
    std::int64_t rowCount(std::int64_t business, const std::string &list) const;
    // Rows [offset, offset + limit) in order.
    std::vector<std::string> rows(std::int64_t business, const std::string &list, std::int64_t offset,
                                  std::int64_t limit) const;
    // The same rows handed to `row` one by one, each text valid during its call only: a page of
    // a large catalogue is read without a copy of each row.
    void forEachRow(std::int64_t business, const std::string &list, std::int64_t offset, std::int64_t limit,
                    const std::function<void(std::string_view)> &row) const;
    void replaceRow(std::int64_t business, const std::string &list, std::int64_t position, const std::string &json);

    // An upload row as the file holds it (the upload store reads and writes them itself).
    struct Upload {
        int kind = 0;
        std::string localId;
        std::int64_t id = 0;
        int deliveries = 0;
        std::string json;
    };
    void removeUpload(std::int64_t business, int kind, const std::string &localId);

    // Keeps a stored row of a business that can no longer be read (for someone to look at) out
    // of the way of the rows in use.
    void setAside(std::int64_t business, const std::string &source, const std::string &json,
                  const std::string &reason);
    std::int64_t setAsideCount() const;

    // Sessions are kept by a digest of their token, never the token itself, with the business
    // and the user they sign in to. `expiresAt` is ISO 8601 text in UTC; a session is refused
    // from then on.
    struct Session {
        std::int64_t business = 0;
        std::int64_t user = 0;
        // Empty only for a session given out before sessions expired, until the back-end
        // gives it an end.
        std::optional<std::string> expiresAt;
    };
    void addSession(const std::string &tokenDigest, std::int64_t business, std::int64_t userId,
                    const std::string &expiresAt);
    std::optional<Session> session(const std::string &tokenDigest) const;
    // Gives every session kept without an expiry (from before sessions expired) this one.
    void setMissingSessionExpiry(const std::string &expiresAt);
    void removeSession(const std::string &tokenDigest);
    // Ends every session given out.
    void removeAllSessions();
    // Ends every session of a business.
    void removeSessionsOf(std::int64_t business);
    // Removes every row of a list of a business.
    void removeList(std::int64_t business, const std::string &list);

    // Commits reach the disk before transaction() returns, unless they are grouped: between
    // beginGroupedCommits and endGroupedCommits they are only written to the journal, and the
    // caller makes them durable with syncJournal before it acknowledges them. syncJournal may run
    // on another thread, so that one sync covers the commits of several requests and the
    // server's thread does not wait for the disk meanwhile.
    void beginGroupedCommits();
    // Whether anything was written since beginGroupedCommits.
    bool endGroupedCommits();
    // Makes every commit written so far durable; safe to call on any thread. False when the
    // disk did not take it.
    bool syncJournal() const;

private:
    // Called before each write: notes that a grouped commit wrote.
    void aboutToWrite();
    void noteWrite() const { const_cast<BackendStore *>(this)->aboutToWrite(); }
    void exec(const char *sql) { run(sql); }
    // A reader's store: the file opened, nothing made in it.
    struct ForReading {};
    BackendStore(const QString &path, ForReading);
    // A store that only brings the file to the current schema, closed once it has.
    struct BringingUp {};
    BackendStore(const QString &path, std::int64_t sampleBusiness, BringingUp);
    // Opens the file to read and write it, as every writer does.
    void openToWrite(const QString &path);
    sqlite3 *db_ = nullptr;
    // The file and its write-ahead journal, as the system names them.
    QByteArray filePath_;
    QByteArray journalPath_;
    // Finalizes the statements kept and closes the file.
    void close();
    // The prepared statements kept, by their text, and whether a query is using each.
    mutable std::map<std::string, KeptStatement, std::less<>> statements_;
    bool grouped_ = false;
    bool groupedWrote_ = false;
    int transactionDepth_ = 0;
};

} // namespace quillomar::backend
