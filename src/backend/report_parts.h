#pragma once

// What the local back-end's reports share (report_builder.cpp answers the catalogue and picks
// the report; sales_reports.cpp, cash_reports.cpp and stock_report.cpp make them): the sales
// and returns of the range as a ledger priced by the till's own rule, the filters asked for,
// and the context every report reads. Private to the back-end.

#include "report_builder.h"

#include "date_times.h"
#include "exact_amount.h"
#include "json_values.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <tuple>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::backend::reports {

using Json = ReportBuilder::Json;
using Reply = ReportBuilder::Reply;
using Variation = ReportBuilder::Variation;
using Stored = UploadStore::Stored;

// The entry of `entries` that `matches`, added at the end as `fresh` when there is none, so that
// entries stay in the order first met.
template <typename Entry, typename Matches>
Entry &entryOf(std::vector<Entry> &entries, Matches matches, Entry fresh)
{
    auto found = std::find_if(entries.begin(), entries.end(), matches);
    if (found == entries.end())
        found = entries.insert(entries.end(), std::move(fresh));
    return *found;
}

// The entries largest `amount` first; equal ones stay in the order first met.
template <typename Entry>
void largestFirst(std::vector<Entry> &entries, Exact Entry::*amount)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [amount](const Entry &a, const Entry &b) { return a.*amount > b.*amount; });
}

// The calendar day at the start of a date or date-and-time text ("2026-03-07 14:05:00").
inline std::optional<QDate> dayOf(const Json &value)
{
    return recordDayOf(textOf(value));
}

// The hour of a date-and-time text, or -1.
inline int hourOf(const Json &value)
{
    return recordHourOf(textOf(value));
}

inline double rounded(double value, int places)
{
    const double scale = std::pow(10.0, places);
    const double result = std::round(value * scale) / scale;
    return result == 0 ? 0.0 : result; // never "-0"
}

// Quantities and unit prices go out as numbers with at most four decimals, percents with two.
inline Json money(Exact value)
{
    return value.rounded(kUnitPlaces).toDouble();
}

inline Json percent(double value)
{
    return rounded(value, 2);
}

// Room for a row of a list's text: a row takes some 120 to 200 bytes.
constexpr std::size_t kRowRoom = 320;

// A row of a list written as JSON text, field by field in the order given, as the object's
// `dump()` writes it, without making the object (a report may write a hundred thousand rows).
class RowText {
public:
    explicit RowText(std::string &out) : out_(out) { out_ += '{'; }
    RowText &field(std::string_view key, const std::string &value)
    {
        name(key);
        // Plain printable ASCII is written as it is; anything else as the library escapes it.
        const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        });
        if (plain)
            out_.append(1, '"').append(value).append(1, '"');
        else
            out_ += Json(value).dump();
        return *this;
    }
    RowText &field(std::string_view key, const Json &value)
    {
        name(key);
        out_ += value.dump();
        return *this;
    }
    void end() { out_ += '}'; }

private:
    void name(std::string_view key)
    {
        if (!first_)
            out_ += ',';
        first_ = false;
        out_.append(1, '"').append(key).append("\":");
    }
    std::string &out_;
    bool first_ = true;
};

// A quantity at a unit price or cost, in the currency's places.
inline Exact stockValue(Exact quantity, Exact unit, int places)
{
    return quantity.times(unit).rounded(places);
}

inline Reply failure(int status, const char *message, const char *error = nullptr)
{
    Json body{{"message", message}};
    if (error)
        body["error"] = error;
    return {status, std::move(body)};
}

inline std::string fullName(const Json &user)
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
    std::int64_t id = 0;
    std::int64_t variationId = 0;
    QString productId;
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
    // The record's server id and its place in upload order, its payments and who made it.
    std::int64_t id = 0;
    std::int64_t seq = 0;
    Json payments;
    Json createdBy;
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
    // The record's server id.
    std::int64_t id = 0;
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
    int hour = -1;
    QString location;
    Exact count;
    Exact amount;
    // Where it is first met in the ledger (see orderOf).
    std::int64_t order = 0;
};

// Where a part of a sale or return is met in a ledger: the sales by id, then the returns by id,
// each part in its record's order (`index`, its line, payment or rate). A report lists what it
// groups in the order first met.
inline std::int64_t orderOf(std::int64_t id, std::size_t index, bool isReturn)
{
    constexpr __int128 kParts = 1024;
    constexpr __int128 kReturnsAfter = __int128(1) << 61;
    const __int128 order = (isReturn ? kReturnsAfter : 0) + __int128(std::max<std::int64_t>(id, 0)) * kParts
        + __int128(std::min<std::size_t>(index, kParts - 1));
    return std::int64_t(std::min<__int128>(order, std::numeric_limits<std::int64_t>::max()));
}

inline Line lineOf(const Json &row, int places)
{
    Line line;
    static_cast<LineAmounts &>(line) = lineAmounts(row, places);
    line.id = std::int64_t(number(row, "id"));
    line.variationId = std::int64_t(number(row, "variation_id"));
    line.productId = text(row, "product_id");
    line.taxId = member(row, "tax_id");
    return line;
}

// The line's chosen modifiers, each a line of its own after it, priced as the till prices them
// (modifierAmounts): no discount and no tax, their own quantities.
inline void addModifierLines(std::vector<Line> &lines, const Json &row, int places)
{
    const Line parent = lines.back();
    for (const auto &m : modifierAmounts(row, places)) {
        Line line;
        line.sold = parent.sold;
        line.netIncTax = m.price;
        line.netExTax = m.price;
        line.gross = m.total;
        line.total = m.total;
            line.id = parent.id;
        line.variationId = QString::fromStdString(m.id).trimmed().toLongLong();
        line.productId = QString::fromStdString(m.setId);
        line.modifier = true;
        line.modifierQuantity = m.quantity;
        lines.push_back(std::move(line));
    }
}

// The tax rate a line's prices imply, in per cent to two places.
inline double impliedRate(const Line &line)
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
    int hour = -1;
    QString location;
    std::int64_t order = 0;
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
inline std::vector<Rate> ratesOf(const Sale &sale, const std::map<const Line *, Exact> &returned, int places)
{
    std::vector<Rate> rates;
    for (const auto &line : sale.lines) {
        const double implied = impliedRate(line);
        const QString key = line.taxId.is_null() ? QString::number(implied) : QLatin1Char('#') + textOf(line.taxId);
        Rate &rate = entryOf(rates, [&](const Rate &r) { return r.key == key; }, Rate{&line, key, implied});
        rate.lines += line.total;
        rate.tax += line.tax;
        const auto came = returned.find(&line);
        if (came != returned.end()) {
            rate.back += returnedShare(line.total, line.sold, Exact(), came->second, places);
            rate.backTax += returnedShare(line.tax, line.sold, Exact(), came->second, places);
        }
    }
    return rates;
}

// `whole` shared over parts in proportion to them, each share the rounded share of everything up
// to it less that of everything before, so the shares add up to the whole exactly (all of it to
// the first part when the parts come to nothing).
inline std::vector<Exact> shared(Exact whole, const std::vector<Exact> &parts, int places)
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

    // Only what a report of the days reads is priced (a report of a month costs the same after
    // years of sales): the sales of those days, and the sales a return of those days or one
    // without a date of its own names, with every return of them; what a report of the days
    // shows of each is what a ledger of the whole history gives. No store: no sales.
    Ledger(const UploadStore *uploads, int places, std::pair<QDate, QDate> days)
        : places(places)
    {
        if (!uploads)
            return;
        // Each record read is priced at once and let go: memory holds the sales' figures, not
        // their rows.
        std::set<std::int64_t> ofTheDays;
        uploads->visitCurrentOfDays(UploadStore::Kind::sale, days.first, days.second, [&](const Stored &record) {
            ofTheDays.insert(record.id);
            take(record);
        });
        std::vector<Stored> returnRecords = uploads->returnsOfDays(days.first, days.second);
        std::set<std::int64_t> named;
        for (const auto &record : returnRecords)
            named.insert(std::int64_t(number(record.row, "return_parent_id")));
        // The sales returns of the days name from other days, each once.
        for (const std::int64_t id : named)
            if (!ofTheDays.count(id))
                if (const auto sale = uploads->currentWithId(UploadStore::Kind::sale, id))
                    take(*sale);
        // Every return of those sales, whatever its day: a return's share depends on those
        // before it.
        std::set<std::int64_t> seen;
        for (const auto &record : returnRecords)
            seen.insert(record.seq);
        const auto takeReturns = [&](std::vector<Stored> more) {
            for (auto &back : more)
                if (seen.insert(back.seq).second)
                    returnRecords.push_back(std::move(back));
        };
        takeReturns(uploads->returnsOfSalesOfDays(days.first, days.second));
        for (const std::int64_t id : named)
            if (!ofTheDays.count(id))
                takeReturns(uploads->returnsOf(id));
        std::sort(sales.begin(), sales.end(),
                  [](const Sale &a, const Sale &b) { return std::tie(a.id, a.seq) < std::tie(b.id, b.seq); });
        std::sort(returnRecords.begin(), returnRecords.end(),
                  [](const Stored &a, const Stored &b) { return std::tie(a.id, a.seq) < std::tie(b.id, b.seq); });
        build(returnRecords);
    }

    // The ledger of the sales given and the returns given against them (in upload order).
    Ledger(int places, const std::vector<Stored> &saleRecords, const std::vector<Stored> &returnRecords)
        : places(places)
    {
        for (const auto &record : saleRecords)
            take(record);
        build(returnRecords);
    }

private:
    // A completed sale priced into the ledger; a sale held as a draft, a quotation or suspended
    // sold nothing yet.
    void take(const Stored &record)
    {
        const Json &row = record.row;
        if (text(row, "status") != QLatin1String("final") || isSet(member(row, "is_suspend")))
            return;
        Sale sale;
        sale.id = record.id;
        sale.seq = record.seq;
        sale.payments = member(row, "payment_lines");
        sale.createdBy = member(row, "created_by");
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
        sale.invoiceDiscount = invoiceDiscount(row, subtotal, places);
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

    // The movements and returns of the sales taken.
    void build(const std::vector<Stored> &returnRecords)
    {
        std::map<std::int64_t, const Sale *> saleById;
        for (const auto &sale : sales)
            saleById[sale.id] = &sale;
        for (const auto &sale : sales)
            for (std::size_t i = 0; i < sale.lines.size(); ++i) {
                const Line &line = sale.lines[i];
                movements.push_back({&line, sale.day, sale.hour, sale.location, line.countOf(line.sold), line.total,
                                     orderOf(sale.id, i, false)});
            }
        // What came back of each line so far, in the order the returns were stored.
        std::map<const Line *, Exact> returnedBefore;
        for (const auto &record : returnRecords) {
            const Json &row = record.row;
            const auto parent = saleById.find(std::int64_t(number(row, "return_parent_id")));
            const Sale *sale = parent == saleById.end() ? nullptr : parent->second;
            Return back;
            back.id = record.id;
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
                        movements.push_back({&line, back.day, back.hour, back.location, -moved, -amount,
                                             orderOf(back.id, back.counts.size() - 1, true)});
                    }
                }
            }
            const auto refunded = Exact::of(member(row, "final_total"));
            back.total = refunded ? refunded->rounded(places) : linesTotal;
            returns.push_back(std::move(back));
        }
    }

public:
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
                             const std::vector<Exact> &taxes, const std::optional<QDate> &day, int hour,
                             const QString &location, std::int64_t id, bool isReturn) {
            for (std::size_t i = 0; i < rates.size(); ++i)
                if (!amounts[i].isZero() || !taxes[i].isZero())
                    shares.push_back({rates[i].line, rates[i].impliedRate, day, hour, location,
                                      orderOf(id, i, isReturn), amounts[i], taxes[i]});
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
                sale.hour, sale.location, sale.id, false);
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
                back.day, back.hour, back.location, back.id, true);
        }
        return shares;
    }

    int places = 2;
};

// What the sales and returns of one day at one branch, in one hour (-1: a record without one),
// add up to: what the summary, profit and loss and the stock the days before moved read.
struct DayFigures {
    std::int64_t invoices = 0;
    Exact items, gross, discounts, shipping;
    // What the sales sold after every discount (shipping not), and what returns gave back.
    Exact salesNet, returns;
    // The tax within what was paid and given back, and what was paid less it.
    Exact tax, netExTax;
    // What left the sample's stock at cost (less what came back).
    Exact sampleCost;

    void add(const DayFigures &other, int sign);
    bool isZero() const;
};

// The groups the reports list, each under a key of its own kind.
enum class Grouped : int {
    // A variation moved at a count ("<variation>\x1f<product>\x1f<count>"): the parts that
    // moved that many, and their money.
    product = 0,
    // A payment method: the payments (the change given back not counted) and their amount.
    payment = 1,
    // A customer ("contact_id"): invoices, total and what was paid.
    customer = 2,
    // A seller's user id: invoices and total.
    seller = 3,
    // A tax ("<tax_id as JSON>\x1f<implied rate as JSON>"): taxable amount and tax.
    taxRate = 4,
};

struct GroupFigures {
    // How many parts of records add to it: it is there while any does.
    std::int64_t entries = 0;
    std::int64_t tally = 0;
    Exact amount, extra;
    // Where it is first met (orderOf).
    std::int64_t order = std::numeric_limits<std::int64_t>::max();

    void add(const GroupFigures &other, int sign);
    bool isZero() const { return entries == 0 && tally == 0 && amount.isZero() && extra.isZero(); }
};

// The figures of records by day, branch and hour, and by group, day, branch and key: what a
// record adds to the reports' figures, or what the records of a ledger add.
struct KeptFigures {
    std::map<std::tuple<QDate, QString, int>, DayFigures> days;
    std::map<std::tuple<int, QDate, QString, std::string>, GroupFigures> groups;

    void add(const KeptFigures &other, int sign);
    // Everything the ledger's sales and returns add (the dated ones: a record without a day is
    // in no report's days).
    static KeptFigures of(const Ledger &ledger, int places, std::int64_t productCount);
};

// The product key's parts.
struct ProductKey {
    std::int64_t variation = 0;
    std::string_view product;
    std::string_view countText;
    Exact count;
    static std::string keyOf(std::int64_t variation, const QString &product, Exact count);
    // The parts of a key (`product` and `countText` within it).
    static ProductKey of(std::string_view key);
    // The same without reading the count (`count` stays zero): whether the key has its parts.
    static bool split(std::string_view key, ProductKey &parts);
};

// A variation moved at one count under one product id, with what its movements in the range
// add up to.
struct Moved {
    std::int64_t variation = 0;
    std::string product;
    Exact count;
    GroupFigures figures;
    // Its key as the figures keep it (ProductKey::keyOf).
    std::string key() const { return ProductKey::keyOf(variation, QString::fromStdString(product), count); }
};

// The figures of the days and branch a report asks for.
class RangeFigures {
public:
    virtual ~RangeFigures() = default;
    // By day and hour, every hour of every branch asked for added up.
    virtual std::map<std::pair<QDate, int>, DayFigures> days() const = 0;
    // The groups of a kind with their figures, in the order first met.
    virtual std::vector<std::pair<std::string, GroupFigures>> groups(Grouped kind) const = 0;
    // What left the sample's stock at cost at the branches asked for, on every day before `day`.
    virtual Exact sampleCostBefore(const QDate &day) const = 0;
    // The variations moved (Grouped::product) that `wanted` keeps, each variation, product and
    // count once, in no particular order; those no record adds to any more are left out.
    virtual std::vector<Moved> moved(const std::function<bool(std::int64_t variation)> &wanted) const = 0;
};

// The figures the file keeps for the business (ReportFigures), read for the days.
std::unique_ptr<RangeFigures> keptRangeFigures(const UploadStore &uploads, int places, std::int64_t productCount,
                                              const Filters &filters);
// The same counted anew from the records of the days (and, for the stock before them, of every
// day before).
std::unique_ptr<RangeFigures> countedRangeFigures(const UploadStore &uploads, int places, std::int64_t productCount,
                                                  const Filters &filters);

// What every report reads: the sources, the filters, the figures of the range at the branch, and
// the catalogue's rows.
struct Context {
    const ReportBuilder::Sources &sources;
    const Filters &filters;
    const RangeFigures &figures;
    std::function<const Variation *(std::int64_t)> variation;
    // Visits every variation of the sample catalogue in the order of its id, each made for its
    // visit only: a walk of a large catalogue holds one at a time.
    std::function<void(const std::function<void(const Variation &)> &)> eachOfCatalogue;
    std::function<Exact()> openingStockCost;
    // A variation made for one look-up and kept nowhere (a list that names each product once).
    std::function<std::optional<Variation>(std::int64_t)> variationOnce;
    // The lists of a report that lists a whole catalogue (its "rows"); the reply's data ends
    // with them, in this order.
    ReportBuilder::ListTexts lists;

    int places() const { return sources.places; }
    // An amount already in the currency's places, as the reply carries it.
    static Json cash(Exact amount) { return amount.toDouble(); }
    // An amount in the currency's places: rounded once, half away from zero.
    Exact round(Exact amount) const { return amount.rounded(places()); }
    // A figure of a row, in the currency's places.
    Exact amountOf(const Json &row, const char *key) const { return round(Exact::orZero(member(row, key))); }

    // The expenses dated within the range (at any branch), in upload order.
    std::vector<Stored> expensesOfTheDays() const
    {
        return sources.uploads.currentOfDays(UploadStore::Kind::expense, filters.start, filters.end);
    }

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
inline Exact average(Exact amount, Exact count, int places)
{
    return count.isZero() ? Exact() : amount.scaled(Exact::whole(1), count, places);
}

// A payment's amount in the currency's places, less when it is the change given back.
inline Exact paymentAmount(int places, const Json &payment)
{
    const Exact amount = Exact::orZero(member(payment, "amount")).rounded(places);
    return isSet(member(payment, "is_return")) ? -amount : amount;
}

// The reports, each writing its figures into the reply's data.
void products(Context &c, Json &data, bool productSales);
void salesSummary(Context &c, Json &data);
void profitLoss(Context &c, Json &data);
void topCustomers(Context &c, Json &data);
void salesByUser(Context &c, Json &data);
void paymentMethods(Context &c, Json &data);
void registers(Context &c, Json &data);
void expenses(Context &c, Json &data);
void tax(Context &c, Json &data);
void stock(Context &c, Json &data);

} // namespace quillomar::backend::reports
