#pragma once

// The local back-end's own SQLite file: the rows its list endpoints serve (as JSON text, in
// order), what devices uploaded, the sign-in of the sample account and the sessions given out.
// Every write is a transaction; a crash loses nothing committed. The file and its journal are
// readable by their owner only, and a folder the store creates is the owner's only.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace quillomar::backend {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BackendStore {
public:
    // Opens (creating when missing) the file and its tables; throws StoreError.
    explicit BackendStore(const QString &path);
    ~BackendStore();
    BackendStore(const BackendStore &) = delete;
    BackendStore &operator=(const BackendStore &) = delete;

    // Runs `work` in one transaction: everything it wrote, or nothing when it throws. Called
    // inside another transaction's work, it is part of that one.
    void transaction(const std::function<void()> &work);

    std::optional<std::string> setting(const std::string &key) const;
    void setSetting(const std::string &key, const std::string &value);
    void removeSetting(const std::string &key);
    // Writes the journal into the file and empties it, so that what was replaced (with
    // secure deletion on, overwritten) is left in neither.
    void checkpoint();

    // The rows of a list (or the one object of an object endpoint at position 0).
    void appendRow(const std::string &list, const std::string &json);
    std::int64_t rowCount(const std::string &list) const;
    // Rows [offset, offset + limit) in order.
    std::vector<std::string> rows(const std::string &list, std::int64_t offset, std::int64_t limit) const;
    void replaceRow(const std::string &list, std::int64_t position, const std::string &json);

    struct Upload {
        int kind = 0;
        std::string localId;
        std::int64_t id = 0;
        int deliveries = 0;
        std::string json;
    };
    std::vector<Upload> uploads() const;
    void putUpload(const Upload &upload);
    void removeUpload(int kind, const std::string &localId);

    // Keeps a stored row that can no longer be read (for someone to look at) out of the way of
    // the rows in use.
    void setAside(const std::string &source, const std::string &json, const std::string &reason);
    std::int64_t setAsideCount() const;

    // Sessions are kept by a digest of their token, never the token itself.
    // `expiresAt` is ISO 8601 text in UTC; a session is refused from then on.
    void addSession(const std::string &tokenDigest, std::int64_t userId, const std::string &expiresAt);
    std::optional<std::int64_t> sessionUser(const std::string &tokenDigest) const;
    std::optional<std::string> sessionExpiry(const std::string &tokenDigest) const;
    // Gives every session kept without an expiry (from before sessions expired) this one.
    void setMissingSessionExpiry(const std::string &expiresAt);
    // Ends a session, with the demo expiry kept for it (if any).
    void removeSession(const std::string &tokenDigest);
    // Ends every session given out, demo expiries with them.
    void removeAllSessions();
    // A demo session's expiry (ISO 8601 text), kept by the session's digest.
    void setDemoExpiry(const std::string &tokenDigest, const std::string &expiresAt);
    std::optional<std::string> demoExpiry(const std::string &tokenDigest) const;

private:
    void exec(const char *sql);
    sqlite3 *db_ = nullptr;
    int transactionDepth_ = 0;
};

} // namespace quillomar::backend
