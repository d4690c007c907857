#include "accounts.h"

#include "date_times.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace quillomar::backend {

namespace {

// The business an account belongs to; an account registered before businesses were told apart
// signed in to the sample business.
std::int64_t accountBusiness(const Json &account)
{
    const auto found = account.find("business_id");
    return found != account.end() && found->is_number_integer() ? found->get<std::int64_t>()
                                                                : SampleBusiness::businessId;
}

// The stored form of an account's password: a salted hash, or the unsalted digest an earlier
// version kept (still accepted, and replaced at the next sign-in); empty when there is none.
std::string storedPassword(const Json &account)
{
    for (const char *key : {"password_hash", "password_digest"}) {
        const auto found = account.find(key);
        if (found != account.end() && found->is_string())
            return found->get<std::string>();
    }
    return {};
}

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool sameText(const std::string &a, const std::string &b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return difference == 0;
}

// How sign-ins, sign-ups and deletions are paced, per client address (and name).
const Pace kSignInPace{Accounts::freeSignInFailures, 1000, 300000, 60000};
const Pace kClientPace{Accounts::freeSignInFailuresPerClient, 1000, 300000, 60000};
const Pace kSignUpPace{Accounts::freeSignUpsPerClient, 60000, 3600000, 600000};

std::string signInKey(const std::string &name)
{
    return "sign-in\n" + name;
}

std::string clientKey(const QString &client)
{
    return "client\n" + client.toStdString();
}

std::string signUpKey(const QString &client)
{
    return "sign-up\n" + client.toStdString();
}

std::string deletionKey(std::int64_t business, const QString &client)
{
    return "delete\n" + std::to_string(business) + '\n' + client.toStdString();
}

// Whether a sign-up name is taken: the same look as the sample's user name or as any account's
// user name or e-mail (one sign-in name reaches one business, and no two look alike).
bool nameTaken(const std::string &name, const Json &accounts, const std::string &sampleName)
{
    if (name.empty())
        return false;
    const std::string look = lookOfName(name);
    if (look == lookOfName(sampleName))
        return true;
    return std::any_of(accounts.begin(), accounts.end(), [&look](const Json &account) {
        return account.is_object()
               && (lookOfName(account.value("email", "")) == look || lookOfName(account.value("username", "")) == look);
    });
}

// The account that signs in with a name of the same look, or null (the sample's name is no
// account of the list).
const Json *accountNamed(const std::string &name, const Json &accounts)
{
    if (name.empty())
        return nullptr;
    const std::string look = lookOfName(name);
    for (const Json &account : accounts)
        if (account.is_object()
            && (lookOfName(account.value("email", "")) == look || lookOfName(account.value("username", "")) == look))
            return &account;
    return nullptr;
}

// A refused sign-up whose names belong to a deleted business that is not erased yet says so:
// which fields ("deleted_fields") and when the names are free again ("erase_at", the earliest
// erasure), so that the owner is not sent to sign in to a business that refuses them.
template <typename ErasureOf>
void tellDeletedNames(Json &reply, const std::vector<std::pair<const char *, std::string>> &names,
                      const Json &accounts, ErasureOf &&erasureOf)
{
    Json fields = Json::array();
    std::optional<QDateTime> first;
    for (const auto &[field, name] : names) {
        const Json *account = accountNamed(name, accounts);
        const auto erasure = account ? erasureOf(accountBusiness(*account)) : std::nullopt;
        if (!erasure)
            continue;
        fields.push_back(field);
        if (!first || *erasure < *first)
            first = erasure;
    }
    if (!first)
        return;
    reply["deleted_fields"] = fields;
    reply["erase_at"] = momentText(*first);
}

Response tooManySignIns(const char *text, qint64 waitMs)
{
    return Response::json(Json{{"message", text}}, 429)
        .withHeader("Retry-After", QByteArray::number(std::max<qint64>(1, (waitMs + 999) / 1000)));
}

} // namespace

Accounts::Accounts(BackendContext &context, std::function<qint64()> steadyClock)
    : context_(context), backoff_(std::move(steadyClock))
{
    checks_.setMaxThreadCount(maxSignInChecks);
}

Accounts::~Accounts()
{
    checks_.waitForDone();
}

void Accounts::startSample(const std::string &username, const std::string &password)
{
    username_ = username.empty() ? std::string("cashier") : username;
    password_ = password.empty() ? std::string(defaultPassword) : password;
    passwordHash_ = passwords::hash(password_);
}

void Accounts::loadSample(const std::string &password)
{
    BackendStore &store = context_.store;
    username_ = store.setting("username").value_or("cashier");
    passwordHash_ = store.setting("password_hash").value_or(std::string());
    // Older files kept the password itself.
    const auto clear = store.setting("password");
    if (!password.empty())
        password_ = password;
    else if (clear)
        password_ = *clear;
    else if (passwordHash_.empty() || passwords::check(defaultPassword, passwordHash_).matches)
        password_ = defaultPassword;
    const bool replace =
        !password_.empty() && (passwordHash_.empty() || !passwords::check(password_, passwordHash_).matches);
    if (!replace && !clear)
        return;
    if (replace)
        passwordHash_ = passwords::hash(password_);
    store.transaction([&] {
        store.setSetting("password_hash", passwordHash_);
        store.removeSetting("password");
    });
    if (clear)
        store.checkpoint();
}

void Accounts::startCheck(const QString &client, bool known, const std::shared_ptr<LaterResponse> &reply,
                          std::function<void()> work)
{
    if (!reply->wanted())
        return;
    checkSlots_.request(
        client, known, [this, work = std::move(work)] { checks_.start(work); },
        [reply] { return reply->wanted(); });
}

Response Accounts::login(const Request &request)
{
    if (auto refused = refusedFromPage(request, port()))
        return std::move(*refused);
    const Json body = request.json();
    const auto field = [&body](const char *key) -> std::optional<std::string> {
        if (!body.is_object() || !body.contains(key) || !body[key].is_string())
            return std::nullopt;
        return body[key].get<std::string>();
    };
    const auto username = field("username");
    const auto password = field("password");
    if (!username || !password || username->empty() || password->empty()) {
        return Response::json(Json{{"message", "The username and password fields are required."},
                                        {"errors", Json::object()}},
                                   422);
    }
    const std::string name = signInName(*username);
    const QString client = request.client;
    // Guessing is slowed per name whatever the address (another program on the till's machine
    // speaks from the till's own address, or from ever new ones), and per address whatever the
    // names. A sign-in under a name or from an address that failed too often is still checked,
    // after a wait of at most a few seconds: the right password goes through, a wrong one is
    // refused as too many; both are answered after the same wait, so the wait tells nothing of
    // the guess. The checks running at once are bounded, with a share kept for names that
    // signed in before (each is a core's work for a while, and the tills' own requests must
    // still be answered meanwhile); a check waits for its slot, never refused.
    const qint64 wait = std::max(backoff_.waitMs(signInKey(name), kSignInPace), backoff_.waitMs(clientKey(client), kClientPace));
    const bool known = signedInBefore_.count(name) > 0;
    // One password check whoever is named, so that the answer's timing tells little of which
    // part was wrong: the sample account when its user name is given, the owner of a signed-up
    // business named by user name or e-mail.
    std::vector<SignInCandidate> candidates;
    if (sameText(name, signInName(username_)))
        candidates.push_back({SampleBusiness::businessId, SampleBusiness::ownerUserId, passwordHash_, std::nullopt});
    for (const Json &account : registeredAccounts(context_.store)) {
        if (!account.is_object() || !account.contains("business_id"))
            continue;
        const std::string accountName = account.value("username", "");
        const std::string email = account.value("email", "");
        if (!name.empty() && (signInName(accountName) == name || signInName(email) == name))
            candidates.push_back({accountBusiness(account), account.value("user_id", SampleBusiness::ownerUserId),
                                  storedPassword(account), std::make_pair(accountName, email)});
    }
    auto later = std::make_shared<LaterResponse>();
    std::vector<std::string> stored;
    for (const auto &candidate : candidates)
        stored.push_back(candidate.stored);
    // Nobody of that name: the same work is done all the same.
    if (stored.empty())
        stored.push_back(passwordHash_);
    const auto work = [this, later, name, client, known, wait, candidates, stored = std::move(stored),
                       password = *password] {
        std::vector<passwords::Check> checks;
        std::string newHash;
        for (const std::string &form : stored) {
            checks.push_back(passwords::check(password, form));
            if (checks.back().matches) {
                if (checks.back().needsUpgrade)
                    newHash = passwords::hash(password);
                break;
            }
        }
        if (candidates.empty())
            checks.clear();
        QMetaObject::invokeMethod(
            this,
            [this, later, name, client, known, wait, candidates, checks, newHash] {
                checkSlots_.give(client, known);
                Response reply;
                try {
                    reply = finishLogin(name, client, candidates, checks, newHash, wait > 0);
                } catch (const std::exception &error) {
                    qWarning("quillomar-backend: a sign-in could not be stored: %s", error.what());
                    reply = message("Server Error", 500);
                }
                later->give(reply);
            },
            Qt::QueuedConnection);
    };
    if (wait > 0)
        QTimer::singleShot(std::min(wait, longestSignInWaitMs), this,
                           [this, client, known, later, work] { startCheck(client, known, later, work); });
    else
        startCheck(client, known, later, work);
    return Response::later(later);
}

Response Accounts::finishLogin(const std::string &name, const QString &client,
                                        const std::vector<SignInCandidate> &candidates,
                                        const std::vector<passwords::Check> &checks, const std::string &newHash,
                                        bool held)
{
    std::optional<SignInCandidate> signedIn;
    bool upgrade = false;
    for (std::size_t i = 0; i < checks.size() && i < candidates.size(); ++i) {
        if (checks[i].matches && context_.store.hasBusiness(candidates[i].business)) {
            signedIn = candidates[i];
            upgrade = checks[i].needsUpgrade && !newHash.empty();
            break;
        }
    }
    // A business its owner deleted is deactivated until it is erased: the right password is
    // told so (and counts as no failure); a wrong one is refused as for any account.
    if (signedIn) {
        if (const auto erasure = erasureOf(context_.store, signedIn->business))
            return Response::json(Json{{"message", "This business was deleted and is deactivated."},
                                            {"error", "business_inactive"},
                                            {"erase_at", momentText(*erasure)}},
                                       403);
    }
    if (!signedIn) {
        // A guess that came while the name or address was held back is refused as too many; it
        // was one of those the wait was for, and does not make the wait longer.
        if (held) {
            const qint64 wait =
                std::max(backoff_.waitMs(signInKey(name), kSignInPace), backoff_.waitMs(clientKey(client), kClientPace));
            return tooManySignIns("Too many failed sign-ins. Try again later.", wait);
        }
        backoff_.count(signInKey(name), kSignInPace);
        backoff_.count(clientKey(client), kClientPace);
        return Response::json(Json{{"message", "These credentials do not match our records."}}, 401);
    }
    backoff_.forget(signInKey(name));
    signedInBefore_.insert(name);
    const qint64 lifetime = qint64(context_.sessionDays) * 86400;
    std::string token;
    bool sampleUpgraded = false;
    // An old stored form of the password is replaced by a new hash, with the session in one go.
    context_.store.transaction([&] {
        token = startSession(context_.store, signedIn->business, signedIn->user,
                             QDateTime::currentDateTimeUtc().addSecs(lifetime));
        if (!upgrade)
            return;
        if (!signedIn->account) {
            // Unless the password was replaced while the check ran.
            if (passwordHash_ == signedIn->stored) {
                context_.store.setSetting("password_hash", newHash);
                sampleUpgraded = true;
            }
            return;
        }
        Json accounts = registeredAccounts(context_.store);
        for (Json &account : accounts) {
            if (account.is_object() && accountBusiness(account) == signedIn->business
                && account.value("username", "") == signedIn->account->first
                && account.value("email", "") == signedIn->account->second
                && storedPassword(account) == signedIn->stored) {
                account.erase("password_digest");
                account["password_hash"] = newHash;
                context_.store.setSetting("registered_accounts", accounts.dump());
                break;
            }
        }
    });
    // Memory follows the file only once it was written.
    if (sampleUpgraded)
        passwordHash_ = newHash;
    return Response::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", lifetime},
                                    {"access_token", token},
                                    {"refresh_token", ""}});
}

Response Accounts::registerAccount(const Request &request)
{
    if (auto refused = refusedFromPage(request, port()))
        return std::move(*refused);
    // Each sign-up is a business in the file: one client address makes a few at once, then
    // waits longer and longer.
    const QString client = request.client;
    if (const qint64 wait = backoff_.waitMs(signUpKey(client), kSignUpPace); wait > 0)
        return tooManySignIns("Too many sign-ups from this computer. Try again later.", wait);
    const Json body = request.json();
    const auto field = [&body](const char *key) -> std::string {
        if (!body.is_object() || !body.contains(key) || !body[key].is_string())
            return {};
        return body[key].get<std::string>();
    };
    Json accounts = registeredAccounts(context_.store);
    Json errors = Json::object();
    Json codes = Json::object();
    std::string error;
    const auto fail = [&](const char *name, const char *text, const char *code) {
        if (!errors.contains(name))
            errors[name] = Json::array({text});
        if (code)
            codes[name] = code;
    };
    for (const char *name : {"business_name", "owner_name", "email"})
        if (QString::fromStdString(field(name)).trimmed().isEmpty())
            fail(name, "This field is required.", "required");
    const std::string email = signInName(field("email"));
    const std::string username = signInName(field("username"));
    if (!email.empty() && email.find('@') == std::string::npos)
        fail("email", "The email must be a valid email address.", "email");
    // One sign-in name reaches one business: a user name or an e-mail is taken when any
    // account signs in with it, as its user name or as its e-mail, or with one that looks the
    // same (Cyrillic or Greek letters for Latin ones, other cases, compatibility forms).
    const auto taken = [&](const std::string &name) { return nameTaken(name, accounts, username_); };
    if (taken(email)) {
        fail("email", "The email has already been taken.", "unique");
        error = "email_taken";
    }
    if (taken(username)) {
        fail("username", "The username has already been taken.", "unique");
        if (error.empty())
            error = "username_taken";
    }
    const std::string currencyCode = QString::fromStdString(field("currency_code")).trimmed().toStdString();
    const auto currency = SampleBusiness::currency(currencyCode.empty() ? std::string("EGP") : currencyCode);
    if (!currency)
        fail("currency_code", "The selected currency code is invalid.", "in");
    const std::string password = field("password");
    if (QString::fromStdString(password).size() < 8)
        fail("password", "The password must be at least 8 characters.", "min");
    else if (password != field("password_confirmation"))
        fail("password", "The password confirmation does not match.", "confirmed");
    if (!errors.empty()) {
        Json reply{{"message", "The given data was invalid."}, {"errors", errors}, {"codes", codes}};
        if (!error.empty())
            reply["error"] = error;
        tellDeletedNames(reply, {{"email", email}, {"username", username}}, accounts,
                         [this](std::int64_t business) { return erasureOf(context_.store, business); });
        return Response::json(reply, 422);
    }
    const auto trimmed = [&field](const char *key) {
        return QString::fromStdString(field(key)).trimmed().toStdString();
    };
    SampleBusiness::SignUp signUp;
    signUp.businessName = trimmed("business_name");
    signUp.ownerName = trimmed("owner_name");
    signUp.email = email;
    signUp.username = username.empty() ? email : username;
    signUp.mobile = trimmed("mobile");
    signUp.country = trimmed("country");
    signUp.timeZone = trimmed("time_zone");
    signUp.language = trimmed("language");
    signUp.currency = *currency;
    // The password is kept as a salted, slow hash, made on a check thread under the sign-in's
    // limits (it is a core's work for a while); the business is written once it is made.
    auto later = std::make_shared<LaterResponse>();
    startCheck(client, false, later, [this, later, client, email, username, signUp, password] {
        const std::string passwordHash = passwords::hash(password);
        QMetaObject::invokeMethod(
            this,
            [this, later, client, email, username, signUp, passwordHash] {
                checkSlots_.give(client, false);
                Response reply;
                try {
                    reply = finishSignUp(email, username, signUp, passwordHash);
                    if (reply.status == 201)
                        backoff_.count(signUpKey(client), kSignUpPace);
                } catch (const std::exception &error) {
                    qWarning("quillomar-backend: a sign-up could not be stored: %s", error.what());
                    reply = message("Server Error", 500);
                }
                later->give(reply);
            },
            Qt::QueuedConnection);
    });
    return Response::later(later);
}

Response Accounts::finishSignUp(const std::string &email, const std::string &username,
                                         const SampleBusiness::SignUp &signUp, const std::string &passwordHash)
{
    // Another sign-up may have taken a name while the hash was made.
    Json accounts = registeredAccounts(context_.store);
    const bool emailTaken = nameTaken(email, accounts, username_);
    if (emailTaken || nameTaken(username, accounts, username_)) {
        Json errors = Json::object();
        Json codes = Json::object();
        if (emailTaken) {
            errors["email"] = Json::array({"The email has already been taken."});
            codes["email"] = "unique";
        } else {
            errors["username"] = Json::array({"The username has already been taken."});
            codes["username"] = "unique";
        }
        Json reply{{"message", "The given data was invalid."},
                   {"errors", errors},
                   {"codes", codes},
                   {"error", emailTaken ? "email_taken" : "username_taken"}};
        tellDeletedNames(reply, {{emailTaken ? "email" : "username", emailTaken ? email : username}}, accounts,
                         [this](std::int64_t business) { return erasureOf(context_.store, business); });
        return Response::json(reply, 422);
    }
    const qint64 lifetime = qint64(context_.sessionDays) * 86400;
    std::string token;
    context_.store.transaction([&] {
        const std::int64_t business = context_.store.addBusiness();
        const auto append = [&](const std::string &list, const std::vector<Json> &rows) {
            for (const auto &row : rows)
                context_.store.appendRow(business, list, row.dump());
        };
        const SampleBusiness::Starter starter = SampleBusiness::starter(business, signUp);
        append(kBusinessDetails, {starter.details});
        append(kUsers, starter.users);
        append(kLocations, starter.locations);
        append("connector/api/unit", starter.units);
        append("connector/api/taxonomy", starter.categories);
        append("connector/api/brand", starter.brands);
        append("connector/api/tax", starter.taxes);
        append(kContacts, starter.customers);
        append("connector/api/payment-accounts", starter.paymentAccounts);
        append("connector/api/expense-categories", starter.expenseCategories);
        for (const auto &entry : starter.catalogue) {
            context_.store.appendRow(business, kProducts, entry.product.dump());
            append(kVariations, entry.variations);
        }
        accounts.push_back(Json{{"business_name", signUp.businessName},
                                {"owner_name", signUp.ownerName},
                                {"email", email},
                                {"username", username},
                                {"password_hash", passwordHash},
                                {"business_id", business},
                                {"user_id", SampleBusiness::ownerUserId}});
        context_.store.setSetting("registered_accounts", accounts.dump());
        token = startSession(context_.store, business, SampleBusiness::ownerUserId,
                             QDateTime::currentDateTimeUtc().addSecs(lifetime));
    });
    return Response::json(Json{{"token_type", "Bearer"}, {"expires_in", lifetime}, {"access_token", token}},
                               201);
}

Response Accounts::checkedDeletion(const Request &request)
{
    const Json body = request.json();
    const bool asksPassword = body.is_object() && body.contains("confirm") && body["confirm"] == true
                              && body.contains("password") && body["password"].is_string()
                              && !context_.store.demoExpiry(context_.business);
    if (!asksPassword)
        return deleteAccount(request);
    // A wrong password counts against the client as a failed sign-in does, and the check runs
    // on a check thread like a sign-in's.
    const QString client = request.client;
    const std::int64_t business = context_.business;
    if (const qint64 wait = backoff_.waitMs(deletionKey(business, client), kSignInPace); wait > 0)
        return tooManySignIns("Too many wrong passwords. Try again later.", wait);
    if (const qint64 wait = backoff_.waitMs(clientKey(client), kClientPace); wait > 0)
        return tooManySignIns("Too many failed sign-ins from this computer. Try again later.", wait);
    std::vector<std::string> stored;
    if (business == SampleBusiness::businessId)
        stored.push_back(passwordHash_);
    for (const auto &account : registeredAccounts(context_.store))
        if (accountBusiness(account) == business)
            stored.push_back(storedPassword(account));
    auto later = std::make_shared<LaterResponse>();
    const std::string password = body["password"].get<std::string>();
    startCheck(client, true, later, [this, later, client, request, password, stored] {
        std::map<std::string, bool> matches;
        for (const std::string &form : stored)
            matches[form] = passwords::check(password, form).matches;
        QMetaObject::invokeMethod(
            this,
            [this, later, client, request, password, matches] {
                checkSlots_.give(client, true);
                Response reply;
                try {
                    // The session may have ended while the check ran.
                    const auto session = sessionOf(context_.store, request);
                    if (!session) {
                        later->give(message("Unauthenticated.", 401));
                        return;
                    }
                    context_.business = session->business;
                    context_.user = session->user;
                    context_.digest = session->digest;
                    checkedFor_ = password;
                    checkedForms_ = matches;
                    reply = deleteAccount(request);
                    if (reply.status == 401) {
                        backoff_.count(deletionKey(session->business, client), kSignInPace);
                        backoff_.count(clientKey(client), kClientPace);
                    } else {
                        backoff_.forget(deletionKey(session->business, client));
                    }
                } catch (const std::exception &error) {
                    qWarning("quillomar-backend: an account deletion failed: %s", error.what());
                    reply = message("Server Error", 500);
                }
                checkedFor_.clear();
                checkedForms_.clear();
                later->give(reply);
            },
            Qt::QueuedConnection);
    });
    return Response::later(later);
}

bool Accounts::checkedPassword(const std::string &password, const std::string &stored) const
{
    const auto found = checkedForms_.find(stored);
    return found != checkedForms_.end() && found->second && sameText(password, checkedFor_);
}

Response Accounts::deleteAccount(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("confirm") || body["confirm"] != true)
        return Response::json(Json{{"message", "The deletion must be confirmed."}}, 422);
    // A demo's shop goes away with everything in it; any other account needs its password.
    if (context_.store.demoExpiry(context_.business)) {
        context_.removeBusiness(context_.business);
        return Response::json(Json{{"deleted", true}});
    }
    if (!body.contains("password") || !body["password"].is_string())
        return Response::json(Json{{"message", "The password is required."}, {"error", "invalid_password"}}, 401);
    const std::string password = body["password"].get<std::string>();
    // Only an account of the session's own business: another business's password deletes
    // nothing here.
    Json kept = Json::array();
    bool matched = context_.business == SampleBusiness::businessId && checkedPassword(password, passwordHash_);
    for (const auto &account : registeredAccounts(context_.store)) {
        // Accounts registered by older versions keep an unsalted digest, still accepted.
        if (accountBusiness(account) == context_.business
            && checkedPassword(password, storedPassword(account)))
            matched = true;
        else
            kept.push_back(account);
    }
    if (!matched)
        return Response::json(Json{{"message", "The password is incorrect."}, {"error", "invalid_password"}}, 401);
    if (context_.business != SampleBusiness::businessId) {
        // The owner's business is deactivated now and erased with everything in it (its sales,
        // its registers, open or not, and the account) once the grace period is over. Its
        // sessions end, and it can no longer be signed in to; its account is kept meanwhile,
        // so that its e-mail and user name are not given to another business while it is
        // held.
        const std::string erasure = momentText(context_.now().addDays(deletionGraceDays));
        context_.store.transaction([&] {
            context_.store.setBusinessSetting(context_.business, kEraseAt, erasure);
            context_.store.removeSessionsOf(context_.business);
        });
        context_.deactivated(context_.business);
        return Response::json(Json{{"deleted", true}});
    }
    // The sample business stays for everyone; the account and the session end.
    context_.store.transaction([&] {
        context_.store.setSetting("registered_accounts", kept.dump());
        context_.store.removeSession(context_.digest);
    });
    return Response::json(Json{{"deleted", true}});
}

} // namespace quillomar::backend
