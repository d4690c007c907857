#include "report_builder.h"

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

using Json = ReportBuilder::Json;
using Reply = ReportBuilder::Reply;
using Variation = ReportBuilder::Variation;
using Stored = UploadStore::Stored;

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

// How many of the latest expenses the expense report lists.
constexpr int kLatestExpenses = 20;
// The longest range a report covers, both ends counted.
constexpr qint64 kMaxDays = 366;


// The calendar day at the start of a date or date-and-time text ("2026-03-07 14:05:00").
std::optional<QDate> dayOf(const Json &value)
{
    return recordDayOf(textOf(value));
}

// The hour of a date-and-time text, or -1.
int hourOf(const Json &value)
{
    return recordHourOf(textOf(value));
}

double rounded(double value, int places)
{
    const double scale = std::pow(10.0, places);
    const double result = std::round(value * scale) / scale;
    return result == 0 ? 0.0 : result; // never "-0"
}

// Money and quantities go out as numbers with at most four decimals, percents with two.
Json money(double value)
{
    return rounded(value, 4);
}

Json percent(double value)
{
    return rounded(value, 2);
}

// A quantity at a unit price or cost, in the currency's places.
Exact stockValue(Exact quantity, Exact unit, int places)
{
    return quantity.times(unit).rounded(places);
}

Reply failure(int status, const char *message, const char *error = nullptr)
{
    Json body{{"message", message}};
    if (error)
        body["error"] = error;
    return {status, std::move(body)};
}

std::string fullName(const Json &user)
{
    const QString name = (text(user, "first_name") + QLatin1Char(' ') + text(user, "last_name")).trimmed();
    return name.isEmpty() ? text(user, "username").toStdString() : name.toStdString();
}

// The requested days and branch, and the row limit.
struct Filters {
    QDate start;
    QDate end;
    QString location; // empty: every branch
    int limit = 0;    // 0: no limit

    bool covers(const std::optional<QDate> &day, const QString &at) const
    {
        return day && *day >= start && *day <= end && (location.isEmpty() || at == location);
    }
    bool atBranch(const QString &at) const { return location.isEmpty() || at == location; }
};

// One line of a sale, priced as the till priced it (see `lineAmounts`).
struct Line : LineAmounts {
    const Json *row = nullptr;
    std::int64_t id = 0;
    std::int64_t variationId = 0;
    QString productId;
    double quantity = 0;
    double quantityReturned = 0;
    Json taxId;
    // A modifier chosen on the line before it: its own quantity (its `sold` is that line's, so
    // that returning the line gives its modifiers back with it in the same shares).
    bool modifier = false;
    Exact modifierQuantity;

    // How many units a quantity of the line (or, for a modifier, of its line) moves.
    Exact countOf(Exact lineCount) const
    {
        if (!modifier)
            return lineCount;
        return sold.isZero() ? Exact() : modifierQuantity.scaled(lineCount, sold, kUnitPlaces);
    }
};

struct Sale {
    const Stored *record = nullptr;
    std::optional<QDate> day;
    int hour = -1;
    QString location;
    QString contact;
    Exact total;
    Exact invoiceDiscount;
    Exact shipping;
    std::vector<Line> lines;

    Exact linesTotal() const
    {
        Exact sum;
        for (const auto &line : lines)
            sum += line.total;
        return sum;
    }
    // What the sale sold after every discount, tax included, shipping not.
    Exact net() const { return linesTotal() - invoiceDiscount; }
};

struct Return {
    std::optional<QDate> day;
    int hour = -1;
    QString location;
    Exact total;
    const Sale *sale = nullptr;
    // The sale line each returned count came from.
    std::vector<std::pair<const Line *, Exact>> counts;
};

// A quantity of a line leaving (a sale) or coming back (a return, negative) on a day, with the
// money it took or gave back (a return's share by the rule for returns in parts).
struct Movement {
    const Line *line = nullptr;
    std::optional<QDate> day;
    QString location;
    double quantity = 0;
    Exact count;
    Exact amount;
};

Line lineOf(const Json &row, int places)
{
    Line line;
    static_cast<LineAmounts &>(line) = lineAmounts(row, places);
    line.row = &row;
    line.id = std::int64_t(number(row, "id"));
    line.variationId = std::int64_t(number(row, "variation_id"));
    line.productId = text(row, "product_id");
    line.quantity = number(row, "quantity");
    line.quantityReturned = number(row, "quantity_returned");
    line.taxId = member(row, "tax_id");
    return line;
}

// The line's chosen modifiers, each a line of its own after it, priced as the till prices them
// (modifierAmounts): no discount and no tax, their own quantities.
void addModifierLines(std::vector<Line> &lines, const Json &row, int places)
{
    const Line parent = lines.back();
    for (const auto &m : modifierAmounts(row, places)) {
        Line line;
        line.sold = parent.sold;
        line.netIncTax = m.price;
        line.netExTax = m.price;
        line.gross = m.total;
        line.total = m.total;
        line.row = &row;
        line.id = parent.id;
        line.variationId = QString::fromStdString(m.id).trimmed().toLongLong();
        line.productId = QString::fromStdString(m.setId);
        line.modifier = true;
        line.modifierQuantity = m.quantity;
        line.quantity = m.quantity.toDouble();
        line.quantityReturned = line.countOf(Exact::orZero(member(row, "quantity_returned"))).toDouble();
        lines.push_back(std::move(line));
    }
}

// The tax rate a line's prices imply, in per cent to two places.
double impliedRate(const Line &line)
{
    return line.netExTax.isZero()
        ? 0
        : (line.netIncTax - line.netExTax).scaled(Exact::whole(100), line.netExTax, 2).toDouble();
}

// What was paid, and the tax within it, for the lines of one tax rate of a sale, or given back
// for them by a return (negative), on a day at a branch (see Ledger::taxShares).
struct TaxShare {
    const Line *line = nullptr; // one line of the rate, to name it
    double impliedRate = 0;     // the rate that line's prices imply
    std::optional<QDate> day;
    QString location;
    Exact amount;
    Exact tax;
};

// A sale's lines of one tax rate: their rounded amounts and the tax within them, and what of
// both the sale's returns took back so far (each line's share by the rule for returns in parts).
struct Rate {
    const Line *line = nullptr;
    // The tax's id, or (a line without one) the rate its prices imply.
    QString key;
    double impliedRate = 0;
    Exact lines, tax;
    Exact back, backTax;
};

// The sale's rates in the order its lines name them, with what came back of each line so far.
std::vector<Rate> ratesOf(const Sale &sale, const std::map<const Line *, Exact> &returned, int places)
{
    std::vector<Rate> rates;
    for (const auto &line : sale.lines) {
        const double implied = impliedRate(line);
        const QString key = line.taxId.is_null() ? QString::number(implied) : QLatin1Char('#') + textOf(line.taxId);
        auto found = std::find_if(rates.begin(), rates.end(), [&](const Rate &r) { return r.key == key; });
        if (found == rates.end())
            found = rates.insert(rates.end(), Rate{&line, key, implied});
        found->lines += line.total;
        found->tax += line.tax;
        const auto came = returned.find(&line);
        if (came != returned.end()) {
            found->back += returnedShare(line.total, line.sold, Exact(), came->second, places);
            found->backTax += returnedShare(line.tax, line.sold, Exact(), came->second, places);
        }
    }
    return rates;
}

// `whole` shared over parts in proportion to them, each share the rounded share of everything up
// to it less that of everything before, so the shares add up to the whole exactly (all of it to
// the first part when the parts come to nothing).
std::vector<Exact> shared(Exact whole, const std::vector<Exact> &parts, int places)
{
    Exact all;
    for (const Exact &part : parts)
        all += part;
    std::vector<Exact> shares;
    Exact upTo, given;
    for (const Exact &part : parts) {
        upTo += part;
        const Exact now = all.isZero() ? (shares.empty() ? whole : Exact()) : whole.scaled(upTo, all, places);
        shares.push_back(now - given);
        given = now;
    }
    return shares;
}

// The completed sales and the returns against them; a sale held as a draft, a quotation or
// suspended sold nothing yet.
struct Ledger {
    std::vector<Sale> sales;
    std::vector<Return> returns;
    std::vector<Movement> movements;

    explicit Ledger(const UploadStore &uploads, int places = 2) : places(places)
    {
        // One sale per id: a later record under an earlier one's id (a sale completing a
        // suspended one) is that sale now.
        for (const Stored *current : uploads.current(UploadStore::Kind::sale)) {
            const Stored &record = *current;
            const Json &row = record.row;
            if (text(row, "status") != QLatin1String("final") || isSet(member(row, "is_suspend")))
                continue;
            Sale sale;
            sale.record = &record;
            sale.day = dayOf(member(row, "transaction_date"));
            sale.hour = hourOf(member(row, "transaction_date"));
            sale.location = text(row, "location_id");
            sale.contact = text(row, "contact_id");
            sale.shipping = Exact::orZero(member(row, "shipping_charges")).rounded(places);
            const Json &lines = member(row, "sell_lines");
            if (lines.is_array())
                for (const auto &line : lines)
                    if (line.is_object()) {
                        sale.lines.push_back(lineOf(line, places));
                        addModifierLines(sale.lines, line, places);
                    }
            const Exact subtotal = sale.linesTotal();
            const Exact discount = Exact::orZero(member(row, "discount_amount"));
            sale.invoiceDiscount = text(row, "discount_type").toLower() == QLatin1String("percentage")
                ? subtotal.scaled(discount, Exact::whole(100), places)
                : discount.rounded(places);
            sale.total = subtotal - sale.invoiceDiscount + sale.shipping;
            // What the customer paid is the sale's total: the invoice discount is what lies
            // between the lines and it (reward points and the like included), so that net
            // sales add up to the amounts paid.
            if (const auto paid = Exact::of(member(row, "final_total"))) {
                sale.total = paid->rounded(places);
                sale.invoiceDiscount = subtotal + sale.shipping - sale.total;
            }
            sales.push_back(std::move(sale));
        }
        std::map<std::int64_t, const Sale *> saleById;
        for (const auto &sale : sales)
            saleById[sale.record->id] = &sale;
        for (const auto &sale : sales)
            for (const auto &line : sale.lines)
                movements.push_back({&line, sale.day, sale.location, line.quantity, line.countOf(line.sold), line.total});
        // What came back of each line so far, in the order the returns were stored.
        std::map<const Line *, Exact> returnedBefore;
        for (const auto &record : uploads.returns()) {
            const Json &row = record.row;
            const auto parent = saleById.find(std::int64_t(number(row, "return_parent_id")));
            const Sale *sale = parent == saleById.end() ? nullptr : parent->second;
            Return back;
            // A return without its own date is dated as the sale it returns.
            back.day = dayOf(member(row, "transaction_date"));
            back.hour = hourOf(member(row, "transaction_date"));
            if (!back.day && sale) {
                back.day = sale->day;
                back.hour = sale->hour;
            }
            back.location = text(row, "location_id");
            back.sale = sale;
            Exact linesTotal;
            const Json &lines = member(row, "return_lines");
            if (sale && lines.is_array()) {
                for (const auto &returned : lines) {
                    const std::int64_t lineId = std::int64_t(number(returned, "sell_line_id"));
                    for (const auto &line : sale->lines) {
                        if (line.id != lineId)
                            continue;
                        const Exact count = Exact::orZero(member(returned, "quantity"));
                        Exact &before = returnedBefore[&line];
                        const Exact amount = returnedShare(line.total, line.sold, before, count, places);
                        before += count;
                        back.counts.emplace_back(&line, count);
                        linesTotal += amount;
                        const Exact moved = line.countOf(count);
                        const double quantity = line.modifier ? moved.toDouble() : number(returned, "quantity");
                        movements.push_back({&line, back.day, back.location, -quantity, -moved, -amount});
                    }
                }
            }
            const auto refunded = Exact::of(member(row, "final_total"));
            back.total = refunded ? refunded->rounded(places) : linesTotal;
            returns.push_back(std::move(back));
        }
    }

    // What each sale was paid and each return gave back, by tax rate, with the tax within it:
    // made only for the reports that show tax or count before it. A sale's tax is its lines' tax
    // scaled by what was paid of them (the invoice discount off), rounded once as the receipt
    // shows it; a return gives back the same scaling of its lines' tax shares by the cumulative
    // rule, so all of a sale's returns give back exactly its tax. Each is shared over the rates
    // in proportion to their lines.
    std::vector<TaxShare> taxShares() const
    {
        std::vector<TaxShare> shares;
        const auto add = [&](const std::vector<Rate> &rates, const std::vector<Exact> &amounts,
                             const std::vector<Exact> &taxes, const std::optional<QDate> &day, const QString &location) {
            for (std::size_t i = 0; i < rates.size(); ++i)
                if (!amounts[i].isZero() || !taxes[i].isZero())
                    shares.push_back({rates[i].line, rates[i].impliedRate, day, location, amounts[i], taxes[i]});
        };
        std::map<const Line *, Exact> returned;
        std::map<const Sale *, std::pair<Exact, Exact>> taxOf; // the lines' tax, and what was paid of it
        for (const auto &sale : sales) {
            const std::vector<Rate> rates = ratesOf(sale, returned, places);
            std::vector<Exact> values, taxes;
            Exact tax;
            for (const Rate &rate : rates) {
                values.push_back(rate.lines);
                taxes.push_back(rate.tax);
                tax += rate.tax;
            }
            const Exact lines = sale.linesTotal();
            const Exact paidTax = lines.isZero() ? tax : tax.scaled(lines - sale.invoiceDiscount, lines, places);
            taxOf[&sale] = {tax, paidTax};
            add(rates, shared(lines - sale.invoiceDiscount, values, places), shared(paidTax, taxes, places), sale.day,
                sale.location);
        }
        for (const auto &back : returns) {
            if (!back.sale || back.counts.empty())
                continue;
            const Sale &sale = *back.sale;
            const std::vector<Rate> earlier = ratesOf(sale, returned, places);
            for (const auto &[line, count] : back.counts)
                returned[line] += count;
            const std::vector<Rate> later = ratesOf(sale, returned, places);
            std::vector<Exact> values, taxes;
            Exact taxBefore, taxAfter;
            for (std::size_t i = 0; i < later.size(); ++i) {
                values.push_back(later[i].back - earlier[i].back);
                taxes.push_back(later[i].backTax - earlier[i].backTax);
                taxBefore += earlier[i].backTax;
                taxAfter += later[i].backTax;
            }
            const auto [tax, paidTax] = taxOf[&sale];
            const auto paidOf = [&, tax = tax, paidTax = paidTax](Exact lineTax) {
                return tax.isZero() ? lineTax : paidTax.scaled(lineTax, tax, places);
            };
            add(later, shared(-back.total, values, places), shared(paidOf(taxBefore) - paidOf(taxAfter), taxes, places),
                back.day, back.location);
        }
        return shares;
    }

    int places = 2;
};
} // namespace

std::map<std::pair<std::int64_t, QString>, double> ReportBuilder::stockTaken(const UploadStore &uploads)
{
    return StockTaken(uploads).totals();
}

namespace {

std::optional<std::int64_t> wholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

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

const ReportBuilder::Variation *ReportBuilder::variation(const Sources &sources, std::int64_t variationId)
{
    if (const auto known = variations_.find(variationId); known != variations_.end())
        return &known->second;
    if (const auto known = uploaded_.find(variationId); known != uploaded_.end())
        return &known->second;
    if (const auto row = SampleBusiness::sellable(variationId, sources.productCount)) {
        Variation v;
        v.id = variationId;
        v.productId = row->productId;
        v.productName = row->productName;
        v.name = row->variationName == "DUMMY" ? row->productName : row->productName + " (" + row->variationName + ")";
        v.productSku = row->sku;
        v.sku = row->subSku;
        v.category = row->category;
        v.cost = double(row->cost) / 100;
        v.priceIncTax = double(row->priceIncTax) / 100;
        v.alertQuantity = double(row->alertQuantity);
        v.openingStock = double(row->openingStock) / 10000;
        return &variations_.emplace(variationId, std::move(v)).first->second;
    }
    // A product a device created: its latest record (it may have been edited since).
    const auto &products = sources.uploads.products();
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
                uploaded = Variation();
                uploaded.id = variationId;
                uploaded.productId = record->id;
                uploaded.productName = uploaded.name = text(record->row, "name").toStdString();
                uploaded.productSku = text(record->row, "sku").toStdString();
                uploaded.sku = text(row, "sub_sku").toStdString();
                if (uploaded.sku.empty())
                    uploaded.sku = uploaded.productSku;
                uploaded.cost = number(row, "default_purchase_price");
                uploaded.priceIncTax = number(row, "sell_price_inc_tax");
                uploaded.alertQuantity = number(record->row, "alert_quantity");
                return &uploaded;
            }
        }
    }
    return nullptr;
}

Exact ReportBuilder::openingStockCost(const Sources &sources)
{
    const auto known = openingStockCost_.find(sources.places);
    if (known != openingStockCost_.end())
        return known->second;
    Exact sum;
    for (std::int64_t v = 3; v < (sources.productCount + 1) * 3; ++v) {
        const auto stock = SampleBusiness::openingStock(v, sources.productCount);
        const auto cost = SampleBusiness::unitCost(v, sources.productCount);
        if (stock && cost)
            sum += stockValue(Exact::whole(*stock).scaled(Exact::whole(1), Exact::whole(10000), Exact::kScale),
                              Exact::whole(*cost).scaled(Exact::whole(1), Exact::whole(100), Exact::kScale),
                              sources.places);
    }
    return openingStockCost_[sources.places] = sum;
}

const std::vector<ReportBuilder::Variation> &ReportBuilder::sampleCatalogue(const Sources &sources)
{
    if (!sampleCatalogueMade_) {
        for (std::int64_t productId = 1; productId <= sources.productCount; ++productId) {
            for (std::int64_t v = productId * 3; v < productId * 3 + 3; ++v)
                if (SampleBusiness::openingStock(v, sources.productCount))
                    sampleCatalogue_.push_back(*variation(sources, v));
        }
        sampleCatalogueMade_ = true;
    }
    return sampleCatalogue_;
}

namespace {

// What every report reads: the sources, the filters, the ledger, the sales in the range and at
// the branch, and the catalogue's rows.
struct Context {
    const ReportBuilder::Sources &sources;
    const Filters &filters;
    const Ledger &ledger;
    std::vector<const Sale *> sales;
    std::function<const Variation *(std::int64_t)> variation;
    std::function<const std::vector<Variation> &()> catalogue;
    std::function<Exact()> openingStockCost;

    int places() const { return sources.places; }
    // An amount already in the currency's places, as the reply carries it.
    static Json cash(Exact amount) { return amount.toDouble(); }
    // An amount in the currency's places: rounded once, half away from zero.
    Exact round(Exact amount) const { return amount.rounded(places()); }
    // A figure of a row, in the currency's places.
    Exact amountOf(const Json &row, const char *key) const { return round(Exact::orZero(member(row, key))); }

    // The first rows up to the limit asked for.
    Json limited(Json rows) const
    {
        if (filters.limit > 0 && rows.size() > std::size_t(filters.limit))
            rows.erase(rows.begin() + filters.limit, rows.end());
        return rows;
    }
    Json branchName(const QString &id) const
    {
        for (const auto &row : sources.locations)
            if (text(row, "id") == id)
                return member(row, "name");
        return id.isEmpty() ? Json() : Json(id.toStdString());
    }
};

// An amount divided by a count, in the currency's places; 0 for no count.
Exact average(Exact amount, Exact count, int places)
{
    return count.isZero() ? Exact() : amount.scaled(Exact::whole(1), count, places);
}

// Quantities and money per product of the lines that left and came back in the range.
struct ProductFigures {
    std::string name, sku;
    Json category;
    double quantity = 0;
    Exact count, revenue;
};

std::vector<ProductFigures> productFigures(Context &c)
{
    std::map<QString, ProductFigures> byProduct;
    std::vector<QString> order;
    for (const auto &movement : c.ledger.movements) {
        if (!c.filters.covers(movement.day, movement.location))
            continue;
        const Line &line = *movement.line;
        const Variation *v = c.variation(line.variationId);
        const QString id = v ? QString::number(v->productId) : line.productId;
        auto [entry, added] = byProduct.try_emplace(id);
        if (added) {
            order.push_back(id);
            entry->second.name = v ? v->productName : "#" + id.toStdString();
            entry->second.sku = v ? v->productSku : std::string();
            entry->second.category = v ? v->category : Json();
        }
        entry->second.quantity += movement.quantity;
        entry->second.count += movement.count;
        entry->second.revenue += movement.amount;
    }
    std::vector<ProductFigures> products;
    for (const auto &id : order)
        products.push_back(byProduct[id]);
    return products;
}

void products(Context &c, Json &data, bool productSales)
{
    auto products = productFigures(c);
    double quantity = 0;
    Exact revenue;
    for (const auto &p : products) {
        quantity += p.quantity;
        revenue += p.revenue;
    }
    const auto rowOf = [&](const ProductFigures &p) {
        if (productSales)
            return Json{{"name", p.name},
                        {"sku", p.sku},
                        {"quantity", money(p.quantity)},
                        {"unit_price_avg", Context::cash(average(p.revenue, p.count, c.places()))},
                        {"revenue", Context::cash(p.revenue)}};
        return Json{{"name", p.name},         {"sku", p.sku},
                    {"category", p.category}, {"quantity", money(p.quantity)},
                    {"revenue", Context::cash(p.revenue)}, {"image_url", nullptr}};
    };
    // Only the rows the limit keeps are written; the order is sorted through pointers.
    const auto sorted = [&](bool byRevenue) {
        std::vector<const ProductFigures *> order;
        order.reserve(products.size());
        for (const auto &p : products)
            order.push_back(&p);
        std::stable_sort(order.begin(), order.end(), [byRevenue](const ProductFigures *a, const ProductFigures *b) {
            if (byRevenue ? a->revenue != b->revenue : a->count != b->count)
                return byRevenue ? a->revenue > b->revenue : a->count > b->count;
            return a->name < b->name;
        });
        if (c.filters.limit > 0 && order.size() > std::size_t(c.filters.limit))
            order.resize(std::size_t(c.filters.limit));
        Json rows = Json::array();
        for (const ProductFigures *p : order)
            rows.push_back(rowOf(*p));
        return rows;
    };
    if (!productSales) {
        data["summary"] = Json{{"total_quantity", money(quantity)},
                               {"total_revenue", Context::cash(revenue)},
                               {"products_count", products.size()}};
        data["rows"] = sorted(false);
        data["top_by_revenue"] = sorted(true);
    } else {
        data["summary"] = Json{{"total_quantity", money(quantity)}, {"total_revenue", Context::cash(revenue)}};
        data["rows"] = sorted(true);
    }
}

void salesSummary(Context &c, Json &data)
{
    const auto &filters = c.filters;
    const auto &ledger = c.ledger;
    const auto &sales = c.sales;
    Exact gross, discounts, shipping, tax, returns;
    double items = 0;
    std::map<QDate, Exact> byDay;
    std::array<Exact, 24> byHour{};
    for (const Sale *sale : sales) {
        for (const auto &line : sale->lines) {
            gross += line.gross;
            discounts += line.gross - line.total;
            // A modifier is part of the item it was chosen on, not an item of its own.
            if (!line.modifier)
                items += line.quantity;
        }
        discounts += sale->invoiceDiscount;
        shipping += sale->shipping;
        byDay[*sale->day] += sale->net();
        if (sale->hour >= 0)
            byHour[std::size_t(sale->hour)] += sale->net();
    }
    // A return counts on the day and at the hour it was made, in both series alike.
    for (const auto &back : ledger.returns) {
        if (!filters.covers(back.day, back.location))
            continue;
        returns += back.total;
        byDay[*back.day] -= back.total;
        if (back.hour >= 0)
            byHour[std::size_t(back.hour)] -= back.total;
    }
    for (const auto &share : ledger.taxShares())
        if (filters.covers(share.day, share.location))
            tax += share.tax;
    const Exact net = gross - discounts - returns;
    data["summary"] = Json{{"net_sales", Context::cash(net)},
                           {"invoices", sales.size()},
                           {"average_sale", Context::cash(average(net, Exact::whole(qint64(sales.size())), c.places()))},
                           {"items_sold", money(items)},
                           {"gross_sales", Context::cash(gross)},
                           {"discounts", Context::cash(discounts)},
                           {"returns", Context::cash(returns)},
                           {"tax", Context::cash(tax)},
                           {"shipping", Context::cash(shipping)}};
    Json series = Json::array();
    for (QDate day = filters.start; day <= filters.end; day = day.addDays(1)) {
        const auto found = byDay.find(day);
        series.push_back(Json{{"label", dayText(day)}, {"value", Context::cash(found == byDay.end() ? Exact() : found->second)}});
    }
    data["series"] = std::move(series);
    Json hours = Json::array();
    for (int hour = 0; hour < 24; ++hour)
        hours.push_back(Json{{"label", std::to_string(hour)}, {"value", Context::cash(byHour[std::size_t(hour)])}});
    data["by_hour"] = std::move(hours);
}

// What a quantity of a variation costs, in the currency's places.
Exact costOf(const Context &c, const Movement &movement)
{
    const Variation *v = c.variation(movement.line->variationId);
    return v ? stockValue(movement.count, Exact::nearest(v->cost, kUnitPlaces), c.places()) : Exact();
}

void profitLoss(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    const auto &ledger = c.ledger;
    // Before tax: what was paid less what returns gave back and the tax within both, against
    // what the goods cost.
    Exact netSales, cost;
    for (const auto &share : ledger.taxShares())
        if (filters.covers(share.day, share.location))
            netSales += share.amount - share.tax;
    for (const auto &movement : ledger.movements)
        if (filters.covers(movement.day, movement.location))
            cost += costOf(c, movement);
    Exact expenses;
    for (const auto &expense : sources.uploads.expenses())
        if (filters.covers(dayOf(member(expense.row, "transaction_date")), text(expense.row, "location_id")))
            expenses += isSet(member(expense.row, "is_refund")) ? -c.amountOf(expense.row, "final_total")
                                                                : c.amountOf(expense.row, "final_total");
    // The sample's stock at cost: its opening stock less what left before the day.
    const int branches = filters.location.isEmpty() ? int(sources.locations.size()) : 1;
    Exact opening;
    for (int i = 0; i < branches; ++i)
        opening += c.openingStockCost();
    Exact closing = opening;
    for (const auto &movement : ledger.movements) {
        if (!movement.day || !filters.atBranch(movement.location))
            continue;
        const Variation *v = c.variation(movement.line->variationId);
        if (!v || !v->openingStock)
            continue;
        const Exact value = costOf(c, movement);
        if (*movement.day < filters.start)
            opening -= value;
        if (*movement.day <= filters.end)
            closing -= value;
    }
    const Exact grossProfit = netSales - cost;
    const double margin = netSales.isZero()
        ? 0
        : grossProfit.scaled(Exact::whole(100), netSales, 2).toDouble();
    data["summary"] = Json{{"net_profit", Context::cash(grossProfit - expenses)},
                           {"gross_profit", Context::cash(grossProfit)},
                           {"gross_margin_percent", percent(margin)},
                           {"net_sales", Context::cash(netSales)},
                           {"cost_of_goods_sold", Context::cash(cost)},
                           {"expenses", Context::cash(expenses)},
                           {"purchases", Context::cash(Exact())},
                           {"opening_stock", Context::cash(opening)},
                           {"closing_stock", Context::cash(closing)}};
}

// A payment's amount, less when it is the change given back.
Exact paymentAmount(const Context &c, const Json &payment)
{
    const Exact amount = c.amountOf(payment, "amount");
    return isSet(member(payment, "is_return")) ? -amount : amount;
}

void paymentMethods(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &sales = c.sales;
    // The method names and labels the branches offer.
    std::map<QString, Json> labels;
    for (const auto &location : sources.locations) {
        const Json &methods = member(location, "payment_methods");
        if (methods.is_array())
            for (const auto &method : methods)
                labels.try_emplace(text(method, "name"), member(method, "label"));
    }
    struct Method {
        QString name;
        int count = 0;
        Exact amount;
    };
    std::vector<Method> methods;
    Exact total;
    for (const Sale *sale : sales) {
        for (const auto &payment : member(sale->record->row, "payment_lines")) {
            QString name = text(payment, "method");
            if (name.isEmpty())
                name = QStringLiteral("cash");
            const Exact amount = paymentAmount(c, payment);
            auto found = std::find_if(methods.begin(), methods.end(), [&](const Method &m) { return m.name == name; });
            if (found == methods.end())
                found = methods.insert(methods.end(), Method{name});
            // The change given back is no payment of its own; it lessens the cash taken.
            if (!isSet(member(payment, "is_return")))
                ++found->count;
            found->amount += amount;
            total += amount;
        }
    }
    std::stable_sort(methods.begin(), methods.end(), [](const Method &a, const Method &b) { return a.amount > b.amount; });
    Json rows = Json::array();
    for (const auto &m : methods) {
        const auto label = labels.find(m.name);
        rows.push_back(Json{{"method", m.name.toStdString()},
                            {"label", label != labels.end() ? label->second : Json(m.name.toStdString())},
                            {"count", m.count},
                            {"amount", Context::cash(m.amount)}});
    }
    data["summary"] = Json{{"total", Context::cash(total)}};
    data["rows"] = std::move(rows);
}

void topCustomers(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &sales = c.sales;
    std::map<QString, const Json *> contacts;
    for (const auto &row : sources.contacts)
        contacts[text(row, "id")] = &row;
    for (const auto &record : sources.uploads.customers())
        contacts[QString::number(record.id)] = &record.row;
    struct Customer {
        QString id;
        int invoices = 0;
        Exact total, paid;
    };
    std::vector<Customer> customers;
    for (const Sale *sale : sales) {
        const auto contact = contacts.find(sale->contact);
        // The walk-in customer stands for everyone who gave no name.
        if (contact == contacts.end() || isSet(member(*contact->second, "is_default")))
            continue;
        auto found = std::find_if(customers.begin(), customers.end(),
                                  [&](const Customer &c) { return c.id == sale->contact; });
        if (found == customers.end())
            found = customers.insert(customers.end(), Customer{sale->contact});
        ++found->invoices;
        found->total += sale->total;
        for (const auto &payment : member(sale->record->row, "payment_lines"))
            found->paid += paymentAmount(c, payment);
    }
    std::stable_sort(customers.begin(), customers.end(),
                     [](const Customer &a, const Customer &b) { return a.total > b.total; });
    Exact total, due;
    Json rows = Json::array();
    for (const auto &customer : customers) {
        const Json &contact = *contacts[customer.id];
        const Exact owed = std::max(Exact(), customer.total - customer.paid);
        total += customer.total;
        due += owed;
        rows.push_back(Json{{"name", member(contact, "name")},
                            {"mobile", member(contact, "mobile")},
                            {"invoices", customer.invoices},
                            {"total", Context::cash(customer.total)},
                            {"paid", Context::cash(std::min(customer.paid, customer.total))},
                            {"due", Context::cash(owed)},
                            {"reward_points", money(0)}});
    }
    data["summary"] = Json{{"customers", customers.size()}, {"total", Context::cash(total)}, {"due", Context::cash(due)}};
    data["rows"] = c.limited(std::move(rows));
}

void salesByUser(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &sales = c.sales;
    // Every session this back-end gives out is the owner's, so a sale names its seller
    // only when its row does.
    struct Seller {
        std::int64_t id = 0;
        int invoices = 0;
        Exact total;
    };
    std::vector<Seller> sellers;
    for (const Sale *sale : sales) {
        const auto named = numberOf(member(sale->record->row, "created_by"));
        const std::int64_t id = named ? std::int64_t(*named) : SampleBusiness::ownerUserId;
        auto found = std::find_if(sellers.begin(), sellers.end(), [id](const Seller &s) { return s.id == id; });
        if (found == sellers.end())
            found = sellers.insert(sellers.end(), Seller{id});
        ++found->invoices;
        found->total += sale->total;
    }
    std::stable_sort(sellers.begin(), sellers.end(), [](const Seller &a, const Seller &b) { return a.total > b.total; });
    Exact total;
    Json rows = Json::array();
    for (const auto &s : sellers) {
        std::string name = "#" + std::to_string(s.id);
        for (const auto &row : sources.users)
            if (std::int64_t(number(row, "id")) == s.id)
                name = fullName(row);
        total += s.total;
        rows.push_back(Json{{"name", name},
                            {"invoices", s.invoices},
                            {"total", Context::cash(s.total)},
                            {"average_sale", Context::cash(average(s.total, Exact::whole(s.invoices), c.places()))}});
    }
    data["summary"] = Json{{"total", Context::cash(total)}};
    data["rows"] = std::move(rows);
}

void registers(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    Exact totalSales;
    int sessions = 0;
    Json rows = Json::array();
    for (const auto &reg : sources.shifts.registers) {
        if (!filters.covers(dayOf(Json(reg.createdAt.toStdString())), reg.locationId))
            continue;
        Exact opening, cash, card, other;
        for (const auto &transaction : reg.transactions) {
            if (!transaction.is_object())
                continue;
            const QString type = textOf(transaction.value("transaction_type", nlohmann::json()));
            const QString method = textOf(transaction.value("pay_method", nlohmann::json()));
            const Exact amount = c.round(Exact::of(transaction.value("amount", nlohmann::json())).value_or(Exact()));
            if (type == QLatin1String("initial"))
                opening += amount;
            else if (type == QLatin1String("sell"))
                (method == QLatin1String("cash") ? cash : method == QLatin1String("card") ? card : other) += amount;
        }
        std::string user = "#" + reg.userId.toStdString();
        for (const auto &row : sources.users)
            if (text(row, "id") == reg.userId)
                user = fullName(row);
        const bool closed = !reg.closedAt.isEmpty();
        const Exact counted = c.round(Exact::parse(reg.closingAmount.toStdString()).value_or(Exact()));
        const Exact expected = c.round(Exact::of(Json(reg.expectedCash)).value_or(Exact()));
        ++sessions;
        totalSales += cash + card + other;
        rows.push_back(Json{{"user_name", user},
                            {"location", c.branchName(reg.locationId)},
                            {"opened_at", reg.createdAt.toStdString()},
                            {"closed_at", closed ? Json(reg.closedAt.toStdString()) : Json()},
                            {"status", reg.status.toStdString()},
                            {"opening_cash", Context::cash(opening)},
                            {"cash_sales", Context::cash(cash)},
                            {"card_sales", Context::cash(card)},
                            {"other_sales", Context::cash(other)},
                            {"expected_cash", Context::cash(expected)},
                            // An open session has not been counted yet.
                            {"closing_amount", closed ? Context::cash(counted) : Json()},
                            {"difference", closed ? Context::cash(counted - expected) : Json()}});
    }
    data["summary"] = Json{{"sessions", sessions}, {"total_sales", Context::cash(totalSales)}};
    data["rows"] = std::move(rows);
}

void expenses(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    std::map<QString, Json> categoryNames;
    for (const auto &row : sources.expenseCategories)
        categoryNames[text(row, "id")] = member(row, "name");
    struct Entry {
        const Json *row;
        QDate day;
        Exact amount;
        Json category;
    };
    std::vector<Entry> entries;
    for (const auto &expense : sources.uploads.expenses()) {
        const auto day = dayOf(member(expense.row, "transaction_date"));
        if (!filters.covers(day, text(expense.row, "location_id")))
            continue;
        const auto name = categoryNames.find(text(expense.row, "expense_category_id"));
        const Exact amount = c.amountOf(expense.row, "final_total");
        entries.push_back({&expense.row, *day, isSet(member(expense.row, "is_refund")) ? -amount : amount,
                           name == categoryNames.end() ? Json() : name->second});
    }
    struct Category {
        Json name;
        int count = 0;
        Exact amount;
    };
    std::vector<Category> categories;
    Exact total;
    for (const auto &e : entries) {
        auto found = std::find_if(categories.begin(), categories.end(),
                                  [&](const Category &c) { return c.name == e.category; });
        if (found == categories.end())
            found = categories.insert(categories.end(), Category{e.category});
        ++found->count;
        found->amount += e.amount;
        total += e.amount;
    }
    std::stable_sort(categories.begin(), categories.end(),
                     [](const Category &a, const Category &b) { return a.amount > b.amount; });
    Json rows = Json::array();
    for (const auto &category : categories)
        rows.push_back(Json{{"category", category.name}, {"count", category.count}, {"amount", Context::cash(category.amount)}});
    // The latest first: by the date and time written on them, the later stored first on a tie.
    std::vector<const Entry *> latest;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        latest.push_back(&*e);
    std::stable_sort(latest.begin(), latest.end(), [](const Entry *a, const Entry *b) {
        return text(*a->row, "transaction_date") > text(*b->row, "transaction_date");
    });
    Json items = Json::array();
    for (std::size_t i = 0; i < latest.size() && i < std::size_t(kLatestExpenses); ++i) {
        const Json &row = *latest[i]->row;
        const QString ref = text(row, "ref_no");
        const QString note = text(row, "additional_notes");
        items.push_back(Json{{"date", member(row, "transaction_date")},
                             {"ref_no", ref.isEmpty() ? Json() : Json(ref.toStdString())},
                             {"category", latest[i]->category},
                             {"amount", Context::cash(latest[i]->amount)},
                             {"note", note.isEmpty() ? Json() : Json(note.toStdString())}});
    }
    data["summary"] = Json{{"total", Context::cash(total)}};
    data["rows"] = std::move(rows);
    data["items"] = std::move(items);
}

void stock(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    const auto &ledger = c.ledger;
    // Today's stock of the sample catalogue at each branch: the opening stock less what the
    // completed sales took, what came back put back.
    std::map<std::pair<std::int64_t, QString>, double> taken;
    for (const auto &sale : ledger.sales)
        for (const auto &line : sale.lines)
            if (!line.modifier)
                taken[{line.variationId, sale.location}] += line.quantity - line.quantityReturned;
    Exact cost, sell;
    int low = 0, out = 0;
    std::set<std::int64_t> products;
    Json rows = Json::array();
    for (const auto &v : c.catalogue()) {
        const Exact unitCost = Exact::nearest(v.cost, kUnitPlaces);
        const Exact unitPrice = Exact::nearest(v.priceIncTax, kUnitPlaces);
        for (const auto &location : sources.locations) {
            const QString at = text(location, "id");
            if (!filters.atBranch(at))
                continue;
            const auto took = taken.find({v.id, at});
            const double quantity = v.openingStock.value_or(0) - (took == taken.end() ? 0 : took->second);
            const Exact onHand = Exact::nearest(std::max(0.0, quantity), kUnitPlaces);
            const Exact value = stockValue(onHand, unitCost, c.places());
            cost += value;
            sell += stockValue(onHand, unitPrice, c.places());
            if (quantity <= 0)
                ++out;
            else if (v.alertQuantity > 0 && quantity <= v.alertQuantity)
                ++low;
            products.insert(v.productId);
            rows.push_back(Json{{"name", v.name},
                                {"sku", v.sku},
                                {"location", member(location, "name")},
                                {"quantity", money(quantity)},
                                {"alert_quantity", money(v.alertQuantity)},
                                {"unit_cost", money(v.cost)},
                                {"unit_price", money(v.priceIncTax)},
                                {"value", Context::cash(value)}});
        }
    }
    data["summary"] = Json{{"products", products.size()},
                           {"stock_value_cost", Context::cash(cost)},
                           {"stock_value_sell", Context::cash(sell)},
                           {"low_stock_count", low},
                           {"out_of_stock_count", out}};
    data["rows"] = std::move(rows);
}

void tax(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    const auto &ledger = c.ledger;
    struct Rate {
        std::string name;
        double rate = 0;
        Exact taxable, tax;
    };
    std::vector<Rate> rates;
    const auto rateOf = [&](const Json &taxId, double impliedRate) -> Rate & {
        std::string name;
        double rate = rounded(impliedRate, 2);
        for (const auto &row : sources.taxes) {
            const bool byId = !taxId.is_null() && text(row, "id") == textOf(taxId);
            const bool byRate = taxId.is_null() && rounded(number(row, "amount"), 2) == rate;
            if (byId || byRate) {
                name = text(row, "name").toStdString();
                rate = number(row, "amount");
                break;
            }
        }
        if (name.empty())
            name = QString::number(rate).toStdString() + "%";
        auto found = std::find_if(rates.begin(), rates.end(), [&](const Rate &r) { return r.name == name; });
        if (found == rates.end())
            found = rates.insert(rates.end(), Rate{name, rate});
        return *found;
    };
    // The tax within what was paid (after the invoice discount) and within what returns gave
    // back, so a rate's tax and taxable amount add up to what its lines were paid.
    for (const auto &share : ledger.taxShares()) {
        if (!filters.covers(share.day, share.location))
            continue;
        Rate &rate = rateOf(share.line->taxId, share.impliedRate);
        rate.taxable += share.amount - share.tax;
        rate.tax += share.tax;
    }
    // An expense with a tax paid it within its total.
    Exact input;
    for (const auto &expense : sources.uploads.expenses()) {
        const Json &row = expense.row;
        if (!filters.covers(dayOf(member(row, "transaction_date")), text(row, "location_id")))
            continue;
        const QString taxId = text(row, "tax_id");
        for (const auto &tax : sources.taxes) {
            if (taxId.isEmpty() || text(tax, "id") != taxId)
                continue;
            const Exact rate = Exact::orZero(member(tax, "amount"));
            const Exact paid = c.amountOf(row, "final_total").scaled(rate, Exact::whole(100) + rate, c.places());
            input += isSet(member(row, "is_refund")) ? -paid : paid;
        }
    }
    Exact output;
    Json rows = Json::array();
    for (const auto &r : rates) {
        output += r.tax;
        rows.push_back(Json{{"tax_name", r.name},
                            {"rate", percent(r.rate)},
                            {"taxable_amount", Context::cash(r.taxable)},
                            {"tax_amount", Context::cash(r.tax)}});
    }
    data["summary"] = Json{{"output_tax", Context::cash(output)},
                           {"input_tax", Context::cash(input)},
                           {"net_tax", Context::cash(output - input)}};
    data["rows"] = std::move(rows);
}

} // namespace

ReportBuilder::Reply ReportBuilder::report(const Sources &sources, const Json &user, const QString &key,
                                           const std::vector<std::pair<QString, QString>> &query)
{
    uploaded_.clear();
    const std::string wire = key.toStdString();
    const auto known = std::find_if(kReports.begin(), kReports.end(),
                                    [&](const ReportInfo &report) { return wire == report.wire; });
    if (known == kReports.end())
        return failure(404, "Not found.");
    const auto granted = grantedReports(user);
    if (std::find(granted.begin(), granted.end(), wire) == granted.end())
        return failure(403, "This report is not available to this user.", "forbidden");

    const auto value = [&query](const char *name) -> std::optional<QString> {
        for (const auto &[k, v] : query)
            if (k == QLatin1String(name))
                return v;
        return std::nullopt;
    };
    // The stock report is always today's stock: it takes no dates.
    const bool dated = wire != "stock";
    Filters filters;
    filters.start = filters.end = sources.today;
    if (dated) {
        const auto day = [&](const char *name, QDate &into) {
            const auto given = value(name);
            if (!given)
                return true;
            into = exactDayOf(given->trimmed()).value_or(QDate());
            return into.isValid();
        };
        if (!day("start_date", filters.start) || !day("end_date", filters.end))
            return failure(422, "\"start_date\" and \"end_date\" must be dates written yyyy-mm-dd.", "invalid_date");
        if (filters.start > filters.end)
            return failure(422, "\"start_date\" must not be after \"end_date\".", "invalid_range");
        if (filters.start.daysTo(filters.end) + 1 > kMaxDays)
            return failure(422, "A report covers at most 366 days.", "range_too_long");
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
    echoed["location_id"] = filters.location.isEmpty() ? Json() : Json(filters.location.toLongLong());
    data["filters"] = std::move(echoed);

    const Ledger ledger(sources.uploads, sources.places);
    Context context{sources, filters, ledger, {}, [&](std::int64_t id) { return variation(sources, id); },
                    [&]() -> const std::vector<Variation> & { return sampleCatalogue(sources); },
                    [&]() { return openingStockCost(sources); }};
    for (const auto &sale : ledger.sales)
        if (filters.covers(sale.day, sale.location))
            context.sales.push_back(&sale);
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
    return {200, Json{{"data", std::move(data)}}};
}

} // namespace quillomar::backend
