// The sales reports: top products, product sales, the sales summary, profit and loss, top
// customers and sales by user.
#include "report_parts.h"

#include "sample_business.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace quillomar::backend::reports {

namespace {

// Quantities and money per product of the lines that left and came back in the range.
struct ProductFigures {
    std::string name, sku;
    Json category;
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
        entry->second.count += movement.count;
        entry->second.revenue += movement.amount;
    }
    std::vector<ProductFigures> products;
    for (const auto &id : order)
        products.push_back(byProduct[id]);
    return products;
}

// What a quantity of a variation costs, in the currency's places.
Exact costOf(const Context &c, const Movement &movement)
{
    const Variation *v = c.variation(movement.line->variationId);
    return v ? stockValue(movement.count, v->cost.rounded(kUnitPlaces), c.places()) : Exact();
}

// What a movement of a variation of the sample catalogue moved of its stock, at cost; nothing for
// any other.
std::optional<Exact> sampleStockValue(const Movement &movement, int places, std::int64_t productCount)
{
    const auto row = SampleBusiness::sellable(movement.line->variationId, productCount);
    if (!row)
        return std::nullopt;
    return stockValue(movement.count, Exact::ofUnits4(pricing::Units(row->cost) * 100).rounded(kUnitPlaces), places);
}

// What left the sample's stock (less what came back) at cost, on each day before `before` at the
// branches asked for: each day's figures are kept in the file ("stock_moved_days") as records
// are stored; a day without them (a file of an earlier version, a store that keeps none) is
// worked out here once, so that a report after a long history prices none of its days again.
Exact movedBefore(const Context &c, const QDate &before)
{
    UploadStore::MovedDays kept(c.sources.uploads, c.places());
    const std::vector<QDate> missing = kept.notWorkedOutBefore(before);
    // A week at a time: memory holds the records of a week at most.
    constexpr qint64 kDaysAtATime = 7;
    for (std::size_t i = 0; i < missing.size();) {
        const QDate first = missing[i];
        std::size_t j = i;
        while (j + 1 < missing.size() && first.daysTo(missing[j + 1]) < kDaysAtATime)
            ++j;
        const QDate last = missing[j];
        const Ledger week(&c.sources.uploads, c.places(), {first, last});
        ReportBuilder::MovedByDay values;
        for (const auto &movement : week.movements)
            if (movement.day && *movement.day >= first && *movement.day <= last)
                if (const auto value = sampleStockValue(movement, c.places(), c.sources.productCount))
                    values[{*movement.day, movement.location}] += *value;
        c.sources.uploads.file().transaction([&] {
            for (const auto &[key, value] : values)
                kept.put(key.first, key.second, value);
            for (std::size_t k = i; k <= j; ++k)
                kept.markWorkedOut(missing[k]);
        });
        i = j + 1;
    }
    return kept.before(before, [&c](const QString &location) { return c.filters.atBranch(location); });
}

} // namespace

void products(Context &c, Json &data, bool productSales)
{
    auto products = productFigures(c);
    Exact quantity, revenue;
    for (const auto &p : products) {
        quantity += p.count;
        revenue += p.revenue;
    }
    const auto rowOf = [&](const ProductFigures &p) {
        if (productSales)
            return Json{{"name", p.name},
                        {"sku", p.sku},
                        {"quantity", money(p.count)},
                        {"unit_price_avg", Context::cash(average(p.revenue, p.count, c.places()))},
                        {"revenue", Context::cash(p.revenue)}};
        return Json{{"name", p.name},         {"sku", p.sku},
                    {"category", p.category}, {"quantity", money(p.count)},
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
    Exact gross, discounts, shipping, tax, returns, items;
    std::map<QDate, Exact> byDay;
    std::array<Exact, 24> byHour{};
    for (const Sale *sale : sales) {
        for (const auto &line : sale->lines) {
            gross += line.gross;
            discounts += line.gross - line.total;
            // A modifier is part of the item it was chosen on, not an item of its own.
            if (!line.modifier)
                items += line.sold;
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
    for (const auto &expense : c.expensesOfTheDays())
        if (filters.covers(dayOf(member(expense.row, "transaction_date")), text(expense.row, "location_id")))
            expenses += isSet(member(expense.row, "is_refund")) ? -c.amountOf(expense.row, "final_total")
                                                                : c.amountOf(expense.row, "final_total");
    // The sample's stock at cost: its opening stock less what left before the day.
    const int branches = filters.location.isEmpty() ? int(sources.locations.size()) : 1;
    Exact opening;
    for (int i = 0; i < branches; ++i)
        opening += c.openingStockCost();
    opening -= movedBefore(c, filters.start);
    Exact closing = opening;
    for (const auto &movement : ledger.movements) {
        if (!filters.covers(movement.day, movement.location))
            continue;
        const Variation *v = c.variation(movement.line->variationId);
        if (v && v->openingStock)
            closing -= costOf(c, movement);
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

void topCustomers(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &sales = c.sales;
    std::map<QString, const Json *> contacts;
    for (const auto &row : sources.contacts)
        contacts[text(row, "id")] = &row;
    // The customers devices added that the sales name, as they stand now.
    std::deque<Stored> added;
    std::set<QString> looked;
    for (const Sale *sale : sales) {
        bool isId = false;
        const qlonglong id = sale->contact.toLongLong(&isId);
        if (!isId || !looked.insert(sale->contact).second)
            continue;
        if (auto record = sources.uploads.currentWithId(UploadStore::Kind::customer, id))
            contacts[sale->contact] = &added.emplace_back(std::move(*record)).row;
    }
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
        Customer &customer =
            entryOf(customers, [&](const Customer &c) { return c.id == sale->contact; }, Customer{sale->contact});
        ++customer.invoices;
        customer.total += sale->total;
        for (const auto &payment : sale->payments)
            customer.paid += paymentAmount(c, payment);
    }
    largestFirst(customers, &Customer::total);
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
                            {"reward_points", money(Exact())}});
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
        const auto named = numberOf(sale->createdBy);
        const std::int64_t id = named ? std::int64_t(*named) : SampleBusiness::ownerUserId;
        Seller &seller = entryOf(sellers, [id](const Seller &s) { return s.id == id; }, Seller{id});
        ++seller.invoices;
        seller.total += sale->total;
    }
    largestFirst(sellers, &Seller::total);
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

} // namespace quillomar::backend::reports

namespace quillomar::backend {

ReportBuilder::MovedByDay ReportBuilder::stockMoved(const UploadStore::Stored &sale, const UploadStore::Stored *back,
                                                   int places, std::int64_t productCount)
{
    using namespace reports;
    MovedByDay moved;
    const Ledger ledger(places, {sale}, back ? std::vector<UploadStore::Stored>{*back} : std::vector<UploadStore::Stored>{});
    // A return's movements follow its sale's.
    const std::size_t from = back && !ledger.sales.empty() ? ledger.sales.front().lines.size() : 0;
    for (std::size_t i = from; i < ledger.movements.size(); ++i) {
        const Movement &movement = ledger.movements[i];
        if (movement.day)
            if (const auto value = sampleStockValue(movement, places, productCount))
                moved[{*movement.day, movement.location}] += *value;
    }
    return moved;
}

} // namespace quillomar::backend
