#pragma once

// The records a business's devices uploaded (sales, returns, expenses, customers, products), as
// the back-end's file keeps them: one row each in the "uploads" table, with the keys it is found
// by (its local id, server id, invoice number, the sale it returns, its day) and whether it is
// its id's record now. This finds and writes those rows; it does not decide what is stored (the
// endpoints do) nor what follows from a record stored (the upload store does, in the same
// transaction).

#include "backend/backend_store.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::backend {

class UploadRecords {
public:
    // The kinds of record the store keeps, for a program that keeps them across restarts.
    enum class Kind { sale, saleReturn, expense, customer, product };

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

    // A record just written and what it changed: the record that was its id's record before
    // (a suspended sale this one completes; never for a return, which is its own), and whether
    // it is its id's record now.
    struct Added {
        Stored record;
        std::optional<Stored> was;
        bool isNow = false;
    };

    // The records of one kind in the file.
    class Table {
    public:
        Table(const UploadRecords &records, Kind kind) : records_(&records), kind_(kind) {}
        Kind kind() const { return kind_; }
        std::optional<Stored> find(const QString &localId) const;
        // Writes a new record, found by its local id unless `byLocal` is false (a twin of one
        // stored, kept under a local id of its own), and settles which record is its id's
        // record now.
        Added add(Stored record, bool byLocal = true) const;
        // Writes a stored record's row and deliveries again.
        void put(const Stored &record) const;
        // The records under a server id, an invoice number, a returned sale, in upload order.
        std::vector<Stored> withId(std::int64_t id) const;
        std::vector<Stored> withInvoice(const QString &invoice) const;
        std::vector<Stored> returning(std::int64_t sale) const;
        // The record that is the id's record now.
        std::optional<Stored> currentWithId(std::int64_t id) const;

    private:
        const UploadRecords *records_;
        Kind kind_;
    };

    // The records of `business` in `file` (which it does not own).
    UploadRecords(BackendStore &file, std::int64_t business) : file_(&file), business_(business) {}
    BackendStore &file() const { return *file_; }
    std::int64_t business() const { return business_; }

    Table table(Kind kind) const { return Table(*this, kind); }
    Table sales() const { return table(Kind::sale); }
    Table returns() const { return table(Kind::saleReturn); }
    Table products() const { return table(Kind::product); }
    Table customers() const { return table(Kind::customer); }

    // Every record of a kind, in upload order: read whole from the file.
    std::vector<Stored> all(Kind kind) const;
    // The records of a kind as they stand now are one per id, the latest upload under it (a sale
    // that completes a suspended one is that transaction now, stored before it or after). Those
    // dated ("transaction_date") within the days, in upload order.
    std::vector<Stored> currentOfDays(Kind kind, const QDate &first, const QDate &last) const;
    // The same one at a time, in no order, none of them held after its visit.
    void visitCurrentOfDays(Kind kind, const QDate &first, const QDate &last,
                            const std::function<void(const Stored &record)> &visit) const;
    // The returns dated within the days, and those without a date of their own, in upload order.
    std::vector<Stored> returnsOfDays(const QDate &first, const QDate &last) const;
    // The returns stored against the sales now dated within the days, in upload order.
    std::vector<Stored> returnsOfSalesOfDays(const QDate &first, const QDate &last) const;
    // The sales stored as suspended that no sale completed yet, in upload order.
    std::vector<Stored> openSuspendedSales() const;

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
    // record now: the sale that completed a suspended one, whichever of the two was stored last;
    // otherwise the latest record under the id.
    static void settleCurrentIn(BackendStore &file, std::int64_t business, Kind kind, std::int64_t id);

private:
    BackendStore *file_;
    std::int64_t business_;
};

} // namespace quillomar::backend
