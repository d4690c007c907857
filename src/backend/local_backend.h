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

#include "accounts.h"
#include "backend_context.h"
#include "backend_store.h"
#include "demos.h"
#include "downloads.h"
#include "registers.h"
#include "reports.h"
#include "sample_business.h"
#include "uploads.h"

#include "backend/loopback_server.h"
#include "backend/register_store.h"
#include "backend/upload_store.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
    // A connection's unread answers: no more of its requests are read while more than
    // maxUnsentBytes of its answers is unsent, nor while any is and all connections together
    // have more than maxUnsentInAll unsent; it is closed when its unsent output does not move
    // for drainTimeoutMs (see LoopbackServer::setOutputLimits).
    qint64 maxUnsentBytes = 256 * 1024;
    qint64 maxUnsentInAll = 8 * 1024 * 1024;
    int drainTimeoutMs = 30000;
    // The steady clock (milliseconds) the sign-in and sign-up waits are measured with; the
    // system's when empty. Tests move it instead of sleeping.
    std::function<qint64()> steadyClock;
    // The time now, in UTC, as the account deletion's grace period reads it; empty: the
    // system's clock. Tests move it to see what a business becomes once its grace is over.
    std::function<QDateTime()> clock;
    // Makes each business's upload store; the back-end's own when empty (tests give one they
    // can make fail).
    Uploads::MakeStore uploadStore;
};

// The local back-end composes its parts, one per job: the accounts (sign-in, sign-up,
// deletion), the demos, the downloads, the uploads, the registers and the reports; it holds the
// routing table, the sessions' gate, the businesses' lifetimes and the replies that wait for
// the disk.
class LocalBackend : public QObject {
    Q_OBJECT
public:
    static constexpr const char *defaultPassword = Accounts::defaultPassword;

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
    // The most unsent output one connection held since the start, and the most the server held
    // for all connections at once (see LoopbackServer).
    qint64 largestUnsentOutput() const { return server_.largestUnsentOutput(); }
    qint64 largestBuffered() const { return server_.largestBuffered(); }
    // The connections not read on now because their answers are not being read.
    int heldConnections() const { return server_.heldConnections(); }
    // The answers being sent in pieces now, each waiting for its client (see LoopbackServer).
    int answersInPieces() const { return server_.answersInPieces(); }
    // The connections closed to make room for new ones since the start (see LoopbackServer).
    int evictedConnections() const { return server_.evictedConnections(); }
    QUrl origin() const { return server_.origin(); }

    std::string username() const { return accounts_.username(); }
    // The sample password when this run knows it (given now, the default, or kept in clear by an
    // older file); empty when the file holds only the hash of one given earlier.
    std::string password() const { return accounts_.password(); }
    // The size of the sample business's catalogue.
    std::int64_t productCount() const;
    bool seededNow() const { return seededNow_; }

    // Ends every session given out, as when the back-end signs everyone out: each later request
    // with one of them meets 401 until its device signs in again.
    void endSessions();

    // The limits of the password checks and of failed sign-ins and sign-ups (see Accounts).
    static constexpr int maxSignInChecks = Accounts::maxSignInChecks;
    static constexpr int checksKeptForKnownNames = Accounts::checksKeptForKnownNames;
    static constexpr int checksPerClient = Accounts::checksPerClient;
    static constexpr int freeSignInFailures = Accounts::freeSignInFailures;
    static constexpr qint64 longestSignInWaitMs = Accounts::longestSignInWaitMs;
    static constexpr int freeSignInFailuresPerClient = Accounts::freeSignInFailuresPerClient;
    static constexpr int freeSignUpsPerClient = Accounts::freeSignUpsPerClient;

    // What devices uploaded to a business (the sample one unless named).
    const UploadStore &uploads(std::int64_t business = SampleBusiness::businessId) const
    {
        return *uploads_.of(business).store;
    }
    // The register sessions and attendance records, with what was booked on each register.
    const RegisterStore &shifts(std::int64_t business = SampleBusiness::businessId) const
    {
        return *registers_.of(business).store;
    }
    // Called on the report thread as each report starts: a test holds a report there to see the
    // tills answered meanwhile.
    void onReportStarted(std::function<void()> started) { reports_.onReportStarted = std::move(started); }
    // For tests that make the next upload meet a fault (see LocalBackendOptions::uploadStore).
    UploadStore &uploads(std::int64_t business = SampleBusiness::businessId)
    {
        return *uploads_.of(business).store;
    }
    // Whether the file holds that business (a demo's is gone once it was deleted or expired; a
    // deleted owner's business stays, deactivated, until its grace period is over).
    bool hasBusiness(std::int64_t business) const { return store_.hasBusiness(business); }
    // When a business whose owner deleted it is erased; nothing for a business in use.
    std::optional<QDateTime> erasureOf(std::int64_t business) const { return backend::erasureOf(store_, business); }
    // How long a deleted business is kept deactivated before it is erased (see Accounts).
    static constexpr int deletionGraceDays = Accounts::deletionGraceDays;
    // The path of the plain terms page, outside the API's prefix.
    static constexpr const char *termsPath = "/terms";

private:
    void seed(int productCount, const std::string &currency);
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
    // Drops what memory holds of a business's uploads and registers.
    void forget(std::int64_t business);
    void installRoutes();
    // The answer of the current business's upload or register store to a request. What it wrote
    // is acknowledged once it is on the disk (see onceDurable).
    Response durable(const std::function<Response()> &answer);
    // The answer; when it fails, the business is read again from the file.
    Response answerNow(const std::function<Response()> &answer);
    // The reply, given once the commits made so far are synced to the disk: the sync runs on a
    // thread of its own, and one sync covers every request answered while the one before ran.
    Response onceDurable(Response reply);
    void syncJournal();
    // Whether a request may go on, from its line and headers alone (before its body is read):
    // every path but the open ones needs a live session.
    std::optional<Response> admit(const Request &head);
    std::optional<Response> gate(const Request &request);

    BackendStore store_;
    LoopbackServer server_;
    BackendContext context_;
    quint16 requestedPort_ = 0;
    bool seededNow_ = false;
    std::function<QDateTime()> clock_;
    // The earliest erasure of a deleted business still held, or nothing.
    std::optional<std::string> nextErasure_;
    // Replies waiting for their commits to be synced, and the thread that syncs.
    QThreadPool journalSync_;
    bool syncRunning_ = false;
    std::vector<std::pair<std::shared_ptr<LaterResponse>, Response>> awaitingSync_;
    // The parts, one per job.
    Uploads uploads_;
    Registers registers_;
    Downloads downloads_;
    Reports reports_;
    Demos demos_;
    Accounts accounts_;
};

} // namespace quillomar::backend
