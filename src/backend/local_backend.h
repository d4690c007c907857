#pragma once

// The local back-end: the paths the application uses, served over 127.0.0.1 from a SQLite file
// of its own holding businesses: the sample one, those signed up through "pos/register" and the
// demo sandboxes of "pos/demo". Sign-in gives a bearer session bound to one business; every
// other path asks for it and answers from that business only. Lists are served from the file
// page by page ("page", "per_page", "meta"."total"); uploads (batch, returns), register sessions
// and attendance records are stored in the file as the upload and register stores accept them
// (one of each per business), so a restart keeps them. Uploaded sales, returns, customers and products
// (with their variation rows) are listed back in the download, so that a device keeps them after
// its next download. It also answers the reports, computed from what the business holds, and
// serves a plain terms page at "/terms".

#include "backend_store.h"
#include "client_limits.h"
#include "password_hash.h"
#include "report_builder.h"
#include "sample_business.h"
#include "stock_taken.h"

#include "backend/loopback_server.h"
#include "backend/register_store.h"
#include "backend/upload_store.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::backend {

struct LocalBackendOptions {
    QString databasePath;
    // 0: any free port.
    quint16 port = 0;
    // The size of the catalogue made when the file is new; a file already seeded keeps its own.
    int productCount = 300;
    // The sample business's currency when the file is new (a code the sign-up accepts, or
    // JPY); empty: the sample's Saudi riyal. A file already seeded keeps its own.
    std::string currency;
    // The sample sign-in. The user name is fixed when the file is seeded; the password is
    // kept as a salted hash with it and replaced when given again.
    std::string username = "cashier";
    std::string password;
    // How long a demo business started through "pos/demo" lasts (0: it is gone by the next
    // request).
    int demoHours = 72;
    // How long any other session lasts, in days.
    int sessionDays = 30;
    // The most demo businesses alive at once, and started from one client address; one more is
    // refused (429) until one ends.
    int maxDemos = 20;
    int maxDemosPerClient = 3;
    // Connections: the most open at once, from one client address, how long a request's head
    // may take and how long one may stay silent (milliseconds) before it is closed.
    int maxConnections = 256;
    int maxConnectionsPerClient = 32;
    int headTimeoutMs = 20000;
    int idleTimeoutMs = 120000;
    // A connection's unread answers: no more of its requests are read while more than this is
    // unsent, and it is closed when its unsent output does not move for drainTimeoutMs.
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
    int drainTimeoutMs = 30000;
    // The steady clock (milliseconds) the sign-in and sign-up waits are measured with; the
    // system's when empty. Tests move it instead of sleeping.
    std::function<qint64()> steadyClock;
    // The time now, in UTC, as the account deletion's grace period reads it; empty: the
    // system's clock. Tests move it to see what a business becomes once its grace is over.
    std::function<QDateTime()> clock;
};

class LocalBackend : public QObject {
    Q_OBJECT
public:
    static constexpr const char *defaultPassword = "quillomar";

    // Opens the file, seeding the sample business when it is new (or taking over a file of the
    // previous layout as the sample's), removes the demos whose time ran out, and takes back
    // what devices uploaded in earlier runs. Throws StoreError when the file cannot be used.
    explicit LocalBackend(LocalBackendOptions options, QObject *parent = nullptr);
    ~LocalBackend() override;

    // Listens on 127.0.0.1 only; false when the port cannot be had.
    bool listen();
    quint16 port() const { return server_.port(); }
    // The connections open now.
    int openConnections() const { return server_.openConnections(); }
    // The most unsent output one connection held since the start (see LoopbackServer).
    qint64 largestUnsentOutput() const { return server_.largestUnsentOutput(); }
    // The connections closed to make room for new ones since the start (see LoopbackServer).
    int evictedConnections() const { return server_.evictedConnections(); }
    QUrl origin() const { return server_.origin(); }

    std::string username() const { return username_; }
    // The sample password when this run knows it (given now, the default, or kept in clear by an
    // older file); empty when the file holds only the hash of one given earlier.
    std::string password() const { return password_; }
    // The size of the sample business's catalogue.
    std::int64_t productCount() const;
    bool seededNow() const { return seededNow_; }

    // Ends every session given out, as when the back-end signs everyone out: each later request
    // with one of them meets 401 until its device signs in again.
    void endSessions();
    // Makes the file's write `writes` writes from now fail, as a full disk would (see
    // BackendStore::failWriteAfter); for tests of what a failed request leaves behind.
    void failWriteAfter(int writes) { store_.failWriteAfter(writes); }

    // Password checks (sign-in, sign-up, account deletion) run on threads of their own, at most
    // this many at once, of which names never signed in before hold at most all but
    // checksKeptForKnownNames, and one client address at most checksPerClient; a check that
    // would be one more waits for a slot, in the order asked.
    static constexpr int maxSignInChecks = 4;
    static constexpr int checksKeptForKnownNames = 2;
    static constexpr int checksPerClient = 2;
    // After this many failed sign-ins under one name, from whatever address, the name is held
    // back twice as long after each further failure, from 1 s up to 5 minutes; a minute without
    // a failure forgives one. A sign-in under a held name is still checked, after a wait of at
    // most longestSignInWaitMs (the time held back, when shorter): the right password signs in,
    // a wrong one is refused (429 with "Retry-After") and does not count again.
    static constexpr int freeSignInFailures = 5;
    static constexpr qint64 longestSignInWaitMs = 3000;
    // The same for the failures of one client address under any names.
    static constexpr int freeSignInFailuresPerClient = 20;
    // Sign-ups from one client address: this many at once, then each waits twice as long as the
    // one before, from a minute up to an hour; ten minutes forgive one.
    static constexpr int freeSignUpsPerClient = 5;

    // What devices uploaded to a business (the sample one unless named).
    const UploadStore &uploads(std::int64_t business = SampleBusiness::businessId) const
    {
        return *tenant(business).sync;
    }
    // The register sessions and attendance records, with what was booked on each register.
    const RegisterStore &shifts(std::int64_t business = SampleBusiness::businessId) const
    {
        return *tenant(business).shifts;
    }
    // For tests that make the next upload meet a fault.
    UploadStore &uploads(std::int64_t business = SampleBusiness::businessId)
    {
        return *tenant(business).sync;
    }
    // Whether the file holds that business (a demo's is gone once it was deleted or expired; a
    // deleted owner's business stays, deactivated, until its grace period is over).
    bool hasBusiness(std::int64_t business) const { return store_.hasBusiness(business); }
    // When a business whose owner deleted it is erased; nothing for a business in use.
    std::optional<QDateTime> erasureOf(std::int64_t business) const;
    // How long a business whose owner deleted the account is kept deactivated (no sign-in, no
    // session, nothing served) before it is erased with everything in it: the deletion dialog
    // promises these 30 days.
    static constexpr int deletionGraceDays = 30;
    // The path of the plain terms page, outside the API's prefix.
    static constexpr const char *termsPath = "/terms";

private:
    // One business's uploads and registers: the upload and register stores, answering on a server of their own
    // that never listens (the back-end hands them the requests of the business's sessions).
    struct Tenant {
        std::int64_t business = 0;
        LoopbackServer routes;
        std::unique_ptr<UploadStore> sync;
        std::unique_ptr<RegisterStore> shifts;
        // How many stored sales, returns and expenses were booked on registers (or were there
        // before this run, when their booking was kept with the registers).
        std::size_t bookedSales = 0;
        std::size_t bookedReturns = 0;
        std::size_t bookedExpenses = 0;
        // What the stored sales took of each variation at each branch, returns put back.
        StockTaken stockTaken;
    };
    // The business's stores, made (and filled from the file) on first use.
    Tenant &tenant(std::int64_t business) const;
    // The business of the request being answered.
    Tenant &current() const { return tenant(currentBusiness_); }

    void seed(int productCount, const std::string &currency);
    // Takes the sample sign-in from the options and the file, keeping only a hash of the
    // password (a password an older file kept in clear is replaced by its hash).
    void loadSignIn(const LocalBackendOptions &options);
    // Gives the sample's branches their receipt layouts when the file was made without them.
    void addSampleLayouts();
    // Removes every demo business whose time is up, and every deleted business whose grace
    // period is over, with everything in it.
    void removeLapsedBusinesses();
    // The time now, in UTC (the clock of the options).
    QDateTime now() const;
    // The earliest erasure of a deleted business (a moment's text), read again from the file
    // after each deletion and erasure, so that a request only compares it with the time now.
    void readNextErasure();
    void removeBusiness(std::int64_t business);
    // Fill a business's stores from the file; rows an earlier version stored that cannot be read
    // are set aside (kept in the file's "set_aside" table and logged) instead.
    void restoreUploads(Tenant &tenant);
    // The places of the business's currency (2 when its details do not say).
    int currencyPlaces(std::int64_t business) const;
    void storeUploads(Tenant &tenant);
    void restoreShifts(Tenant &tenant);
    void storeShifts(Tenant &tenant);
    // Books the sales, returns and expenses stored since the last call on the register open at
    // their branch, as the back-end's register details list them: a "sell" per payment (change
    // given back as a negative one), a "sell_return" for the refund, an "expense" per payment.
    void bookOnRegisters(Tenant &tenant);
    void installRoutes();
    // Hands a request of the current business to its upload and register stores. What it wrote
    // is acknowledged once it is on the disk (see onceDurable).
    Response forward(const Request &request);
    Response forwardNow(const Request &request);
    // The reply, given once the commits made so far are synced to the disk: the sync runs on a
    // thread of its own, and one sync covers every request answered while the one before ran.
    Response onceDurable(Response reply);
    void syncJournal();
    // Whether a request may go on, from its line and headers alone (before its body is read):
    // every path but the open ones needs a live session.
    std::optional<Response> admit(const Request &head);
    std::optional<Response> gate(const Request &request);
    struct Session {
        std::int64_t business = 0;
        std::int64_t user = 0;
        std::string digest;
    };
    // The live session the request's bearer token names, if any: one whose business is still
    // there and that has not ended (nor has its demo).
    std::optional<Session> sessionOf(const Request &request) const;
    // A new session for the user on the business, ending at `expiresAt`; gives its token.
    std::string startSession(std::int64_t business, std::int64_t user, const QDateTime &expiresAt);
    Response login(const Request &request);
    // Runs a password check's work on a check thread once a check slot is free for it, unless
    // nobody waits for its reply any more; the work's answer gives the slot back.
    void startCheck(const QString &client, bool known, const std::shared_ptr<LaterResponse> &reply,
                    std::function<void()> work);
    // The end of a sign-in once its password checks ran (on the server's thread).
    struct SignInCandidate {
        std::int64_t business = 0;
        std::int64_t user = 0;
        std::string stored;
        // The registered account's user name and e-mail; empty for the sample account.
        std::optional<std::pair<std::string, std::string>> account;
    };
    // `held`: the name or the address was held back when the sign-in came.
    Response finishLogin(const std::string &name, const QString &client,
                                    const std::vector<SignInCandidate> &candidates,
                                    const std::vector<passwords::Check> &checks, const std::string &newHash,
                                    bool held);
    // Why a request that starts something (a sign-in, a sign-up, a demo) is refused when a web
    // page could have sent it: a body that is not JSON, or an Origin other than this server's.
    std::optional<Response> refusedFromPage(const Request &request) const;
    // Whether a request names this server as its Host (127.0.0.1 or localhost with its port)
    // and, when it names a page's Origin, this server's own: a page of another site, even one
    // whose name was pointed at 127.0.0.1, is refused on every path.
    std::optional<Response> refusedHost(const Request &head) const;
    // Sign-up's end once the password's hash was made off the server's thread.
    Response finishSignUp(const std::string &email, const std::string &username,
                                     const SampleBusiness::SignUp &signUp, const std::string &passwordHash);
    // Account deletion: the password is checked off the server's thread under the sign-in's
    // limits, then deleteAccount answers with what the check found.
    Response checkedDeletion(const Request &request);
    // Whether `password` matched the stored form in the check just made for a deletion.
    bool checkedPassword(const std::string &password, const std::string &stored) const;
    // "pos/demo": a sandbox business copied from the sample's data, marked as a demo until it
    // expires after demoHours, and a session on it.
    Response startDemo(const Request &request);
    // A new business with its owner account, one branch, a starter catalogue, payment accounts
    // and the invoice scheme, and a session on it. The account (e-mail, user name, a salted hash
    // of the password, business) is kept in the file, so that its owner signs in again and a second
    // registration with the same e-mail or user name is refused.
    Response registerAccount(const Request &request);
    // Deletes the signed-in account: a demo's business goes with everything in it at once; an
    // owner's business, once the password is right, is deactivated (its sessions end, it can no
    // longer be signed in to, its e-mail and user name stay taken) and erased after the grace
    // period; the sample business stays and only the session ends.
    Response deleteAccount(const Request &request);
    // Tells the upload store the stock of the variations an inventory snapshot asks for: the
    // sample's opening stock less what stored sales took (returns put back).
    void primeStock(Tenant &tenant, const Request &request);
    // Rows a list serves after its stored ones: how many, and the text of each, written only
    // when the page asked for holds it (a business's uploads grow with its history).
    struct ExtraRows {
        std::size_t count;
        std::function<std::string(std::size_t)> row;
        ExtraRows()
            : count(0)
        {
        }
        // Rows written already.
        ExtraRows(std::vector<std::string> rows);
        ExtraRows(std::size_t count, std::function<std::string(std::size_t)> row)
            : count(count), row(std::move(row))
        {
        }
    };
    // A list endpoint: the current business's stored rows of `list` (none when empty) followed
    // by `extra`, whole or in the page asked for. `adjust` gives the text to serve for a stored
    // row, or nothing when the stored text is served.
    Response list(const std::string &list, const Request &request,
                             const ExtraRows &extra = {},
                             const std::function<std::optional<std::string>(std::string_view)> &adjust = {});
    // The rows of the uploaded records of a kind, less those that name one of the first
    // `seededIds` sample ids.
    ExtraRows uploadedRows(int kind, std::int64_t seededIds) const;
    // The variation-list rows of the products devices created.
    std::vector<std::string> uploadedVariationRows() const;
    // "pos/suspended": the uploaded sales still held as suspended, of the branch asked for
    // ("location_id"; every branch when absent), until a sale completes them.
    Response suspendedSales(const Request &request) const;
    Response object(const std::string &list);
    Response updateContact(const Request &request);
    Response registers(const Request &request);
    // "pos/reports" (the catalogue) and "pos/reports/<key>" (one report) for the signed-in user.
    Response reports(const Request &request);
    ReportBuilder::Sources reportSources() const;
    std::int64_t productCount(std::int64_t business) const;

    BackendStore store_;
    LoopbackServer server_;
    mutable std::map<std::int64_t, std::unique_ptr<Tenant>> tenants_;
    quint16 requestedPort_ = 0;
    std::string username_;
    std::string password_;
    std::string passwordHash_;
    bool seededNow_ = false;
    // The business and user of the request being answered (set by the gate).
    std::int64_t currentBusiness_ = 0;
    std::int64_t currentUser_ = 0;
    // The session digest of the request being answered.
    std::string currentDigest_;
    int demoHours_ = 72;
    int sessionDays_ = 30;
    std::function<QDateTime()> clock_;
    // The earliest erasure of a deleted business still held, or nothing.
    std::optional<std::string> nextErasure_;
    // The next server id of an upload and of a register or attendance record, shared by every
    // business, so that an id is never given twice in the file.
    std::int64_t nextUploadId_ = 0;
    int nextShiftId_ = 0;
    ReportBuilder reportBuilder_;
    int maxDemos_ = 20;
    // Password checks: the threads that make them, the slots they hold, the failures and
    // sign-ups held against each client (and name), and the names that signed in before.
    QThreadPool signInChecks_;
    CheckSlots checkSlots_{maxSignInChecks, checksKeptForKnownNames, checksPerClient};
    Backoff backoff_;
    std::set<std::string> signedInBefore_;
    // The password a deletion's check was made for, and which stored forms it matched.
    std::string checkedFor_;
    std::map<std::string, bool> checkedForms_;
    // The demos each client address started (those since gone are dropped when counted).
    int maxDemosPerClient_ = 3;
    std::map<QString, std::vector<std::int64_t>> demosByClient_;
    // Replies waiting for their commits to be synced, and the thread that syncs.
    QThreadPool journalSync_;
    bool syncRunning_ = false;
    std::vector<std::pair<std::shared_ptr<LaterResponse>, Response>> awaitingSync_;
    // The text of the last list reply, written again in place for the next one once the
    // connection has let it go: a page of a large catalogue is megabytes, and memory fresh from
    // the system costs more to fill than the page costs to write.
    QByteArray listText_;
};

} // namespace quillomar::backend
