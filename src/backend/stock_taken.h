#pragma once

// What the sales of a business took of each variation at each branch, less what its returns
// brought back, in the quantity's own unit: the one count of stock taken by sales, which the
// variation list, the stock report and the inventory snapshot read. The upload store keeps it
// in its file as uploads arrive (UploadStore::recountStock says by which rule): a new sale,
// return or completion of a suspended sale changes only the figures it names, so that a page of
// the variation list costs the same after months of sales as on the first day. This reads it.

#include "backend/exact_amount.h"
#include "backend/upload_store.h"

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

    // The figures the store's file holds for its business.
    explicit StockTaken(const UploadStore &uploads) : uploads_(&uploads) {}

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
    const UploadStore *uploads_;
};

} // namespace quillomar::backend
