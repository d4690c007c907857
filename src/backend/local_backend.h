#pragma once

// The local back-end: the paths the application uses, served over 127.0.0.1 from a SQLite file
// of its own holding a sample business. Sign-in gives a bearer session; every other path asks
// for it. Lists are served from the file page by page ("page", "per_page", "meta"."total");
// uploads (batch, returns), register sessions and attendance records are stored in the file as
// the shared fakes accept them, so a restart keeps them. Uploaded sales, returns, customers and
// products (with their variation rows) are listed back in the download, so that a device keeps
// them after its next download. It also answers the reports, computed from what it holds.

#include "backend_store.h"
#include "report_builder.h"

#include "support/shift_backend_fake.h"
#include "support/sync_backend_fake.h"
#include "support/test_backend.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::backend {

struct LocalBackendOptions {
    QString databasePath;
    // 0: any free port.
    quint16 port = 0;
    // The size of the catalogue made when the file is new; a file already seeded keeps its own.
    int productCount = 300;
    // The sample sign-in. The user name is fixed when the file is seeded; the password is
    // kept as a salted hash with it and replaced when given again.
    std::string username = "cashier";
    std::string password;
    // How long a demo business started through "pos/demo" lasts.
    int demoHours = 72;
    // How long any other session lasts, in days.
    int sessionDays = 30;
};

class LocalBackend : public QObject {
    Q_OBJECT
public:
    static constexpr const char *defaultPassword = "quillomar";

    // Opens the file, seeding the sample business when it is new, and takes back what devices
    // uploaded in earlier runs. Throws StoreError when the file cannot be used.
    explicit LocalBackend(LocalBackendOptions options, QObject *parent = nullptr);
    ~LocalBackend() override;

    // Listens on 127.0.0.1 only; false when the port cannot be had.
    bool listen();
    quint16 port() const { return server_.port(); }
    QUrl origin() const { return server_.origin(); }

    std::string username() const { return username_; }
    // The sample password when this run knows it (given now, the default, or kept in clear by an
    // older file); empty when the file holds only the hash of one given earlier.
    std::string password() const { return password_; }
    std::int64_t productCount() const;
    bool seededNow() const { return seededNow_; }

    // Ends every session given out, as when the back-end signs everyone out: each later request
    // with one of them meets 401 until its device signs in again.
    void endSessions();

    const test::SyncBackendFake &uploads() const { return *sync_; }
    // The register sessions and attendance records, with what was booked on each register.
    const test::ShiftBackendFake &shifts() const { return *shifts_; }
    // For tests that make the next upload meet a fault.
    test::SyncBackendFake &uploads() { return *sync_; }

private:
    void seed(int productCount);
    // Takes the sample sign-in from the options and the file, keeping only a hash of the
    // password (a password an older file kept in clear is replaced by its hash).
    void loadSignIn(const LocalBackendOptions &options);
    void restoreUploads();
    void storeUploads();
    void restoreShifts();
    void storeShifts();
    // Books the sales, returns and expenses stored since the last call on the register open at
    // their branch, as the back-end's register details list them: a "sell" per payment (change
    // given back as a negative one), a "sell_return" for the refund, an "expense" per payment.
    void bookOnRegisters();
    void installRoutes();
    // Whether a request may go on, from its line and headers alone (before its body is read):
    // every path but the open ones needs a live session.
    std::optional<test::ScriptedReply> admit(const test::RecordedRequest &head);
    std::optional<test::ScriptedReply> gate(const test::RecordedRequest &request);
    struct Session {
        std::int64_t user = 0;
        std::string digest;
        std::optional<std::string> demoExpiry;
    };
    // The live session the request's bearer token names, if any.
    std::optional<Session> sessionOf(const test::RecordedRequest &request) const;
    // A new session for the user, ending at `expiresAt`; gives its token.
    std::string startSession(std::int64_t user, const QDateTime &expiresAt);
    test::ScriptedReply login(const test::RecordedRequest &request);
    // "pos/demo": a demo session on the sample business that expires after demoHours; and
    // "pos/account" (DELETE) for such a session, which ends it.
    test::ScriptedReply startDemo(const test::RecordedRequest &request);
    // A new owner account. The local back-end serves its one sample business, so a registered
    // owner signs in to it; the account (e-mail, user name, password digest) is kept in the file
    // so that a second registration with the same e-mail or user name is refused.
    test::ScriptedReply registerAccount(const test::RecordedRequest &request);
    // Deletes the signed-in account: a registered account is removed, and the session ends.
    test::ScriptedReply deleteAccount(const test::RecordedRequest &request);
    // Tells the upload fake the stock of the variations an inventory snapshot asks for: the
    // sample's opening stock less what stored sales took (returns put back).
    void primeStock(const test::RecordedRequest &request);
    // A list endpoint: the stored rows of `list` (none when empty) followed by `extra`, whole or
    // in the page asked for.
    test::ScriptedReply list(const std::string &list, const test::RecordedRequest &request,
                             const std::vector<std::string> &extra = {},
                             const std::function<std::string(const std::string &)> &adjust = {});
    // The rows of the uploaded records of a kind, less those that name one of the first
    // `seededIds` sample ids.
    std::vector<std::string> uploadedRows(int kind, std::int64_t seededIds) const;
    // The variation-list rows of the products devices created.
    std::vector<std::string> uploadedVariationRows() const;
    // "pos/suspended": the uploaded sales still held as suspended, of the branch asked for
    // ("location_id"; every branch when absent), until a sale completes them.
    test::ScriptedReply suspendedSales(const test::RecordedRequest &request) const;
    test::ScriptedReply object(const std::string &list);
    test::ScriptedReply updateContact(const test::RecordedRequest &request);
    test::ScriptedReply registers(const test::RecordedRequest &request);
    // "pos/reports" (the catalogue) and "pos/reports/<key>" (one report) for the signed-in user.
    test::ScriptedReply reports(const test::RecordedRequest &request);
    ReportBuilder::Sources reportSources() const;

    BackendStore store_;
    test::TestBackend server_;
    std::unique_ptr<test::SyncBackendFake> sync_;
    std::unique_ptr<test::ShiftBackendFake> shifts_;
    quint16 requestedPort_ = 0;
    std::string username_;
    std::string password_;
    std::string passwordHash_;
    bool seededNow_ = false;
    // The user of the request being answered (set by the gate).
    std::int64_t currentUser_ = 0;
    // The session digest of the request being answered, and its demo expiry when it is a demo.
    std::string currentDigest_;
    std::optional<std::string> currentDemoExpiry_;
    int demoHours_ = 72;
    int sessionDays_ = 30;
    // How many stored sales, returns and expenses were booked on registers (or were there
    // before this run, when their booking was kept with the registers).
    std::size_t bookedSales_ = 0;
    std::size_t bookedReturns_ = 0;
    std::size_t bookedExpenses_ = 0;
    // A digest of each stored upload as last written, so that only changed ones are written.
    std::map<std::pair<int, QString>, std::size_t> storedUploads_;
    ReportBuilder reportBuilder_;
};

} // namespace quillomar::backend
