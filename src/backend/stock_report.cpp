// The stock report: what each branch holds now, at cost and at price.
#include "report_parts.h"

#include <algorithm>
#include <map>
#include <set>

namespace quillomar::backend::reports {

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

} // namespace quillomar::backend::reports
