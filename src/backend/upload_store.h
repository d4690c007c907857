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

#include "backend/backend_store.h"
#include "backend/exact_amount.h"
#include "backend/loopback_server.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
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
        // Where the file keeps it: records are in upload order by it (0 until stored).
        std::int64_t seq = 0;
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

    // The records are kept in a back-end file, found there through its indexes and read for the
    // request that needs them: what memory holds does not grow with the history. Until
    // attach() the store keeps them in a file in memory of its own (the tests' fake).
    UploadStore();
    // Keeps the records in `file`, as those of `business` (see attach).
    UploadStore(BackendStore &file, std::int64_t business);
    virtual ~UploadStore();
    UploadStore(const UploadStore &) = delete;
    UploadStore &operator=(const UploadStore &) = delete;
    // Keeps the records in `file`, as those of `business` (the back-end's own file; the store
    // does not own it).
    void attach(BackendStore &file, std::int64_t business);
    BackendStore &file() const { return *file_; }
    std::int64_t business() const { return business_; }

    // Answers one request to an endpoint: handles it, tells onCommitted, replies; everything it
    // wrote is one transaction of the file.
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

    // Called after a request's writes were made, inside their transaction, and before its
    // reply leaves (also when the reply is then lost, refused or held back): the moment a crash
    // test kills the device.
    std::function<void(Endpoint)> onCommitted;
    // Called, inside the request's transaction, for each record stored anew that is its id's
    // transaction now (`was`: the record that was before, a suspended sale this one completes):
    // the back-end keeps its reports' figures with it.
    std::function<void(Kind kind, const std::optional<Stored> &was, const Stored &now)> onStored;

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

    // Every record of a kind, in upload order: read whole from the file, for a look at all of
    // them (the tests); a request reads only what it names.
    std::vector<Stored> records(Kind kind) const;
    std::vector<Stored> sales() const { return records(Kind::sale); }
    std::vector<Stored> returns() const { return records(Kind::saleReturn); }
    std::vector<Stored> expenses() const { return records(Kind::expense); }
    std::vector<Stored> customers() const { return records(Kind::customer); }
    std::vector<Stored> products() const { return records(Kind::product); }
    // The record of a kind stored under a device's local id.
    std::optional<Stored> record(Kind kind, const QString &localId) const { return table(kind).find(localId); }
    std::optional<Stored> sale(const QString &localId) const { return record(Kind::sale, localId); }
    std::optional<Stored> saleReturn(const QString &localId) const { return record(Kind::saleReturn, localId); }
    std::optional<Stored> customer(const QString &localId) const { return record(Kind::customer, localId); }
    std::optional<Stored> product(const QString &localId) const { return record(Kind::product, localId); }
    std::optional<Stored> expense(const QString &localId) const { return record(Kind::expense, localId); }
    // The sales stored as suspended ("is_suspend" 1 in their row) that no sale completed yet,
    // in upload order. A sale completes a suspended one by naming its id as its
    // "transaction_id", and is then stored under that same id. A sale that names an id that is
    // not a suspended sale of the business, or one another sale completed already, is refused
    // (a "status_code" 404 or 409 row, "sync_status" 2, with its "message" and "local_id"):
    // the device keeps it, and the first completion stays.
    std::vector<Stored> openSuspendedSales() const;
    // Whether a stored sale row takes stock: a final sale, a suspended one included (it is
    // stored final, its goods set aside for the customer who comes back to pay), but not a
    // draft or a quotation. What took it is counted once per transaction: the sale that
    // completes a suspended one takes the stock in its place (see current).
    static bool takesStock(const nlohmann::ordered_json &row);
    // The records of a kind as they stand now are one per id, the latest upload under it (a sale
    // that completes a suspended one is that transaction now, stored before it or after), in
    // upload order. This is the one under an id.
    std::optional<Stored> currentWithId(Kind kind, std::int64_t id) const;
    // The same page by page, left out the ids from 1 to `leftOut` (records that changed a row
    // the business holds itself): how many, and the rows' texts of `n` from the `from`-th on.
    std::size_t currentCount(Kind kind, std::int64_t leftOut = 0) const;
    void visitCurrent(Kind kind, std::size_t from, std::size_t n, std::int64_t leftOut,
                      const std::function<void(std::string_view row)> &visit) const;
    // The records now of a kind dated ("transaction_date") within the days, in upload order.
    std::vector<Stored> currentOfDays(Kind kind, const QDate &first, const QDate &last) const;
    // The same one at a time, in no order, none of them held after its visit.
    void visitCurrentOfDays(Kind kind, const QDate &first, const QDate &last,
                            const std::function<void(const Stored &record)> &visit) const;
    // The returns dated within the days, and those without a date of their own, in upload order.
    std::vector<Stored> returnsOfDays(const QDate &first, const QDate &last) const;
    // The returns stored against the sales now dated within the days, in upload order.
    std::vector<Stored> returnsOfSalesOfDays(const QDate &first, const QDate &last) const;
    // The returns stored against a sale id, in upload order.
    std::vector<Stored> returnsOf(std::int64_t sale) const { return returns_.returning(sale); }

    // The records stored anew (a delivery of a new local id) since the last call, by kind, in
    // the order stored: what the registers book.
    std::vector<std::pair<Kind, Stored>> takeAdded() { return std::exchange(added_, {}); }

    // The keys the file finds a record by, from its row (written with the row; an older file's
    // rows get them once): its invoice number, the sale it returns, its day, and whether it is
    // a suspended sale.
    struct Keys {
        std::optional<std::string> invoice;
        std::optional<std::int64_t> parent;
        std::optional<QDate> day;
        bool suspended = false;
        // The day as the file keeps it, or null.
        std::optional<std::string> dayText() const;
    };
    static Keys keysOf(const nlohmann::ordered_json &row);
    // Marks, among a business's records of a kind under an id, the one that is the id's
    // transaction now.
    static void settleCurrentIn(BackendStore &file, std::int64_t business, Kind kind, std::int64_t id);
    // The highest server id a stored row holds (its own, its lines', payments' and variation
    // rows'), leaving out any past the largest id given.
    static std::int64_t highestIdOf(const nlohmann::ordered_json &row);
    // What the business's sales took of each variation at each branch, returns put back, is
    // kept in the file's "stock_taken" table as records arrive (see takesStock and current);
    // this counts it again from every record (a file whose rows were keyed anew).
    void recountStock();
    // The same figures counted over every record, without the table: by variation and branch.
    std::map<std::pair<std::int64_t, std::string>, Exact> countStockTaken() const;

protected:
    // The records of one kind in the file.
    struct Table {
        const UploadStore *owner = nullptr;
        Kind kind = Kind::sale;
        std::optional<Stored> find(const QString &localId) const;
        // Stores a new record, found by its local id unless `byLocal` is false (a twin of one
        // stored, kept under a local id of its own), and settles which record is its id's
        // transaction now.
        Stored add(Stored record, bool byLocal = true);
        // Writes a stored record's row and deliveries again.
        void put(const Stored &record);
        // The records under a server id, an invoice number, a returned sale, in upload order.
        std::vector<Stored> withId(std::int64_t id) const;
        std::vector<Stored> withInvoice(const QString &invoice) const;
        std::vector<Stored> returning(std::int64_t sale) const;
        std::optional<Stored> currentWithId(std::int64_t id) const;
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
    // Moves the stock taken as the record that is an id's transaction now changed: a sale stored
    // (`was`, the one it took the place of, when it completed a suspended one) or a return.
    void followStock(Kind kind, const std::optional<Stored> &was, const Stored &now);

    // The file in memory of a store not attached to a back-end's.
    std::unique_ptr<BackendStore> ownFile_;
    BackendStore *file_ = nullptr;
    std::int64_t business_ = 1;
    std::vector<std::pair<Kind, Stored>> added_;
    // What the pages of the records now of a kind (less those of the ids left out) were found
    // to be: how many records, and where every kPageStep-th one stands (its id and place in the
    // file), so that a page starts from the nearest of them instead of counting every record
    // before it. Kept while records are only added after them.
    struct Pages {
        std::size_t count = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> marks;
    };
    static constexpr std::size_t kPageStep = 1000;
    const Pages &pages(Kind kind, std::int64_t leftOut) const;
    // Follows a record stored anew that is its id's transaction now (`replaced`: it took another
    // one's place) in the pages found.
    void followPages(Kind kind, const Stored &record, bool replaced);
    mutable std::map<std::pair<Kind, std::int64_t>, Pages> pages_;
    std::int64_t nextId_ = 1000;
    DuplicatePolicy duplicatePolicy_ = DuplicatePolicy::acknowledgeExisting;
    std::function<int()> refundPlaces_;
    RecordCheck checkRecord_;
    QString businessId_ = QStringLiteral("1");
    std::map<QString, std::int64_t> stocks_;
    Table sales_{this, Kind::sale};
    Table returns_{this, Kind::saleReturn};
    Table expenses_{this, Kind::expense};
    Table customers_{this, Kind::customer};
    Table products_{this, Kind::product};
};

} // namespace quillomar::backend
