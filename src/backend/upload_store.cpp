#include "backend/upload_store.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <map>
#include <cmath>
#include <limits>
#include <string_view>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;

const QString kBatchPath = QStringLiteral("connector/api/sync-manger");
const QString kReturnPath = QStringLiteral("connector/api/sell-return");
const QString kLookupPrefix = QStringLiteral("connector/api/sell/");
const QString kSnapshotPath = QStringLiteral("connector/api/inventory-snapshot");

std::optional<std::int64_t> wholeOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        bool ok = false;
        const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// An amount as the back-end writes it: text with at least four fraction digits. The digits the
// device sent are kept (a number in its shortest form), so that no rounding happens here.
Json decimalText(const Json &value)
{
    if (value.is_string())
        return value;
    if (!value.is_number())
        return nullptr;
    if (value.is_number_integer())
        return value.dump() + ".0000";
    std::string text = value.dump();
    if (text.find_first_of("eE") != std::string::npos)
        return text;
    const auto point = text.find('.');
    if (point == std::string::npos)
        return text + ".0000";
    const std::size_t fraction = text.size() - point - 1;
    if (fraction < 4)
        text.append(4 - fraction, '0');
    return text;
}

Json decimalText(double value)
{
    return decimalText(Json(value));
}

// What a device sends of a sale that is its own envelope or is kept elsewhere in the row.
constexpr const char *kSaleEnvelope[] = {"is_sync",        "sell_type",  "is_returned",
                                         "user_id",        "transaction_id", "return_parent_id"};
// A sale line's modifier lists, parallel: entry i of each is one chosen modifier.
constexpr const char *kModifierLists[] = {"modifier", "modifier_price", "modifier_quantity", "modifier_set_id"};
// A payment's note and references as a device sends them.
constexpr const char *kPaymentDetails[] = {"note",          "cheque_number",   "bank_account_number", "card_type",
                                           "transaction_no_1", "transaction_no_2", "transaction_no_3"};

// Whether an id a device names stays exact where a reader holds it as a double (a stored row
// with an id past the largest one given is set aside when the back-end starts).
bool idFits(const Json &value)
{
    const auto whole = wholeOf(value);
    if (whole)
        return *whole <= UploadStore::kLargestId && *whole >= -UploadStore::kLargestId;
    return !value.is_number() || std::fabs(value.get<double>()) <= double(UploadStore::kLargestId);
}

Json accepted(const Json &row)
{
    return Json{{"status_code", 200}, {"status", "success"}, {"sync_status", 0}, {"data", row}};
}

Json refusedRow(int statusCode, const QString &message, const QString &localId = QString())
{
    Json row{{"status_code", statusCode}, {"status", "error"}, {"sync_status", 2},
             {"message", message.toStdString()}};
    if (!localId.isEmpty())
        row["local_id"] = localId.toStdString();
    return row;
}

// Everything of an element that is not a list or an object, less the device's own flags.
Json scalarsOf(const Json &element, std::initializer_list<const char *> skipped)
{
    Json copy = Json::object();
    if (!element.is_object())
        return copy;
    for (const auto &[key, value] : element.items()) {
        if (value.is_structured())
            continue;
        bool skip = false;
        for (const char *name : skipped)
            skip = skip || key == name;
        if (!skip)
            copy[key] = value;
    }
    return copy;
}

} // namespace

// ---- Table ---------------------------------------------------------------------------------

const UploadStore::Stored *UploadStore::Table::find(const QString &localId) const
{
    const auto found = byLocalId.find(localId);
    return found == byLocalId.end() ? nullptr : &records[found->second];
}

UploadStore::Stored *UploadStore::Table::find(const QString &localId)
{
    const auto found = byLocalId.find(localId);
    return found == byLocalId.end() ? nullptr : &records[found->second];
}

UploadStore::Stored &UploadStore::Table::add(Stored record, bool byLocal)
{
    if (byLocal)
        byLocalId[record.localId] = records.size();
    records.push_back(std::move(record));
    index(records.size() - 1);
    changed.push_back(records.size() - 1);
    return records.back();
}

void UploadStore::Table::replace(std::size_t position, Stored record)
{
    unindex(position);
    records[position] = std::move(record);
    index(position);
}

namespace {

const std::vector<std::size_t> &positionsIn(const auto &index, const auto &key)
{
    static const std::vector<std::size_t> none;
    const auto found = index.find(key);
    return found == index.end() ? none : found->second;
}

// Positions are added in increasing order; one taken out keeps the others' order.
void insertPosition(std::vector<std::size_t> &positions, std::size_t position)
{
    positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
}

void erasePosition(auto &index, const auto &key, std::size_t position)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    auto &positions = found->second;
    positions.erase(std::remove(positions.begin(), positions.end(), position), positions.end());
    if (positions.empty())
        index.erase(found);
}

} // namespace

void UploadStore::Table::index(std::size_t position)
{
    const Stored &record = records[position];
    insertPosition(byId[record.id], position);
    const Json &invoice = member(record.row, "invoice_no");
    if (!invoice.is_null())
        insertPosition(byInvoice[textOf(invoice)], position);
    if (const auto parent = wholeOf(member(record.row, "return_parent_id")))
        insertPosition(byParent[*parent], position);
}

void UploadStore::Table::unindex(std::size_t position)
{
    const Stored &record = records[position];
    erasePosition(byId, record.id, position);
    const Json &invoice = member(record.row, "invoice_no");
    if (!invoice.is_null())
        erasePosition(byInvoice, textOf(invoice), position);
    if (const auto parent = wholeOf(member(record.row, "return_parent_id")))
        erasePosition(byParent, *parent, position);
}

const std::vector<std::size_t> &UploadStore::Table::withId(std::int64_t id) const
{
    return positionsIn(byId, id);
}

const std::vector<std::size_t> &UploadStore::Table::withInvoice(const QString &invoice) const
{
    return positionsIn(byInvoice, invoice);
}

const std::vector<std::size_t> &UploadStore::Table::returning(std::int64_t sale) const
{
    return positionsIn(byParent, sale);
}

std::vector<std::pair<UploadStore::Kind, std::size_t>> UploadStore::takeChanged()
{
    std::vector<std::pair<Kind, std::size_t>> all;
    for (const Kind kind : {Kind::sale, Kind::saleReturn, Kind::expense, Kind::customer, Kind::product}) {
        auto &positions = table(kind).changed;
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (const std::size_t position : positions)
            all.emplace_back(kind, position);
        positions.clear();
    }
    return all;
}

// ---- UploadStore -----------------------------------------------------------------------

UploadStore::UploadStore(LoopbackServer &backend)
{
    backend.on("POST", kBatchPath, [this](const Request &request) {
        return answer(Endpoint::batch, request, &UploadStore::handleBatch);
    });
    backend.on("POST", kReturnPath, [this](const Request &request) {
        return answer(Endpoint::sellReturn, request, &UploadStore::handleReturn);
    });
    backend.on("GET", kLookupPrefix + QLatin1Char('*'), [this](const Request &request) {
        return answer(Endpoint::sellLookup, request, &UploadStore::handleLookup);
    });
    backend.on("POST", kSnapshotPath, [this](const Request &request) {
        return answer(Endpoint::inventorySnapshot, request, &UploadStore::handleSnapshot);
    });
}

const UploadStore::Table &UploadStore::table(Kind kind) const
{
    switch (kind) {
    case Kind::sale: return sales_;
    case Kind::saleReturn: return returns_;
    case Kind::expense: return expenses_;
    case Kind::customer: return customers_;
    case Kind::product: return products_;
    }
    return sales_;
}

namespace {

// The highest server id a stored row holds (its own, its lines', payments' and variation rows'),
// leaving out any past the largest id given (a row an earlier version took from a device).
std::int64_t highestId(const Json &row)
{
    std::int64_t highest = 0;
    const auto take = [&highest](const Json &object) {
        if (!object.is_object())
            return;
        const auto id = object.find("id");
        if (id == object.end())
            return;
        const auto value = wholeOf(*id);
        if (value && *value <= UploadStore::kLargestId)
            highest = std::max(highest, *value);
    };
    take(row);
    if (!row.is_object())
        return highest;
    for (const char *key : {"sell_lines", "payment_lines", "product_variations"}) {
        const auto list = row.find(key);
        if (list == row.end() || !list->is_array())
            continue;
        for (const auto &element : *list) {
            take(element);
            const auto rows = element.is_object() ? element.find("variations") : element.end();
            if (element.is_object() && rows != element.end() && rows->is_array())
                for (const auto &nested : *rows)
                    take(nested);
        }
    }
    return highest;
}

} // namespace

void UploadStore::restore(Kind kind, Stored record)
{
    nextId_ = std::max(nextId_, highestId(record.row) + 1);
    Table &into = table(kind);
    const auto found = into.byLocalId.find(record.localId);
    if (found != into.byLocalId.end()) {
        into.replace(found->second, std::move(record));
        return;
    }
    into.add(std::move(record));
    // What was kept before is not a change to write again.
    into.changed.pop_back();
}

std::int64_t UploadStore::takeId()
{
    if (nextId_ > kLargestId)
        throw IdsExhausted();
    return nextId_++;
}

bool UploadStore::known(Kind kind, std::int64_t id) const
{
    if (id <= 0)
        return false;
    if (!knownId)
        return true;
    return knownId(kind, id) || !table(kind).withId(id).empty();
}

std::optional<Json> UploadStore::refusedCompletion(const Json &element, const QString &localId) const
{
    const auto resumed = wholeOf(member(element, "transaction_id"));
    if (!resumed || *resumed <= 0)
        return std::nullopt;
    const Stored *suspended = nullptr;
    const auto &sameId = sales_.withId(*resumed);
    for (const std::size_t position : sameId)
        if (wholeOf(member(sales_.records[position].row, "is_suspend")) == 1) {
            suspended = &sales_.records[position];
            break;
        }
    if (!suspended)
        return refusedRow(404, QStringLiteral("The suspended sale to complete was not found."), localId);
    const bool completed = std::any_of(sameId.begin(), sameId.end(), [&](std::size_t position) {
        return sales_.records[position].localId != suspended->localId;
    });
    if (completed)
        return refusedRow(409, QStringLiteral("This suspended sale was already completed on another till."),
                          localId);
    return std::nullopt;
}

bool UploadStore::updatesOwnVariations(std::int64_t product, const Json &groups) const
{
    // The ids the server gave the product's groups and rows, over every upload under its id.
    std::vector<std::int64_t> given;
    bool stored = false;
    for (const std::size_t position : products_.withId(product)) {
        const Stored &record = products_.records[position];
        stored = true;
        for (const auto &group : member(record.row, "product_variations")) {
            if (const auto id = wholeOf(member(group, "id")))
                given.push_back(*id);
            for (const auto &row : member(group, "variations"))
                if (const auto id = wholeOf(member(row, "id")))
                    given.push_back(*id);
        }
    }
    if (!stored)
        return true;
    const auto own = [&given](const Json &object) {
        const Json &id = member(object, "id");
        if (id.is_null())
            return true;
        const auto value = wholeOf(id);
        return value && std::find(given.begin(), given.end(), *value) != given.end();
    };
    for (const auto &group : groups) {
        if (!own(group))
            return false;
        for (const auto &row : member(group, "variations"))
            if (!own(row))
                return false;
    }
    return true;
}

void UploadStore::failNext(Endpoint endpoint, Fault fault)
{
    faults_[endpoint].push_back(std::move(fault));
}

std::size_t UploadStore::pendingFaults(Endpoint endpoint) const
{
    const auto found = faults_.find(endpoint);
    return found == faults_.end() ? 0 : found->second.size();
}

int UploadStore::received(Endpoint endpoint) const
{
    const auto found = received_.find(endpoint);
    return found == received_.end() ? 0 : found->second;
}

UploadStore::Fault UploadStore::takeFault(Endpoint endpoint)
{
    auto &queue = faults_[endpoint];
    if (queue.empty())
        return {};
    Fault fault = std::move(queue.front());
    queue.pop_front();
    return fault;
}

Response UploadStore::answer(Endpoint endpoint, const Request &request, Handle handle)
{
    ++received_[endpoint];
    if (onReceived)
        onReceived(endpoint, request);
    const Fault fault = takeFault(endpoint);
    switch (fault.kind) {
    case FaultKind::unauthorized:
        return Response::json({{"message", "Unauthenticated."}}, 401);
    case FaultKind::rejection:
        return Response::json(refusedRow(422, fault.message.isEmpty() ? QStringLiteral("Refused.") : fault.message),
                                   fault.httpStatus);
    case FaultKind::serverError:
    case FaultKind::timeOut:
        if (!fault.commit)
            return fault.kind == FaultKind::timeOut ? Response::never()
                                                    : Response::json({{"message", "Server Error"}}, 500);
        break;
    default:
        break;
    }

    Answer result = (this->*handle)(request, fault);
    if (fault.kind == FaultKind::duplicateDelivery) {
        ++received_[endpoint];
        if (onReceived)
            onReceived(endpoint, request);
        result = (this->*handle)(request, fault);
    }
    if (onCommitted)
        onCommitted(endpoint);

    switch (fault.kind) {
    case FaultKind::lostReply:
        return Response::json(result.body, result.status).cutOffAfterStart();
    case FaultKind::serverError:
        return Response::json({{"message", "Server Error"}}, 500);
    case FaultKind::timeOut:
        return Response::never();
    default:
        return Response::json(result.body, result.status);
    }
}

Json UploadStore::storeIn(Table &table, const Json &element, Json (UploadStore::*makeRow)(const Json &),
                              bool customers)
{
    const QString localId = textOf(member(element, "local_id"));
    if (localId.isEmpty())
        return refusedRow(422, QStringLiteral("The local_id field is required."));
    if (Stored *known = table.find(localId)) {
        ++known->deliveries;
        table.changedAt(std::size_t(known - table.records.data()));
        if (duplicatePolicy_ == DuplicatePolicy::acknowledgeExisting)
            return accepted(known->row);
        Json row{{"status_code", customers ? 200 : 409}, {"status", "error"}, {"sync_status", 1},
                 {"message", "Already stored."}, {"local_id", localId.toStdString()}};
        return row;
    }
    if (&table == &sales_) {
        if (auto refused = refusedCompletion(element, localId))
            return std::move(*refused);
    }
    refusal_.reset();
    Json row = (this->*makeRow)(element);
    if (row.is_null()) {
        if (refusal_)
            return std::exchange(refusal_, std::nullopt).value();
        return refusedRow(422, QStringLiteral("The given data was invalid."), localId);
    }
    const std::int64_t id = row["id"].get<std::int64_t>();
    table.add(Stored{id, localId, row, 1});
    return accepted(row);
}

UploadStore::Answer UploadStore::handleBatch(const Request &request, const Fault &fault)
{
    const Json body = request.json();
    if (!body.is_object())
        return {422, Json{{"message", "The given data was invalid."}}};

    // Customers and products first, so that a sale of the same batch finds their server ids.
    Json customerRows = Json::array();
    for (const auto &element : member(body, "add_customer_requests"))
        customerRows.push_back(storeIn(customers_, element, &UploadStore::customerRow, true));
    Json productRows = Json::array();
    for (const auto &element : member(body, "product_requests"))
        productRows.push_back(storeIn(products_, element, &UploadStore::productRow, false));
    Json expenseRows = Json::array();
    for (const auto &element : member(body, "expense_requests"))
        expenseRows.push_back(storeIn(expenses_, element, &UploadStore::expenseRow, false));
    Json saleRows = Json::array();
    for (const auto &group : member(body, "sell_requests")) {
        for (const auto &element : member(group, "sells"))
            saleRows.push_back(storeIn(sales_, element, &UploadStore::saleRow, false));
    }

    if (fault.kind == FaultKind::partialAcknowledgement) {
        for (Json *rows : {&saleRows, &expenseRows, &customerRows, &productRows}) {
            while (rows->size() > std::size_t(std::max(fault.acknowledged, 0)))
                rows->erase(rows->size() - 1);
        }
    }
    Json data = Json::object();
    data["sell_requests"] = std::move(saleRows);
    data["sell_returns_request"] = Json::array();
    data["expense_requests"] = std::move(expenseRows);
    data["add_customer_requests"] = std::move(customerRows);
    data["product_requests"] = std::move(productRows);
    return {200, Json{{"data", std::move(data)}}};
}

std::int64_t UploadStore::plantSale(const Json &element)
{
    const Json row = saleRow(element);
    if (row.is_null())
        return 0;
    Stored planted{row["id"].get<std::int64_t>(), textOf(member(element, "local_id")), row, 0};
    // A twin stays out of the local-id index: the first one keeps answering duplicates.
    const bool twin = sales_.find(planted.localId) != nullptr;
    return sales_.add(std::move(planted), !twin).id;
}

std::vector<const UploadStore::Stored *> UploadStore::current(Kind kind) const
{
    const auto &all = records(kind);
    // The sale that completed a suspended one is the transaction now, whichever of the two was
    // stored (or read back from a file) last.
    const auto suspended = [&all](std::size_t i) { return wholeOf(member(all[i].row, "is_suspend")) == 1; };
    std::map<std::int64_t, std::size_t> latest;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto [found, added] = latest.emplace(all[i].id, i);
        if (!added && !(suspended(i) && !suspended(found->second)))
            found->second = i;
    }
    std::vector<const Stored *> now;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (latest[all[i].id] == i)
            now.push_back(&all[i]);
    return now;
}

std::vector<const UploadStore::Stored *> UploadStore::openSuspendedSales() const
{
    std::vector<const Stored *> open;
    for (const Stored &sale : sales_.records) {
        if (wholeOf(member(sale.row, "is_suspend")) != 1)
            continue;
        const auto &sameId = sales_.withId(sale.id);
        const bool completed = std::any_of(sameId.begin(), sameId.end(), [&](std::size_t position) {
            return sales_.records[position].localId != sale.localId;
        });
        if (!completed)
            open.push_back(&sale);
    }
    return open;
}

QString UploadStore::resolvedContact(const Json &contact) const
{
    const QString text = textOf(contact);
    if (const Stored *customer = customers_.find(text))
        return QString::number(customer->id);
    return text;
}

QString UploadStore::resolvedProduct(const Json &product) const
{
    const QString text = textOf(product);
    if (const Stored *stored = products_.find(text))
        return QString::number(stored->id);
    return text;
}

Json UploadStore::saleRow(const Json &element)
{
    const QString invoice = textOf(member(element, "invoice_no"));
    if (invoice.isEmpty())
        return nullptr;
    const auto resumed = wholeOf(member(element, "transaction_id"));
    Json row = Json::object();
    // Only the id of a suspended sale of this business that this sale completes (see
    // refusedCompletion); any other sale gets an id of the server's own.
    row["id"] = resumed && *resumed > 0 ? *resumed : takeId();
    row["type"] = "sell";
    row["invoice_no"] = invoice.toStdString();
    row["local_id"] = textOf(member(element, "local_id")).toStdString();
    row["contact_id"] = resolvedContact(member(element, "contact_id")).toStdString();
    const QString location = textOf(member(element, "location_id"));
    row["location_id"] = location.isEmpty() ? Json() : Json(location.toStdString());
    const QString status = textOf(member(element, "status"));
    row["status"] = status.isEmpty() ? "final" : status.toStdString();
    // A suspended sale is held as such until a sale completes it (see openSuspendedSales).
    const Json &suspend = member(element, "is_suspend");
    if ((suspend.is_boolean() && suspend.get<bool>()) || wholeOf(suspend) == 1)
        row["is_suspend"] = 1;
    row["final_total"] = decimalText(member(element, "final_total"));
    row["transaction_date"] = member(element, "transaction_date");
    // The sale's own discount and shipping, kept as the back-end keeps them (only when sent).
    for (const char *key : {"discount_type", "discount_amount", "shipping_charges"}) {
        const Json &value = member(element, key);
        if (!value.is_null())
            row[key] = std::string_view(key) == "discount_type" ? value : decimalText(value);
    }

    // Everything else the device sent of the sale is kept as sent and served back under the
    // key its reader takes: the sale note as "additional_notes", a flag as 1 or 0. The device's
    // own envelope ("is_sync", "sell_type", ...), the sale it completes ("transaction_id") and
    // what the row above holds already are not copied.
    for (const auto &[key, value] : element.items()) {
        if (value.is_structured() || value.is_null() || row.contains(key)
            || std::find(std::begin(kSaleEnvelope), std::end(kSaleEnvelope), key) != std::end(kSaleEnvelope))
            continue;
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "_id") == 0 && !idFits(value))
            continue;
        if (key == "sale_note")
            row["additional_notes"] = value;
        else if (value.is_boolean())
            row[key] = value.get<bool>() ? 1 : 0;
        else
            row[key] = value;
    }

    Json lines = Json::array();
    for (const auto &line : member(element, "products")) {
        const Json &unitPrice = member(line, "unit_price");
        const Json &incTax = member(line, "unit_price_inc_tax");
        const Json &discount = member(line, "discount_amount");
        const Json &discountType = member(line, "discount_type");
        Json server = Json::object();
        server["id"] = takeId();
        server["product_id"] = resolvedProduct(member(line, "product_id")).toStdString();
        server["variation_id"] = member(line, "variation_id");
        server["quantity"] = decimalText(member(line, "quantity"));
        server["quantity_returned"] = "0.0000";
        server["unit_price_before_discount"] = decimalText(unitPrice);
        server["unit_price"] = decimalText(unitPrice);
        server["unit_price_inc_tax"] = decimalText(incTax.is_null() ? unitPrice : incTax);
        server["line_discount_amount"] = discount.is_null() ? Json("0.0000") : decimalText(discount);
        server["line_discount_type"] = discountType.is_null() ? Json("fixed") : discountType;
        server["tax_id"] = member(line, "tax_rate_id");
        server["sub_unit_id"] = member(line, "sub_unit_id");
        server["children_type"] = member(line, "children_type").is_null() ? Json("") : member(line, "children_type");
        // The line note under the key the device reads it from, and the chosen modifiers with
        // their prices, quantities and sets as the device listed them.
        if (!member(line, "note").is_null())
            server["sell_line_note"] = member(line, "note");
        for (const char *key : kModifierLists) {
            const Json &list = member(line, key);
            if (!list.is_array())
                continue;
            Json texts = Json::array();
            for (const auto &entry : list)
                texts.push_back(entry.is_string() ? entry : Json(textOf(entry).toStdString()));
            server[key] = std::move(texts);
        }
        lines.push_back(std::move(server));
    }
    row["sell_lines"] = std::move(lines);

    Json payments = Json::array();
    for (const auto &payment : member(element, "payments")) {
        Json server{{"id", takeId()},
                    {"amount", decimalText(member(payment, "amount"))},
                    {"method", member(payment, "method")},
                    {"account_id", member(payment, "account_id")},
                    {"is_return", 0}};
        // The payment's note and references; a card's number and holder are never kept here.
        for (const char *key : kPaymentDetails)
            if (const Json &value = member(payment, key); value.is_string())
                server[key] = value;
        payments.push_back(std::move(server));
    }
    const auto change = numberOf(member(element, "change_return"));
    if (change && *change > 0) {
        payments.push_back({{"id", takeId()},
                            {"amount", decimalText(member(element, "change_return"))},
                            {"method", "cash"},
                            {"account_id", nullptr},
                            {"is_return", 1}});
    }
    row["payment_lines"] = std::move(payments);
    return row;
}

Json UploadStore::customerRow(const Json &element)
{
    Json row = scalarsOf(element, {"synced"});
    // A customer the business holds keeps its id (the device sends a change of it); any other
    // id a device sends is not the server's, and the customer is a new one.
    const auto sent = wholeOf(member(element, "id"));
    row["id"] = sent && known(Kind::customer, *sent) ? *sent : takeId();
    return row;
}

Json UploadStore::expenseRow(const Json &element)
{
    if (!element.is_object())
        return nullptr;
    Json row = element;
    row["id"] = takeId();
    return row;
}

Json UploadStore::productRow(const Json &element)
{
    if (textOf(member(element, "name")).isEmpty())
        return nullptr;
    Json row = scalarsOf(element, {"is_update", "stock", "model_id", "isSynced"});
    const bool update = member(element, "is_update") == true;
    const auto sent = wholeOf(member(element, "id"));
    if (update && (!sent || !known(Kind::product, *sent))) {
        refusal_ = refusedRow(404, QStringLiteral("The product to change was not found."),
                              textOf(member(element, "local_id")));
        return nullptr;
    }
    if (update && knownId && !updatesOwnVariations(*sent, member(element, "product_variations"))) {
        refusal_ = refusedRow(422, QStringLiteral("A variation of the change is not one of the product's."),
                              textOf(member(element, "local_id")));
        return nullptr;
    }
    const std::int64_t id = update ? *sent : takeId();
    row["id"] = id;
    const std::string productId = std::to_string(id);
    if (update && member(element, "product_variations").is_array()) {
        row["product_variations"] = member(element, "product_variations");
        return row;
    }
    // A new product: the back-end makes its rows, one per local row sent (one when none was).
    Json groups = Json::array();
    Json sentGroups = member(element, "product_variations");
    if (!sentGroups.is_array() || sentGroups.empty())
        sentGroups = Json::array({Json{{"local_id", nullptr}, {"variations", Json::array({Json::object()})}}});
    for (const auto &sentGroup : sentGroups) {
        const std::int64_t groupId = takeId();
        Json rows = Json::array();
        Json sentRows = member(sentGroup, "variations");
        if (!sentRows.is_array() || sentRows.empty())
            sentRows = Json::array({Json::object()});
        for (const auto &sentRow : sentRows) {
            Json server = Json::object();
            server["id"] = takeId();
            server["name"] = "DUMMY";
            server["product_id"] = productId;
            server["sub_sku"] = member(element, "sku");
            server["product_variation_id"] = std::to_string(groupId);
            server["default_purchase_price"] = member(element, "single_dpp");
            server["dpp_inc_tax"] = member(element, "single_dpp_inc_tax");
            server["profit_percent"] = member(element, "profit_percent");
            server["default_sell_price"] = member(element, "single_dsp");
            server["sell_price_inc_tax"] = member(element, "single_dsp_inc_tax");
            server["local_id"] = member(sentRow, "local_id");
            rows.push_back(std::move(server));
        }
        groups.push_back({{"id", std::to_string(groupId)},
                          {"name", "DUMMY"},
                          {"product_id", productId},
                          {"is_dummy", "1"},
                          {"local_id", member(sentGroup, "local_id")},
                          {"variations", std::move(rows)}});
    }
    row["product_variations"] = std::move(groups);
    return row;
}

std::optional<QString> UploadStore::refusedRefund(const Stored &sale, const Json &lines, int places,
                                                      backend::Exact refundedBefore, Json &refund)
{
    using backend::Exact;
    // What the returned units were paid for, by the till's rule: each line's rounded amount
    // shared out over its units, and what came off the whole sale (its invoice discount, reward
    // points) shared over the value returned of the sale, both so that all of the sale's
    // returns together give back exactly what was paid.
    std::map<std::int64_t, Exact> returning;
    for (const auto &line : lines)
        returning[wholeOf(member(line, "sell_line_id")).value_or(-1)] += Exact::orZero(member(line, "quantity"));
    Exact linesTotal, before, after;
    for (const auto &soldLine : member(sale.row, "sell_lines")) {
        // A line goes back with the modifiers chosen on it.
        const Exact sold = backend::lineAmounts(soldLine, places).sold;
        const Exact amount = backend::totalWithModifiers(soldLine, places);
        const Exact earlier = Exact::orZero(member(soldLine, "quantity_returned"));
        const auto found = returning.find(wholeOf(member(soldLine, "id")).value_or(-1));
        const Exact now = found == returning.end() ? Exact() : found->second;
        linesTotal += amount;
        before += backend::returnedShare(amount, sold, Exact(), earlier, places);
        after += backend::returnedShare(amount, sold, Exact(), earlier + now, places);
    }
    Exact adjustment;
    if (const auto paid = Exact::of(member(sale.row, "final_total")))
        adjustment = linesTotal + Exact::orZero(member(sale.row, "shipping_charges")).rounded(places)
            - paid->rounded(places);
    const Exact share = backend::paidFor(after, linesTotal, adjustment, places)
        - backend::paidFor(before, linesTotal, adjustment, places);
    // And never more than came in for the sale (its payments less the change given) less what
    // its earlier returns gave back: a sale paid in part gives back at most what was paid.
    Exact paidIn;
    for (const auto &payment : member(sale.row, "payment_lines")) {
        const Exact amount = Exact::orZero(member(payment, "amount")).rounded(places);
        paidIn += textOf(member(payment, "is_return")) == QLatin1String("1") ? -amount : amount;
    }
    const Exact left = std::max(Exact(), paidIn - refundedBefore);
    const Exact refundable = std::min(share, left);
    // Without an amount the refund is what the units were paid for.
    const auto asked = refund.is_null() ? std::optional<Exact>(refundable) : Exact::of(refund);
    if (!asked || *asked < Exact())
        return QStringLiteral("The refund must be an amount of 0 or more.");
    const Exact paid = asked->rounded(places);
    if (paid > share)
        return QStringLiteral("The refund exceeds what the returned items were paid for (%1).")
            .arg(QString::fromStdString(share.text(places)));
    if (paid > left)
        return QStringLiteral("The refund exceeds what was paid for the sale and not yet refunded (%1).")
            .arg(QString::fromStdString(left.text(places)));
    refund = paid.text(4);
    return std::nullopt;
}

UploadStore::Answer UploadStore::handleReturn(const Request &request, const Fault &)
{
    const Json body = request.json();
    if (!body.is_object())
        return {422, Json{{"message", "The given data was invalid."}}};
    const QString localId = textOf(member(body, "local_id"));
    if (localId.isEmpty())
        return {200, refusedRow(422, QStringLiteral("The local_id field is required."))};
    if (Stored *known = returns_.find(localId)) {
        ++known->deliveries;
        returns_.changedAt(std::size_t(known - returns_.records.data()));
        if (duplicatePolicy_ == DuplicatePolicy::acknowledgeExisting)
            return {200, accepted(known->row)};
        return {200, Json{{"status_code", 409}, {"status", "error"}, {"sync_status", 1},
                          {"message", "Already stored."}, {"local_id", localId.toStdString()}}};
    }

    const auto parentId = wholeOf(member(body, "transaction_id"));
    // The latest record under the id (a sale that completed a suspended one).
    Stored *parent = nullptr;
    if (parentId && !sales_.withId(*parentId).empty())
        parent = &sales_.records[sales_.withId(*parentId).back()];
    if (!parent)
        return {200, refusedRow(404, QStringLiteral("The sale to return was not found."))};
    // Only a completed sale is returned: a suspended sale, a draft or a quotation was never paid.
    const Json &suspended = member(parent->row, "is_suspend");
    if (textOf(member(parent->row, "status")) != QLatin1String("final")
        || (suspended.is_boolean() && suspended.get<bool>()) || wholeOf(suspended) == 1)
        return {200, refusedRow(422, QStringLiteral("Only a completed sale can be returned."))};
    const Json &lines = member(body, "products");
    if (!lines.is_array() || lines.empty())
        return {200, refusedRow(422, QStringLiteral("A return needs at least one line."))};

    // Check every line before writing any, so that a refused return changes nothing.
    std::map<std::int64_t, double> returning;
    for (const auto &line : lines) {
        const auto lineId = wholeOf(member(line, "sell_line_id"));
        const auto quantity = numberOf(member(line, "quantity"));
        const Json *sold = nullptr;
        for (const auto &soldLine : parent->row["sell_lines"]) {
            if (lineId && wholeOf(soldLine["id"]) == lineId)
                sold = &soldLine;
        }
        if (!sold)
            return {200, refusedRow(422, QStringLiteral("A returned line is not on the sale."))};
        if (!quantity || *quantity <= 0)
            return {200, refusedRow(422, QStringLiteral("A returned quantity must be above 0."))};
        returning[*lineId] += *quantity;
        const double left = numberOf((*sold)["quantity"]).value_or(0)
            - numberOf((*sold)["quantity_returned"]).value_or(0);
        if (returning[*lineId] > left + 1e-9)
            return {200, refusedRow(422, QStringLiteral("The quantity to return exceeds what was sold."))};
    }
    Json refund = member(body, "final_total");
    if (refundPlaces_) {
        const int places = refundPlaces_();
        backend::Exact refunded;
        for (const auto &earlier : returns_.records)
            if (wholeOf(member(earlier.row, "return_parent_id")) == parent->id)
                refunded += backend::Exact::orZero(member(earlier.row, "final_total")).rounded(places);
        if (const auto refused = refusedRefund(*parent, lines, places, refunded, refund))
            return {200, refusedRow(422, *refused)};
    }
    for (auto &soldLine : parent->row["sell_lines"]) {
        const auto found = returning.find(wholeOf(soldLine["id"]).value_or(-1));
        if (found != returning.end())
            soldLine["quantity_returned"] =
                decimalText(numberOf(soldLine["quantity_returned"]).value_or(0) + found->second);
    }
    sales_.changedAt(std::size_t(parent - sales_.records.data()));

    const std::int64_t id = takeId();
    Json row = Json::object();
    row["id"] = id;
    row["type"] = "sell_return";
    row["local_id"] = localId.toStdString();
    row["return_parent_id"] = parent->id;
    const QString location = textOf(member(body, "location_id"));
    row["location_id"] = location.isEmpty() ? parent->row["location_id"] : Json(location.toStdString());
    row["invoice_no"] = "CN-" + std::to_string(id);
    row["status"] = "final";
    row["final_total"] = decimalText(refund);
    if (!member(body, "transaction_date").is_null())
        row["transaction_date"] = member(body, "transaction_date");
    // The share of the sale's discount the return carries and the customer's name, as the
    // till sent them, so that every till prints the return as the one that made it.
    if (const Json &discount = member(body, "discount_amount"); !discount.is_null())
        row["discount_amount"] = decimalText(discount);
    for (const char *key : {"discount_type", "customer_name"})
        if (const Json &value = member(body, key); value.is_string())
            row[key] = value;
    Json returnLines = Json::array();
    for (const auto &line : lines) {
        Json returned{{"sell_line_id", member(line, "sell_line_id")},
                      {"quantity", decimalText(member(line, "quantity"))}};
        // The item and the unit price it was given back at.
        if (const Json &price = member(line, "unit_price_inc_tax"); !price.is_null())
            returned["unit_price_inc_tax"] = decimalText(price);
        for (const char *key : {"product_id", "variation_id"})
            if (const Json &value = member(line, key); !value.is_null() && !value.is_structured() && idFits(value))
                returned[key] = textOf(value).toStdString();
        returnLines.push_back(std::move(returned));
    }
    row["return_lines"] = std::move(returnLines);
    returns_.add(Stored{id, localId, row, 1});
    return {200, accepted(row)};
}

UploadStore::Answer UploadStore::handleLookup(const Request &request, const Fault &)
{
    const QString invoice = QUrl::fromPercentEncoding(request.path.mid(kLookupPrefix.size()).toUtf8());
    Json rows = Json::array();
    for (const std::size_t position : sales_.withInvoice(invoice)) {
        const Stored &sale = sales_.records[position];
        rows.push_back(sale.row);
        for (const std::size_t back : returns_.returning(sale.id))
            rows.push_back(returns_.records[back].row);
    }
    return {200, Json{{"data", std::move(rows)}}};
}

UploadStore::Answer UploadStore::handleSnapshot(const Request &request, const Fault &)
{
    const Json body = request.json();
    if (!body.is_object())
        return {422, Json{{"message", "The given data was invalid."}}};
    std::map<QString, QString> productOf;
    Json stocks = Json::array();
    for (const auto &variation : member(body, "variations")) {
        const QString variationId = textOf(member(variation, "variation_id"));
        const QString productId = textOf(member(variation, "product_id"));
        productOf[variationId] = productId;
        const auto stock = stocks_.find(variationId);
        stocks.push_back({{"variation_id", variationId.toStdString()},
                          {"product_id", productId.toStdString()},
                          {"quantity_scaled", std::to_string(stock == stocks_.end() ? 0 : stock->second)}});
    }
    Json invoices = Json::array();
    for (const auto &invoice : member(body, "invoices")) {
        const QString invoiceNo = textOf(member(invoice, "invoice_no"));
        // The last sale stored under the number.
        const auto &withNumber = sales_.withInvoice(invoiceNo);
        const Stored *sale = withNumber.empty() ? nullptr : &sales_.records[withNumber.back()];
        Json row{{"invoice_no", invoiceNo.toStdString()},
                 {"status", sale ? "included" : "absent"},
                 {"fingerprint", member(invoice, "fingerprint")}};
        if (sale) {
            std::map<QString, std::int64_t> effects;
            for (const auto &line : sale->row["sell_lines"]) {
                const QString variationId = textOf(line["variation_id"]);
                if (!productOf.count(variationId))
                    continue;
                // Quantities are bounded when they arrive; the sum still stops at the end of the
                // range rather than wrapping.
                const double quantity = std::clamp(numberOf(line["quantity"]).value_or(0), -1e14, 1e14);
                std::int64_t &total = effects[variationId];
                if (__builtin_add_overflow(total, std::llround(quantity * 10000), &total))
                    total = quantity > 0 ? std::numeric_limits<std::int64_t>::max()
                                         : std::numeric_limits<std::int64_t>::min();
            }
            Json effectRows = Json::array();
            for (const auto &[variationId, scaled] : effects) {
                if (scaled > 0)
                    effectRows.push_back({{"variation_id", variationId.toStdString()},
                                          {"product_id", productOf[variationId].toStdString()},
                                          {"quantity_scaled", std::to_string(scaled)}});
            }
            row["stock_effects"] = std::move(effectRows);
        }
        invoices.push_back(std::move(row));
    }
    const QByteArray nonce = QByteArray::fromStdString(textOf(member(body, "request_nonce")).toStdString());
    Json reply = Json::object();
    reply["protocol_version"] = 1;
    reply["business_id"] = businessId_.toStdString();
    reply["location_id"] = member(body, "location_id");
    reply["request_nonce"] = member(body, "request_nonce");
    reply["snapshot_id"] = QCryptographicHash::hash(nonce, QCryptographicHash::Sha256).toHex().toStdString();
    reply["stocks"] = std::move(stocks);
    reply["invoices"] = std::move(invoices);
    return {200, std::move(reply)};
}

} // namespace quillomar::backend
