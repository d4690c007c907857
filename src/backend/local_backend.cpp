#include "local_backend.h"

#include "date_times.h"
#include "request_shapes.h"
#include "sample_business.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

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

} // namespace

LocalBackend::LocalBackend(LocalBackendOptions options, QObject *parent)
    : QObject(parent),
      store_(options.databasePath, SampleBusiness::businessId),
      context_(store_, server_),
      requestedPort_(options.port),
      clock_(std::move(options.clock)),
      uploads_(context_, std::move(options.uploadStore)),
      registers_(context_, uploads_),
      downloads_(context_, uploads_),
      reports_(context_, uploads_, registers_),
      demos_(context_, Demos::Limits{options.demoHours, options.maxDemos, options.maxDemosPerClient}),
      accounts_(context_, options.steadyClock)
{
    context_.sessionDays = std::max(1, options.sessionDays);
    context_.now = [this] { return now(); };
    context_.removeBusiness = [this](std::int64_t business) { removeBusiness(business); };
    context_.deactivated = [this](std::int64_t business) {
        forget(business);
        readNextErasure();
    };
    // What an upload stored and what it booked on the registers are written in one go.
    uploads_.committed = [this](std::int64_t business) {
        store_.transaction([this, business] {
            uploads_.write(uploads_.of(business));
            registers_.book(business);
        });
    };
    server_.setTimeouts(options.headTimeoutMs, options.idleTimeoutMs);
    server_.setMaxConnections(options.maxConnections);
    server_.setMaxConnectionsPerClient(options.maxConnectionsPerClient);
    server_.setOutputLimits(options.maxUnsentBytes, options.maxUnsentInAll, options.drainTimeoutMs);
    journalSync_.setMaxThreadCount(1);
    if (!store_.setting("seeded")) {
        accounts_.startSample(options.username, options.password);
        seed(std::max(1, options.productCount), options.currency);
        seededNow_ = true;
    } else {
        accounts_.loadSample(options.password);
        addSampleLayouts();
    }
    // Sessions given out before sessions expired last from now on as long as new ones.
    store_.setMissingSessionExpiry(
        momentText(QDateTime::currentDateTimeUtc().addDays(context_.sessionDays)));
    readNextErasure();
    removeLapsedBusinesses();
    installRoutes();
}

LocalBackend::~LocalBackend()
{
    // A sync still running ends before anything it reports to goes; its report is dropped (the
    // accounts wait for their checks likewise).
    journalSync_.waitForDone();
}

bool LocalBackend::listen()
{
    return server_.listen(requestedPort_);
}

std::int64_t LocalBackend::productCount() const
{
    return backend::productCount(store_, SampleBusiness::businessId);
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
        append(kUsers, SampleBusiness::users(accounts_.username()));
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
        store_.setSetting("username", accounts_.username());
        store_.setSetting("password_hash", accounts_.passwordHash());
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
    forget(business);
}

void LocalBackend::forget(std::int64_t business)
{
    registers_.forget(business);
    uploads_.forget(business);
}

void LocalBackend::installRoutes()
{
    server_.setFallback(message("Not found.", 404));
    // The session is checked from the headers, and the body's size from its declared length,
    // before any of the body is read.
    server_.setHeadGate([this](const Request &head) { return admit(head); });
    server_.setBodyLimit([](const Request &head) { return bodyLimit(head.method, head.path); });
    server_.setGate([this](const Request &request) { return gate(request); });
    server_.on("POST", kLogin, [this](const Request &request) { return accounts_.login(request); });
    server_.on("GET", QString::fromLatin1(termsPath), [](const Request &) {
        return Response::text(termsPage(), 200, "text/html; charset=utf-8");
    });
    server_.on("GET", kBusinessDetails, [this](const Request &) { return downloads_.businessDetails(); });
    server_.on("POST", QStringLiteral("connector/api/pos/demo"),
               [this](const Request &request) { return demos_.start(request); });
    server_.on("DELETE", QStringLiteral("connector/api/pos/account"),
               [this](const Request &request) { return accounts_.checkedDeletion(request); });
    server_.on("POST", QStringLiteral("connector/api/pos/register"),
               [this](const Request &request) { return accounts_.registerAccount(request); });
    server_.on("GET", QStringLiteral("connector/api/user/loggedin"),
               [this](const Request &) { return downloads_.signedInUser(); });
    for (const char *path : kStoredLists) {
        const std::string list = path;
        server_.on("GET", QString::fromLatin1(path),
                   [this, list](const Request &request) { return downloads_.list(list, request); });
    }
    // Sales, returns and customers a device uploaded are listed back, so that its next download
    // keeps them (a synced record the back-end no longer lists is removed from the device).
    using Kind = UploadStore::Kind;
    server_.on("GET", QStringLiteral("connector/api/new_sell"), [this](const Request &request) {
        return downloads_.withUploads(std::string(), int(Kind::sale), 0, request);
    });
    server_.on("GET", QStringLiteral("connector/api/list-sell-return"), [this](const Request &request) {
        return downloads_.withUploads(std::string(), int(Kind::saleReturn), 0, request);
    });
    server_.on("GET", QString::fromLatin1(kProducts), [this](const Request &request) {
        return downloads_.withUploads(kProducts, int(Kind::product), backend::productCount(store_, context_.business),
                                      request);
    });
    server_.on("GET", QString::fromLatin1(kVariations),
               [this](const Request &request) { return downloads_.variations(request); });
    server_.on("GET", QString::fromLatin1(kContacts), [this](const Request &request) {
        return downloads_.withUploads(kContacts, int(Kind::customer), store_.rowCount(context_.business, kContacts),
                                      request);
    });
    server_.on("GET", QString::fromLatin1(kCustomerGroupPrefix) + QLatin1Char('*'),
               [this](const Request &request) { return downloads_.list(request.path.toStdString(), request); });
    server_.on("PUT", QStringLiteral("connector/api/contactapi/*"),
               [this](const Request &request) { return downloads_.updateContact(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/suspended"),
               [this](const Request &request) { return downloads_.suspendedSales(request); });

    // Uploads, registers and attendance: accepted, answered and looked up by the business's own
    // stores, and written to the file before the answer leaves.
    for (const auto &route : UploadStore::routes())
        server_.on(route.method, route.path, [this, endpoint = route.endpoint](const Request &request) {
            return durable([&] {
                // The registers are read before anything new is stored: what was stored before
                // they were read counts as booked already, what is stored now is booked on them.
                registers_.of(context_.business);
                return uploads_.answer(context_.business, endpoint, request);
            });
        });
    for (const auto &route : RegisterStore::routes())
        server_.on(route.method, route.path, [this, endpoint = route.endpoint](const Request &request) {
            return durable([&] { return registers_.answer(context_.business, endpoint, request); });
        });
    server_.on("GET", QStringLiteral("connector/api/pos/reports"),
               [this](const Request &request) { return reports_.answer(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/reports/*"),
               [this](const Request &request) { return reports_.answer(request); });
    // The register list of the start-up download (the register store answers the rest).
    server_.on("GET", QStringLiteral("connector/api/cash-register"), [this](const Request &request) {
        const std::int64_t business = context_.business;
        return downloads_.list(std::string(), request,
                               {std::size_t(registers_.rowCount(business)),
                                [this, business](std::size_t from, std::size_t n, const Downloads::ExtraRows::Visit &row) {
                                    registers_.forEachRow(business, std::int64_t(from), std::int64_t(n), row);
                                }});
    });
}

void LocalBackend::endSessions()
{
    store_.removeAllSessions();
}

Response LocalBackend::durable(const std::function<Response()> &answer)
{
    store_.beginGroupedCommits();
    Response reply;
    try {
        reply = answerNow(answer);
    } catch (...) {
        store_.endGroupedCommits();
        throw;
    }
    // A reply given later (one a test's store holds back) is sent as it is; its writes are
    // synced with the next.
    if (!store_.endGroupedCommits() || reply.pending)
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

Response LocalBackend::answerNow(const std::function<Response()> &answer)
{
    try {
        return answer();
    } catch (const std::exception &error) {
        // What the request changed in memory was not all written (a full disk, an I/O error, a
        // lock held too long, no ids left): the business is read again from the file, so that
        // memory is what the file holds and the device's resend stores and books it all again.
        qWarning("quillomar-backend: a request failed and its business is read again: %s", error.what());
        forget(context_.business);
        registers_.of(context_.business);
        return message("Server Error", 500);
    }
}

std::optional<Response> LocalBackend::admit(const Request &head)
{
    // Called outside any route, so a failing file is answered here rather than left to end the
    // process.
    if (auto refused = refusedHost(head, port()))
        return refused;
    try {
        // A demo ends at its expiry, and a deleted business at the end of its grace period: the
        // business goes, and a session of a demo is refused from then on.
        removeLapsedBusinesses();
        if (isOpenPath(head.path))
            return std::nullopt;
        if (!sessionOf(store_, head))
            return message("Unauthenticated.", 401);
    } catch (const std::exception &error) {
        qWarning("quillomar-backend: a request could not be checked: %s", error.what());
        return message("Server Error", 500);
    }
    return std::nullopt;
}

std::optional<Response> LocalBackend::gate(const Request &request)
{
    context_.business = 0;
    context_.user = 0;
    context_.digest.clear();
    const bool open = isOpenPath(request.path);
    std::optional<Session> session;
    if (!open) {
        // Checked again: the session (or its demo) may have ended while the body came.
        session = sessionOf(store_, request);
        if (!session)
            return message("Unauthenticated.", 401);
    }
    // Nothing of a body that does not have the shape the client sends is handled or stored.
    if (const auto refused = refusedBody(request.method, request.path, request.body))
        return Response::json(Json{{"message", *refused}}, 422);
    if (open)
        return std::nullopt;
    context_.business = session->business;
    context_.user = session->user;
    context_.digest = session->digest;
    return std::nullopt;
}

} // namespace quillomar::backend
