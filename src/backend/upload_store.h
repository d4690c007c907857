#pragma once

// The back-end's store of uploads, answering the upload paths (routes(): the back-end's routing
// table takes them from there): it stores what it accepts, gives server ids and answers the
// look-up of a sale with the row it stored. (The tests' SyncBackendFake, in tests/support, makes
// it fail as a network and a server fail.) It is the face of four parts, each with a job of its
// own: UploadRecords finds and writes the records in the file, UploadEndpoints decides what each
// request stores and answers, CurrentPages pages the records as they stand now, and StockTaken
// keeps what the sales took of each variation. This runs each request in one transaction and,
// for every record stored anew, what follows from it in that transaction (keep).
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

#include "backend/current_pages.h"
#include "backend/exact_amount.h"
#include "backend/loopback_server.h"
#include "backend/stock_taken.h"
#include "backend/upload_endpoints.h"
#include "backend/upload_records.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillomar::backend {

class UploadStore {
public:
    using Endpoint = UploadEndpoints::Endpoint;
    using Kind = UploadRecords::Kind;
    using DuplicatePolicy = UploadEndpoints::DuplicatePolicy;
    using Stored = UploadRecords::Stored;
    using Route = UploadEndpoints::Route;
    // Every path the store answers: a server that routes requests to the store takes them from
    // here.
    static const std::vector<Route> &routes() { return UploadEndpoints::routes(); }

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
    BackendStore &file() const { return records_.file(); }
    std::int64_t business() const { return records_.business(); }

    // Answers one request to an endpoint: handles it, tells onCommitted, replies; everything it
    // wrote is one transaction of the file.
    virtual Response answer(Endpoint endpoint, const Request &request);

    void setDuplicatePolicy(DuplicatePolicy policy) { endpoints_.duplicatePolicy = policy; }
    // The business id the inventory snapshot echoes ("1" unless set).
    void setBusinessId(QString businessId) { endpoints_.businessId = std::move(businessId); }
    // Checks each return's refund against the sale in a currency of `places` decimals: a refund
    // above what the returned units were paid for (each line's amount shared out by the rule
    // for returns in parts), or above what the sale's payments leave after its earlier refunds,
    // is refused, and the refund is kept in those places. Off unless set.
    void checkRefunds(int places)
    {
        endpoints_.refundPlaces = [places] { return places; };
    }
    // The same, with the places asked for at each return (the business may be new).
    void checkRefunds(std::function<int()> places) { endpoints_.refundPlaces = std::move(places); }
    // Why a new record of a batch cannot be taken (its shape, a figure past what the arithmetic
    // holds, ...), or nothing: a record refused is answered with a refused row in its place,
    // and the batch's other records are stored. A record already stored under its local id is
    // answered as before. Every record is taken unless set.
    using RecordCheck = UploadEndpoints::RecordCheck;
    void checkRecords(RecordCheck check) { endpoints_.checkRecord = std::move(check); }
    // Whether an id a device sent names a customer or a product the business holds outside
    // the uploads (its own catalogue or customer list). Every id the server stores is its own: a
    // device's id is taken only for a record of the same business (an upload under that id, or
    // one this says is there); another one gets a new id (a customer) or is refused (a product
    // update). Without it, every id a device sends is taken as known.
    void knowIds(std::function<bool(Kind, std::int64_t)> known) { endpoints_.knownId = std::move(known); }
    // The stock of a variation in ten-thousandths, as the inventory snapshot reports it.
    void setStock(const QString &variationId, std::int64_t scaled) { endpoints_.snapshotStock[variationId] = scaled; }

    // Called after a request's writes were made, inside their transaction, and before its
    // reply leaves (also when the reply is then lost, refused or held back): the moment a crash
    // test kills the device.
    std::function<void(Endpoint)> onCommitted;
    // Called, inside the request's transaction, for each record stored anew that is its id's
    // transaction now (`was`: the record that was before, a suspended sale this one completes):
    // the back-end keeps its reports' figures with it.
    std::function<void(Kind kind, const std::optional<Stored> &was, const Stored &now)> onStored;

    // The next server id to give; kept with the records so that ids never repeat.
    std::int64_t nextId() const { return endpoints_.ids.next(); }
    void setNextId(std::int64_t id) { endpoints_.ids.raise(id); }
    // The largest server id given (see ServerIds).
    static constexpr std::int64_t kLargestId = ServerIds::kLargest;
    using IdsExhausted = ServerIds::Exhausted;
    static std::int64_t highestIdOf(const nlohmann::ordered_json &row) { return ServerIds::highestIn(row); }

    // The records in the file, and what the sales took of the stock.
    const UploadRecords &uploadRecords() const { return records_; }
    const StockTaken &stockTaken() const { return stock_; }

    // Every record of a kind, in upload order: read whole from the file, for a look at all of
    // them (the tests); a request reads only what it names.
    std::vector<Stored> records(Kind kind) const { return records_.all(kind); }
    std::vector<Stored> sales() const { return records(Kind::sale); }
    std::vector<Stored> returns() const { return records(Kind::saleReturn); }
    std::vector<Stored> expenses() const { return records(Kind::expense); }
    std::vector<Stored> customers() const { return records(Kind::customer); }
    std::vector<Stored> products() const { return records(Kind::product); }
    // The record of a kind stored under a device's local id.
    std::optional<Stored> record(Kind kind, const QString &localId) const { return records_.table(kind).find(localId); }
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
    std::vector<Stored> openSuspendedSales() const { return records_.openSuspendedSales(); }
    // The records of a kind as they stand now are one per id, the latest upload under it (a sale
    // that completes a suspended one is that transaction now, stored before it or after), in
    // upload order. This is the one under an id.
    std::optional<Stored> currentWithId(Kind kind, std::int64_t id) const
    {
        return records_.table(kind).currentWithId(id);
    }
    // The same page by page, left out the ids from 1 to `leftOut` (records that changed a row
    // the business holds itself): how many, and the rows' texts of `n` from the `from`-th on.
    std::size_t currentCount(Kind kind, std::int64_t leftOut = 0) const { return pages_.count(kind, leftOut); }
    void visitCurrent(Kind kind, std::size_t from, std::size_t n, std::int64_t leftOut,
                      const std::function<void(std::string_view row)> &visit) const
    {
        pages_.visit(kind, from, n, leftOut, visit);
    }
    // The records now of a kind dated ("transaction_date") within the days, in upload order.
    std::vector<Stored> currentOfDays(Kind kind, const QDate &first, const QDate &last) const
    {
        return records_.currentOfDays(kind, first, last);
    }
    // The same one at a time, in no order, none of them held after its visit.
    void visitCurrentOfDays(Kind kind, const QDate &first, const QDate &last,
                            const std::function<void(const Stored &record)> &visit) const
    {
        records_.visitCurrentOfDays(kind, first, last, visit);
    }
    // The returns dated within the days, and those without a date of their own, in upload order.
    std::vector<Stored> returnsOfDays(const QDate &first, const QDate &last) const
    {
        return records_.returnsOfDays(first, last);
    }
    // The returns stored against the sales now dated within the days, in upload order.
    std::vector<Stored> returnsOfSalesOfDays(const QDate &first, const QDate &last) const
    {
        return records_.returnsOfSalesOfDays(first, last);
    }
    // The returns stored against a sale id, in upload order.
    std::vector<Stored> returnsOf(std::int64_t sale) const { return records_.returns().returning(sale); }

    // The records stored anew (a delivery of a new local id) since the last call, by kind, in
    // the order stored: what the registers book.
    std::vector<std::pair<Kind, Stored>> takeAdded() { return std::exchange(added_, {}); }

    // What the business's sales took of each variation at each branch, returns put back, as
    // kept in the file's "stock_taken" table (stockTaken()), counted over every record instead.
    std::map<std::pair<std::int64_t, std::string>, Exact> countStockTaken() const { return stock_.counted(); }

protected:
    using Answer = UploadEndpoints::Answer;
    // What the endpoint stores and answers for the request.
    Answer handle(Endpoint endpoint, const Request &request) { return endpoints_.handle(endpoint, request); }
    void committed(Endpoint endpoint)
    {
        if (onCommitted)
            onCommitted(endpoint);
    }
    // The server's row for a new sale element, or null when the element cannot be stored.
    nlohmann::ordered_json saleRow(const nlohmann::ordered_json &element) { return endpoints_.saleRow(element); }
    // Stores a new record of a kind and what follows from it, in the caller's transaction: found
    // by its local id unless `byLocal` is false (a twin of one stored). When it is its id's
    // record now, the pages, the stock taken and onStored follow it. Gives it as stored.
    Stored keep(Kind kind, Stored record, bool byLocal = true);

private:
    // The file in memory of a store not attached to a back-end's.
    std::unique_ptr<BackendStore> ownFile_;
    UploadRecords records_;
    CurrentPages pages_{records_};
    StockTaken stock_{records_};
    UploadEndpoints endpoints_{records_, [this](Kind kind, Stored record) { return keep(kind, std::move(record)); }};
    std::vector<std::pair<Kind, Stored>> added_;
};

} // namespace quillomar::backend
