#pragma once

// The accounts: the sample sign-in, sign-in ("pos/login"), sign-up ("pos/register") and account
// deletion ("pos/account"). Passwords are checked, and hashed, on threads of their own under
// limits that keep guessing slow and leave the tills' own requests answered meanwhile.

#include "backend_context.h"
#include "client_limits.h"
#include "password_hash.h"
#include "sample_business.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::backend {

class Accounts : public QObject {
public:
    static constexpr const char *defaultPassword = "quillomar";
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
    // How long a business whose owner deleted the account is kept deactivated (no sign-in, no
    // session, nothing served) before it is erased with everything in it: the deletion dialog
    // promises these 30 days.
    static constexpr int deletionGraceDays = 30;

    // `steadyClock`: the clock (milliseconds) the sign-in and sign-up waits are measured with;
    // the system's when empty.
    Accounts(BackendContext &context, std::function<qint64()> steadyClock);
    // A check still running ends before anything it reports to goes; its report is dropped.
    ~Accounts() override;

    // The sample sign-in of a new file: the user name, and the password kept as a salted hash.
    void startSample(const std::string &username, const std::string &password);
    // Takes the sample sign-in from the file, with the password given now when there is one,
    // keeping only a hash of the password (a password an older file kept in clear is replaced by
    // its hash).
    void loadSample(const std::string &password);
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string passwordHash() const { return passwordHash_; }

    Response login(const Request &request);
    // A new business with its owner account, one branch, a starter catalogue, payment accounts
    // and the invoice scheme, and a session on it. The account (e-mail, user name, a salted hash
    // of the password, business) is kept in the file, so that its owner signs in again and a second
    // registration with the same e-mail or user name is refused.
    Response registerAccount(const Request &request);
    // Account deletion: the password is checked off the server's thread under the sign-in's
    // limits, then deleteAccount answers with what the check found.
    Response checkedDeletion(const Request &request);

private:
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
                         const std::vector<passwords::Check> &checks, const std::string &newHash, bool held);
    // Runs a password check's work on a check thread once a check slot is free for it, unless
    // nobody waits for its reply any more; the work's answer gives the slot back.
    void startCheck(const QString &client, bool known, const std::shared_ptr<LaterResponse> &reply,
                    std::function<void()> work);
    // Sign-up's end once the password's hash was made off the server's thread.
    Response finishSignUp(const std::string &email, const std::string &username,
                          const SampleBusiness::SignUp &signUp, const std::string &passwordHash);
    // Deletes the signed-in account: a demo's business goes with everything in it at once; an
    // owner's business, once the password is right, is deactivated (its sessions end, it can no
    // longer be signed in to, its e-mail and user name stay taken) and erased after the grace
    // period; the sample business stays and only the session ends.
    Response deleteAccount(const Request &request);
    // Whether `password` matched the stored form in the check just made for a deletion.
    bool checkedPassword(const std::string &password, const std::string &stored) const;
    quint16 port() const { return context_.server.port(); }

    BackendContext &context_;
    std::string username_;
    std::string password_;
    std::string passwordHash_;
    // Password checks: the threads that make them, the slots they hold, the failures and
    // sign-ups held against each client (and name), and the names that signed in before.
    QThreadPool checks_;
    CheckSlots checkSlots_{maxSignInChecks, checksKeptForKnownNames, checksPerClient};
    Backoff backoff_;
    std::set<std::string> signedInBefore_;
    // The password a deletion's check was made for, and which stored forms it matched.
    std::string checkedFor_;
    std::map<std::string, bool> checkedForms_;
};

} // namespace quillomar::backend
