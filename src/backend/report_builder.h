#pragma once

// The reports of the local back-end: the catalogue of reports a user may open, and each report
// computed from what the back-end holds (the sample catalogue and its opening stock, and the
// sales, returns, expenses and register sessions devices uploaded), for a range of days and a
// branch or all branches.

#include "stock_taken.h"

#include "backend/exact_amount.h"
#include "backend/register_store.h"
#include "backend/upload_store.h"

#include <QByteArray>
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
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillomar::backend {

class ReportBuilder {
public:
    using Json = nlohmann::ordered_json;

    // What the reports read; the rows are those the back-end's own lists serve.
    struct Sources {
        const UploadStore &uploads;
        const RegisterStore &shifts;
        std::vector<Json> locations;
        std::vector<Json> users;
        std::vector<Json> taxes;
        std::vector<Json> expenseCategories;
        std::vector<Json> contacts;
        // Products 1..productCount are the sample catalogue's.
        std::int64_t productCount = 0;
        // The business's current day: date ranges may not end after it.
        QDate today;
        // The places of the business's currency: every amount is rounded once to them.
        int places = 2;
        // Counts every figure of a dated report from the records of its days instead of reading
        // those the file keeps (to check them against).
        bool countAnew = false;
    };

    // The lists of a report that lists a whole catalogue, written as text as their rows are made
    // (held as parsed values they take many times their text): each row's text once, all of them
    // back to back in one text, and each list the rows it shows, in order (a row may be shown in
    // several lists).
    struct ListTexts {
        struct List {
            std::string name;
            std::vector<std::uint32_t> rows;
        };
        std::string text;
        // Where each row's text ends.
        std::vector<std::size_t> ends;
        std::vector<List> lists;

        // Room for `rows` rows of up to `bytes` each, made at once: room never written to costs
        // no memory, and the text is not moved as it grows.
        void reserve(std::size_t rows, std::size_t bytes)
        {
            text.reserve(rows * bytes);
            ends.reserve(rows);
        }
        // Ends the row written to `text` since the last one; its number.
        std::uint32_t endRow()
        {
            ends.push_back(text.size());
            return std::uint32_t(ends.size() - 1);
        }
        std::string_view row(std::uint32_t number) const
        {
            const std::size_t start = number == 0 ? 0 : ends[number - 1];
            return std::string_view(text).substr(start, ends[number] - start);
        }
    };

    // A reply: its HTTP status and body.
    struct Reply {
        int status = 200;
        Json body;
        // The lists that end the body's "data", in order, when there are any.
        std::shared_ptr<const ListTexts> lists;
        // The body as JSON text, a piece at a time: each call appends the next piece of about
        // `pieceBytes` to its argument and says whether another follows. No text of the whole
        // reply is made.
        std::function<bool(QByteArray &piece)> pieces(qsizetype pieceBytes) const;
        // The body, read whole.
        Json json() const;
    };

    // The wire keys of the reports the user may open, in catalogue order: every one for an
    // administrator, else those its permissions ("all_permissions") grant, as the application
    // itself decides whether the user may open the reports.
    static std::vector<std::string> grantedReports(const Json &user);

    // What the sales took of each variation at each branch, less what came back, in the
    // quantity's own unit, counted over every upload (StockTaken).
    static StockTaken::Totals stockTaken(const UploadStore &uploads);

    // "connector/api/pos/reports": reports, branches, currency and today.
    Reply catalogue(const Sources &sources, const Json &user, const Json &currency) const;
    // "connector/api/pos/reports/<key>" with its query ("start_date", "end_date", "location_id",
    // "limit").
    Reply report(const Sources &sources, const Json &user, const QString &key,
                 const std::vector<std::pair<QString, QString>> &query);

    // One sellable row of the catalogue, as the reports need it.
    struct Variation {
        std::int64_t id = 0;
        std::int64_t productId = 0;
        std::string productName;
        std::string name; // the product's name, with the variation's for a variable product
        std::string productSku;
        std::string sku;
        Json category;
        Exact cost;
        Exact priceIncTax;
        Exact alertQuantity;
        // The opening stock at each branch; none for a product devices created.
        std::optional<Exact> openingStock;
    };

private:
    // Lets go of the catalogue's rows looked up for a report.
    void forgetCatalogue();
    const Variation *variation(const Sources &sources, std::int64_t variationId);
    // The sample's opening stock at one branch, at cost; worked out once for a catalogue's size
    // and currency places.
    Exact openingStockCost(const Sources &sources);
    // A variation of the sample catalogue, made from its id; none past the catalogue.
    static std::optional<Variation> sampleVariation(const Sources &sources, std::int64_t variationId);
    // Visits every variation of the sample catalogue that keeps stock, in the order of its id,
    // each made for its visit.
    static void forEachSampleVariation(const Sources &sources, const std::function<void(const Variation &)> &visit);

    std::unordered_map<std::int64_t, Variation> variations_;
    // The variations of products devices created, looked up for the report being made.
    std::map<std::int64_t, Variation> uploaded_;
    // The last opening stock cost worked out, for the catalogue's size and places it was worked
    // out for (businesses differ in both). Held in the builder itself: what a report allocated
    // is all let go of when it ends.
    struct OpeningStockCost {
        std::int64_t productCount = -1;
        int places = -1;
        Exact cost;
    };
    OpeningStockCost openingStockCost_;
};

} // namespace quillomar::backend
