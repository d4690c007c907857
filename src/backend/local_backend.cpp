#include "local_backend.h"

#include "date_times.h"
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

using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::ScriptedReply;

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

constexpr const char *kBusinessDetails = "connector/api/business-details";
constexpr const char *kUsers = "connector/api/user";
constexpr const char *kProducts = "connector/api/new_product";
constexpr const char *kVariations = "connector/api/variation";
constexpr const char *kContacts = "connector/api/new_contactapi";
constexpr const char *kCustomerGroupPrefix = "connector/api/customer-group/business/";

constexpr const char *kLocations = "connector/api/business-location";
// The business setting of a business its owner deleted: the moment (as momentText writes it)
// from which it is erased.
constexpr const char *kEraseAt = "erase_at";

// The list endpoints served straight from the file, by path (the category list's query is not
// part of its path).
const std::array<const char *, 8> kStoredLists = {
    kUsers, kLocations, "connector/api/expense-categories", "connector/api/payment-accounts",
    "connector/api/unit", "connector/api/taxonomy", "connector/api/brand", "connector/api/tax"};

constexpr int kMaxPerPage = 5000;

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

// The owner of a business as its details name it.
std::int64_t ownerOf(const BackendStore &store, std::int64_t business)
{
    const auto rows = store.rows(business, kBusinessDetails, 0, 1);
    const Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
    const auto owner = details.is_object() ? details.find("owner_id") : Json::const_iterator();
    return details.is_object() && owner != details.end() && owner->is_number_integer() ? owner->get<std::int64_t>()
                                                                                         : SampleBusiness::ownerUserId;
}

ScriptedReply jsonText(const std::string &body, int status = 200)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = QByteArray::fromStdString(body);
    return reply;
}

ScriptedReply message(const char *text, int status)
{
    return ScriptedReply::json(Json{{"message", text}}, status);
}

std::string digest(const std::string &token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool sameText(const std::string &a, const std::string &b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return difference == 0;
}

std::string newToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), int(words.size() * sizeof(quint32)))
        .toHex()
        .toStdString();
}

// A whole number given in the query, or the fallback when absent or not a whole number.
std::int64_t queryNumber(const RecordedRequest &request, const QString &key, std::int64_t fallback)
{
    const auto text = request.queryValue(key);
    if (!text)
        return fallback;
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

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
    // The upload fake's own first id is 1000. A count past the largest id (an earlier version
    // took ids from devices) is found again from the ids the file holds.
    nextUploadId_ = storedNumber("next_id", 1000);
    if (nextUploadId_ > test::SyncBackendFake::kLargestId)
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
    // The fakes call back into the back-end to write what they accepted; the tenant is the
    // back-end's own, made on the first look at it.
    auto *self = const_cast<LocalBackend *>(this);
    auto made = std::make_unique<Tenant>();
    Tenant &t = *made;
    t.business = business;
    t.routes.setRecording(false);
    t.sync = std::make_unique<test::SyncBackendFake>(t.routes);
    t.sync->checkRefunds([self, business] { return self->currencyPlaces(business); });
    t.sync->setBusinessId(QString::number(business));
    // A device's id is taken only for a customer or a product of the business's own lists (the
    // sample rows are numbered from 1 in order).
    t.sync->knownId = [self, business](test::SyncBackendFake::Kind kind, std::int64_t id) {
        if (kind == test::SyncBackendFake::Kind::customer)
            return id >= 1 && id <= self->store_.rowCount(business, kContacts);
        if (kind == test::SyncBackendFake::Kind::product)
            return id >= 1 && id <= self->productCount(business);
        return false;
    };
    t.sync->onCommitted = [self, &t](test::SyncBackendFake::Endpoint endpoint) {
        // What a request stored and what it booked on the registers are written together: a
        // back-end stopped in between keeps neither, and the device sends the request again.
        if (endpoint == test::SyncBackendFake::Endpoint::batch
            || endpoint == test::SyncBackendFake::Endpoint::sellReturn) {
            self->store_.transaction([self, &t] {
                self->storeUploads(t);
                self->bookOnRegisters(t);
            });
            // Only what the file now holds: a transaction that failed left nothing to take in.
            t.stockTaken.catchUp(*t.sync);
        }
    };
    t.shifts = std::make_unique<test::ShiftBackendFake>(t.routes, QString::number(business),
                                                        QString::number(ownerOf(store_, business)));
    // Register sessions and attendance records are written to the file once a request that
    // may change them was answered, before the answer leaves.
    t.routes.setAfterRoute([self, &t](const RecordedRequest &request) {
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

namespace {

// Why a stored upload row cannot be served (devices read every row of their download, so one
// they cannot read stops them), or nothing when it reads. Rows stored by earlier versions were
// kept as sent.
std::optional<std::string> unreadableUpload(const BackendStore::Upload &upload, Json &row)
{
    if (upload.kind < 0 || upload.kind > int(test::SyncBackendFake::Kind::product))
        return "an unknown kind of record";
    if (nestingDepth(QByteArray::fromStdString(upload.json)) > kMaxNesting)
        return "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    row = Json::parse(upload.json, nullptr, false);
    if (row.is_discarded() || !row.is_object())
        return "not a JSON object";
    if (!row.contains("id") || !row["id"].is_number_integer())
        return "no whole-number id";
    // Ids an earlier version took from devices may lie past any the back-end gives: readers
    // hold ids as doubles, exact only up to the largest id given.
    const auto idOutOfRange = [](const Json &object) -> std::optional<std::string> {
        for (const auto &[key, value] : object.items()) {
            // A device's own "local_id" is a text of its own, whatever it looks like.
            if (key == "local_id" || (key != "id" && !(key.size() > 3 && key.compare(key.size() - 3, 3, "_id") == 0)))
                continue;
            std::optional<std::int64_t> whole;
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(test::SyncBackendFake::kLargestId))
                return key + " is past the largest id";
            if (value.is_number_integer())
                whole = value.get<std::int64_t>();
            else if (value.is_string()) {
                bool ok = false;
                const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
                if (ok)
                    whole = number;
            } else if (value.is_number_float() && std::fabs(value.get<double>()) > double(test::SyncBackendFake::kLargestId))
                return key + " is past the largest id";
            if (whole && (*whole > test::SyncBackendFake::kLargestId || *whole < -test::SyncBackendFake::kLargestId))
                return key + " is past the largest id";
        }
        return std::nullopt;
    };
    if (auto reason = idOutOfRange(row))
        return reason;
    for (const char *key : {"sell_lines", "payment_lines", "return_lines"}) {
        const auto lines = row.find(key);
        if (lines != row.end() && lines->is_array())
            for (const auto &line : *lines)
                if (line.is_object())
                    if (auto reason = idOutOfRange(line))
                        return std::string(key) + "." + *reason;
    }
    for (const auto &[key, value] : row.items()) {
        if (!value.is_structured())
            continue;
        // The lists of lines and payments hold flat rows; a product's variation groups are
        // served as they came.
        const bool lines = key == "sell_lines" || key == "payment_lines" || key == "return_lines" || key == "payment";
        if (!lines && key != "product_variations")
            return key + " is not a text, a number or a flag";
        if (!value.is_array())
            return key + " is not a list";
        for (const auto &element : value) {
            if (!element.is_object())
                return key + " holds a row that is not an object";
            if (lines)
                for (const auto &[name, member] : element.items())
                    if (member.is_structured())
                        return key + "." + name + " is not a text, a number or a flag";
        }
    }
    return std::nullopt;
}

void logSetAside(const char *source, const std::string &reason)
{
    qWarning("quillomar-backend: a stored %s row was set aside (%s)", source, reason.c_str());
}

} // namespace

void LocalBackend::restoreUploads(Tenant &tenant)
{
    std::vector<std::pair<BackendStore::Upload, std::string>> unreadable;
    for (const auto &upload : store_.uploads(tenant.business)) {
        Json row;
        if (auto reason = unreadableUpload(upload, row)) {
            unreadable.emplace_back(upload, std::move(*reason));
            continue;
        }
        const QString localId = QString::fromStdString(upload.localId);
        tenant.sync->restore(test::SyncBackendFake::Kind(upload.kind),
                             test::SyncBackendFake::Stored{upload.id, localId, std::move(row), upload.deliveries});
    }
    if (!unreadable.empty()) {
        store_.transaction([&] {
            for (const auto &[upload, reason] : unreadable) {
                store_.setAside(tenant.business, "uploads:" + std::to_string(upload.kind) + ":" + upload.localId,
                                upload.json, reason);
                store_.removeUpload(tenant.business, upload.kind, upload.localId);
            }
        });
        for (const auto &[upload, reason] : unreadable)
            logSetAside("upload", reason);
    }
}

void LocalBackend::storeUploads(Tenant &tenant)
{
    // Only the records the request stored or changed: the cost of a request does not grow with
    // the business's history. Should the write fail, the business is read again from the file
    // (see forward), so that memory never holds a change the file does not.
    nextUploadId_ = std::max(nextUploadId_, tenant.sync->nextId());
    store_.transaction([&] {
        for (const auto &[kind, position] : tenant.sync->takeChanged()) {
            const auto &record = tenant.sync->records(kind)[position];
            store_.putUpload(tenant.business, {int(kind), record.localId.toStdString(), record.id, record.deliveries,
                                               record.row.dump()});
        }
        store_.setSetting("next_id", std::to_string(nextUploadId_));
    });
}

namespace {

Json registerJson(const test::ShiftBackendFake::Register &r)
{
    return Json{{"id", r.id.toStdString()},          {"local_id", r.localId.toStdString()},
                {"user_id", r.userId.toStdString()},  {"business_id", r.businessId.toStdString()},
                {"location_id", r.locationId.toStdString()}, {"status", r.status.toStdString()},
                {"created_at", r.createdAt.toStdString()}, {"closed_at", r.closedAt.toStdString()},
                {"closing_amount", r.closingAmount.toStdString()}, {"expected_cash", r.expectedCash},
                {"transactions", r.transactions}};
}

Json attendanceJson(const test::ShiftBackendFake::Attendance &a)
{
    return Json{{"id", a.id.toStdString()},         {"local_id", a.localId.toStdString()},
                {"user_id", a.userId.toStdString()}, {"business_id", a.businessId.toStdString()},
                {"location_id", a.locationId.toStdString()}, {"status", a.status.toStdString()},
                {"clock_in_time", a.clockInTime.toStdString()}, {"clock_out_time", a.clockOutTime.toStdString()}};
}

QString textAt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// A field that may come as text or as a number, as text ("4" for 4); empty when missing.
QString scalarAt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null() || found->is_structured())
        return {};
    return found->is_string() ? QString::fromStdString(found->get<std::string>()).trimmed()
                              : QString::fromStdString(found->dump());
}

// An amount that may come as text or as a number, in the currency's places; 0 when it does not
// read.
Exact amountAt(const Json &object, const char *key, int places)
{
    const auto found = object.find(key);
    return found == object.end() ? Exact() : Exact::orZero(*found).rounded(places);
}

} // namespace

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

void LocalBackend::bookOnRegisters(Tenant &tenant)
{
    bool booked = false;
    // A register open at the branch takes the transaction; without one nothing is booked, as a
    // sale made with no register open belongs to none.
    const int places = currencyPlaces(tenant.business);
    const auto book = [&](const QString &locationId, const char *type, Exact amount, QString method,
                          std::int64_t transactionId) {
        if (locationId.isEmpty())
            return;
        for (auto &reg : tenant.shifts->registers) {
            if (reg.status != QLatin1String("open") || reg.locationId != locationId)
                continue;
            if (method.isEmpty())
                method = QStringLiteral("cash");
            const bool credit = std::string_view(type) == "sell" && amount >= Exact();
            reg.transactions.push_back({{"amount", amount.text(4)},
                                        {"pay_method", method.toStdString()},
                                        {"transaction_type", type},
                                        {"type", credit ? "credit" : "debit"},
                                        {"transaction_id", transactionId}});
            // Counted in exact decimals: the figure kept is the sum itself, to the smallest unit.
            if (method == QLatin1String("cash")) {
                const Exact cash = Exact::of(Json(reg.expectedCash)).value_or(Exact()).rounded(places);
                reg.expectedCash = (std::string_view(type) == "sell" ? cash + amount : cash - amount).toDouble();
            }
            booked = true;
            return;
        }
    };
    const auto &sync = *tenant.sync;
    for (; tenant.bookedSales < sync.sales().size(); ++tenant.bookedSales) {
        const auto &sale = sync.sales()[tenant.bookedSales];
        if (scalarAt(sale.row, "status") != QLatin1String("final"))
            continue;
        for (const auto &payment : sale.row.value("payment_lines", Json::array())) {
            // The change given back is a payment of its own, marked as a return.
            const Exact amount = amountAt(payment, "amount", places);
            const bool change = scalarAt(payment, "is_return") == QLatin1String("1");
            book(scalarAt(sale.row, "location_id"), "sell", change ? -amount : amount, scalarAt(payment, "method"),
                 sale.id);
        }
    }
    for (; tenant.bookedReturns < sync.returns().size(); ++tenant.bookedReturns) {
        // A refund is paid out of the drawer.
        const auto &saleReturn = sync.returns()[tenant.bookedReturns];
        book(scalarAt(saleReturn.row, "location_id"), "sell_return", amountAt(saleReturn.row, "final_total", places),
             QStringLiteral("cash"), saleReturn.id);
    }
    for (; tenant.bookedExpenses < sync.expenses().size(); ++tenant.bookedExpenses) {
        const auto &expense = sync.expenses()[tenant.bookedExpenses];
        const Json &payments = expense.row.contains("payment") ? expense.row["payment"] : Json();
        if (!payments.is_array())
            continue;
        for (const auto &payment : payments)
            if (payment.is_object())
                book(scalarAt(expense.row, "location_id"), "expense", amountAt(payment, "amount", places),
                     scalarAt(payment, "method"), expense.id);
    }
    if (booked)
        storeShifts(tenant);
}

namespace {

// The nesting of a parsed value, found without recursion (a stored value may be nested far
// deeper than a call stack holds); stops past `limit`.
int depthOf(const Json &value, int limit)
{
    int deepest = 0;
    std::vector<std::pair<const Json *, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (!at->is_structured())
            continue;
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            return deepest;
        for (const auto &child : *at)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// An amount kept as a number or as text, when it is a finite one.
bool finiteAmount(const Json &value)
{
    if (value.is_number())
        return std::isfinite(value.get<double>());
    if (!value.is_string())
        return false;
    bool ok = false;
    const double number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    return ok && std::isfinite(number);
}

// Why a stored register cannot be used, or nothing.
std::optional<std::string> unreadableRegister(const Json &row)
{
    if (!row.is_object())
        return "not an object";
    if (depthOf(row, kMaxNesting) > kMaxNesting)
        return "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    const auto cash = row.find("expected_cash");
    if (cash != row.end() && !(cash->is_number() && std::isfinite(cash->get<double>())))
        return "the expected cash is not a finite number";
    const auto transactions = row.find("transactions");
    if (transactions == row.end())
        return std::nullopt;
    if (!transactions->is_array())
        return "the transactions are not a list";
    for (const auto &transaction : *transactions) {
        if (!transaction.is_object())
            return "a transaction is not an object";
        const auto amount = transaction.find("amount");
        if (amount != transaction.end() && !amount->is_null() && !finiteAmount(*amount))
            return "a transaction amount is not a finite number";
    }
    return std::nullopt;
}

} // namespace

void LocalBackend::restoreShifts(Tenant &tenant)
{
    std::vector<std::tuple<std::string, std::string, std::string>> setAside;
    const auto load = [&](const char *key) {
        const auto text = store_.businessSetting(tenant.business, key);
        if (!text)
            return Json::array();
        const Json rows = Json::parse(*text, nullptr, false);
        // A list that does not read, or holds something too deep to write back, is kept whole
        // as it was; what reads of it is used.
        if (!rows.is_array() || nestingDepth(QByteArray::fromStdString(*text)) > kMaxNesting)
            setAside.emplace_back(key, *text, rows.is_array() ? "nested too deep" : "not a JSON list");
        return rows.is_array() ? rows : Json::array();
    };
    const Json registers = load("registers");
    const bool registersKeptWhole = !setAside.empty();
    for (const auto &row : registers) {
        if (const auto reason = unreadableRegister(row)) {
            const bool writable = row.is_object() ? depthOf(row, kMaxNesting) <= kMaxNesting : !row.is_structured();
            if (!registersKeptWhole || writable)
                setAside.emplace_back("registers", writable ? row.dump() : std::string("(kept with the whole list)"),
                                      *reason);
            continue;
        }
        test::ShiftBackendFake::Register r;
        r.id = textAt(row, "id");
        r.localId = textAt(row, "local_id");
        r.userId = textAt(row, "user_id");
        r.businessId = textAt(row, "business_id");
        r.locationId = textAt(row, "location_id");
        r.status = textAt(row, "status");
        r.createdAt = textAt(row, "created_at");
        r.closedAt = textAt(row, "closed_at");
        r.closingAmount = textAt(row, "closing_amount");
        r.expectedCash = row.value("expected_cash", 0.0);
        r.transactions = row.value("transactions", nlohmann::json::array());
        tenant.shifts->registers.push_back(std::move(r));
    }
    for (const auto &row : load("attendances")) {
        if (!row.is_object() || depthOf(row, kMaxNesting) > kMaxNesting) {
            // One too deep to write is kept with the whole list.
            if (depthOf(row, kMaxNesting) <= kMaxNesting)
                setAside.emplace_back("attendances", row.dump(), "not an object");
            continue;
        }
        tenant.shifts->attendances.push_back({textAt(row, "id"), textAt(row, "local_id"), textAt(row, "user_id"),
                                        textAt(row, "business_id"), textAt(row, "location_id"),
                                        textAt(row, "status"), textAt(row, "clock_in_time"),
                                        textAt(row, "clock_out_time")});
    }
    if (!setAside.empty()) {
        // Set aside and the lists written again without them, in one go.
        store_.transaction([&] {
            for (const auto &[source, json, reason] : setAside)
                store_.setAside(tenant.business, source, json, reason);
            storeShifts(tenant);
        });
        for (const auto &[source, json, reason] : setAside)
            logSetAside(source.c_str(), reason);
    }
}

void LocalBackend::storeShifts(Tenant &tenant)
{
    Json registers = Json::array();
    for (const auto &r : tenant.shifts->registers)
        registers.push_back(registerJson(r));
    Json attendances = Json::array();
    for (const auto &a : tenant.shifts->attendances)
        attendances.push_back(attendanceJson(a));
    nextShiftId_ = std::max(nextShiftId_, tenant.shifts->nextId());
    store_.transaction([&] {
        store_.setBusinessSetting(tenant.business, "registers", registers.dump());
        store_.setBusinessSetting(tenant.business, "attendances", attendances.dump());
        store_.setSetting("shift_next_id", std::to_string(nextShiftId_));
    });
}

void LocalBackend::installRoutes()
{
    server_.setFallback(message("Not found.", 404));
    // The session is checked from the headers, and the body's size from its declared length,
    // before any of the body is read.
    server_.setHeadGate([this](const RecordedRequest &head) { return admit(head); });
    server_.setBodyLimit([](const RecordedRequest &head) { return bodyLimit(head.method, head.path); });
    server_.setGate([this](const RecordedRequest &request) { return gate(request); });
    server_.on("POST", kLogin, [this](const RecordedRequest &request) { return login(request); });
    server_.on("GET", QString::fromLatin1(termsPath), [](const RecordedRequest &) {
        return ScriptedReply::text(termsPage(), 200, "text/html; charset=utf-8");
    });
    server_.on("GET", kBusinessDetails, [this](const RecordedRequest &) { return object(kBusinessDetails); });
    server_.on("POST", QStringLiteral("connector/api/pos/demo"),
               [this](const RecordedRequest &request) { return startDemo(request); });
    server_.on("DELETE", QStringLiteral("connector/api/pos/account"),
               [this](const RecordedRequest &request) { return checkedDeletion(request); });
    server_.on("POST", QStringLiteral("connector/api/pos/register"),
               [this](const RecordedRequest &request) { return registerAccount(request); });
    server_.on("GET", QStringLiteral("connector/api/user/loggedin"), [this](const RecordedRequest &) {
        for (const auto &text : store_.rows(currentBusiness_, kUsers, 0, store_.rowCount(currentBusiness_, kUsers))) {
            Json user = Json::parse(text, nullptr, false);
            if (user.is_object() && user.value("id", std::int64_t(0)) == currentUser_)
                return ScriptedReply::json(Json{{"data", user}});
        }
        return message("Unauthenticated.", 401);
    });
    for (const char *path : kStoredLists) {
        const std::string list = path;
        server_.on("GET", QString::fromLatin1(path),
                   [this, list](const RecordedRequest &request) { return this->list(list, request); });
    }
    // Sales, returns and customers a device uploaded are listed back, so that its next download
    // keeps them (a synced record the back-end no longer lists is removed from the device).
    using Kind = test::SyncBackendFake::Kind;
    server_.on("GET", QStringLiteral("connector/api/new_sell"), [this](const RecordedRequest &request) {
        return list(std::string(), request, uploadedRows(int(Kind::sale), 0));
    });
    server_.on("GET", QStringLiteral("connector/api/list-sell-return"), [this](const RecordedRequest &request) {
        return list(std::string(), request, uploadedRows(int(Kind::saleReturn), 0));
    });
    server_.on("GET", QString::fromLatin1(kProducts), [this](const RecordedRequest &request) {
        return list(kProducts, request, uploadedRows(int(Kind::product), productCount(currentBusiness_)));
    });
    server_.on("GET", QString::fromLatin1(kVariations), [this](const RecordedRequest &request) {
        // The stock each branch holds now: the sample's opening stock less what completed sales
        // took there (returns put back), so that a device's next download shows it.
        Tenant &t = current();
        t.stockTaken.catchUp(*t.sync);
        if (t.stockTaken.totals().empty())
            return list(kVariations, request, uploadedVariationRows());
        return list(kVariations, request, uploadedVariationRows(),
                    [&t](std::string_view row) { return t.stockTaken.servedRow(row); });
    });
    server_.on("GET", QString::fromLatin1(kContacts), [this](const RecordedRequest &request) {
        return list(kContacts, request,
                    uploadedRows(int(Kind::customer), store_.rowCount(currentBusiness_, kContacts)));
    });
    server_.on("GET", QString::fromLatin1(kCustomerGroupPrefix) + QLatin1Char('*'),
               [this](const RecordedRequest &request) { return list(request.path.toStdString(), request); });
    server_.on("PUT", QStringLiteral("connector/api/contactapi/*"),
               [this](const RecordedRequest &request) { return updateContact(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/suspended"),
               [this](const RecordedRequest &request) { return suspendedSales(request); });

    // Uploads, registers and attendance: accepted, answered and looked up by the business's own
    // fakes, and written to the file before the answer leaves.
    const auto forwarded = [this](const RecordedRequest &request) { return forward(request); };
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
               [this](const RecordedRequest &request) { return reports(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/reports/*"),
               [this](const RecordedRequest &request) { return reports(request); });
    // The register list of the start-up download (the fake answers the rest of the register).
    server_.on("GET", QStringLiteral("connector/api/cash-register"),
               [this](const RecordedRequest &request) { return registers(request); });
}

void LocalBackend::endSessions()
{
    store_.removeAllSessions();
}

ScriptedReply LocalBackend::forward(const RecordedRequest &request)
{
    store_.beginGroupedCommits();
    ScriptedReply reply;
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

ScriptedReply LocalBackend::onceDurable(ScriptedReply reply)
{
    auto later = std::make_shared<test::LaterReply>();
    awaitingSync_.emplace_back(later, std::move(reply));
    syncJournal();
    return ScriptedReply::later(later);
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

ScriptedReply LocalBackend::forwardNow(const RecordedRequest &request)
{
    Tenant &t = current();
    // Server ids run on across businesses; an uploaded product never takes the id of one of
    // the business's catalogue products or variations (it would read as an edit of it).
    t.sync->setNextId(std::max({t.sync->nextId(), nextUploadId_, (productCount(t.business) + 1) * 3}));
    t.shifts->setNextId(std::max(t.shifts->nextId(), nextShiftId_));
    if (request.method == "POST" && request.path == QLatin1String("connector/api/inventory-snapshot"))
        primeStock(t, request);
    ScriptedReply reply;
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

std::optional<LocalBackend::Session> LocalBackend::sessionOf(const RecordedRequest &request) const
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

std::optional<ScriptedReply> LocalBackend::admit(const RecordedRequest &head)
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

std::optional<ScriptedReply> LocalBackend::gate(const RecordedRequest &request)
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
        return ScriptedReply::json(Json{{"message", *refused}}, 422);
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

void LocalBackend::primeStock(Tenant &tenant, const RecordedRequest &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("variations") || !body["variations"].is_array())
        return;
    // What the stored sales took of each variation, less what came back.
    std::map<std::string, std::int64_t> sold;
    // Each transaction once: a suspended sale and the sale that completed it take the stock once.
    for (const auto *sale : tenant.sync->current(test::SyncBackendFake::Kind::sale)) {
        const auto lines = sale->row.find("sell_lines");
        if (lines == sale->row.end() || !lines->is_array())
            continue;
        for (const auto &line : *lines) {
            const auto number = [&line](const char *key) {
                const auto found = line.find(key);
                if (found == line.end())
                    return 0.0;
                if (found->is_number())
                    return found->get<double>();
                return found->is_string() ? QString::fromStdString(found->get<std::string>()).toDouble() : 0.0;
            };
            const auto variation = line.find("variation_id");
            if (variation == line.end() || variation->is_null())
                continue;
            const std::string id = variation->is_string() ? variation->get<std::string>() : variation->dump();
            // Quantities are bounded when they arrive; the sum still stops at the ends of the
            // range rather than wrapping.
            const double quantity = number("quantity") - number("quantity_returned");
            const std::int64_t scaled = std::isfinite(quantity) ? std::llround(std::clamp(quantity, -kLargestAmount,
                                                                                          kLargestAmount) * 10000)
                                                                : 0;
            std::int64_t &total = sold[id];
            if (__builtin_add_overflow(total, scaled, &total))
                total = scaled > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        }
    }
    const std::int64_t products = productCount(tenant.business);
    for (const auto &requested : body["variations"]) {
        if (!requested.is_object() || !requested.contains("variation_id"))
            continue;
        const Json &id = requested["variation_id"];
        const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
        bool ok = false;
        const qlonglong variationId = QString::fromStdString(text).toLongLong(&ok);
        const auto opening = ok ? SampleBusiness::openingStock(variationId, products) : std::nullopt;
        if (!opening)
            continue;
        const auto taken = sold.find(text);
        std::int64_t stock = 0;
        if (__builtin_sub_overflow(*opening, taken == sold.end() ? 0 : taken->second, &stock))
            stock = taken->second > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        tenant.sync->setStock(QString::fromStdString(text), stock);
    }
}

namespace {

// How sign-ins, sign-ups and deletions are paced, per client address (and name).
const Pace kSignInPace{LocalBackend::freeSignInFailures, 1000, 300000, 60000};
const Pace kClientPace{LocalBackend::freeSignInFailuresPerClient, 1000, 300000, 60000};
const Pace kSignUpPace{LocalBackend::freeSignUpsPerClient, 60000, 3600000, 600000};

std::string signInKey(const std::string &name, const QString &client)
{
    return "sign-in\n" + name + '\n' + client.toStdString();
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

ScriptedReply busyWithChecks()
{
    return ScriptedReply::json(Json{{"message", "The back-end is busy with other sign-ins. Try again in a moment."}}, 429)
        .withHeader("Retry-After", "1");
}

ScriptedReply tooManySignIns(const char *text, qint64 waitMs)
{
    return ScriptedReply::json(Json{{"message", text}}, 429)
        .withHeader("Retry-After", QByteArray::number(std::max<qint64>(1, (waitMs + 999) / 1000)));
}

} // namespace

ScriptedReply LocalBackend::login(const RecordedRequest &request)
{
    if (auto refused = refusedFromPage(request))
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
        return ScriptedReply::json(Json{{"message", "The username and password fields are required."},
                                        {"errors", Json::object()}},
                                   422);
    }
    const std::string name = signInName(*username);
    const QString client = request.client;
    // Guessing is slowed per name and client address (a neighbour's guesses hold back the
    // neighbour, not the till that knows the password), and per address whatever the names;
    // the checks running at once are bounded, with a share kept for names that signed in
    // before: each is a core's work for a while, and the tills' own requests must still be
    // answered meanwhile.
    if (const qint64 wait = backoff_.waitMs(signInKey(name, client), kSignInPace); wait > 0)
        return tooManySignIns("Too many failed sign-ins with this name. Try again later.", wait);
    if (const qint64 wait = backoff_.waitMs(clientKey(client), kClientPace); wait > 0)
        return tooManySignIns("Too many failed sign-ins from this computer. Try again later.", wait);
    const bool known = signedInBefore_.count(name) > 0;
    if (!checkSlots_.take(client, known))
        return busyWithChecks();
    // One password check whoever is named, so that the answer's timing tells little of which
    // part was wrong: the sample account when its user name is given, the owner of a signed-up
    // business named by user name or e-mail.
    std::vector<SignInCandidate> candidates;
    if (sameText(name, signInName(username_)))
        candidates.push_back({SampleBusiness::businessId, SampleBusiness::ownerUserId, passwordHash_, std::nullopt});
    for (const Json &account : registeredAccounts(store_)) {
        if (!account.is_object() || !account.contains("business_id"))
            continue;
        const std::string accountName = account.value("username", "");
        const std::string email = account.value("email", "");
        if (!name.empty() && (signInName(accountName) == name || signInName(email) == name))
            candidates.push_back({accountBusiness(account), account.value("user_id", SampleBusiness::ownerUserId),
                                  storedPassword(account), std::make_pair(accountName, email)});
    }
    auto later = std::make_shared<test::LaterReply>();
    std::vector<std::string> stored;
    for (const auto &candidate : candidates)
        stored.push_back(candidate.stored);
    // Nobody of that name: the same work is done all the same.
    if (stored.empty())
        stored.push_back(passwordHash_);
    signInChecks_.start([this, later, name, client, known, candidates, stored = std::move(stored),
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
            [this, later, name, client, known, candidates, checks, newHash] {
                checkSlots_.give(client, known);
                ScriptedReply reply;
                try {
                    reply = finishLogin(name, client, candidates, checks, newHash);
                } catch (const std::exception &error) {
                    qWarning("quillomar-backend: a sign-in could not be stored: %s", error.what());
                    reply = message("Server Error", 500);
                }
                later->give(reply);
            },
            Qt::QueuedConnection);
    });
    return ScriptedReply::later(later);
}

ScriptedReply LocalBackend::finishLogin(const std::string &name, const QString &client,
                                        const std::vector<SignInCandidate> &candidates,
                                        const std::vector<passwords::Check> &checks, const std::string &newHash)
{
    std::optional<SignInCandidate> signedIn;
    bool upgrade = false;
    for (std::size_t i = 0; i < checks.size() && i < candidates.size(); ++i) {
        if (checks[i].matches && store_.hasBusiness(candidates[i].business)) {
            signedIn = candidates[i];
            upgrade = checks[i].needsUpgrade && !newHash.empty();
            break;
        }
    }
    // A business its owner deleted is deactivated until it is erased: the right password is
    // told so (and counts as no failure); a wrong one is refused as for any account.
    if (signedIn && erasureOf(signedIn->business))
        return ScriptedReply::json(Json{{"message", "This business was deleted and is deactivated."},
                                        {"error", "business_inactive"}},
                                   403);
    if (!signedIn) {
        backoff_.count(signInKey(name, client), kSignInPace);
        backoff_.count(clientKey(client), kClientPace);
        return ScriptedReply::json(Json{{"message", "These credentials do not match our records."}}, 401);
    }
    backoff_.forget(signInKey(name, client));
    signedInBefore_.insert(name);
    const qint64 lifetime = qint64(sessionDays_) * 86400;
    std::string token;
    bool sampleUpgraded = false;
    // An old stored form of the password is replaced by a new hash, with the session in one go.
    store_.transaction([&] {
        token = startSession(signedIn->business, signedIn->user, QDateTime::currentDateTimeUtc().addSecs(lifetime));
        if (!upgrade)
            return;
        if (!signedIn->account) {
            // Unless the password was replaced while the check ran.
            if (passwordHash_ == signedIn->stored) {
                store_.setSetting("password_hash", newHash);
                sampleUpgraded = true;
            }
            return;
        }
        Json accounts = registeredAccounts(store_);
        for (Json &account : accounts) {
            if (account.is_object() && accountBusiness(account) == signedIn->business
                && account.value("username", "") == signedIn->account->first
                && account.value("email", "") == signedIn->account->second
                && storedPassword(account) == signedIn->stored) {
                account.erase("password_digest");
                account["password_hash"] = newHash;
                store_.setSetting("registered_accounts", accounts.dump());
                break;
            }
        }
    });
    // Memory follows the file only once it was written.
    if (sampleUpgraded)
        passwordHash_ = newHash;
    return ScriptedReply::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", lifetime},
                                    {"access_token", token},
                                    {"refresh_token", ""}});
}

std::optional<ScriptedReply> LocalBackend::refusedFromPage(const RecordedRequest &request) const
{
    // A form on any web page can post plain text here, but only a script the page's own site
    // allows sends JSON, and a browser names the page's site in "Origin". The tills send JSON
    // and no Origin.
    const QByteArray type = request.header("Content-Type").value_or(QByteArray()).split(';').front().trimmed().toLower();
    if (type != "application/json")
        return message("The body must be sent as application/json.", 415);
    return refusedHost(request);
}

std::optional<ScriptedReply> LocalBackend::refusedHost(const RecordedRequest &head) const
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

ScriptedReply LocalBackend::startDemo(const RecordedRequest &request)
{
    if (auto refused = refusedFromPage(request))
        return std::move(*refused);
    const Json body = request.json();
    const bool deviceGiven = body.is_object() && body.contains("device_id") && body["device_id"].is_string()
                             && !QString::fromStdString(body["device_id"].get<std::string>()).trimmed().isEmpty();
    const bool languageGiven = body.is_object() && body.contains("language") && body["language"].is_string();
    if (!deviceGiven || !languageGiven)
        return ScriptedReply::json(Json{{"message", "The device_id and language fields are required."},
                                        {"errors", Json::object()}},
                                   422);
    // Each demo is a copy of the sample business on disk: their number is bounded, and one
    // client address may hold only a few of them, so that one program cannot take them all.
    if (store_.demoCount() >= maxDemos_)
        return message("Too many demos are running. Try again later.", 429);
    std::vector<std::int64_t> &mine = demosByClient_[request.client];
    std::erase_if(mine, [this](std::int64_t demo) { return !store_.hasBusiness(demo); });
    if (int(mine.size()) >= maxDemosPerClient_)
        return message("Too many demos are running from this computer. Try again later.", 429);
    const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(demoHours_) * 3600);
    const std::string expiry = momentText(expiresAt);
    // A sandbox of its own, copied from the sample business (catalogue, customers, branches,
    // accounts; none of its sales), so that nothing a demo does reaches the sample or another
    // demo, and deleting it takes everything with it. Its session ends with it.
    std::int64_t business = 0;
    std::string token;
    store_.transaction([&] {
        business = store_.addBusiness(expiry);
        store_.copyRows(SampleBusiness::businessId, business);
        store_.renameList(business, customerGroupList(SampleBusiness::businessId), customerGroupList(business));
        // The customers are the only rows devices change on the sample business: a demo starts
        // with those of the seed, not with what someone wrote there since.
        store_.removeList(business, kContacts);
        for (Json customer : SampleBusiness::customers()) {
            customer["business_id"] = business;
            store_.appendRow(business, kContacts, customer.dump());
        }
        const auto rows = store_.rows(business, kBusinessDetails, 0, 1);
        Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
        if (details.is_object()) {
            details["id"] = business;
            details["is_demo"] = true;
            details["demo_expires_at"] = expiry;
            store_.replaceRow(business, kBusinessDetails, 0, details.dump());
        }
        token = startSession(business, ownerOf(store_, business), expiresAt);
    });
    mine.push_back(business);
    return ScriptedReply::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", qint64(demoHours_) * 3600},
                                    {"access_token", token},
                                    {"refresh_token", ""},
                                    {"demo", {{"business_id", business}, {"expires_at", expiry}}}});
}

ScriptedReply LocalBackend::registerAccount(const RecordedRequest &request)
{
    if (auto refused = refusedFromPage(request))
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
    Json accounts = registeredAccounts(store_);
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
        return ScriptedReply::json(reply, 422);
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
    if (!checkSlots_.take(client, false))
        return busyWithChecks();
    auto later = std::make_shared<test::LaterReply>();
    signInChecks_.start([this, later, client, email, username, signUp, password] {
        const std::string passwordHash = passwords::hash(password);
        QMetaObject::invokeMethod(
            this,
            [this, later, client, email, username, signUp, passwordHash] {
                checkSlots_.give(client, false);
                ScriptedReply reply;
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
    return ScriptedReply::later(later);
}

ScriptedReply LocalBackend::finishSignUp(const std::string &email, const std::string &username,
                                         const SampleBusiness::SignUp &signUp, const std::string &passwordHash)
{
    // Another sign-up may have taken a name while the hash was made.
    Json accounts = registeredAccounts(store_);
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
        return ScriptedReply::json(Json{{"message", "The given data was invalid."},
                                        {"errors", errors},
                                        {"codes", codes},
                                        {"error", emailTaken ? "email_taken" : "username_taken"}},
                                   422);
    }
    const qint64 lifetime = qint64(sessionDays_) * 86400;
    std::string token;
    store_.transaction([&] {
        const std::int64_t business = store_.addBusiness();
        const auto append = [&](const std::string &list, const std::vector<Json> &rows) {
            for (const auto &row : rows)
                store_.appendRow(business, list, row.dump());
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
            store_.appendRow(business, kProducts, entry.product.dump());
            append(kVariations, entry.variations);
        }
        accounts.push_back(Json{{"business_name", signUp.businessName},
                                {"owner_name", signUp.ownerName},
                                {"email", email},
                                {"username", username},
                                {"password_hash", passwordHash},
                                {"business_id", business},
                                {"user_id", SampleBusiness::ownerUserId}});
        store_.setSetting("registered_accounts", accounts.dump());
        token = startSession(business, SampleBusiness::ownerUserId, QDateTime::currentDateTimeUtc().addSecs(lifetime));
    });
    return ScriptedReply::json(Json{{"token_type", "Bearer"}, {"expires_in", lifetime}, {"access_token", token}},
                               201);
}

ScriptedReply LocalBackend::checkedDeletion(const RecordedRequest &request)
{
    const Json body = request.json();
    const bool asksPassword = body.is_object() && body.contains("confirm") && body["confirm"] == true
                              && body.contains("password") && body["password"].is_string()
                              && !store_.demoExpiry(currentBusiness_);
    if (!asksPassword)
        return deleteAccount(request);
    // A wrong password counts against the client as a failed sign-in does, and the check runs
    // on a check thread like a sign-in's.
    const QString client = request.client;
    const std::int64_t business = currentBusiness_;
    if (const qint64 wait = backoff_.waitMs(deletionKey(business, client), kSignInPace); wait > 0)
        return tooManySignIns("Too many wrong passwords. Try again later.", wait);
    if (const qint64 wait = backoff_.waitMs(clientKey(client), kClientPace); wait > 0)
        return tooManySignIns("Too many failed sign-ins from this computer. Try again later.", wait);
    if (!checkSlots_.take(client, true))
        return busyWithChecks();
    std::vector<std::string> stored;
    if (business == SampleBusiness::businessId)
        stored.push_back(passwordHash_);
    for (const auto &account : registeredAccounts(store_))
        if (accountBusiness(account) == business)
            stored.push_back(storedPassword(account));
    auto later = std::make_shared<test::LaterReply>();
    const std::string password = body["password"].get<std::string>();
    signInChecks_.start([this, later, client, request, password, stored] {
        std::map<std::string, bool> matches;
        for (const std::string &form : stored)
            matches[form] = passwords::check(password, form).matches;
        QMetaObject::invokeMethod(
            this,
            [this, later, client, request, password, matches] {
                checkSlots_.give(client, true);
                ScriptedReply reply;
                try {
                    // The session may have ended while the check ran.
                    const auto session = sessionOf(request);
                    if (!session) {
                        later->give(message("Unauthenticated.", 401));
                        return;
                    }
                    currentBusiness_ = session->business;
                    currentUser_ = session->user;
                    currentDigest_ = session->digest;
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
    return ScriptedReply::later(later);
}

bool LocalBackend::checkedPassword(const std::string &password, const std::string &stored) const
{
    const auto found = checkedForms_.find(stored);
    return found != checkedForms_.end() && found->second && sameText(password, checkedFor_);
}

ScriptedReply LocalBackend::deleteAccount(const RecordedRequest &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("confirm") || body["confirm"] != true)
        return ScriptedReply::json(Json{{"message", "The deletion must be confirmed."}}, 422);
    // A demo's shop goes away with everything in it; any other account needs its password.
    if (store_.demoExpiry(currentBusiness_)) {
        removeBusiness(currentBusiness_);
        return ScriptedReply::json(Json{{"deleted", true}});
    }
    if (!body.contains("password") || !body["password"].is_string())
        return ScriptedReply::json(Json{{"message", "The password is required."}, {"error", "invalid_password"}}, 401);
    const std::string password = body["password"].get<std::string>();
    // Only an account of the session's own business: another business's password deletes
    // nothing here.
    Json kept = Json::array();
    bool matched = currentBusiness_ == SampleBusiness::businessId && checkedPassword(password, passwordHash_);
    for (const auto &account : registeredAccounts(store_)) {
        // Accounts registered by older versions keep an unsalted digest, still accepted.
        if (accountBusiness(account) == currentBusiness_
            && checkedPassword(password, storedPassword(account)))
            matched = true;
        else
            kept.push_back(account);
    }
    if (!matched)
        return ScriptedReply::json(Json{{"message", "The password is incorrect."}, {"error", "invalid_password"}}, 401);
    if (currentBusiness_ != SampleBusiness::businessId) {
        // The owner's business is deactivated now and erased with everything in it (its sales,
        // its registers, open or not, and the account) once the grace period is over. Its
        // sessions end, and it can no longer be signed in to; its account is kept meanwhile,
        // so that its e-mail and user name are not given to another business while it is
        // held.
        const std::string erasure = momentText(now().addDays(deletionGraceDays));
        store_.transaction([&] {
            store_.setBusinessSetting(currentBusiness_, kEraseAt, erasure);
            store_.removeSessionsOf(currentBusiness_);
        });
        tenants_.erase(currentBusiness_);
        readNextErasure();
        return ScriptedReply::json(Json{{"deleted", true}});
    }
    // The sample business stays for everyone; the account and the session end.
    store_.transaction([&] {
        store_.setSetting("registered_accounts", kept.dump());
        store_.removeSession(currentDigest_);
    });
    return ScriptedReply::json(Json{{"deleted", true}});
}

// A list reply: every row without "page", else the page asked for with the record count. A
// page of a large catalogue is megabytes of text: each row goes from the file straight into the
// reply, written into the memory of the last reply when nothing holds that any more (memory
// fresh from the system costs more to fill than the page costs to write), and the reply is
// handed on without a copy.
LocalBackend::ExtraRows::ExtraRows(std::vector<std::string> rows)
    : count(rows.size())
{
    row = [rows = std::make_shared<const std::vector<std::string>>(std::move(rows))](std::size_t i) {
        return (*rows)[i];
    };
}

ScriptedReply LocalBackend::list(const std::string &list, const RecordedRequest &request, const ExtraRows &extra,
                                 const std::function<std::optional<std::string>(std::string_view)> &adjust)
{
    // The stored rows first, then the extra ones, as one list.
    const std::int64_t stored = list.empty() ? 0 : store_.rowCount(currentBusiness_, list);
    const std::int64_t total = stored + std::int64_t(extra.count);
    std::int64_t offset = 0;
    std::int64_t count = total;
    std::optional<std::pair<std::int64_t, std::int64_t>> page;
    if (request.queryValue(QStringLiteral("page"))) {
        const std::int64_t number = queryNumber(request, QStringLiteral("page"), 1);
        const std::int64_t perPage = queryNumber(request, QStringLiteral("per_page"), 500);
        if (number < 1 || perPage < 1 || perPage > kMaxPerPage)
            return message("\"page\" must be 1 or more and \"per_page\" between 1 and 5000.", 422);
        // A page past the end is empty; its offset is kept from overflowing.
        offset = number - 1 > total / perPage ? total : (number - 1) * perPage;
        count = perPage;
        page = std::make_pair(number, perPage);
    }

    // Emptied without giving its memory back; a reply still being sent keeps its own.
    QByteArray &body = listText_;
    body.resize(0);
    body.append("{\"data\":[");
    std::int64_t written = 0;
    const auto add = [&body, &written](std::string_view row) {
        if (written++ > 0)
            body.append(',');
        body.append(row.data(), qsizetype(row.size()));
    };
    if (offset < stored)
        store_.forEachRow(currentBusiness_, list, offset, std::min(count, stored - offset),
                          [&](std::string_view row) {
                              const auto adjusted = adjust ? adjust(row) : std::nullopt;
                              add(adjusted ? std::string_view(*adjusted) : row);
                          });
    for (std::int64_t i = std::max(offset, stored); i < total && written < count; ++i)
        add(extra.row(std::size_t(i - stored)));
    body.append(']');
    if (page) {
        const auto [number, perPage] = *page;
        // Only a page with rows has a place (a page far past the end has none to compute).
        const std::int64_t from = written == 0 ? 0 : offset;
        const Json meta{{"current_page", number},
                        {"from", written == 0 ? Json(nullptr) : Json(from + 1)},
                        {"to", written == 0 ? Json(nullptr) : Json(from + written)},
                        {"per_page", perPage},
                        {"total", total}};
        body.append(",\"meta\":");
        body.append(QByteArray::fromStdString(meta.dump()));
    }
    body.append('}');
    ScriptedReply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = body;
    return reply;
}

test::ScriptedReply LocalBackend::suspendedSales(const test::RecordedRequest &request) const
{
    const QString location = request.queryValue(QStringLiteral("location_id")).value_or(QString());
    Json rows = Json::array();
    for (const auto *sale : current().sync->openSuspendedSales()) {
        const auto held = sale->row.find("location_id");
        const QString heldLocation = held != sale->row.end() && held->is_string()
            ? QString::fromStdString(held->get<std::string>())
            : QString();
        if (location.isEmpty() || heldLocation == location)
            rows.push_back(sale->row);
    }
    return ScriptedReply::json(Json{{"data", std::move(rows)}});
}

LocalBackend::ExtraRows LocalBackend::uploadedRows(int kind, std::int64_t seededIds) const
{
    std::vector<const test::SyncBackendFake::Stored *> records;
    for (const auto *record : current().sync->current(test::SyncBackendFake::Kind(kind))) {
        // A record that names a sample row by its id changed that row; it is not a new one.
        if (seededIds > 0 && record->id >= 1 && record->id <= seededIds)
            continue;
        records.push_back(record);
    }
    // The records stay as they are while the reply is made.
    const std::size_t count = records.size();
    return {count, [records = std::move(records)](std::size_t i) { return records[i]->row.dump(); }};
}

std::vector<std::string> LocalBackend::uploadedVariationRows() const
{
    // The sellable rows of the products devices created: one per row of each variation group,
    // carrying the product's own fields as the variation list does.
    std::vector<std::string> rows;
    const std::int64_t seeded = productCount(currentBusiness_);
    for (const auto &record : current().sync->records(test::SyncBackendFake::Kind::product)) {
        const Json &product = record.row;
        if (record.id >= 1 && record.id <= seeded)
            continue;
        const auto groups = product.find("product_variations");
        if (groups == product.end() || !groups->is_array())
            continue;
        const auto field = [&product](const char *key) {
            const auto found = product.find(key);
            return found == product.end() ? Json(nullptr) : *found;
        };
        for (const auto &group : *groups) {
            const auto variations = group.find("variations");
            if (!group.is_object() || variations == group.end() || !variations->is_array())
                continue;
            for (const auto &variation : *variations) {
                if (!variation.is_object() || !variation.contains("id") || !variation["id"].is_number_integer())
                    continue;
                Json row{{"variation_id", variation["id"]},
                         {"variation_name", variation.value("name", Json("DUMMY"))},
                         {"sub_sku", variation.value("sub_sku", Json(nullptr))},
                         {"product_id", product["id"]},
                         {"product_name", field("name")},
                         {"sku", field("sku")},
                         {"type", field("type")},
                         {"business_id", currentBusiness_},
                         {"unit_id", field("unit_id")},
                         {"enable_stock", field("enable_stock")},
                         {"not_for_selling", field("not_for_selling")},
                         {"category_id", field("category_id")},
                         {"brand_id", field("brand_id")},
                         {"tax_id", field("tax")},
                         {"tax_type", field("tax_type")},
                         {"product_variation_id", variation.value("product_variation_id", Json(nullptr))},
                         {"default_purchase_price", variation.value("default_purchase_price", Json(nullptr))},
                         {"dpp_inc_tax", variation.value("dpp_inc_tax", Json(nullptr))},
                         {"profit_percent", variation.value("profit_percent", Json(nullptr))},
                         {"default_sell_price", variation.value("default_sell_price", Json(nullptr))},
                         {"sell_price_inc_tax", variation.value("sell_price_inc_tax", Json(nullptr))},
                         {"product_variation_name", group.value("name", Json("DUMMY"))},
                         {"variation_location_details", Json::array()},
                         {"media", Json::array()},
                         {"selling_price_group", Json::array()},
                         {"product_locations", Json::array()},
                         {"discounts", Json::array()}};
                rows.push_back(row.dump());
            }
        }
    }
    return rows;
}

ScriptedReply LocalBackend::object(const std::string &list)
{
    const auto rows = store_.rows(currentBusiness_, list, 0, 1);
    if (rows.empty())
        return message("Not found.", 404);
    return jsonText("{\"data\":" + rows.front() + '}');
}

ScriptedReply LocalBackend::updateContact(const RecordedRequest &request)
{
    const QString prefix = QStringLiteral("connector/api/contactapi/");
    const QString id = QUrl::fromPercentEncoding(request.path.mid(prefix.size()).toUtf8());
    const Json changes = request.json();
    if (!changes.is_object())
        return message("The body must be a JSON object.", 422);
    const std::int64_t count = store_.rowCount(currentBusiness_, kContacts);
    const auto rows = store_.rows(currentBusiness_, kContacts, 0, count);
    for (std::int64_t position = 0; position < std::int64_t(rows.size()); ++position) {
        Json row = Json::parse(rows[std::size_t(position)], nullptr, false);
        if (!row.is_object() || !row.contains("id") || QString::fromStdString(row["id"].dump()) != id)
            continue;
        for (const auto &[key, value] : changes.items()) {
            // The identity and the business stay the server's.
            if (key != "id" && key != "business_id" && !value.is_structured())
                row[key] = value;
        }
        store_.replaceRow(currentBusiness_, kContacts, position, row.dump());
        return ScriptedReply::json(Json{{"data", row}});
    }
    return message("Contact not found.", 404);
}

ScriptedReply LocalBackend::registers(const RecordedRequest &request)
{
    std::vector<std::string> rows;
    const auto &shifts = *current().shifts;
    for (const auto &reg : shifts.registers)
        rows.push_back(shifts.objectOf(reg).dump());
    return list(std::string(), request, rows);
}

ReportBuilder::Sources LocalBackend::reportSources() const
{
    const auto rowsOf = [this](const std::string &list) {
        std::vector<Json> rows;
        for (const auto &text : store_.rows(currentBusiness_, list, 0, store_.rowCount(currentBusiness_, list))) {
            Json row = Json::parse(text, nullptr, false);
            if (row.is_object())
                rows.push_back(std::move(row));
        }
        return rows;
    };
    const Tenant &t = current();
    ReportBuilder::Sources sources{*t.sync, *t.shifts};
    sources.locations = rowsOf(kLocations);
    sources.users = rowsOf(kUsers);
    sources.taxes = rowsOf("connector/api/tax");
    sources.expenseCategories = rowsOf("connector/api/expense-categories");
    sources.contacts = rowsOf(kContacts);
    sources.productCount = productCount(currentBusiness_);
    // The day of this machine's clock: the back-end listens on loopback only, so the tills it
    // serves share that clock, and they date their sales in its local time.
    sources.today = QDate::currentDate();
    sources.places = currencyPlaces(currentBusiness_);
    return sources;
}

ScriptedReply LocalBackend::reports(const RecordedRequest &request)
{
    const ReportBuilder::Sources sources = reportSources();
    Json user = Json::object();
    for (const auto &row : sources.users)
        if (row.value("id", std::int64_t(0)) == currentUser_)
            user = row;
    static const QString prefix = QStringLiteral("connector/api/pos/reports/");
    ReportBuilder::Reply reply;
    if (!request.path.startsWith(prefix)) {
        // The business's money as its details give it; two decimals, the symbol first, unless
        // they say otherwise.
        const auto details = store_.rows(currentBusiness_, kBusinessDetails, 0, 1);
        const Json business = details.empty() ? Json::object() : Json::parse(details.front(), nullptr, false);
        const Json currency = business.is_object() && business.contains("currency") && business["currency"].is_object()
            ? business["currency"]
            : Json::object();
        const Json out{{"code", currency.value("code", "")},
                       {"symbol", currency.value("symbol", "")},
                       {"precision", sources.places},
                       {"symbol_placement", business.is_object() ? business.value("currency_symbol_placement", "before")
                                                                 : std::string("before")}};
        reply = reportBuilder_.catalogue(sources, user, out);
    } else {
        const QString key = QUrl::fromPercentEncoding(request.path.mid(prefix.size()).toUtf8());
        reply = reportBuilder_.report(sources, user, key, request.query);
    }
    return ScriptedReply::json(reply.body, reply.status);
}

} // namespace quillomar::backend
