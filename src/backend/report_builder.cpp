/*
 * Answers report requests: it lists the reports a user may open, and builds one of them as a JSON
 * reply. A request passes its checks in turn (known key, permission, dates, branch, limit), and
 * the first that fails decides the reply. The figures then come from either the kept ones or a
 * fresh count, and a Context hands them with the catalogue lookups to the function of that report.
 * Variations looked up are cached in the builder for one report and dropped before and after it.
 * Long lists stay outside the JSON body as ready row texts, which the reply joins in when it is
 * written out in pieces.
 */
#include "report_builder.h"

#include "report_figures.h"
#include "report_parts.h"

#include "date_times.h"
#include "exact_amount.h"
#include "json_values.h"

#include "sample_business.h"
#include "stock_taken.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

namespace quillomar::backend {

namespace {

using namespace reports;

// The key a client asks by and the permission text matched against the user's own. Each key needs
// an entry in the function table in report() too, where a missing one throws.
struct ReportInfo {
    const char *wire;
    const char *permission;
};

// Every report in catalogue order, with the permission that grants it.
constexpr std::array<ReportInfo, 11> kReports = {{
    {"top_products", "trending_product_report.view"},
    {"sales_summary", "purchase_n_sell_report.view"},
    {"profit_loss", "profit_loss_report.view"},
    {"payment_methods", "purchase_n_sell_report.view"},
    {"product_sales", "purchase_n_sell_report.view"},
    {"top_customers", "contacts_report.view"},
    {"sales_by_user", "sales_representative.view"},
    {"registers", "register_report.view"},
    {"expenses", "expense_report.view"},
    {"stock", "stock_report.view"},
    {"tax", "tax_report.view"},
}};

// The longest range a report covers, both ends counted.
constexpr qint64 kMaxDays = 366;

} // namespace

StockTaken::Totals ReportBuilder::stockTaken(const UploadStore &uploads)
{
    StockTaken::Totals totals;
    for (const auto &[key, quantity] : uploads.countStockTaken())
        totals[{key.first, QString::fromStdString(key.second)}] = quantity;
    return totals;
}

namespace {

// Reads a whole number with spaces around it allowed: " 12 " gives 12, while an empty text, "1.5",
// "12a" or a number too large for 64 bits gives none.
std::optional<std::int64_t> wholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

// An administrator gets every key whatever the permissions say; others get those whose permission
// they hold, so purchase_n_sell_report.view alone grants three. A permission list that is no array
// counts as empty. report() checks against this same list, so what the catalogue offers and what
// is answered agree.
std::vector<std::string> ReportBuilder::grantedReports(const Json &user)
{
    std::set<std::string> permissions;
    const Json &held = member(user, "all_permissions");
    if (held.is_array())
        for (const auto &permission : held)
            if (permission.is_string())
                permissions.insert(permission.get<std::string>());
    const bool admin = isSet(member(user, "is_admin"));
    std::vector<std::string> keys;
    for (const auto &report : kReports)
        if (admin || permissions.count(report.permission))
            keys.emplace_back(report.wire);
    return keys;
}

ReportBuilder::Reply ReportBuilder::catalogue(const Sources &sources, const Json &user, const Json &currency) const
{
    Json locations = Json::array();
    for (const auto &location : sources.locations)
        locations.push_back(Json{{"id", member(location, "id")}, {"name", member(location, "name")}});
    return {200, Json{{"data",
                       Json{{"reports", grantedReports(user)},
                            {"locations", std::move(locations)},
                            {"currency", currency},
                            {"today", dayText(sources.today)}}}}};
}

// Builds the variation afresh on each call and caches nothing; none when the sample has no
// sellable row for the id.
std::optional<ReportBuilder::Variation> ReportBuilder::sampleVariation(const Sources &sources, std::int64_t variationId)
{
    const auto row = SampleBusiness::sellable(variationId, sources.productCount);
    if (!row)
        return std::nullopt;
    Variation v;
    v.id = variationId;
    v.productId = row->productId;
    v.productName = row->productName;
    // A variation named DUMMY is shown by its product's name alone; another gets its own name in
    // brackets, as in "Shirt (Red)".
    v.name = row->variationName == "DUMMY" ? row->productName : row->productName + " (" + row->variationName + ")";
    v.productSku = row->sku;
    v.sku = row->subSku;
    v.category = row->category;
    // The sample's prices are in cents, its stock in ten-thousandths.
    v.cost = Exact::ofUnits4(pricing::Units(row->cost) * 100);
    // Cents times 100 are ten-thousandths: 1999 becomes 199900, which is 19.99. The opening stock
    // below is already in that unit and goes in unscaled.
    v.priceIncTax = Exact::ofUnits4(pricing::Units(row->priceIncTax) * 100);
    v.alertQuantity = Exact::whole(row->alertQuantity);
    v.openingStock = Exact::ofUnits4(row->openingStock);
    return v;
}

// Looks in the two caches, then the sample, then the uploaded products, so a sample variation wins
// over an uploaded one of the same id. The pointer is into a cache and holds only until
// forgetCatalogue(); null when the id is found nowhere.
const ReportBuilder::Variation *ReportBuilder::variation(const Sources &sources, std::int64_t variationId)
{
    if (const auto known = variations_.find(variationId); known != variations_.end())
        return &known->second;
    if (const auto known = uploaded_.find(variationId); known != uploaded_.end())
        return &known->second;
    if (auto made = sampleVariation(sources, variationId))
        return &variations_.emplace(variationId, std::move(*made)).first->second;
    // A product a device created: its latest record (it may have been edited since).
    const auto &products = sources.uploads.products();
    // Goes from the newest record back and stops at the first that holds the variation, so one
    // absent from the latest record is still found in an earlier one.
    for (auto record = products.rbegin(); record != products.rend(); ++record) {
        const Json &groups = member(record->row, "product_variations");
        if (!groups.is_array())
            continue;
        for (const auto &group : groups) {
            const Json &rows = member(group, "variations");
            if (!rows.is_array())
                continue;
            for (const auto &row : rows) {
                if (std::int64_t(number(row, "id")) != variationId)
                    continue;
                // Kept for this report only: a device may change the product again.
                Variation &uploaded = uploaded_[variationId];
                // Starts from an empty variation: the category and opening stock are not read from
                // the record and keep their defaults.
                uploaded = Variation();
                uploaded.id = variationId;
                uploaded.productId = record->id;
                uploaded.productName = uploaded.name = text(record->row, "name").toStdString();
                uploaded.productSku = text(record->row, "sku").toStdString();
                uploaded.sku = text(row, "sub_sku").toStdString();
                if (uploaded.sku.empty())
                    uploaded.sku = uploaded.productSku;
                uploaded.cost = Exact::orZero(member(row, "default_purchase_price"));
                uploaded.priceIncTax = Exact::orZero(member(row, "sell_price_inc_tax"));
                uploaded.alertQuantity = Exact::orZero(member(record->row, "alert_quantity"));
                return &uploaded;
            }
        }
    }
    return nullptr;
}

// The sum depends only on the product count and the decimal places, so it is kept under those two
// and worked out again when either differs. It outlives a report, as forgetCatalogue() leaves it
// alone.
Exact ReportBuilder::openingStockCost(const Sources &sources)
{
    if (openingStockCost_.productCount == sources.productCount && openingStockCost_.places == sources.places)
        return openingStockCost_.cost;
    Exact sum;
    // Variation ids start at 3 because product p owns 3p to 3p+2, which makes 3 the first id of
    // product 1.
    for (std::int64_t v = 3; v < SampleBusiness::variationIdLimit(sources.productCount); ++v) {
        const auto stock = SampleBusiness::openingStock(v, sources.productCount);
        const auto cost = SampleBusiness::unitCost(v, sources.productCount);
        // Both figures are brought to whole units first: a stock of 50000 becomes 5 and a cost of
        // 1250 becomes 12.5. An id lacking either adds nothing.
        if (stock && cost)
            sum += stockValue(Exact::whole(*stock).scaled(Exact::whole(1), Exact::whole(10000), Exact::kScale),
                              Exact::whole(*cost).scaled(Exact::whole(1), Exact::whole(100), Exact::kScale),
                              sources.places);
    }
    openingStockCost_ = {sources.productCount, sources.places, sum};
    return sum;
}

// Product 7, for instance, is tried at ids 21, 22 and 23, and ids without opening stock are passed
// over. Each variation is built for its visit and then dropped, so a visitor must copy what it
// wants to keep.
void ReportBuilder::forEachSampleVariation(const Sources &sources, const std::function<void(const Variation &)> &visit)
{
    for (std::int64_t productId = 1; productId <= sources.productCount; ++productId)
        for (std::int64_t v = productId * 3; v < productId * 3 + 3; ++v)
            if (SampleBusiness::openingStock(v, sources.productCount))
                if (const auto made = sampleVariation(sources, v))
                    visit(*made);
}

// Ends the life of every pointer variation() has returned, so nothing may still use one after
// this.
void ReportBuilder::forgetCatalogue()
{
    // Replaced by empty maps: `= {}` clears a map and keeps its buckets (a megabyte for a large
    // catalogue), which would stay with the builder between reports.
    variations_ = decltype(variations_)();
    uploaded_ = decltype(uploaded_)();
}

ReportBuilder::Reply ReportBuilder::report(const Sources &sources, const Json &user, const QString &key,
                                           const std::vector<std::pair<QString, QString>> &query)
{
    forgetCatalogue();
    const std::string wire = key.toStdString();
    const auto known = std::find_if(kReports.begin(), kReports.end(),
                                    [&](const ReportInfo &report) { return wire == report.wire; });
    if (known == kReports.end())
        return failure(404, "Not found.");
    const auto granted = grantedReports(user);
    if (std::find(granted.begin(), granted.end(), wire) == granted.end())
        return failure(403, "This report is not available to this user.", "forbidden");

    // Tells a parameter that is absent (none) from one given empty; of a name given twice the
    // first counts.
    const auto value = [&query](const char *name) -> std::optional<QString> {
        for (const auto &[k, v] : query)
            if (k == QLatin1String(name))
                return v;
        return std::nullopt;
    };
    // The stock report is always today's stock: it takes no dates.
    const bool dated = wire != "stock";
    Filters filters;
    // Without dates a report covers today alone, and the stock report stays on this.
    filters.start = filters.end = sources.today;
    if (dated) {
        // An absent date passes and leaves the default in place; one that does not read becomes an
        // invalid date and fails.
        const auto day = [&](const char *name, QDate &into) {
            const auto given = value(name);
            if (!given)
                return true;
            into = exactDayOf(given->trimmed()).value_or(QDate());
            return into.isValid();
        };
        if (!day("start_date", filters.start) || !day("end_date", filters.end))
            return failure(422, "\"start_date\" and \"end_date\" must be dates written yyyy-mm-dd.", "invalid_date");
        // The defaults count here too: a start_date alone runs up to today, while an end_date
        // before today needs a start_date with it.
        if (filters.start > filters.end)
            return failure(422, "\"start_date\" must not be after \"end_date\".", "invalid_range");
        // daysTo() leaves out one end, hence the 1: 1 January to 31 December of a leap year is 365
        // + 1 = 366 and passes, one day more is refused.
        if (filters.start.daysTo(filters.end) + 1 > kMaxDays)
            return failure(422, "A report covers at most 366 days.", "range_too_long");
        // Checking the end is enough, as the start is already known not to be after it.
        if (filters.end > sources.today)
            return failure(422, "A report cannot end in the future.", "range_in_future");
    }
    if (const auto location = value("location_id")) {
        const auto id = wholeNumber(*location);
        if (!id)
            return failure(422, "\"location_id\" must be a branch id.", "invalid_location");
        const bool offered = std::any_of(sources.locations.begin(), sources.locations.end(), [&](const Json &row) {
            return std::int64_t(number(row, "id")) == *id;
        });
        if (!offered)
            return failure(403, "This branch is not available to this user.", "location_forbidden");
        // Written back from the number, so that " 07 " filters as "7".
        filters.location = QString::number(*id);
    }
    if (const auto limit = value("limit")) {
        const auto n = wholeNumber(*limit);
        if (!n || *n < 1 || *n > 100)
            return failure(422, "\"limit\" must be a whole number from 1 to 100.", "invalid_limit");
        filters.limit = int(*n);
    }

    Json data{{"key", wire}};
    Json echoed = Json::object();
    if (dated) {
        echoed["start_date"] = dayText(filters.start);
        echoed["end_date"] = dayText(filters.end);
    }
    // Null tells the client that no single branch was chosen.
    echoed["location_id"] = filters.location.isEmpty() ? Json() : Json(filters.location.toLongLong());
    data["filters"] = std::move(echoed);

    // The figures kept for the business, unless they are not kept on its basis (or counting
    // anew is asked for): then counted from the records of the days.
    const ReportFigures kept(sources.uploads, {sources.places, sources.productCount});
    const std::unique_ptr<RangeFigures> figures = !sources.countAnew && kept.kept()
        ? keptRangeFigures(sources.uploads, sources.places, sources.productCount, filters)
        : countedRangeFigures(sources.uploads, sources.places, sources.productCount, filters);
    // The lookups capture this call's locals by reference, so the context must not outlive the
    // call.
    Context context{sources, filters, *figures, [&](std::int64_t id) { return variation(sources, id); },
                    [&](const std::function<void(const Variation &)> &visit) { forEachSampleVariation(sources, visit); },
                    [&]() { return openingStockCost(sources); },
                    [&](std::int64_t id) -> std::optional<Variation> {
                        // Sample variations are returned as copies without entering the cache, so
                        // a report going through many ids does not fill it.
                        if (auto made = sampleVariation(sources, id))
                            return made;
                        if (const Variation *known = variation(sources, id))
                            return *known;
                        return std::nullopt;
                    }};
    // Two keys share products() and differ only in its flag.
    static const std::map<std::string, void (*)(Context &, Json &)> reports = {
        {"top_products", [](Context &c, Json &d) { products(c, d, false); }},
        {"product_sales", [](Context &c, Json &d) { products(c, d, true); }},
        {"sales_summary", salesSummary},
        {"profit_loss", profitLoss},
        {"payment_methods", paymentMethods},
        {"top_customers", topCustomers},
        {"sales_by_user", salesByUser},
        {"registers", registers},
        {"expenses", expenses},
        {"stock", stock},
        {"tax", tax},
    };
    reports.at(wire)(context, data);
    // What was looked up of the catalogue is for this report only: memory holds no more than
    // one report's.
    forgetCatalogue();
    Reply reply{200, Json{{"data", std::move(data)}}};
    if (!context.lists.lists.empty())
        reply.lists = std::make_shared<const ListTexts>(std::move(context.lists));
    return reply;
}

// Each call of the returned function appends the next piece and tells whether more is to come; the
// call that returns false has appended the last bytes, so they must be sent too. pieceBytes must
// be above zero, or no row would ever be written.
std::function<bool(QByteArray &)> ReportBuilder::Reply::pieces(qsizetype pieceBytes) const
{
    // {"data":{...,"rows":[...]}}: the lists close the data, a row at a time.
    struct Writer {
        std::string head;
        std::shared_ptr<const ListTexts> lists;
        // Where the next call resumes: the list, and the row within it.
        std::size_t list = 0, row = 0;
        bool headWritten = false, opened = false;

        bool fill(QByteArray &out, qsizetype pieceBytes)
        {
            // Counted from what the buffer already holds, so a caller may empty it between calls
            // or let it grow.
            const qsizetype until = out.size() + pieceBytes;
            if (!headWritten) {
                // With lists to follow, the two closing braces are held back and written after the
                // last list. The comma before each list's name relies on the data already having a
                // member, which report() ensures with "key".
                out.append(head.data(), qsizetype(head.size()) - (lists ? 2 : 0));
                headWritten = true;
            }
            if (!lists)
                return false;
            for (; list < lists->lists.size(); ++list, row = 0, opened = false) {
                const auto &[name, rows] = lists->lists[list];
                if (!opened) {
                    const std::string key = Json(name).dump();
                    out.append(',').append(key.data(), qsizetype(key.size())).append(":[");
                    opened = true;
                }
                for (; row < rows.size(); ++row) {
                    // Checked before a row and its comma, so a row is never split and a piece may
                    // run over: with a limit of 10 and rows of 8 bytes, a piece of rows alone ends
                    // at 17.
                    if (out.size() >= until)
                        return true;
                    if (row > 0)
                        out.append(',');
                    const std::string_view text = lists->row(rows[row]);
                    out.append(text.data(), qsizetype(text.size()));
                }
                out.append(']');
            }
            out.append("}}");
            return false;
        }
    };
    // Shared, so copies of the returned function continue from one position; it holds its own text
    // and share of the lists and can outlive the reply.
    auto writer = std::make_shared<Writer>();
    writer->head = body.dump();
    writer->lists = lists;
    return [writer, pieceBytes](QByteArray &piece) { return writer->fill(piece, pieceBytes); };
}

ReportBuilder::Json ReportBuilder::Reply::json() const
{
    if (!lists)
        return body;
    QByteArray text;
    // The buffer is not emptied between calls, so the pieces add up to the whole text, which is
    // then parsed. Text that does not parse gives a discarded value instead of an exception.
    const auto next = pieces(qsizetype(1) << 20);
    while (next(text)) {
    }
    return Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
}

} // namespace quillomar::backend
