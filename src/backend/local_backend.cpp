#include "local_backend.h"

#include "date_times.h"
#include "local_backend_shared.h"
#include "password_hash.h"
#include "report_builder.h"
#include "request_shapes.h"
#include "sample_business.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <string_view>
#include <array>
#include <cmath>
#include <tuple>
#include <chrono>

namespace quillomar::backend {

namespace {

const QString kLogin = QStringLiteral("connector/api/pos/login");
// The paths a device calls before it has a session.
const std::array<QString, 3> kOpenPaths = {kLogin, QStringLiteral("connector/api/pos/register"),
                                           QStringLiteral("connector/api/pos/demo")};

// Whether a path is answered without a session: those above, and the terms page.
bool isOpenPath(const QString &path)
{
    return std::find(kOpenPaths.begin(), kOpenPaths.end(), path) != kOpenPaths.end()
           || path == QLatin1String(LocalBackend::termsPath);
}

// The list endpoints served straight from the file, by path (the category list's query is not
// part of its path).
const std::array<const char *, 8> kStoredLists = {
    kUsers, kLocations, "connector/api/expense-categories", "connector/api/payment-accounts",
    "connector/api/unit", "connector/api/taxonomy", "connector/api/brand", "connector/api/tax"};

// The plain page the sign-up screen's terms link opens when the application runs against this
// back-end.
QByteArray termsPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Terms and Privacy Policy</title>"
        "</head>\n<body>\n<h1>Terms and Privacy Policy</h1>\n"
        "<p>This is the local back-end of Quillomar POS, for trying the till on this computer. It is not a "
        "service: nothing you enter here leaves this computer.</p>\n"
        "<h2>Your data</h2>\n"
        "<p>The businesses you create, their sign-ins, catalogues, customers, sales, returns, expenses and "
        "registers are kept in the local back-end's data file on this computer and nowhere else. Passwords are "
        "kept only as salted hashes and session tokens only as digests; a session ends after a set number of days. A demo shop is removed with everything in it when you leave "
        "the demo or when it expires. Deleting an account deactivates its business at once and erases it, with "
        "everything in it, 30 days later.</p>\n"
        "<h2>Use</h2>\n"
        "<p>The sample business and its data are made up. The local back-end is provided as it is, without "
        "warranty, under the GNU General Public License, version 3 or later.</p>\n"
        "</body></html>\n");
}

std::string digest(const std::string &token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string newToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), int(words.size() * sizeof(quint32)))
        .toHex()
        .toStdString();
}

} // namespace

// A business's customer groups are listed under a path that names the business.
std::string customerGroupList(std::int64_t business)
{
    return std::string(kCustomerGroupPrefix) + std::to_string(business);
}

Json registeredAccounts(const BackendStore &store)
{
    Json accounts = Json::parse(store.setting("registered_accounts").value_or("[]"), nullptr, false);
    return accounts.is_array() ? accounts : Json::array();
}

// The owner of a business as its details name it.
std::int64_t ownerOf(const BackendStore &store, std::int64_t business)
{
    const auto rows = store.rows(business, kBusinessDetails, 0, 1);
    const Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
    const auto owner = details.is_object() ? details.find("owner_id") : Json::const_iterator();
    return details.is_object() && owner != details.end() && owner->is_number_integer() ? owner->get<std::int64_t>()
                                                                                         : SampleBusiness::ownerUserId;
}

Response message(const char *text, int status)
{
    return Response::json(Json{{"message", text}}, status);
}

void logSetAside(const char *source, const std::string &reason)
{
    qWarning("quillomar-backend: a stored %s row was set aside (%s)", source, reason.c_str());
}

LocalBackend::LocalBackend(LocalBackendOptions options, QObject *parent)
    : QObject(parent),
      store_(options.databasePath, SampleBusiness::businessId),
      requestedPort_(options.port),
      demoHours_(options.demoHours),
      sessionDays_(std::max(1, options.sessionDays)),
      clock_(std::move(options.clock)),
      maxDemos_(options.maxDemos)
{
    server_.setRecording(false);
    server_.setTimeouts(options.headTimeoutMs, options.idleTimeoutMs);
    server_.setMaxConnections(options.maxConnections);
    server_.setMaxConnectionsPerClient(options.maxConnectionsPerClient);
    server_.setOutputLimits(options.maxUnsentBytes, options.drainTimeoutMs);
    backoff_ = Backoff(options.steadyClock);
    maxDemosPerClient_ = options.maxDemosPerClient;
    signInChecks_.setMaxThreadCount(maxSignInChecks);
    journalSync_.setMaxThreadCount(1);
    if (!store_.setting("seeded")) {
        username_ = options.username.empty() ? std::string("cashier") : options.username;
        password_ = options.password.empty() ? std::string(defaultPassword) : options.password;
        passwordHash_ = passwords::hash(password_);
        seed(std::max(1, options.productCount), options.currency);
        seededNow_ = true;
    } else {
        loadSignIn(options);
        addSampleLayouts();
    }
    // Sessions given out before sessions expired last from now on as long as new ones.
    store_.setMissingSessionExpiry(
        momentText(QDateTime::currentDateTimeUtc().addDays(sessionDays_)));
    // Ids given out before, nested ones (lines, payments) included, are never given again.
    const auto storedNumber = [this](const char *key, std::int64_t fallback) {
        bool ok = false;
        const qlonglong value = QString::fromStdString(store_.setting(key).value_or("")).toLongLong(&ok);
        return ok ? std::max<std::int64_t>(value, fallback) : fallback;
    };
    // The upload store's own first id is 1000. A count past the largest id (an earlier version
    // took ids from devices) is found again from the ids the file holds.
    nextUploadId_ = storedNumber("next_id", 1000);
    if (nextUploadId_ > UploadStore::kLargestId)
        nextUploadId_ = 1000;
    nextShiftId_ = int(std::min<std::int64_t>(storedNumber("shift_next_id", 500), std::numeric_limits<int>::max()));
    readNextErasure();
    removeLapsedBusinesses();
    installRoutes();
    // Every business's uploads and registers are read now, so that a row an earlier version
    // stored and that cannot be read is set aside at start, whichever business it belongs to.
    tenant(SampleBusiness::businessId);
    for (const std::int64_t business : store_.businesses())
        tenant(business);
    for (const auto &[business, t] : tenants_)
        nextUploadId_ = std::max(nextUploadId_, t->sync->nextId());
}

void LocalBackend::loadSignIn(const LocalBackendOptions &options)
{
    username_ = store_.setting("username").value_or("cashier");
    passwordHash_ = store_.setting("password_hash").value_or(std::string());
    // Older files kept the password itself.
    const auto clear = store_.setting("password");
    if (!options.password.empty())
        password_ = options.password;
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
    store_.transaction([&] {
        store_.setSetting("password_hash", passwordHash_);
        store_.removeSetting("password");
    });
    if (clear)
        store_.checkpoint();
}

LocalBackend::~LocalBackend()
{
    // A check or a sync still running ends before anything it reports to goes; its report is
    // dropped.
    signInChecks_.waitForDone();
    journalSync_.waitForDone();
}

bool LocalBackend::listen()
{
    return server_.listen(requestedPort_);
}

std::int64_t LocalBackend::productCount() const
{
    return productCount(SampleBusiness::businessId);
}

std::int64_t LocalBackend::productCount(std::int64_t business) const
{
    return store_.rowCount(business, kProducts);
}

void LocalBackend::seed(int productCount, const std::string &currency)
{
    const std::int64_t business = SampleBusiness::businessId;
    Json details = SampleBusiness::businessDetails();
    if (const auto chosen = currency.empty() ? std::nullopt : SampleBusiness::currency(currency, false)) {
        details["currency_id"] = chosen->object["id"];
        details["currency"] = chosen->object;
        details["currency_precision"] = chosen->precision;
    }
    store_.transaction([&] {
        store_.keepBusiness(business);
        store_.appendRow(business, kBusinessDetails, details.dump());
        const auto append = [&](const std::string &list, const std::vector<Json> &rows) {
            for (const auto &row : rows)
                store_.appendRow(business, list, row.dump());
        };
        append(kUsers, SampleBusiness::users(username_));
        append(kLocations, SampleBusiness::locations());
        append("connector/api/unit", SampleBusiness::units());
        append("connector/api/taxonomy", SampleBusiness::categories());
        append("connector/api/brand", SampleBusiness::brands());
        append("connector/api/tax", SampleBusiness::taxes());
        append(kContacts, SampleBusiness::customers());
        append(customerGroupList(business), SampleBusiness::customerGroups());
        append("connector/api/payment-accounts", SampleBusiness::paymentAccounts());
        append("connector/api/expense-categories", SampleBusiness::expenseCategories());
        for (int i = 0; i < productCount; ++i) {
            const auto entry = SampleBusiness::catalogueEntry(i);
            store_.appendRow(business, kProducts, entry.product.dump());
            for (const auto &variation : entry.variations)
                store_.appendRow(business, kVariations, variation.dump());
        }
        store_.setSetting("username", username_);
        store_.setSetting("password_hash", passwordHash_);
        store_.setSetting("seeded", "1");
    });
}

void LocalBackend::addSampleLayouts()
{
    const std::int64_t business = SampleBusiness::businessId;
    const auto rows = store_.rows(business, kLocations, 0, store_.rowCount(business, kLocations));
    store_.transaction([&] {
        for (std::size_t position = 0; position < rows.size(); ++position) {
            Json row = Json::parse(rows[position], nullptr, false);
            if (!row.is_object() || row.contains("invoice_layout"))
                continue;
            SampleBusiness::addInvoiceLayout(row, position == 0);
            store_.replaceRow(business, kLocations, std::int64_t(position), row.dump());
        }
    });
}

void LocalBackend::removeLapsedBusinesses()
{
    for (const std::int64_t business :
         store_.expiredDemos(momentText(QDateTime::currentDateTimeUtc())))
        removeBusiness(business);
    if (!nextErasure_)
        return;
    const std::string at = momentText(now());
    if (*nextErasure_ > at)
        return;
    for (const auto &[business, erasure] : store_.businessesWithSetting(kEraseAt))
        if (erasure <= at)
            removeBusiness(business);
    readNextErasure();
}

QDateTime LocalBackend::now() const
{
    return clock_ ? clock_().toUTC() : QDateTime::currentDateTimeUtc();
}

void LocalBackend::readNextErasure()
{
    nextErasure_.reset();
    for (const auto &[business, erasure] : store_.businessesWithSetting(kEraseAt))
        if (business != SampleBusiness::businessId && (!nextErasure_ || erasure < *nextErasure_))
            nextErasure_ = erasure;
}

std::optional<QDateTime> LocalBackend::erasureOf(std::int64_t business) const
{
    const auto erasure = store_.businessSetting(business, kEraseAt);
    return erasure ? std::optional<QDateTime>(momentOf(*erasure)) : std::nullopt;
}

void LocalBackend::removeBusiness(std::int64_t business)
{
    // The sample business is everyone's starting point and is never removed.
    if (business == SampleBusiness::businessId)
        return;
    store_.transaction([&] {
        store_.removeBusiness(business);
        // Its owner's account goes with it, so that the e-mail and user name are free again.
        Json kept = Json::array();
        bool changed = false;
        for (const auto &account : registeredAccounts(store_)) {
            if (account.value("business_id", std::int64_t(0)) == business)
                changed = true;
            else
                kept.push_back(account);
        }
        if (changed)
            store_.setSetting("registered_accounts", kept.dump());
    });
    tenants_.erase(business);
}

LocalBackend::Tenant &LocalBackend::tenant(std::int64_t business) const
{
    auto &slot = tenants_[business];
    if (slot)
        return *slot;
    // The stores call back into the back-end to write what they accepted; the tenant is the
    // back-end's own, made on the first look at it.
    auto *self = const_cast<LocalBackend *>(this);
    auto made = std::make_unique<Tenant>();
    Tenant &t = *made;
    t.business = business;
    t.routes.setRecording(false);
    t.sync = std::make_unique<UploadStore>(t.routes);
    t.sync->checkRefunds([self, business] { return self->currencyPlaces(business); });
    t.sync->setBusinessId(QString::number(business));
    // A device's id is taken only for a customer or a product of the business's own lists (the
    // sample rows are numbered from 1 in order).
    t.sync->knownId = [self, business](UploadStore::Kind kind, std::int64_t id) {
        if (kind == UploadStore::Kind::customer)
            return id >= 1 && id <= self->store_.rowCount(business, kContacts);
        if (kind == UploadStore::Kind::product)
            return id >= 1 && id <= self->productCount(business);
        return false;
    };
    t.sync->onCommitted = [self, &t](UploadStore::Endpoint endpoint) {
        // What a request stored and what it booked on the registers are written together: a
        // back-end stopped in between keeps neither, and the device sends the request again.
        if (endpoint == UploadStore::Endpoint::batch
            || endpoint == UploadStore::Endpoint::sellReturn) {
            self->store_.transaction([self, &t] {
                self->storeUploads(t);
                self->bookOnRegisters(t);
            });
            // Only what the file now holds: a transaction that failed left nothing to take in.
            t.stockTaken.catchUp(*t.sync);
        }
    };
    t.shifts = std::make_unique<RegisterStore>(t.routes, QString::number(business),
                                                        QString::number(ownerOf(store_, business)));
    // Register sessions and attendance records are written to the file once a request that
    // may change them was answered, before the answer leaves.
    t.routes.setAfterRoute([self, &t](const Request &request) {
        if (request.method != "GET"
            && (request.path.startsWith(QLatin1String("connector/api/cash-register"))
                || request.path.startsWith(QLatin1String("connector/api/attendance"))))
            self->storeShifts(t);
    });
    self->restoreUploads(t);
    t.stockTaken.catchUp(*t.sync);
    self->restoreShifts(t);
    t.bookedSales = t.sync->sales().size();
    t.bookedReturns = t.sync->returns().size();
    t.bookedExpenses = t.sync->expenses().size();
    slot = std::move(made);
    return *slot;
}

int LocalBackend::currencyPlaces(std::int64_t business) const
{
    // Two places unless the business's details give its currency's own.
    const auto details = store_.rows(business, kBusinessDetails, 0, 1);
    const Json row = details.empty() ? Json::object() : Json::parse(details.front(), nullptr, false);
    const auto precision = row.is_object() ? row.find("currency_precision") : Json::const_iterator();
    if (row.is_object() && precision != row.end() && precision->is_number_integer())
        return std::clamp(precision->get<int>(), 0, 4);
    return 2;
}

void LocalBackend::installRoutes()
{
    server_.setFallback(message("Not found.", 404));
    // The session is checked from the headers, and the body's size from its declared length,
    // before any of the body is read.
    server_.setHeadGate([this](const Request &head) { return admit(head); });
    server_.setBodyLimit([](const Request &head) { return bodyLimit(head.method, head.path); });
    server_.setGate([this](const Request &request) { return gate(request); });
    server_.on("POST", kLogin, [this](const Request &request) { return login(request); });
    server_.on("GET", QString::fromLatin1(termsPath), [](const Request &) {
        return Response::text(termsPage(), 200, "text/html; charset=utf-8");
    });
    server_.on("GET", kBusinessDetails, [this](const Request &) {
        // The sample business is everyone's and is never deleted: a till is told so, and says
        // that deleting the account there only signs that device out.
        if (currentBusiness_ != SampleBusiness::businessId)
            return object(kBusinessDetails);
        const auto rows = store_.rows(currentBusiness_, kBusinessDetails, 0, 1);
        Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
        if (!details.is_object())
            return object(kBusinessDetails);
        details["is_sample"] = true;
        return Response::json(Json{{"data", details}});
    });
    server_.on("POST", QStringLiteral("connector/api/pos/demo"),
               [this](const Request &request) { return startDemo(request); });
    server_.on("DELETE", QStringLiteral("connector/api/pos/account"),
               [this](const Request &request) { return checkedDeletion(request); });
    server_.on("POST", QStringLiteral("connector/api/pos/register"),
               [this](const Request &request) { return registerAccount(request); });
    server_.on("GET", QStringLiteral("connector/api/user/loggedin"), [this](const Request &) {
        for (const auto &text : store_.rows(currentBusiness_, kUsers, 0, store_.rowCount(currentBusiness_, kUsers))) {
            Json user = Json::parse(text, nullptr, false);
            if (user.is_object() && user.value("id", std::int64_t(0)) == currentUser_)
                return Response::json(Json{{"data", user}});
        }
        return message("Unauthenticated.", 401);
    });
    for (const char *path : kStoredLists) {
        const std::string list = path;
        server_.on("GET", QString::fromLatin1(path),
                   [this, list](const Request &request) { return this->list(list, request); });
    }
    // Sales, returns and customers a device uploaded are listed back, so that its next download
    // keeps them (a synced record the back-end no longer lists is removed from the device).
    using Kind = UploadStore::Kind;
    server_.on("GET", QStringLiteral("connector/api/new_sell"), [this](const Request &request) {
        return list(std::string(), request, uploadedRows(int(Kind::sale), 0));
    });
    server_.on("GET", QStringLiteral("connector/api/list-sell-return"), [this](const Request &request) {
        return list(std::string(), request, uploadedRows(int(Kind::saleReturn), 0));
    });
    server_.on("GET", QString::fromLatin1(kProducts), [this](const Request &request) {
        return list(kProducts, request, uploadedRows(int(Kind::product), productCount(currentBusiness_)));
    });
    server_.on("GET", QString::fromLatin1(kVariations), [this](const Request &request) {
        // The stock each branch holds now: the sample's opening stock less what completed sales
        // took there (returns put back), so that a device's next download shows it.
        Tenant &t = current();
        t.stockTaken.catchUp(*t.sync);
        if (t.stockTaken.totals().empty())
            return list(kVariations, request, uploadedVariationRows());
        return list(kVariations, request, uploadedVariationRows(),
                    [&t](std::string_view row) { return t.stockTaken.servedRow(row); });
    });
    server_.on("GET", QString::fromLatin1(kContacts), [this](const Request &request) {
        return list(kContacts, request,
                    uploadedRows(int(Kind::customer), store_.rowCount(currentBusiness_, kContacts)));
    });
    server_.on("GET", QString::fromLatin1(kCustomerGroupPrefix) + QLatin1Char('*'),
               [this](const Request &request) { return list(request.path.toStdString(), request); });
    server_.on("PUT", QStringLiteral("connector/api/contactapi/*"),
               [this](const Request &request) { return updateContact(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/suspended"),
               [this](const Request &request) { return suspendedSales(request); });

    // Uploads, registers and attendance: accepted, answered and looked up by the business's own
    // stores, and written to the file before the answer leaves.
    const auto forwarded = [this](const Request &request) { return forward(request); };
    server_.on("POST", QStringLiteral("connector/api/sync-manger"), forwarded);
    server_.on("POST", QStringLiteral("connector/api/sell-return"), forwarded);
    server_.on("GET", QStringLiteral("connector/api/sell/*"), forwarded);
    server_.on("POST", QStringLiteral("connector/api/inventory-snapshot"), forwarded);
    server_.on("POST", QStringLiteral("connector/api/cash-register"), forwarded);
    server_.on("PUT", QStringLiteral("connector/api/cash-register/*"), forwarded);
    server_.on("GET", QStringLiteral("connector/api/cash-register/*"), forwarded);
    server_.on("POST", QStringLiteral("connector/api/attendance/*"), forwarded);
    server_.on("GET", QStringLiteral("connector/api/attendance/*"), forwarded);
    server_.on("GET", QStringLiteral("connector/api/pos/reports"),
               [this](const Request &request) { return reports(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/reports/*"),
               [this](const Request &request) { return reports(request); });
    // The register list of the start-up download (the register store answers the rest).
    server_.on("GET", QStringLiteral("connector/api/cash-register"),
               [this](const Request &request) { return registers(request); });
}

void LocalBackend::endSessions()
{
    store_.removeAllSessions();
}

Response LocalBackend::forward(const Request &request)
{
    store_.beginGroupedCommits();
    Response reply;
    try {
        reply = forwardNow(request);
    } catch (...) {
        store_.endGroupedCommits();
        throw;
    }
    // A reply held back for good acknowledges nothing; its writes are synced with the next.
    if (!store_.endGroupedCommits() || reply.delayMs < 0 || reply.pending)
        return reply;
    return onceDurable(std::move(reply));
}

Response LocalBackend::onceDurable(Response reply)
{
    auto later = std::make_shared<LaterResponse>();
    awaitingSync_.emplace_back(later, std::move(reply));
    syncJournal();
    return Response::later(later);
}

void LocalBackend::syncJournal()
{
    if (syncRunning_ || awaitingSync_.empty())
        return;
    syncRunning_ = true;
    // The replies of commits made before this sync starts; later ones wait for the next.
    auto synced = std::make_shared<decltype(awaitingSync_)>(std::move(awaitingSync_));
    awaitingSync_.clear();
    journalSync_.start([this, synced] {
        const bool onDisk = store_.syncJournal();
        QMetaObject::invokeMethod(
            this,
            [this, synced, onDisk] {
                syncRunning_ = false;
                if (!onDisk)
                    qWarning("quillomar-backend: the data file could not be synced to the disk");
                // Not acknowledged when the disk did not take it: the device sends it again, and
                // what it sent is stored once.
                for (const auto &[later, reply] : *synced)
                    later->give(onDisk ? reply : message("Server Error", 500));
                syncJournal();
            },
            Qt::QueuedConnection);
    });
}

Response LocalBackend::forwardNow(const Request &request)
{
    Tenant &t = current();
    // Server ids run on across businesses; an uploaded product never takes the id of one of
    // the business's catalogue products or variations (it would read as an edit of it).
    t.sync->setNextId(std::max({t.sync->nextId(), nextUploadId_, (productCount(t.business) + 1) * 3}));
    t.shifts->setNextId(std::max(t.shifts->nextId(), nextShiftId_));
    if (request.method == "POST" && request.path == QLatin1String("connector/api/inventory-snapshot"))
        primeStock(t, request);
    Response reply;
    try {
        reply = t.routes.respond(request);
    } catch (const std::exception &error) {
        // What the request changed in memory was not all written (a full disk, an I/O error, a
        // lock held too long, no ids left): the business is read again from the file, so that
        // memory is what the file holds and the device's resend stores and books it all again.
        qWarning("quillomar-backend: a request failed and its business is read again: %s", error.what());
        tenants_.erase(t.business);
        tenant(currentBusiness_);
        return message("Server Error", 500);
    }
    nextUploadId_ = std::max(nextUploadId_, t.sync->nextId());
    nextShiftId_ = std::max(nextShiftId_, t.shifts->nextId());
    return reply;
}

std::optional<LocalBackend::Session> LocalBackend::sessionOf(const Request &request) const
{
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    static const QByteArray scheme("Bearer ");
    if (!header.startsWith(scheme))
        return std::nullopt;
    const std::string sessionDigest = digest(header.mid(scheme.size()).toStdString());
    const auto session = store_.session(sessionDigest);
    if (!session || !store_.hasBusiness(session->business))
        return std::nullopt;
    // A session ends at its expiry (a demo's at the demo's end): it is refused from then on.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto ended = [&now](const std::optional<std::string> &expiry) {
        return expiry && momentOf(*expiry) <= now;
    };
    if (ended(session->expiresAt) || ended(store_.demoExpiry(session->business)))
        return std::nullopt;
    return Session{session->business, session->user, sessionDigest};
}

std::optional<Response> LocalBackend::admit(const Request &head)
{
    // Called outside any route, so a failing file is answered here rather than left to end the
    // process.
    if (auto refused = refusedHost(head))
        return refused;
    try {
        // A demo ends at its expiry, and a deleted business at the end of its grace period: the
        // business goes, and a session of a demo is refused from then on.
        removeLapsedBusinesses();
        if (isOpenPath(head.path))
            return std::nullopt;
        if (!sessionOf(head))
            return message("Unauthenticated.", 401);
    } catch (const std::exception &error) {
        qWarning("quillomar-backend: a request could not be checked: %s", error.what());
        return message("Server Error", 500);
    }
    return std::nullopt;
}

std::optional<Response> LocalBackend::gate(const Request &request)
{
    currentBusiness_ = 0;
    currentUser_ = 0;
    currentDigest_.clear();
    const bool open = isOpenPath(request.path);
    std::optional<Session> session;
    if (!open) {
        // Checked again: the session (or its demo) may have ended while the body came.
        session = sessionOf(request);
        if (!session)
            return message("Unauthenticated.", 401);
    }
    // Nothing of a body that does not have the shape the client sends is handled or stored.
    if (const auto refused = refusedBody(request.method, request.path, request.body))
        return Response::json(Json{{"message", *refused}}, 422);
    if (open)
        return std::nullopt;
    currentBusiness_ = session->business;
    currentUser_ = session->user;
    currentDigest_ = session->digest;
    return std::nullopt;
}

std::string LocalBackend::startSession(std::int64_t business, std::int64_t user, const QDateTime &expiresAt)
{
    const std::string token = newToken();
    store_.addSession(digest(token), business, user, momentText(expiresAt));
    return token;
}

std::optional<Response> LocalBackend::refusedFromPage(const Request &request) const
{
    // A form on any web page can post plain text here, but only a script the page's own site
    // allows sends JSON, and a browser names the page's site in "Origin". The tills send JSON
    // and no Origin.
    const QByteArray type = request.header("Content-Type").value_or(QByteArray()).split(';').front().trimmed().toLower();
    if (type != "application/json")
        return message("The body must be sent as application/json.", 415);
    return refusedHost(request);
}

std::optional<Response> LocalBackend::refusedHost(const Request &head) const
{
    // A page whose site name was pointed at 127.0.0.1 (DNS rebinding) reaches this port with
    // its own name as Host: only the names this server listens as are answered. A browser
    // names the page's site in "Origin"; the tills send none.
    const QByteArray port = QByteArray::number(this->port());
    const QList<QByteArray> hosts = head.headerValues("Host");
    const QByteArray host = hosts.size() == 1 ? hosts.front().trimmed().toLower() : QByteArray();
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return message("This back-end answers only as 127.0.0.1 or localhost with its port.", 403);
    for (const QByteArray &sentBy : head.headerValues("Origin")) {
        const QByteArray given = sentBy.trimmed().toLower();
        if (given != "http://127.0.0.1:" + port && given != "http://localhost:" + port)
            return message("Requests from web pages are not accepted.", 403);
    }
    return std::nullopt;
}

} // namespace quillomar::backend
