// The stock report: what each branch holds now, at cost and at price.
#include "report_parts.h"

#include "stock_taken.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace quillomar::backend::reports {

void stock(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    // Today's stock of the sample catalogue at each branch: the opening stock less what the
    // sales took there, what came back put back (the one count, StockTaken).
    std::optional<StockTaken> counted;
    if (!sources.stockTaken)
        counted.emplace(sources.uploads);
    const StockTaken::Totals &taken = sources.stockTaken ? sources.stockTaken->totals() : counted->totals();
    Exact cost, sell;
    int low = 0, out = 0;
    std::set<std::int64_t> products;
    Json rows = Json::array();
    for (const auto &v : c.catalogue()) {
        const Exact unitCost = v.cost.rounded(kUnitPlaces);
        const Exact unitPrice = v.priceIncTax.rounded(kUnitPlaces);
        for (const auto &location : sources.locations) {
            const QString at = text(location, "id");
            if (!filters.atBranch(at))
                continue;
            const auto took = taken.find({v.id, at});
            const Exact quantity = v.openingStock.value_or(Exact()) - (took == taken.end() ? Exact() : took->second);
            const Exact onHand = std::max(Exact(), quantity).rounded(kUnitPlaces);
            const Exact value = stockValue(onHand, unitCost, c.places());
            cost += value;
            sell += stockValue(onHand, unitPrice, c.places());
            if (quantity <= Exact())
                ++out;
            else if (v.alertQuantity > Exact() && quantity <= v.alertQuantity)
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

} // namespace quillomar::backend::reports
