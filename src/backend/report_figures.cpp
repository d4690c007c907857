#include "report_figures.h"

#include "report_parts.h"
#include "sample_business.h"

#include "backend/backend_store.h"

#include <array>
#include <charconv>
#include <deque>
#include <tuple>
#include <unordered_map>
#include <string>
#include <utility>

namespace quillomar::backend {

namespace reports {

namespace {

using Query = BackendStore::Query;

// Every amount kept is in the currency's places (at most four) and every quantity summed in a
// day's figures at the four places a till sends: they are kept as whole ten-thousandths.
std::int64_t kept(Exact value)
{
    return std::int64_t(value.units4());
}

Exact keptValue(const Query &query, int column)
{
    return Exact::ofUnits4(query.integer(column));
}

} // namespace

void DayFigures::add(const DayFigures &o, int sign)
{
    const auto signed_ = [sign](Exact value) { return sign > 0 ? value : -value; };
    invoices += sign * o.invoices;
    items += signed_(o.items);
    gross += signed_(o.gross);
    discounts += signed_(o.discounts);
    shipping += signed_(o.shipping);
    salesNet += signed_(o.salesNet);
    returns += signed_(o.returns);
    tax += signed_(o.tax);
    netExTax += signed_(o.netExTax);
    sampleCost += signed_(o.sampleCost);
}

bool DayFigures::isZero() const
{
    return invoices == 0 && items.isZero() && gross.isZero() && discounts.isZero() && shipping.isZero()
        && salesNet.isZero() && returns.isZero() && tax.isZero() && netExTax.isZero() && sampleCost.isZero();
}

void GroupFigures::add(const GroupFigures &o, int sign)
{
    entries += sign * o.entries;
    tally += sign * o.tally;
    amount += sign > 0 ? o.amount : -o.amount;
    extra += sign > 0 ? o.extra : -o.extra;
    order = std::min(order, o.order);
}

void KeptFigures::add(const KeptFigures &other, int sign)
{
    for (const auto &[key, figures] : other.days)
        days[key].add(figures, sign);
    for (const auto &[key, figures] : other.groups)
        groups[key].add(figures, sign);
}

std::string ProductKey::keyOf(std::int64_t variation, const QString &product, Exact count)
{
    return std::to_string(variation) + '\x1f' + product.toStdString() + '\x1f' + count.text(Exact::kScale);
}

bool ProductKey::split(std::string_view key, ProductKey &parts)
{
    const auto first = key.find('\x1f');
    const auto second = first == std::string_view::npos ? first : key.find('\x1f', first + 1);
    if (second == std::string_view::npos)
        return false;
    std::from_chars(key.data(), key.data() + first, parts.variation);
    parts.product = key.substr(first + 1, second - first - 1);
    parts.countText = key.substr(second + 1);
    return true;
}

ProductKey ProductKey::of(std::string_view key)
{
    ProductKey parts;
    if (split(key, parts))
        parts.count = Exact::parseKept(parts.countText).value_or(Exact());
    return parts;
}

KeptFigures KeptFigures::of(const Ledger &ledger, int places, std::int64_t productCount)
{
    KeptFigures figures;
    const auto group = [&figures](Grouped kind, const QDate &day, const QString &location, std::string key,
                                  std::int64_t order) -> GroupFigures & {
        GroupFigures &g = figures.groups[{int(kind), day, location, std::move(key)}];
        ++g.entries;
        g.order = std::min(g.order, order);
        return g;
    };
    for (const Sale &sale : ledger.sales) {
        if (!sale.day)
            continue;
        DayFigures &day = figures.days[{*sale.day, sale.location, sale.hour}];
        ++day.invoices;
        for (const auto &line : sale.lines) {
            day.gross += line.gross;
            day.discounts += line.gross - line.total;
            // A modifier is part of the item it was chosen on, not an item of its own.
            if (!line.modifier)
                day.items += line.sold;
        }
        day.discounts += sale.invoiceDiscount;
        day.shipping += sale.shipping;
        day.salesNet += sale.net();
        Exact paid;
        std::size_t index = 0;
        for (const auto &payment : sale.payments) {
            QString name = text(payment, "method");
            if (name.isEmpty())
                name = QStringLiteral("cash");
            const Exact amount = paymentAmount(places, payment);
            GroupFigures &method = group(Grouped::payment, *sale.day, sale.location, name.toStdString(),
                                         orderOf(sale.id, index++, false));
            // The change given back is no payment of its own; it lessens the cash taken.
            if (!isSet(member(payment, "is_return")))
                ++method.tally;
            method.amount += amount;
            paid += amount;
        }
        GroupFigures &customer =
            group(Grouped::customer, *sale.day, sale.location, sale.contact.toStdString(), orderOf(sale.id, 0, false));
        ++customer.tally;
        customer.amount += sale.total;
        customer.extra += paid;
        // Every session this back-end gives out is the owner's, so a sale names its seller
        // only when its row does.
        const auto named = numberOf(sale.createdBy);
        const std::int64_t seller = named ? std::int64_t(*named) : SampleBusiness::ownerUserId;
        GroupFigures &by =
            group(Grouped::seller, *sale.day, sale.location, std::to_string(seller), orderOf(sale.id, 0, false));
        ++by.tally;
        by.amount += sale.total;
    }
    for (const Return &back : ledger.returns)
        if (back.day)
            figures.days[{*back.day, back.location, back.hour}].returns += back.total;
    for (const TaxShare &share : ledger.taxShares()) {
        if (!share.day)
            continue;
        DayFigures &day = figures.days[{*share.day, share.location, share.hour}];
        day.tax += share.tax;
        day.netExTax += share.amount - share.tax;
        const std::string key = share.line->taxId.dump() + '\x1f' + Json(share.impliedRate).dump();
        GroupFigures &rate = group(Grouped::taxRate, *share.day, share.location, key, share.order);
        rate.amount += share.amount - share.tax;
        rate.extra += share.tax;
    }
    for (const Movement &movement : ledger.movements) {
        if (!movement.day)
            continue;
        const Line &line = *movement.line;
        GroupFigures &moved = group(Grouped::product, *movement.day, movement.location,
                                    ProductKey::keyOf(line.variationId, line.productId, movement.count), movement.order);
        moved.amount += movement.amount;
        if (const auto row = SampleBusiness::sellable(line.variationId, productCount))
            figures.days[{*movement.day, movement.location, movement.hour}].sampleCost +=
                stockValue(movement.count, Exact::ofUnits4(pricing::Units(row->cost) * 100).rounded(kUnitPlaces), places);
    }
    return figures;
}

namespace {

// What a sale (none: its returns name no sale the business holds now) and its returns, in the
// order stored, add to the figures.
KeptFigures figuresOf(const std::optional<Stored> &sale, const std::vector<Stored> &returns,
                      const ReportFigures::Basis &basis)
{
    if (!sale && returns.empty())
        return {};
    const Ledger ledger(basis.places, sale ? std::vector<Stored>{*sale} : std::vector<Stored>{}, returns);
    return KeptFigures::of(ledger, basis.places, basis.productCount);
}

// Adds the figures to those the file keeps for the business on its basis.
void write(BackendStore &file, std::int64_t business, int places, const KeptFigures &figures)
{
    for (const auto &[key, day] : figures.days) {
        if (day.isZero())
            continue;
        const auto &[date, location, hour] = key;
        Query(file, "INSERT INTO sales_days (business, places, day, location, hour, invoices, items, gross, discounts, "
                    "shipping, sales_net, returns, tax, net_ex_tax, sample_cost) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "ON CONFLICT (business, places, day, location, hour) DO UPDATE SET "
                    "invoices = invoices + excluded.invoices, items = items + excluded.items, "
                    "gross = gross + excluded.gross, discounts = discounts + excluded.discounts, "
                    "shipping = shipping + excluded.shipping, sales_net = sales_net + excluded.sales_net, "
                    "returns = returns + excluded.returns, tax = tax + excluded.tax, "
                    "net_ex_tax = net_ex_tax + excluded.net_ex_tax, sample_cost = sample_cost + excluded.sample_cost")
            .bind(1, business)
            .bind(2, std::int64_t(places))
            .bind(3, dayText(date))
            .bind(4, location.toStdString())
            .bind(5, std::int64_t(hour))
            .bind(6, day.invoices)
            .bind(7, kept(day.items))
            .bind(8, kept(day.gross))
            .bind(9, kept(day.discounts))
            .bind(10, kept(day.shipping))
            .bind(11, kept(day.salesNet))
            .bind(12, kept(day.returns))
            .bind(13, kept(day.tax))
            .bind(14, kept(day.netExTax))
            .bind(15, kept(day.sampleCost))
            .run();
    }
    for (const auto &[key, group] : figures.groups) {
        if (group.isZero())
            continue;
        const auto &[kind, date, location, name] = key;
        // The group's own row: its six key columns, bound first in both statements.
        // The statement is a temporary of the caller's full expression, which runs it.
        const auto keyed = [&](Query &&query) -> Query & {
            return query.bind(1, business)
                .bind(2, std::int64_t(places))
                .bind(3, std::int64_t(kind))
                .bind(4, dayText(date))
                .bind(5, location.toStdString())
                .bind(6, name);
        };
        keyed(Query(file, "INSERT INTO sales_day_groups (business, places, kind, day, location, key, entries, tally, "
                          "amount, extra, first) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT (business, places, kind, day, location, key) DO UPDATE SET "
                          "entries = entries + excluded.entries, tally = tally + excluded.tally, "
                          "amount = amount + excluded.amount, extra = extra + excluded.extra, "
                          "first = min(first, excluded.first)"))
            .bind(7, group.entries)
            .bind(8, group.tally)
            .bind(9, kept(group.amount))
            .bind(10, kept(group.extra))
            .bind(11, group.order)
            .run();
        // A group no record adds to any more is no longer listed.
        if (group.entries < 0)
            keyed(Query(file, "DELETE FROM sales_day_groups WHERE business = ? AND places = ? AND kind = ? AND day = ? "
                              "AND location = ? AND key = ? AND entries <= 0"))
                .run();
    }
}

// The figures of the days and branch the file keeps.
class KeptRange : public RangeFigures {
public:
    KeptRange(const UploadStore &uploads, int places, std::int64_t productCount, const Filters &filters)
        : uploads_(uploads), places_(places), productCount_(productCount), filters_(filters)
    {
    }

    std::map<std::pair<QDate, int>, DayFigures> days() const override
    {
        Query query(uploads_.file(), "SELECT day, hour, SUM(invoices), SUM(items), SUM(gross), SUM(discounts), "
                                     "SUM(shipping), SUM(sales_net), SUM(returns), SUM(tax), SUM(net_ex_tax), "
                                     "SUM(sample_cost) FROM sales_days WHERE business = ?1 AND places = ?2 "
                                     "AND day BETWEEN ?3 AND ?4 AND (?5 = '' OR location = ?5) GROUP BY day, hour");
        bindRange(query);
        std::map<std::pair<QDate, int>, DayFigures> days;
        while (query.step()) {
            const auto day = exactDayOf(QString::fromStdString(query.text(0)));
            if (!day)
                continue;
            DayFigures &f = days[{*day, int(query.integer(1))}];
            f.invoices = query.integer(2);
            f.items = keptValue(query, 3);
            f.gross = keptValue(query, 4);
            f.discounts = keptValue(query, 5);
            f.shipping = keptValue(query, 6);
            f.salesNet = keptValue(query, 7);
            f.returns = keptValue(query, 8);
            f.tax = keptValue(query, 9);
            f.netExTax = keptValue(query, 10);
            f.sampleCost = keptValue(query, 11);
        }
        return days;
    }

    std::vector<std::pair<std::string, GroupFigures>> groups(Grouped kind) const override
    {
        // Added up here rather than grouped by the file: a hash of the keys costs less than
        // sorting every row of the days by its key.
        Query query(uploads_.file(), "SELECT key, entries, tally, amount, extra, first FROM sales_day_groups "
                                     "WHERE business = ?1 AND places = ?2 AND kind = ?6 AND day BETWEEN ?3 AND ?4 "
                                     "AND (?5 = '' OR location = ?5)");
        bindRange(query);
        query.bind(6, std::int64_t(kind));
        std::unordered_map<std::string_view, std::size_t> byKey;
        std::vector<std::pair<std::string, GroupFigures>> groups;
        // The keys' texts stay where they are while the map looks them up.
        std::deque<std::string> keys;
        while (query.step()) {
            GroupFigures g;
            g.entries = query.integer(1);
            g.tally = query.integer(2);
            g.amount = keptValue(query, 3);
            g.extra = keptValue(query, 4);
            g.order = query.integer(5);
            const auto found = byKey.find(query.view(0));
            if (found != byKey.end()) {
                groups[found->second].second.add(g, +1);
                continue;
            }
            const std::string &key = keys.emplace_back(query.view(0));
            byKey.emplace(key, groups.size());
            groups.emplace_back(key, g);
        }
        std::erase_if(groups, [](const auto &group) { return group.second.entries <= 0; });
        std::sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
            return std::tie(a.second.order, a.first) < std::tie(b.second.order, b.first);
        });
        return groups;
    }

    Exact sampleCostBefore(const QDate &day) const override
    {
        Query query(uploads_.file(), "SELECT SUM(sample_cost) FROM sales_days WHERE business = ?1 AND places = ?2 "
                                     "AND day < ?3 AND (?4 = '' OR location = ?4)");
        query.bind(1, uploads_.business())
            .bind(2, std::int64_t(places_))
            .bind(3, dayText(day))
            .bind(4, filters_.location.toStdString());
        return query.step() ? keptValue(query, 0) : Exact();
    }

    std::vector<Moved> moved(const std::function<bool(std::int64_t)> &wanted) const override
    {
        // A year of a large shop holds a row per variation, count, day and branch: each row is
        // added to its entry as it comes. A variation's entries are found by its number (a
        // table for the sample catalogue's numbers, a hash for others), the few of one variation
        // chained and told apart by their keys, kept side by side in one text.
        Query query(uploads_.file(), "SELECT key, entries, amount, first FROM sales_day_groups "
                                     "WHERE business = ?1 AND places = ?2 AND kind = ?6 AND day BETWEEN ?3 AND ?4 "
                                     "AND (?5 = '' OR location = ?5)");
        bindRange(query);
        query.bind(6, std::int64_t(Grouped::product));
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        struct Sum {
            std::size_t before; // the entry of the same variation met before it
            // Its key: within the entry when short (as nearly every one is), else in `keys`.
            std::size_t keyAt = 0, keySize = 0;
            std::array<char, 32> shortKey{};
            std::int64_t entries = 0;
            Exact amount;
            std::int64_t first = std::numeric_limits<std::int64_t>::max();

            std::string_view key(const std::string &keys) const
            {
                return keySize <= shortKey.size() ? std::string_view(shortKey.data(), keySize)
                                                  : std::string_view(keys).substr(keyAt, keySize);
            }
        };
        std::vector<Sum> sums;
        std::string keys;
        // (At most a million numbers in the table: 8 MB.)
        constexpr std::int64_t kTable = std::int64_t(1) << 20;
        std::vector<std::size_t> byNumber(std::size_t(std::min(SampleBusiness::variationIdLimit(productCount_), kTable)),
                                          kNone);
        std::unordered_map<std::int64_t, std::size_t> others;
        const auto inTable = [&byNumber](std::int64_t variation) {
            return variation >= 0 && std::uint64_t(variation) < byNumber.size();
        };
        const auto add = [&](std::string_view key, std::int64_t variation, std::int64_t entries, Exact amount,
                             std::int64_t first) {
            std::size_t &latest =
                inTable(variation) ? byNumber[std::size_t(variation)] : others.try_emplace(variation, kNone).first->second;
            std::size_t at = latest;
            while (at != kNone && sums[at].key(keys) != key)
                at = sums[at].before;
            if (at == kNone) {
                at = sums.size();
                Sum &sum = sums.emplace_back();
                sum.before = latest;
                sum.keySize = key.size();
                if (key.size() <= sum.shortKey.size()) {
                    std::copy(key.begin(), key.end(), sum.shortKey.begin());
                } else {
                    sum.keyAt = keys.size();
                    keys.append(key);
                }
                latest = at;
            }
            Sum &sum = sums[at];
            sum.entries += entries;
            sum.amount += amount;
            sum.first = std::min(sum.first, first);
        };
        // The rows are read a few dozen at a time and their places in the table, then their
        // entries, asked of memory ahead of adding them: each row's entry is elsewhere in memory,
        // and waiting for each in turn is most of the time of a long range. The asking is only a
        // hint; the rows are added in the order read, as they come.
        struct Row {
            std::string key;
            std::int64_t variation = 0, entries = 0, first = 0;
            Exact amount;
        };
        constexpr std::size_t kBatch = 64;
        std::vector<Row> batch(kBatch);
        for (bool more = true; more;) {
            std::size_t rows = 0;
            while (rows < kBatch && (more = query.step())) {
                const std::string_view key = query.view(0);
                ProductKey parts;
                if (!ProductKey::split(key, parts) || !wanted(parts.variation))
                    continue;
                Row &row = batch[rows++];
                row.key.assign(key);
                row.variation = parts.variation;
                row.entries = query.integer(1);
                row.amount = keptValue(query, 2);
                row.first = query.integer(3);
                if (inTable(row.variation))
                    __builtin_prefetch(&byNumber[std::size_t(row.variation)]);
            }
            for (std::size_t i = 0; i < rows; ++i)
                if (inTable(batch[i].variation))
                    if (const std::size_t at = byNumber[std::size_t(batch[i].variation)]; at != kNone) {
                        const char *entry = reinterpret_cast<const char *>(&sums[at]);
                        __builtin_prefetch(entry);
                        __builtin_prefetch(entry + sizeof(Sum) - 1);
                    }
            for (std::size_t i = 0; i < rows; ++i) {
                const Row &row = batch[i];
                add(row.key, row.variation, row.entries, row.amount, row.first);
            }
        }
        std::vector<Moved> moved;
        moved.reserve(sums.size());
        for (const Sum &sum : sums) {
            // A group no record adds to any more is no longer listed.
            if (sum.entries <= 0)
                continue;
            const ProductKey parts = ProductKey::of(sum.key(keys));
            Moved &entry = moved.emplace_back();
            entry.variation = parts.variation;
            entry.product = parts.product;
            entry.count = parts.count;
            entry.figures.entries = sum.entries;
            entry.figures.amount = sum.amount;
            entry.figures.order = sum.first;
        }
        return moved;
    }

private:
    void bindRange(Query &query) const
    {
        query.bind(1, uploads_.business())
            .bind(2, std::int64_t(places_))
            .bind(3, dayText(filters_.start))
            .bind(4, dayText(filters_.end))
            .bind(5, filters_.location.toStdString());
    }

    const UploadStore &uploads_;
    int places_;
    std::int64_t productCount_;
    const Filters &filters_;
};

// The figures of the days and branch counted from the records of those days.
class CountedRange : public RangeFigures {
public:
    CountedRange(const UploadStore &uploads, int places, std::int64_t productCount, const Filters &filters)
        : uploads_(uploads), places_(places), productCount_(productCount), filters_(filters),
          figures_(KeptFigures::of(Ledger(&uploads, places, {filters.start, filters.end}), places, productCount))
    {
    }

    std::map<std::pair<QDate, int>, DayFigures> days() const override
    {
        std::map<std::pair<QDate, int>, DayFigures> days;
        for (const auto &[key, figures] : figures_.days) {
            const auto &[day, location, hour] = key;
            if (filters_.covers(day, location))
                days[{day, hour}].add(figures, +1);
        }
        return days;
    }

    std::vector<std::pair<std::string, GroupFigures>> groups(Grouped kind) const override
    {
        std::map<std::string, GroupFigures> byKey;
        for (const auto &[key, figures] : figures_.groups) {
            const auto &[of, day, location, name] = key;
            if (of == int(kind) && filters_.covers(day, location))
                byKey[name].add(figures, +1);
        }
        std::vector<std::pair<std::string, GroupFigures>> groups;
        for (auto &[name, figures] : byKey)
            if (figures.entries > 0)
                groups.emplace_back(name, figures);
        std::sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
            return std::tie(a.second.order, a.first) < std::tie(b.second.order, b.first);
        });
        return groups;
    }

    Exact sampleCostBefore(const QDate &day) const override
    {
        const QDate earliest(1900, 1, 1);
        if (day <= earliest)
            return Exact();
        const KeptFigures before =
            KeptFigures::of(Ledger(&uploads_, places_, {earliest, day.addDays(-1)}), places_, productCount_);
        Exact cost;
        for (const auto &[key, figures] : before.days) {
            const auto &[on, location, hour] = key;
            if (on < day && filters_.atBranch(location))
                cost += figures.sampleCost;
        }
        return cost;
    }

    std::vector<Moved> moved(const std::function<bool(std::int64_t)> &wanted) const override
    {
        std::vector<Moved> moved;
        for (const auto &[key, figures] : groups(Grouped::product)) {
            const ProductKey parts = ProductKey::of(key);
            if (wanted(parts.variation))
                moved.push_back({parts.variation, std::string(parts.product), parts.count, figures});
        }
        return moved;
    }

private:
    const UploadStore &uploads_;
    int places_;
    std::int64_t productCount_;
    const Filters &filters_;
    KeptFigures figures_;
};

} // namespace

std::unique_ptr<RangeFigures> keptRangeFigures(const UploadStore &uploads, int places, std::int64_t productCount,
                                              const Filters &filters)
{
    return std::make_unique<KeptRange>(uploads, places, productCount, filters);
}

std::unique_ptr<RangeFigures> countedRangeFigures(const UploadStore &uploads, int places, std::int64_t productCount,
                                                  const Filters &filters)
{
    return std::make_unique<CountedRange>(uploads, places, productCount, filters);
}

} // namespace reports

using namespace reports;

namespace {

constexpr const char *kBasisSetting = "report_figures";

std::string basisText(const ReportFigures::Basis &basis)
{
    return std::to_string(basis.places) + ':' + std::to_string(basis.productCount);
}

} // namespace

bool ReportFigures::kept() const
{
    return uploads_.file().businessSetting(uploads_.business(), kBasisSetting) == basisText(basis_);
}

void ReportFigures::follow(UploadStore::Kind kind, const std::optional<UploadStore::Stored> &was,
                           const UploadStore::Stored &now)
{
    using Kind = UploadStore::Kind;
    if (kind != Kind::sale && kind != Kind::saleReturn)
        return;
    if (!kept()) {
        // The record is stored already: it is counted with the others.
        rebuild();
        return;
    }
    KeptFigures change;
    if (kind == Kind::sale) {
        // The sale that is the id's transaction now takes the place of the one that was, and the
        // returns against the id are shared out against it.
        const std::vector<Stored> returns = uploads_.returnsOf(now.id);
        change.add(figuresOf(was, returns, basis_), -1);
        change.add(figuresOf(now, returns, basis_), +1);
    } else {
        // A return's share depends on the returns of its sale before it.
        const auto parent = UploadRecords::keysOf(now.row).parent;
        const std::optional<Stored> sale = parent ? uploads_.currentWithId(Kind::sale, *parent) : std::nullopt;
        const std::vector<Stored> with = parent ? uploads_.returnsOf(*parent) : std::vector<Stored>{now};
        std::vector<Stored> without;
        for (const auto &back : with)
            if (back.seq != now.seq)
                without.push_back(back);
        change.add(figuresOf(sale, without, basis_), -1);
        change.add(figuresOf(sale, with, basis_), +1);
    }
    write(uploads_.file(), uploads_.business(), basis_.places, change);
}

namespace {

// The record a query stands at (its columns: id, json, rowid), as the ledger reads it.
Stored recordAt(const Query &query)
{
    Stored record;
    record.id = query.integer(0);
    record.row = Json::parse(query.view(1), nullptr, false);
    if (record.row.is_discarded())
        record.row = Json::object();
    record.seq = query.integer(2);
    return record;
}

} // namespace

void ReportFigures::rebuild()
{
    using Kind = UploadStore::Kind;
    BackendStore &file = uploads_.file();
    const std::int64_t business = uploads_.business();
    file.transaction([&] {
        forget(file, business);
        // A slice of sales at a time, each sale parsed as it is counted and let go before the
        // next: memory holds one parsed sale and the figures of a slice, whatever the slice's
        // size (2,000 sales held parsed at once took some 10 MB, in blocks too small to be given
        // back to the system one by one).
        constexpr std::int64_t kSlice = 2000;
        for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
            KeptFigures figures;
            std::int64_t last = after;
            {
                Query sales(file, "SELECT id, json, rowid FROM uploads WHERE business = ? AND kind = ? "
                                  "AND is_current = 1 AND id > ? ORDER BY id LIMIT ?");
                sales.bind(1, business).bind(2, std::int64_t(Kind::sale)).bind(3, after).bind(4, kSlice);
                while (sales.step()) {
                    const Stored sale = recordAt(sales);
                    last = sale.id;
                    figures.add(figuresOf(sale, uploads_.returnsOf(sale.id), basis_), +1);
                }
            }
            if (last == after)
                break;
            after = last;
            write(file, business, basis_.places, figures);
        }
        // The returns that name no sale the business holds now count on their own.
        KeptFigures figures;
        {
            Query returns(file, "SELECT r.id, r.json, r.rowid FROM uploads r WHERE r.business = ?1 AND r.kind = ?2 "
                                "AND NOT EXISTS (SELECT 1 FROM uploads s WHERE s.business = ?1 AND s.kind = ?3 "
                                "AND s.id = r.parent AND s.is_current = 1)");
            returns.bind(1, business).bind(2, std::int64_t(Kind::saleReturn)).bind(3, std::int64_t(Kind::sale));
            while (returns.step())
                figures.add(figuresOf(std::nullopt, {recordAt(returns)}, basis_), +1);
        }
        write(file, business, basis_.places, figures);
        file.setBusinessSetting(business, kBasisSetting, basisText(basis_));
    });
}

void ReportFigures::forget(BackendStore &file, std::int64_t business)
{
    for (const char *sql : {"DELETE FROM sales_days WHERE business = ?", "DELETE FROM sales_day_groups WHERE business = ?"})
        BackendStore::Query(file, sql).bind(1, business).run();
    file.removeBusinessSetting(business, kBasisSetting);
}

} // namespace quillomar::backend
