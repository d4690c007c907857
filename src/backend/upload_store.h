#pragma once

// The back-end's store of uploads, answering the upload paths (routes(): the back-end's routing
// table takes them from there): it stores what it accepts, gives server ids and answers the
// look-up of a sale with the row it stored. (The tests' SyncBackendFake, in tests/support, makes
// it fail as a network and a server fail.)
//
// Paths it answers:
// - POST "connector/api/sync-manger": the batch. Every sale element (under "sell_requests",
//   "sells"), expense, customer and product is stored once per "local_id"; a second delivery of
//   a known local id stores nothing and is answered as the duplicate policy says. The reply is
//   {"data": {"sell_requests": [...], "sell_returns_request": [], "expense_requests": [...],
//   "add_customer_requests": [...], "product_requests": [...]}}, one row per element in the
//   order received; an accepted row has "status_code" 200, "status" "success", "sync_status" 0
//   and the stored record under "data" (for sales and returns with "type", "id", "local_id",
//   "location_id", "invoice_no", "status" and "final_total").
//   A record the store cannot take (see checkRecords, a product change it does not hold, a
//   second completion of a suspended sale) gets, in its place, a refused row ("status_code"
//   4xx, "status" "error", "sync_status" 2, a "message" with the reason and its "local_id"):
//   nothing of it is stored, and the batch's other records are.
//   A suspended sale ("is_suspend" 1) keeps "is_suspend" 1 in its row.
//   A sale's own "discount_type", "discount_amount" and "shipping_charges" are kept in its row
//   when sent, and a return's "transaction_date" in the return's row.
// - POST "connector/api/sell-return": one return (its "local_id" is the device's model id).
//   Stored once per local id, checked against the sale it returns ("transaction_id"): the sale
//   must be a completed one ("status" "final", not suspended), every line must name a line of
//   that sale ("sell_line_id") and stay within what is still returnable. A return that does not pass is answered with HTTP 200 and a definite rejection
//   (a single row with a 4xx "status_code", "status" "error", "sync_status" 2, a "message" and
//   no "data"), and nothing is stored. An accepted return raises the sale lines'
//   "quantity_returned".
// - GET "connector/api/sell/<invoice>": {"data": rows}: the stored sale with that invoice number
//   (its row: "id", "type" "sell", "invoice_no", "local_id", "contact_id", "location_id",
//   "status", "final_total", "sell_lines" with "quantity_returned", "payment_lines" with a
//   change row), followed by one "type" "sell_return" row per return stored against it (with
//   "return_parent_id"). Amounts and quantities come back as texts with four decimals, as the
//   back-end writes them. An unknown invoice gives an empty list.
// - POST "connector/api/inventory-snapshot": echoes business, branch and nonce; every requested
//   variation gets its stock (setStock, else 0); every requested invoice is "included" when a
//   sale with that invoice number is stored (its effects: the quantities of its lines per
//   requested variation), else "absent".

#include "backend/exact_amount.h"
#include "backend/loopback_server.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar::backend {

class UploadStore {
public:
    enum class Endpoint { batch, sellReturn, sellLookup, inventorySnapshot };
    // The kinds of record the store keeps, for a program that keeps them across restarts.
    enum class Kind { sale, saleReturn, expense, customer, product };

    // How a second delivery of a known local id is answered (it is never stored again).
    enum class DuplicatePolicy {
        // An accepted row describing the record stored the first time (same server id).
        acknowledgeExisting,
        // An error row ("status_code" 409, "status" "error", "sync_status" 1, the "local_id"),
        // so that the device must find the record by looking it up. For customers the row is
        // the back-end's "already known" answer ("status_code" 200, "status" "error",
        // "sync_status" 1, the "local_id").
        refuse,
    };

    // One stored record: the server id, the device's local id, the server's row as the
    // look-ups and acknowledgements show it, and how many times the device delivered it.
    struct Stored {
        std::int64_t id = 0;
        QString localId;
        nlohmann::ordered_json row;
        int deliveries = 0;
    };

    // A path the store answers, and its endpoint.
    struct Route {
        QByteArray method;
        QString path;
        Endpoint endpoint;
    };
    // Every path the store answers, each once (a path ending in "*" stands for every path that
    // begins with what precedes it): a server that routes requests to the store takes them
    // from here.
    static const std::vector<Route> &routes();

    UploadStore() = default;
    virtual ~UploadStore() = default;

    // Answers one request to an endpoint: handles it, tells onCommitted, replies.
    virtual Response answer(Endpoint endpoint, const Request &request);

    void setDuplicatePolicy(DuplicatePolicy policy) { duplicatePolicy_ = policy; }
    // The business id the inventory snapshot echoes ("1" unless set).
    void setBusinessId(QString businessId) { businessId_ = std::move(businessId); }
    // Checks each return's refund against the sale in a currency of `places` decimals: a refund
    // above what the returned units were paid for (each line's amount shared out by the rule
    // for returns in parts), or above what the sale's payments leave after its earlier refunds,
    // is refused, and the refund is kept in those places. Off unless set.
    void checkRefunds(int places)
    {
        refundPlaces_ = [places] { return places; };
    }
    // The same, with the places asked for at each return (the business may be new).
    void checkRefunds(std::function<int()> places) { refundPlaces_ = std::move(places); }
    // Why a new record of a batch cannot be taken (its shape, a figure past what the arithmetic
    // holds, ...), or nothing: a record refused is answered with a refused row in its place,
    // and the batch's other records are stored. A record already stored under its local id is
    // answered as before. Every record is taken unless set.
    using RecordCheck = std::function<std::optional<QString>(Kind kind, const nlohmann::ordered_json &element)>;
    void checkRecords(RecordCheck check) { checkRecord_ = std::move(check); }
    // The stock of a variation in ten-thousandths, as the inventory snapshot reports it.
    void setStock(const QString &variationId, std::int64_t scaled) { stocks_[variationId] = scaled; }

    // Called after a request's writes were made and before its reply leaves (also when the
    // reply is then lost, refused or held back): the moment a crash test kills the device.
    std::function<void(Endpoint)> onCommitted;

    const std::vector<Stored> &records(Kind kind) const { return table(kind).records; }
    // Puts back a record kept from an earlier run, as it was (same server id and local id).
    void restore(Kind kind, Stored record);
    // The next server id to give; kept with the records so that ids never repeat.
    std::int64_t nextId() const { return nextId_; }
    void setNextId(std::int64_t id) { nextId_ = std::min(std::max(id, nextId_), kLargestId + 1); }
    // The largest server id given: every id stays exact where a reader holds numbers as doubles.
    // Once it was given, a request that needs a new id fails (IdsExhausted) and stores nothing.
    static constexpr std::int64_t kLargestId = (std::int64_t(1) << 53) - 1;
    struct IdsExhausted : std::runtime_error {
        IdsExhausted() : std::runtime_error("No server ids are left.") {}
    };
    // Whether an id a device sent names a customer or a product the business holds outside
    // the uploads (its own catalogue or customer list). Every id the server stores is its own: a
    // device's id is taken only for a record of the same business (an upload under that id, or
    // one this says is there); another one gets a new id (a customer) or is refused (a product
    // update). Without it, every id a device sends is taken as known.
    std::function<bool(Kind, std::int64_t)> knownId;

    const std::vector<Stored> &sales() const { return sales_.records; }
    const std::vector<Stored> &returns() const { return returns_.records; }
    const std::vector<Stored> &expenses() const { return expenses_.records; }
    const std::vector<Stored> &customers() const { return customers_.records; }
    const std::vector<Stored> &products() const { return products_.records; }
    const Stored *sale(const QString &localId) const { return sales_.find(localId); }
    const Stored *saleReturn(const QString &localId) const { return returns_.find(localId); }
    const Stored *customer(const QString &localId) const { return customers_.find(localId); }
    const Stored *product(const QString &localId) const { return products_.find(localId); }
    const Stored *expense(const QString &localId) const { return expenses_.find(localId); }
    // The sales stored as suspended ("is_suspend" 1 in their row) that no sale completed yet,
    // in the order stored. A sale completes a suspended one by naming its id as its
    // "transaction_id", and is then stored under that same id. A sale that names an id that is
    // not a suspended sale of the business, or one another sale completed already, is refused
    // (a "status_code" 404 or 409 row, "sync_status" 2, with its "message" and "local_id"):
    // the device keeps it, and the first completion stays.
    std::vector<const Stored *> openSuspendedSales() const;
    // Whether a stored sale row takes stock: a final sale, a suspended one included (it is
    // stored final, its goods set aside for the customer who comes back to pay), but not a
    // draft or a quotation. What took it is counted once per transaction: the sale that
    // completes a suspended one takes the stock in its place (see current).
    static bool takesStock(const nlohmann::ordered_json &row);
    // The records of a kind as they stand now: one per id, the latest upload under it (a sale
    // that completes a suspended one is that transaction now, stored before it or after), in
    // upload order.
    std::vector<const Stored *> current(Kind kind) const;
    // The same one by one: how many, and the i-th of them (a page reads only its own).
    std::size_t currentCount(Kind kind) const { return table(kind).now.size(); }
    const Stored &currentAt(Kind kind, std::size_t i) const { return table(kind).records[table(kind).now[i]]; }

    // The records stored or changed (a new delivery, a sale line's returned quantity) since the
    // last call, by kind and position in records(kind), each once, in order; restored records
    // are not among them. A program that keeps the records writes only these.
    std::vector<std::pair<Kind, std::size_t>> takeChanged();

protected:
    struct Table {
        std::vector<Stored> records;
        std::map<QString, std::size_t> byLocalId;
        // The positions of the records under each server id, invoice number ("invoice_no") and
        // returned sale ("return_parent_id"), in the order stored: a request looks up what it
        // names without going through every record.
        std::unordered_map<std::int64_t, std::vector<std::size_t>> byId;
        std::map<QString, std::vector<std::size_t>> byInvoice;
        std::unordered_map<std::int64_t, std::vector<std::size_t>> byParent;
        // The positions stored or changed since the last takeChanged.
        std::vector<std::size_t> changed;
        // The position of each server id's record now (see current()), in increasing order.
        std::vector<std::size_t> now;
        const Stored *find(const QString &localId) const;
        Stored *find(const QString &localId);
        // Stores a record, found by its local id unless `byLocal` is false (a twin of one stored).
        Stored &add(Stored record, bool byLocal = true);
        // Puts a record in place of the one at `position`, keeping the look-ups right.
        void replace(std::size_t position, Stored record);
        // The records under a server id, an invoice number, a returned sale (none when none).
        const std::vector<std::size_t> &withId(std::int64_t id) const;
        const std::vector<std::size_t> &withInvoice(const QString &invoice) const;
        const std::vector<std::size_t> &returning(std::int64_t sale) const;
        void changedAt(std::size_t position) { changed.push_back(position); }

    private:
        void index(std::size_t position);
        void unindex(std::size_t position);
        // Puts the record that is the id's transaction now among `now`, in place of the one
        // that was.
        void settleCurrent(std::int64_t id);
    };
    using Json = nlohmann::ordered_json;

    // A reply body with its HTTP status.
    struct Answer {
        int status = 200;
        Json body;
    };

    const Table &table(Kind kind) const;
    Table &table(Kind kind) { return const_cast<Table &>(std::as_const(*this).table(kind)); }
    // What the endpoint stores and answers for the request.
    Answer handle(Endpoint endpoint, const Request &request);
    void committed(Endpoint endpoint)
    {
        if (onCommitted)
            onCommitted(endpoint);
    }
    // Each gives the server's row for a new record, or null when the element cannot be stored.
    Json saleRow(const Json &element);

private:
    Answer handleBatch(const Request &request);
    Answer handleReturn(const Request &request);
    Answer handleLookup(const Request &request);
    Answer handleSnapshot(const Request &request);

    Json customerRow(const Json &element);
    Json productRow(const Json &element);
    Json expenseRow(const Json &element);
    // The reply row for one element: stored anew, answered as a duplicate of a known local id,
    // or refused.
    Json storeIn(Kind kind, const Json &element, Json (UploadStore::*makeRow)(const Json &));
    // Why the refund asked for a return of `lines` of `sale` is refused, or nothing (the refund
    // then in the currency's places): more than the units were paid for by the pricing rule's
    // return share, or more than the sale's payments less `refundedBefore`, its earlier refunds.
    static std::optional<QString> refusedRefund(const Stored &sale, const Json &lines, int places,
                                                backend::Exact refundedBefore, Json &refund);
    QString resolvedContact(const Json &contact) const;
    // A new server id (throws IdsExhausted past kLargestId).
    std::int64_t takeId();
    // Whether an id a device sent names a record of this business of the kind.
    bool known(Kind kind, std::int64_t id) const;
    // Why a sale that completes a suspended one cannot be stored, as the reply row, or nothing.
    std::optional<Json> refusedCompletion(const Json &element, const QString &localId) const;
    // Whether every variation group and row id a product change names is one the stored
    // product of that id was given (a product of the catalogue, not among the uploads, passes).
    bool updatesOwnVariations(std::int64_t product, const Json &groups) const;
    // Set by a row maker that refuses an element with a reason of its own.
    std::optional<Json> refusal_;
    QString resolvedProduct(const Json &product) const;

    std::int64_t nextId_ = 1000;
    DuplicatePolicy duplicatePolicy_ = DuplicatePolicy::acknowledgeExisting;
    std::function<int()> refundPlaces_;
    RecordCheck checkRecord_;
    QString businessId_ = QStringLiteral("1");
    std::map<QString, std::int64_t> stocks_;
    Table sales_;
    Table returns_;
    Table expenses_;
    Table customers_;
    Table products_;
};

} // namespace quillomar::backend
