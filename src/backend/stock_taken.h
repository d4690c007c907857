#pragma once

// What the sales of a business took of each variation at each branch, less what its returns
// brought back, in the quantity's own unit: the one count of stock taken by sales, which the
// variation list, the stock report and the inventory snapshot read. It is kept in the file's
// "stock_taken" table as uploads arrive, in the transaction that stores each record (follow, its
// one writer; recount counts it again by the same rule): a new sale, return or completion of a
// suspended sale changes only the figures it names, so that a page of the variation list costs
// the same after months of sales as on the first day.

#include "backend/exact_amount.h"
#include "backend/upload_records.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillomar::backend {

class StockTaken {
public:
    // A variation id and a branch id (as text).
    using Key = std::pair<std::int64_t, QString>;
    using Totals = std::map<Key, Exact>;

    using Kind = UploadRecords::Kind;
    using Stored = UploadRecords::Stored;

    // The figures of the records' business in their file.
    explicit StockTaken(const UploadRecords &records) : records_(&records) {}

    // Whether a stored sale row takes stock: a final sale, a suspended one included (it is
    // stored final, its goods set aside for the customer who comes back to pay), but not a
    // draft or a quotation. What took it is counted once per transaction: the sale that
    // completes a suspended one takes the stock in its place.
    static bool takesStock(const nlohmann::ordered_json &row);
    // Moves the figures as the record that is an id's record now changed, in the transaction
    // that stored it: a sale stored (`was`, the one it took the place of, when it completed a
    // suspended one) or a return.
    void follow(Kind kind, const std::optional<Stored> &was, const Stored &now) const;
    // Counts every figure again from every record (a file whose rows were keyed anew).
    void recount() const;
    // The same figures counted over every record, without the table: by variation and branch.
    std::map<std::pair<std::int64_t, std::string>, Exact> counted() const;

    // Every figure (a pair is there once a movement names it, even when its movements add up to
    // nothing).
    Totals totals() const;
    // Whether no figure is there (no sale took stock yet).
    bool none() const;
    // The figures of one variation, at each branch that has one.
    Totals of(std::int64_t variationId) const;
    // The figures read in order of variation, as a walk in the same order asks for them: what it
    // holds is one variation's figures, however many the file holds.
    class InOrder {
    public:
        explicit InOrder(const StockTaken &taken);
        // The figures of a variation; each variation asked for comes after the one before.
        Totals of(std::int64_t variationId);

    private:
        BackendStore::Query query_;
        bool row_ = false;
    };

    // A row of the variation list with the stock of each branch ("variation_location_details",
    // "qty_available") less what was taken there, in the text served; nothing when the stored
    // text is what is served.
    std::optional<std::string> servedRow(std::string_view stored) const;
    // The same row made by reading it whole and writing it again: the way every row was served
    // before, and the one taken for a row whose text is not in the form this back-end writes.
    static std::string rewrittenRow(const std::string &stored, const Totals &taken);

private:
    const UploadRecords *records_;
};

} // namespace quillomar::backend
