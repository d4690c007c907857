// The sales reports: top products, product sales, the sales summary, profit and loss, top
// customers and sales by user.
#include "report_parts.h"

#include "sample_business.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

namespace quillomar::backend::reports {

namespace {

// Quantities and money per product of the lines that left and came back in the range.
struct ProductFigures {
    std::string name, sku;
    Json category;
    Exact count, revenue;
    // Where the product is first met: its first entry (equal places told apart by their keys).
    const Moved *first = nullptr;
    std::int64_t order = std::numeric_limits<std::int64_t>::max();
};

bool metBefore(const Moved &a, const Moved &b)
{
    if (a.figures.order != b.figures.order)
        return a.figures.order < b.figures.order;
    return a.key() < b.key();
}

// The products moved in the range, in the order first met. A variation of the sample catalogue
// is known by its number alone (its product found in a table by number); the rows of a product
// are looked up once, for its first entry.
std::vector<ProductFigures> movedProducts(Context &c, const std::vector<Moved> &entries)
{
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    constexpr std::int64_t kTable = std::int64_t(1) << 20;
    std::vector<std::size_t> byNumber(std::size_t(std::clamp<std::int64_t>(c.sources.productCount + 1, 1, kTable)), kNone);
    std::unordered_map<std::string, std::size_t> byId;
    // A product's entry: by its number when its id is one the table holds, else by its id.
    const auto slotOf = [&](std::int64_t number, const std::string &id) -> std::size_t & {
        if (number >= 0 && std::uint64_t(number) < byNumber.size() && std::to_string(number) == id)
            return byNumber[std::size_t(number)];
        return byId.try_emplace(id, kNone).first->second;
    };
    std::vector<ProductFigures> products;
    // No more products than entries: moved once rather than at each growth.
    products.reserve(entries.size());
    for (const Moved &entry : entries) {
        std::size_t *slot = nullptr;
        if (const auto sample = SampleBusiness::productOf(entry.variation, c.sources.productCount);
            sample && std::uint64_t(*sample) < byNumber.size()) {
            slot = &byNumber[std::size_t(*sample)];
        } else {
            const Variation *v = sample ? nullptr : c.variation(entry.variation);
            const std::string id = sample ? std::to_string(*sample) : v ? std::to_string(v->productId) : entry.product;
            std::int64_t number = -1;
            std::from_chars(id.data(), id.data() + id.size(), number);
            slot = &slotOf(number, id);
        }
        if (*slot == kNone) {
            *slot = products.size();
            products.emplace_back();
        }
        ProductFigures &p = products[*slot];
        p.count += entry.count.times(Exact::whole(entry.figures.entries));
        p.revenue += entry.figures.amount;
        if (!p.first || metBefore(entry, *p.first)) {
            p.first = &entry;
            p.order = entry.figures.order;
        }
    }
    std::sort(products.begin(), products.end(), [](const ProductFigures &a, const ProductFigures &b) {
        return a.order != b.order ? a.order < b.order : metBefore(*a.first, *b.first);
    });
    for (ProductFigures &p : products) {
        std::optional<Variation> v = c.variationOnce(p.first->variation);
        const std::string id = v ? std::to_string(v->productId) : p.first->product;
        p.name = v ? std::move(v->productName) : "#" + id;
        p.sku = v ? std::move(v->productSku) : std::string();
        p.category = v ? std::move(v->category) : Json();
    }
    return products;
}

// What the goods moved in the range cost: all of them, and those of products with an opening
// stock. The sample catalogue's are kept with the days (`sampleCost`); the others cost what
// their rows say now (a device may have changed them).
struct MovedCost {
    Exact cost, stockCost;
};

MovedCost movedCost(Context &c, Exact sampleCost)
{
    MovedCost moved{sampleCost, sampleCost};
    const auto others = c.figures.moved([&c](std::int64_t variation) {
        return !SampleBusiness::unitCost(variation, c.sources.productCount);
    });
    for (const Moved &entry : others)
        if (const Variation *v = c.variation(entry.variation)) {
            const Exact cost = stockValue(entry.count, v->cost.rounded(kUnitPlaces), c.places())
                                   .times(Exact::whole(entry.figures.entries));
            moved.cost += cost;
            if (v->openingStock)
                moved.stockCost += cost;
        }
    return moved;
}

} // namespace

void products(Context &c, Json &data, bool productSales)
{
    const std::vector<Moved> entries = c.figures.moved([](std::int64_t) { return true; });
    const std::vector<ProductFigures> products = movedProducts(c, entries);
    Exact quantity, revenue;
    for (const auto &p : products) {
        quantity += p.count;
        revenue += p.revenue;
    }
    // Each product's row, written once for every list that shows it.
    ReportBuilder::ListTexts &lists = c.lists;
    constexpr std::uint32_t kUnwritten = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> rowOf(products.size(), kUnwritten);
    lists.reserve(c.filters.limit > 0 ? std::min(products.size(), 2 * std::size_t(c.filters.limit)) : products.size(),
                  kRowRoom);
    const auto write = [&](std::size_t i) {
        if (rowOf[i] != kUnwritten)
            return rowOf[i];
        const ProductFigures &p = products[i];
        RowText row(lists.text);
        if (productSales)
            row.field("name", p.name)
                .field("sku", p.sku)
                .field("quantity", money(p.count))
                .field("unit_price_avg", Context::cash(average(p.revenue, p.count, c.places())))
                .field("revenue", Context::cash(p.revenue));
        else
            row.field("name", p.name)
                .field("sku", p.sku)
                .field("category", p.category)
                .field("quantity", money(p.count))
                .field("revenue", Context::cash(p.revenue))
                .field("image_url", Json());
        row.end();
        return rowOf[i] = lists.endRow();
    };
    // Equal figures list by name, equal names in the order first met: the products are put in
    // that order once, so that each list sorts by its figure alone. Only the rows the limits
    // keep are written.
    std::vector<std::size_t> byName(products.size());
    for (std::size_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    std::stable_sort(byName.begin(), byName.end(),
                     [&products](std::size_t i, std::size_t j) { return products[i].name < products[j].name; });
    const auto listed = [&](const char *name, bool byRevenue) {
        std::vector<std::size_t> order = byName;
        std::stable_sort(order.begin(), order.end(), [&products, byRevenue](std::size_t i, std::size_t j) {
            return byRevenue ? products[i].revenue > products[j].revenue : products[i].count > products[j].count;
        });
        if (c.filters.limit > 0 && order.size() > std::size_t(c.filters.limit))
            order.resize(std::size_t(c.filters.limit));
        ReportBuilder::ListTexts::List &list = lists.lists.emplace_back();
        list.name = name;
        list.rows.reserve(order.size());
        for (const std::size_t i : order)
            list.rows.push_back(write(i));
    };
    if (!productSales) {
        data["summary"] = Json{{"total_quantity", money(quantity)},
                               {"total_revenue", Context::cash(revenue)},
                               {"products_count", products.size()}};
        listed("rows", false);
        listed("top_by_revenue", true);
    } else {
        data["summary"] = Json{{"total_quantity", money(quantity)}, {"total_revenue", Context::cash(revenue)}};
        listed("rows", true);
    }
}

void salesSummary(Context &c, Json &data)
{
    const auto &filters = c.filters;
    Exact gross, discounts, shipping, tax, returns, items;
    std::int64_t invoices = 0;
    std::map<QDate, Exact> byDay;
    std::array<Exact, 24> byHour{};
    // A return counts on the day and at the hour it was made, in both series alike.
    for (const auto &[when, f] : c.figures.days()) {
        const auto &[day, hour] = when;
        invoices += f.invoices;
        gross += f.gross;
        discounts += f.discounts;
        items += f.items;
        shipping += f.shipping;
        returns += f.returns;
        tax += f.tax;
        byDay[day] += f.salesNet - f.returns;
        if (hour >= 0 && hour < 24)
            byHour[std::size_t(hour)] += f.salesNet - f.returns;
    }
    const Exact net = gross - discounts - returns;
    data["summary"] = Json{{"net_sales", Context::cash(net)},
                           {"invoices", std::size_t(invoices)},
                           {"average_sale", Context::cash(average(net, Exact::whole(invoices), c.places()))},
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
    // Before tax: what was paid less what returns gave back and the tax within both, against
    // what the goods cost.
    Exact netSales, sampleCost;
    for (const auto &[when, f] : c.figures.days()) {
        netSales += f.netExTax;
        sampleCost += f.sampleCost;
    }
    const MovedCost moved = movedCost(c, sampleCost);
    const Exact cost = moved.cost;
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
    opening -= c.figures.sampleCostBefore(filters.start);
    const Exact closing = opening - moved.stockCost;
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
    std::map<QString, const Json *> contacts;
    for (const auto &row : sources.contacts)
        contacts[text(row, "id")] = &row;
    const auto named = c.figures.groups(Grouped::customer);
    // The customers devices added that the sales name, as they stand now.
    std::deque<Stored> added;
    for (const auto &[key, figures] : named) {
        const QString contact = QString::fromStdString(key);
        bool isId = false;
        const qlonglong id = contact.toLongLong(&isId);
        if (!isId)
            continue;
        if (auto record = sources.uploads.currentWithId(UploadStore::Kind::customer, id))
            contacts[contact] = &added.emplace_back(std::move(*record)).row;
    }
    struct Customer {
        QString id;
        std::int64_t invoices = 0;
        Exact total, paid;
    };
    std::vector<Customer> customers;
    for (const auto &[key, figures] : named) {
        const QString id = QString::fromStdString(key);
        const auto contact = contacts.find(id);
        // The walk-in customer stands for everyone who gave no name.
        if (contact == contacts.end() || isSet(member(*contact->second, "is_default")))
            continue;
        customers.push_back({id, figures.tally, figures.amount, figures.extra});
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
    struct Seller {
        std::int64_t id = 0;
        std::int64_t invoices = 0;
        Exact total;
    };
    std::vector<Seller> sellers;
    for (const auto &[key, figures] : c.figures.groups(Grouped::seller))
        sellers.push_back({QString::fromStdString(key).toLongLong(), figures.tally, figures.amount});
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

