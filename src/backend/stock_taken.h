#pragma once

// What the sales of a business took of each variation at each branch, less what its returns
// brought back, in the quantity's own unit: the one count of stock taken by sales, which the
// variation list, the stock report and the inventory snapshot read. Kept up to date as uploads
// arrive: a new sale, return or completion of a suspended sale changes only the figures it
// names, so that a page of the variation list costs the same after months of sales as on the
// first day.
//
// A sale takes stock when it is the latest record under its id and takes stock at all
// (UploadStore::takesStock: a final sale, a suspended one included, whose goods are set aside
// for the customer; not a draft or a quotation); a sale that completes a suspended one is that
// transaction now and takes the stock in its place. A return puts back, at its own branch, each
// quantity of a line of the sale it names. Quantities are exact decimals, so the figures kept as
// uploads arrive are exactly those a count over every upload gives.

#include "backend/exact_amount.h"
#include "backend/upload_store.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillomar::backend {

class StockTaken {
public:
    // A variation id and a branch id (as text).
    using Key = std::pair<std::int64_t, QString>;
    using Totals = std::map<Key, Exact>;

    StockTaken() = default;
    // Counted over every upload.
    explicit StockTaken(const UploadStore &uploads) { catchUp(uploads); }

    // Takes in the sales and returns stored since the last call (every one the first time).
    // Uploads are only ever added; when those taken in before are no longer there as they were
    // (another store, or one that went back), everything is counted again.
    void catchUp(const UploadStore &uploads);

    // A pair is there once a movement names it, even when its movements add up to nothing.
    const Totals &totals() const { return totals_; }
    // Whether any branch of the variation has a figure.
    bool names(std::int64_t variationId) const { return variations_.count(variationId) > 0; }

    // A row of the variation list with the stock of each branch ("variation_location_details",
    // "qty_available") less what was taken there, in the text served; nothing when the stored
    // text is what is served.
    std::optional<std::string> servedRow(std::string_view stored) const;
    // The same row made by reading it whole and writing it again: the way every row was served
    // before, and the one taken for a row whose text is not in the form this back-end writes.
    static std::string rewrittenRow(const std::string &stored, const Totals &taken);

private:
    struct SaleLine {
        std::int64_t id = 0;
        std::int64_t variationId = 0;
        Exact quantity;
    };
    // The record that is a sale id's transaction now.
    struct Sale {
        bool counted = false;
        QString location;
        std::vector<SaleLine> lines;
    };
    struct Return {
        std::int64_t parent = 0;
        QString location;
        // The sale line each quantity came back to, and the quantity.
        std::vector<std::pair<std::int64_t, Exact>> lines;
    };
    // Who the records taken in so far were, so that a store that went back is noticed.
    struct Seen {
        std::size_t count = 0;
        std::int64_t lastId = 0;
        QString lastLocalId;
        bool matches(const std::vector<UploadStore::Stored> &records) const;
        void take(const std::vector<UploadStore::Stored> &records);
    };

    void takeSale(const UploadStore::Stored &stored);
    void takeReturn(std::size_t record, const UploadStore::Stored &stored);
    void saleMovements(const Sale &sale, bool add);
    void returnMovements(std::size_t record, bool add);
    void put(const Key &key, Exact quantity, bool add);
    // Writes the figures changed since the last call.
    void settle();

    // The movements of one figure: their sum, and how many there are (a figure is there while
    // any movement names it).
    struct Parts {
        Exact sum;
        std::size_t movements = 0;
    };

    const UploadStore *source_ = nullptr;
    Seen salesSeen_;
    Seen returnsSeen_;
    std::unordered_map<std::int64_t, Sale> sales_;
    std::vector<Return> returns_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> returnsOf_;
    std::map<Key, Parts> parts_;
    std::vector<Key> changed_;
    Totals totals_;
    // How many branches of each variation have a figure.
    std::unordered_map<std::int64_t, int> variations_;
};

} // namespace quillomar::backend
