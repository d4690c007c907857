#include "local_backend.h"

#include "password_hash.h"
#include "report_builder.h"
#include "request_shapes.h"
#include "sample_business.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <array>
#include <cmath>
#include <tuple>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::ScriptedReply;

const QString kLogin = QStringLiteral("connector/api/pos/login");
// The paths a device calls before it has a session.
const std::array<QString, 3> kOpenPaths = {kLogin, QStringLiteral("connector/api/pos/register"),
                                           QStringLiteral("connector/api/pos/demo")};

constexpr const char *kBusinessDetails = "connector/api/business-details";
constexpr const char *kUsers = "connector/api/user";
constexpr const char *kProducts = "connector/api/new_product";
constexpr const char *kVariations = "connector/api/variation";
constexpr const char *kContacts = "connector/api/new_contactapi";
constexpr const char *kCustomerGroupPrefix = "connector/api/customer-group/business/";

// The list endpoints served straight from the file, by path (the category list's query is not
// part of its path).
const std::array<const char *, 8> kStoredLists = {
    kUsers, "connector/api/business-location", "connector/api/expense-categories", "connector/api/payment-accounts",
    "connector/api/unit", "connector/api/taxonomy", "connector/api/brand", "connector/api/tax"};

constexpr int kMaxPerPage = 5000;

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

std::string joined(const std::vector<std::string> &rows)
{
    std::size_t size = 2;
    for (const auto &row : rows)
        size += row.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i)
            out += ',';
        out += rows[i];
    }
    out += ']';
    return out;
}

// A list reply: every row without "page", else the page asked for with the record count.
std::string listBody(const std::vector<std::string> &rows, std::optional<std::pair<std::int64_t, std::int64_t>> page,
                     std::int64_t total)
{
    std::string body = "{\"data\":" + joined(rows);
    if (page) {
        const auto [number, perPage] = *page;
        const std::int64_t from = (number - 1) * perPage;
        Json meta{{"current_page", number},
                  {"from", rows.empty() ? Json(nullptr) : Json(from + 1)},
                  {"to", rows.empty() ? Json(nullptr) : Json(from + std::int64_t(rows.size()))},
                  {"per_page", perPage},
                  {"total", total}};
        body += ",\"meta\":" + meta.dump();
    }
    body += '}';
    return body;
}

} // namespace

LocalBackend::LocalBackend(LocalBackendOptions options, QObject *parent)
    : QObject(parent),
      store_(options.databasePath),
      requestedPort_(options.port),
      demoHours_(options.demoHours),
      sessionDays_(std::max(1, options.sessionDays))
{
    server_.setRecording(false);
    if (!store_.setting("seeded")) {
        username_ = options.username.empty() ? std::string("cashier") : options.username;
        password_ = options.password.empty() ? std::string(defaultPassword) : options.password;
        passwordHash_ = passwords::hash(password_);
        seed(std::max(1, options.productCount));
        seededNow_ = true;
    } else {
        loadSignIn(options);
    }
    // Sessions given out before sessions expired last from now on as long as new ones.
    store_.setMissingSessionExpiry(
        QDateTime::currentDateTimeUtc().addDays(sessionDays_).toString(Qt::ISODateWithMs).toStdString());
    installRoutes();
    restoreUploads();
    // The ids given to what devices upload start past the sample catalogue's product and
    // variation ids: a product a device creates must not take the id of a sample product, which
    // would make it read as an edit of that product (and leave it out of the download).
    sync_->setNextId(std::max<std::int64_t>(sync_->nextId(), (productCount() + 1) * 3));
    restoreShifts();
    bookedSales_ = sync_->sales().size();
    bookedReturns_ = sync_->returns().size();
    bookedExpenses_ = sync_->expenses().size();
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

LocalBackend::~LocalBackend() = default;

bool LocalBackend::listen()
{
    return server_.listen(requestedPort_);
}

std::int64_t LocalBackend::productCount() const
{
    return store_.rowCount(kProducts);
}

void LocalBackend::seed(int productCount)
{
    store_.transaction([&] {
        store_.appendRow(kBusinessDetails, SampleBusiness::businessDetails().dump());
        const auto append = [this](const char *list, const std::vector<Json> &rows) {
            for (const auto &row : rows)
                store_.appendRow(list, row.dump());
        };
        append(kUsers, SampleBusiness::users(username_));
        append("connector/api/business-location", SampleBusiness::locations());
        append("connector/api/unit", SampleBusiness::units());
        append("connector/api/taxonomy", SampleBusiness::categories());
        append("connector/api/brand", SampleBusiness::brands());
        append("connector/api/tax", SampleBusiness::taxes());
        append(kContacts, SampleBusiness::customers());
        append((std::string(kCustomerGroupPrefix) + std::to_string(SampleBusiness::businessId)).c_str(),
               SampleBusiness::customerGroups());
        append("connector/api/payment-accounts", SampleBusiness::paymentAccounts());
        append("connector/api/expense-categories", SampleBusiness::expenseCategories());
        for (int i = 0; i < productCount; ++i) {
            const auto entry = SampleBusiness::catalogueEntry(i);
            store_.appendRow(kProducts, entry.product.dump());
            for (const auto &variation : entry.variations)
                store_.appendRow(kVariations, variation.dump());
        }
        store_.setSetting("username", username_);
        store_.setSetting("password_hash", passwordHash_);
        store_.setSetting("seeded", "1");
    });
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

void LocalBackend::restoreUploads()
{
    std::vector<std::pair<BackendStore::Upload, std::string>> unreadable;
    for (const auto &upload : store_.uploads()) {
        Json row;
        if (auto reason = unreadableUpload(upload, row)) {
            unreadable.emplace_back(upload, std::move(*reason));
            continue;
        }
        const QString localId = QString::fromStdString(upload.localId);
        storedUploads_[{upload.kind, localId}] = std::hash<std::string>{}(upload.json) ^ std::size_t(upload.deliveries);
        sync_->restore(test::SyncBackendFake::Kind(upload.kind),
                       test::SyncBackendFake::Stored{upload.id, localId, std::move(row), upload.deliveries});
    }
    if (!unreadable.empty()) {
        store_.transaction([&] {
            for (const auto &[upload, reason] : unreadable) {
                store_.setAside("uploads:" + std::to_string(upload.kind) + ":" + upload.localId, upload.json, reason);
                store_.removeUpload(upload.kind, upload.localId);
            }
        });
        for (const auto &[upload, reason] : unreadable)
            logSetAside("upload", reason);
    }
    // Ids given out before, nested ones (lines, payments) included, are never given again.
    if (const auto next = store_.setting("next_id")) {
        bool ok = false;
        const qlonglong value = QString::fromStdString(*next).toLongLong(&ok);
        if (ok)
            sync_->setNextId(std::max<std::int64_t>(sync_->nextId(), value));
    }
}

void LocalBackend::storeUploads()
{
    using Kind = test::SyncBackendFake::Kind;
    std::vector<BackendStore::Upload> changed;
    for (const Kind kind : {Kind::sale, Kind::saleReturn, Kind::expense, Kind::customer, Kind::product}) {
        for (const auto &record : sync_->records(kind)) {
            std::string json = record.row.dump();
            const std::size_t hash = std::hash<std::string>{}(json) ^ std::size_t(record.deliveries);
            auto &known = storedUploads_[{int(kind), record.localId}];
            if (known == hash)
                continue;
            known = hash;
            changed.push_back({int(kind), record.localId.toStdString(), record.id, record.deliveries, std::move(json)});
        }
    }
    store_.transaction([&] {
        for (const auto &upload : changed)
            store_.putUpload(upload);
        store_.setSetting("next_id", std::to_string(sync_->nextId()));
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

// An amount that may come as text or as a number; 0 when it does not read.
double amountAt(const Json &object, const char *key)
{
    bool ok = false;
    const double value = scalarAt(object, key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

void LocalBackend::bookOnRegisters()
{
    bool booked = false;
    // A register open at the branch takes the transaction; without one nothing is booked, as a
    // sale made with no register open belongs to none.
    const auto book = [&](const QString &locationId, const char *type, double amount, QString method,
                          std::int64_t transactionId) {
        if (locationId.isEmpty())
            return;
        for (auto &reg : shifts_->registers) {
            if (reg.status != QLatin1String("open") || reg.locationId != locationId)
                continue;
            if (method.isEmpty())
                method = QStringLiteral("cash");
            const bool credit = std::string_view(type) == "sell" && amount >= 0;
            reg.transactions.push_back({{"amount", QString::number(amount, 'f', 4).toStdString()},
                                        {"pay_method", method.toStdString()},
                                        {"transaction_type", type},
                                        {"type", credit ? "credit" : "debit"},
                                        {"transaction_id", transactionId}});
            if (method == QLatin1String("cash"))
                reg.expectedCash += std::string_view(type) == "sell" ? amount : -amount;
            booked = true;
            return;
        }
    };
    for (; bookedSales_ < sync_->sales().size(); ++bookedSales_) {
        const auto &sale = sync_->sales()[bookedSales_];
        if (scalarAt(sale.row, "status") != QLatin1String("final"))
            continue;
        for (const auto &payment : sale.row.value("payment_lines", Json::array())) {
            // The change given back is a payment of its own, marked as a return.
            const double amount = amountAt(payment, "amount");
            const bool change = scalarAt(payment, "is_return") == QLatin1String("1");
            book(scalarAt(sale.row, "location_id"), "sell", change ? -amount : amount, scalarAt(payment, "method"),
                 sale.id);
        }
    }
    for (; bookedReturns_ < sync_->returns().size(); ++bookedReturns_) {
        // A refund is paid out of the drawer.
        const auto &saleReturn = sync_->returns()[bookedReturns_];
        book(scalarAt(saleReturn.row, "location_id"), "sell_return", amountAt(saleReturn.row, "final_total"),
             QStringLiteral("cash"), saleReturn.id);
    }
    for (; bookedExpenses_ < sync_->expenses().size(); ++bookedExpenses_) {
        const auto &expense = sync_->expenses()[bookedExpenses_];
        const Json &payments = expense.row.contains("payment") ? expense.row["payment"] : Json();
        if (!payments.is_array())
            continue;
        for (const auto &payment : payments)
            if (payment.is_object())
                book(scalarAt(expense.row, "location_id"), "expense", amountAt(payment, "amount"),
                     scalarAt(payment, "method"), expense.id);
    }
    if (booked)
        storeShifts();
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

void LocalBackend::restoreShifts()
{
    std::vector<std::tuple<std::string, std::string, std::string>> setAside;
    const auto load = [&](const char *key) {
        const auto text = store_.setting(key);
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
        shifts_->registers.push_back(std::move(r));
    }
    for (const auto &row : load("attendances")) {
        if (!row.is_object() || depthOf(row, kMaxNesting) > kMaxNesting) {
            // One too deep to write is kept with the whole list.
            if (depthOf(row, kMaxNesting) <= kMaxNesting)
                setAside.emplace_back("attendances", row.dump(), "not an object");
            continue;
        }
        shifts_->attendances.push_back({textAt(row, "id"), textAt(row, "local_id"), textAt(row, "user_id"),
                                        textAt(row, "business_id"), textAt(row, "location_id"),
                                        textAt(row, "status"), textAt(row, "clock_in_time"),
                                        textAt(row, "clock_out_time")});
    }
    if (!setAside.empty()) {
        // Set aside and the lists written again without them, in one go.
        store_.transaction([&] {
            for (const auto &[source, json, reason] : setAside)
                store_.setAside(source, json, reason);
            storeShifts();
        });
        for (const auto &[source, json, reason] : setAside)
            logSetAside(source.c_str(), reason);
    }
    bool ok = false;
    const int next = QString::fromStdString(store_.setting("shift_next_id").value_or("")).toInt(&ok);
    if (ok)
        shifts_->setNextId(std::max(shifts_->nextId(), next));
}

void LocalBackend::storeShifts()
{
    Json registers = Json::array();
    for (const auto &r : shifts_->registers)
        registers.push_back(registerJson(r));
    Json attendances = Json::array();
    for (const auto &a : shifts_->attendances)
        attendances.push_back(attendanceJson(a));
    store_.transaction([&] {
        store_.setSetting("registers", registers.dump());
        store_.setSetting("attendances", attendances.dump());
        store_.setSetting("shift_next_id", std::to_string(shifts_->nextId()));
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
    server_.on("GET", kBusinessDetails, [this](const RecordedRequest &) {
        if (!currentDemoExpiry_)
            return object(kBusinessDetails);
        // A demo session sees its business marked as a demo, with the demo's end.
        const auto rows = store_.rows(kBusinessDetails, 0, 1);
        Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
        if (!details.is_object())
            return message("Not found.", 404);
        details["is_demo"] = true;
        details["demo_expires_at"] = *currentDemoExpiry_;
        return ScriptedReply::json(Json{{"data", details}});
    });
    server_.on("POST", QStringLiteral("connector/api/pos/demo"),
               [this](const RecordedRequest &request) { return startDemo(request); });
    server_.on("DELETE", QStringLiteral("connector/api/pos/account"),
               [this](const RecordedRequest &request) { return deleteAccount(request); });
    server_.on("POST", QStringLiteral("connector/api/pos/register"),
               [this](const RecordedRequest &request) { return registerAccount(request); });
    server_.on("GET", QStringLiteral("connector/api/user/loggedin"), [this](const RecordedRequest &) {
        for (const auto &text : store_.rows(kUsers, 0, store_.rowCount(kUsers))) {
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
        return list(kProducts, request, uploadedRows(int(Kind::product), productCount()));
    });
    server_.on("GET", QString::fromLatin1(kVariations), [this](const RecordedRequest &request) {
        // The stock each branch holds now: the sample's opening stock less what completed sales
        // took there (returns put back), so that a device's next download shows it.
        const auto taken = ReportBuilder::stockTaken(*sync_);
        if (taken.empty())
            return list(kVariations, request, uploadedVariationRows());
        return list(kVariations, request, uploadedVariationRows(), [&taken](const std::string &text) {
            Json row = Json::parse(text, nullptr, false);
            const auto variation = row.find("variation_id");
            const auto details = row.find("variation_location_details");
            if (row.is_discarded() || variation == row.end() || !variation->is_number_integer() || details == row.end()
                || !details->is_array())
                return text;
            bool changed = false;
            for (auto &detail : *details) {
                const auto location = detail.find("location_id");
                const auto quantity = detail.find("qty_available");
                if (location == detail.end() || quantity == detail.end() || !quantity->is_string())
                    continue;
                const QString branch = location->is_string() ? QString::fromStdString(location->get<std::string>())
                                                             : QString::fromStdString(location->dump());
                const auto found = taken.find({variation->get<std::int64_t>(), branch});
                if (found == taken.end())
                    continue;
                const double now = QString::fromStdString(quantity->get<std::string>()).toDouble() - found->second;
                *quantity = QString::number(now, 'f', 4).toStdString();
                changed = true;
            }
            return changed ? row.dump() : text;
        });
    });
    server_.on("GET", QString::fromLatin1(kContacts), [this](const RecordedRequest &request) {
        return list(kContacts, request, uploadedRows(int(Kind::customer), store_.rowCount(kContacts)));
    });
    server_.on("GET", QString::fromLatin1(kCustomerGroupPrefix) + QLatin1Char('*'),
               [this](const RecordedRequest &request) { return list(request.path.toStdString(), request); });
    server_.on("PUT", QStringLiteral("connector/api/contactapi/*"),
               [this](const RecordedRequest &request) { return updateContact(request); });
    server_.on("GET", QStringLiteral("connector/api/pos/suspended"),
               [this](const RecordedRequest &request) { return suspendedSales(request); });

    // Uploads: accepted, answered and looked up as the upload fake does, and written to the
    // file before the answer leaves.
    sync_ = std::make_unique<test::SyncBackendFake>(server_);
    sync_->setBusinessId(QString::number(SampleBusiness::businessId));
    sync_->onCommitted = [this](test::SyncBackendFake::Endpoint endpoint) {
        // What a request stored and what it booked on the registers are written together: a
        // back-end stopped in between keeps neither, and the device sends the request again.
        if (endpoint == test::SyncBackendFake::Endpoint::batch
            || endpoint == test::SyncBackendFake::Endpoint::sellReturn) {
            store_.transaction([this] {
                storeUploads();
                bookOnRegisters();
            });
        }
    };
    shifts_ = std::make_unique<test::ShiftBackendFake>(server_, QString::number(SampleBusiness::businessId),
                                                       QString::number(SampleBusiness::ownerUserId));
    // Register sessions and attendance records are written to the file once a request that
    // may change them was answered, before the answer leaves.
    server_.setAfterRoute([this](const RecordedRequest &request) {
        if (request.method != "GET"
            && (request.path.startsWith(QLatin1String("connector/api/cash-register"))
                || request.path.startsWith(QLatin1String("connector/api/attendance"))))
            storeShifts();
    });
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

std::optional<LocalBackend::Session> LocalBackend::sessionOf(const RecordedRequest &request) const
{
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    static const QByteArray scheme("Bearer ");
    if (!header.startsWith(scheme))
        return std::nullopt;
    const std::string sessionDigest = digest(header.mid(scheme.size()).toStdString());
    const auto user = store_.sessionUser(sessionDigest);
    if (!user)
        return std::nullopt;
    // A session ends at its expiry (a demo at the demo's end): it is refused from then on.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto ended = [&now](const std::optional<std::string> &expiry) {
        return expiry && QDateTime::fromString(QString::fromStdString(*expiry), Qt::ISODateWithMs) <= now;
    };
    const auto demoExpiry = store_.demoExpiry(sessionDigest);
    if (ended(demoExpiry) || ended(store_.sessionExpiry(sessionDigest)))
        return std::nullopt;
    return Session{*user, sessionDigest, demoExpiry};
}

std::optional<ScriptedReply> LocalBackend::admit(const RecordedRequest &head)
{
    if (std::find(kOpenPaths.begin(), kOpenPaths.end(), head.path) != kOpenPaths.end())
        return std::nullopt;
    if (!sessionOf(head))
        return message("Unauthenticated.", 401);
    return std::nullopt;
}

std::optional<ScriptedReply> LocalBackend::gate(const RecordedRequest &request)
{
    currentUser_ = 0;
    currentDigest_.clear();
    currentDemoExpiry_.reset();
    const bool open = std::find(kOpenPaths.begin(), kOpenPaths.end(), request.path) != kOpenPaths.end();
    std::optional<Session> session;
    if (!open) {
        session = sessionOf(request);
        if (!session)
            return message("Unauthenticated.", 401);
    }
    // Nothing of a body that does not have the shape the client sends is handled or stored.
    if (const auto refused = refusedBody(request.method, request.path, request.body))
        return ScriptedReply::json(Json{{"message", *refused}}, 422);
    if (open)
        return std::nullopt;
    currentUser_ = session->user;
    currentDigest_ = session->digest;
    currentDemoExpiry_ = session->demoExpiry;
    if (request.method == "POST" && request.path == QLatin1String("connector/api/inventory-snapshot"))
        primeStock(request);
    return std::nullopt;
}

std::string LocalBackend::startSession(std::int64_t user, const QDateTime &expiresAt)
{
    const std::string token = newToken();
    store_.addSession(digest(token), user, expiresAt.toString(Qt::ISODateWithMs).toStdString());
    return token;
}

void LocalBackend::primeStock(const RecordedRequest &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("variations") || !body["variations"].is_array())
        return;
    // What the stored sales took of each variation, less what came back.
    std::map<std::string, std::int64_t> sold;
    // Each transaction once: a suspended sale and the sale that completed it take the stock once.
    for (const auto *sale : sync_->current(test::SyncBackendFake::Kind::sale)) {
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
    const std::int64_t products = productCount();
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
        sync_->setStock(QString::fromStdString(text), stock);
    }
}

ScriptedReply LocalBackend::login(const RecordedRequest &request)
{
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
    // Both checked in full, so that the answer's timing tells nothing of which one was wrong.
    const bool nameMatches = sameText(*username, username_);
    const passwords::Check passwordCheck = passwords::check(*password, passwordHash_);
    if (!nameMatches || !passwordCheck.matches)
        return ScriptedReply::json(Json{{"message", "These credentials do not match our records."}}, 401);
    const qint64 lifetime = qint64(sessionDays_) * 86400;
    const std::string token = startSession(SampleBusiness::ownerUserId, QDateTime::currentDateTimeUtc().addSecs(lifetime));
    if (passwordCheck.needsUpgrade) {
        passwordHash_ = passwords::hash(*password);
        store_.setSetting("password_hash", passwordHash_);
    }
    return ScriptedReply::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", lifetime},
                                    {"access_token", token},
                                    {"refresh_token", ""}});
}

ScriptedReply LocalBackend::startDemo(const RecordedRequest &request)
{
    const Json body = request.json();
    const bool deviceGiven = body.is_object() && body.contains("device_id") && body["device_id"].is_string()
                             && !QString::fromStdString(body["device_id"].get<std::string>()).trimmed().isEmpty();
    const bool languageGiven = body.is_object() && body.contains("language") && body["language"].is_string();
    if (!deviceGiven || !languageGiven)
        return ScriptedReply::json(Json{{"message", "The device_id and language fields are required."},
                                        {"errors", Json::object()}},
                                   422);
    const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(demoHours_) * 3600);
    const std::string expiry = expiresAt.toString(Qt::ISODateWithMs).toStdString();
    std::string token;
    store_.transaction([&] {
        token = startSession(SampleBusiness::ownerUserId, expiresAt);
        store_.setDemoExpiry(digest(token), expiry);
    });
    return ScriptedReply::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", qint64(demoHours_) * 3600},
                                    {"access_token", token},
                                    {"refresh_token", ""},
                                    {"demo", {{"business_id", SampleBusiness::businessId}, {"expires_at", expiry}}}});
}

namespace {

Json registeredAccounts(const BackendStore &store)
{
    Json accounts = Json::parse(store.setting("registered_accounts").value_or("[]"), nullptr, false);
    return accounts.is_array() ? accounts : Json::array();
}

std::string lowered(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toLower().toStdString();
}

} // namespace

ScriptedReply LocalBackend::registerAccount(const RecordedRequest &request)
{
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
    const std::string email = lowered(field("email"));
    const std::string username = lowered(field("username"));
    if (!email.empty() && email.find('@') == std::string::npos)
        fail("email", "The email must be a valid email address.", "email");
    for (const auto &account : accounts) {
        if (!email.empty() && account.value("email", "") == email) {
            fail("email", "The email has already been taken.", "unique");
            error = "email_taken";
        }
        if (!username.empty() && account.value("username", "") == username) {
            fail("username", "The username has already been taken.", "unique");
            if (error.empty())
                error = "username_taken";
        }
    }
    if (!username.empty() && sameText(username, lowered(username_))) {
        fail("username", "The username has already been taken.", "unique");
        if (error.empty())
            error = "username_taken";
    }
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
    accounts.push_back(Json{{"business_name", field("business_name")},
                            {"owner_name", field("owner_name")},
                            {"email", email},
                            {"username", username},
                            {"password_hash", passwords::hash(password)}});
    const qint64 lifetime = qint64(sessionDays_) * 86400;
    std::string token;
    store_.transaction([&] {
        store_.setSetting("registered_accounts", accounts.dump());
        token = startSession(SampleBusiness::ownerUserId, QDateTime::currentDateTimeUtc().addSecs(lifetime));
    });
    return ScriptedReply::json(Json{{"token_type", "Bearer"}, {"expires_in", lifetime}, {"access_token", token}},
                               201);
}

ScriptedReply LocalBackend::deleteAccount(const RecordedRequest &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("confirm") || body["confirm"] != true)
        return ScriptedReply::json(Json{{"message", "The deletion must be confirmed."}}, 422);
    // A demo's account goes away with its session; any other account needs its password.
    if (currentDemoExpiry_) {
        store_.removeSession(currentDigest_);
        return ScriptedReply::json(Json{{"deleted", true}});
    }
    if (!body.contains("password") || !body["password"].is_string())
        return ScriptedReply::json(Json{{"message", "The password is required."}, {"error", "invalid_password"}}, 401);
    const std::string password = body["password"].get<std::string>();
    Json accounts = registeredAccounts(store_);
    Json kept = Json::array();
    bool matched = passwords::check(password, passwordHash_).matches;
    for (const auto &account : accounts) {
        // Accounts registered by older versions keep an unsalted digest, still accepted.
        const Json stored = account.value("password_hash", account.value("password_digest", Json("")));
        if (stored.is_string() && passwords::check(password, stored.get<std::string>()).matches)
            matched = true;
        else
            kept.push_back(account);
    }
    if (!matched)
        return ScriptedReply::json(Json{{"message", "The password is incorrect."}, {"error", "invalid_password"}}, 401);
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    const std::string token = header.mid(int(std::strlen("Bearer "))).toStdString();
    store_.transaction([&] {
        store_.setSetting("registered_accounts", kept.dump());
        store_.removeSession(digest(token));
    });
    return ScriptedReply::json(Json{{"deleted", true}});
}

ScriptedReply LocalBackend::list(const std::string &list, const RecordedRequest &request,
                                 const std::vector<std::string> &extra,
                                 const std::function<std::string(const std::string &)> &adjust)
{
    // The stored rows first, then the extra ones, as one list.
    const std::int64_t stored = list.empty() ? 0 : store_.rowCount(list);
    const std::int64_t total = stored + std::int64_t(extra.size());
    const auto slice = [&](std::int64_t offset, std::int64_t count) {
        std::vector<std::string> rows;
        if (offset < stored)
            rows = store_.rows(list, offset, std::min(count, stored - offset));
        if (adjust)
            for (std::size_t i = 0; i < rows.size() && std::int64_t(i) < stored - offset; ++i)
                rows[i] = adjust(rows[i]);
        for (std::int64_t i = std::max(offset, stored); i < total && std::int64_t(rows.size()) < count; ++i)
            rows.push_back(extra[std::size_t(i - stored)]);
        return rows;
    };
    if (!request.queryValue(QStringLiteral("page")))
        return jsonText(listBody(slice(0, total), std::nullopt, total));
    const std::int64_t page = queryNumber(request, QStringLiteral("page"), 1);
    const std::int64_t perPage = queryNumber(request, QStringLiteral("per_page"), 500);
    if (page < 1 || perPage < 1 || perPage > kMaxPerPage)
        return message("\"page\" must be 1 or more and \"per_page\" between 1 and 5000.", 422);
    // A page past the end is empty; its offset is kept from overflowing.
    const std::int64_t offset = page - 1 > total / perPage ? total : (page - 1) * perPage;
    return jsonText(listBody(slice(offset, perPage), std::make_pair(page, perPage), total));
}

test::ScriptedReply LocalBackend::suspendedSales(const test::RecordedRequest &request) const
{
    const QString location = request.queryValue(QStringLiteral("location_id")).value_or(QString());
    Json rows = Json::array();
    for (const auto *sale : sync_->openSuspendedSales()) {
        const auto held = sale->row.find("location_id");
        const QString heldLocation = held != sale->row.end() && held->is_string()
            ? QString::fromStdString(held->get<std::string>())
            : QString();
        if (location.isEmpty() || heldLocation == location)
            rows.push_back(sale->row);
    }
    return ScriptedReply::json(Json{{"data", std::move(rows)}});
}

std::vector<std::string> LocalBackend::uploadedRows(int kind, std::int64_t seededIds) const
{
    std::vector<std::string> rows;
    for (const auto *record : sync_->current(test::SyncBackendFake::Kind(kind))) {
        // A record that names a sample row by its id changed that row; it is not a new one.
        if (seededIds > 0 && record->id >= 1 && record->id <= seededIds)
            continue;
        rows.push_back(record->row.dump());
    }
    return rows;
}

std::vector<std::string> LocalBackend::uploadedVariationRows() const
{
    // The sellable rows of the products devices created: one per row of each variation group,
    // carrying the product's own fields as the variation list does.
    std::vector<std::string> rows;
    const std::int64_t seeded = productCount();
    for (const auto &record : sync_->records(test::SyncBackendFake::Kind::product)) {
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
                         {"business_id", SampleBusiness::businessId},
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
    const auto rows = store_.rows(list, 0, 1);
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
    const std::int64_t count = store_.rowCount(kContacts);
    const auto rows = store_.rows(kContacts, 0, count);
    for (std::int64_t position = 0; position < std::int64_t(rows.size()); ++position) {
        Json row = Json::parse(rows[std::size_t(position)], nullptr, false);
        if (!row.is_object() || !row.contains("id") || QString::fromStdString(row["id"].dump()) != id)
            continue;
        for (const auto &[key, value] : changes.items()) {
            // The identity and the business stay the server's.
            if (key != "id" && key != "business_id" && !value.is_structured())
                row[key] = value;
        }
        store_.replaceRow(kContacts, position, row.dump());
        return ScriptedReply::json(Json{{"data", row}});
    }
    return message("Contact not found.", 404);
}

ScriptedReply LocalBackend::registers(const RecordedRequest &request)
{
    std::vector<std::string> rows;
    for (const auto &reg : shifts_->registers)
        rows.push_back(shifts_->objectOf(reg).dump());
    return list(std::string(), request, rows);
}

ReportBuilder::Sources LocalBackend::reportSources() const
{
    const auto rowsOf = [this](const std::string &list) {
        std::vector<Json> rows;
        for (const auto &text : store_.rows(list, 0, store_.rowCount(list))) {
            Json row = Json::parse(text, nullptr, false);
            if (row.is_object())
                rows.push_back(std::move(row));
        }
        return rows;
    };
    ReportBuilder::Sources sources{*sync_, *shifts_};
    sources.locations = rowsOf("connector/api/business-location");
    sources.users = rowsOf(kUsers);
    sources.taxes = rowsOf("connector/api/tax");
    sources.expenseCategories = rowsOf("connector/api/expense-categories");
    sources.contacts = rowsOf(kContacts);
    sources.productCount = productCount();
    // The day of this machine's clock: the back-end listens on loopback only, so the tills it
    // serves share that clock, and they date their sales in its local time.
    sources.today = QDate::currentDate();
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
        const auto details = store_.rows(kBusinessDetails, 0, 1);
        const Json business = details.empty() ? Json::object() : Json::parse(details.front(), nullptr, false);
        const Json currency = business.is_object() && business.contains("currency") && business["currency"].is_object()
            ? business["currency"]
            : Json::object();
        const auto precision = business.is_object() ? business.find("currency_precision") : Json::const_iterator();
        const Json out{{"code", currency.value("code", "")},
                       {"symbol", currency.value("symbol", "")},
                       {"precision", business.is_object() && precision != business.end() && precision->is_number_integer()
                                         ? precision->get<int>()
                                         : 2},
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
