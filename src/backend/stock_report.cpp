// The stock report: what each branch holds now, at cost and at price.
#include "report_parts.h"

#include "stock_taken.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::backend::reports {

void stock(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    // Today's stock of the sample catalogue at each branch: the opening stock less what the
    // sales took there, what came back put back (the one count, StockTaken). The catalogue and
    // the figures are both walked in the order of the variations' ids, one variation at a time,
    // and each row is written as text once made: what the report holds is its text.
    StockTaken::InOrder taken(sources.uploads.stockTaken());
    std::vector<std::pair<QString, Json>> branches;
    for (const auto &location : sources.locations) {
        const QString at = text(location, "id");
        if (filters.atBranch(at))
            branches.emplace_back(at, member(location, "name"));
    }
    Exact cost, sell;
    int low = 0, out = 0;
    // The variations come product by product: a product is counted at its first row.
    std::int64_t products = 0;
    std::int64_t lastProduct = 0;
    ReportBuilder::ListTexts &lists = c.lists;
    lists.reserve(std::size_t(std::max<std::int64_t>(0, sources.productCount)) * branches.size() * 6 / 5, kRowRoom);
    c.eachOfCatalogue([&](const Variation &v) {
        const Exact unitCost = v.cost.rounded(kUnitPlaces);
        const Exact unitPrice = v.priceIncTax.rounded(kUnitPlaces);
        const StockTaken::Totals tookHere = taken.of(v.id);
        for (const auto &[at, name] : branches) {
            const auto took = tookHere.find({v.id, at});
            const Exact quantity = v.openingStock.value_or(Exact()) - (took == tookHere.end() ? Exact() : took->second);
            const Exact onHand = std::max(Exact(), quantity).rounded(kUnitPlaces);
            const Exact value = stockValue(onHand, unitCost, c.places());
            cost += value;
            sell += stockValue(onHand, unitPrice, c.places());
            if (quantity <= Exact())
                ++out;
            else if (v.alertQuantity > Exact() && quantity <= v.alertQuantity)
                ++low;
            if (v.productId != lastProduct) {
                ++products;
                lastProduct = v.productId;
            }
            RowText(lists.text)
                .field("name", v.name)
                .field("sku", v.sku)
                .field("location", name)
                .field("quantity", money(quantity))
                .field("alert_quantity", money(v.alertQuantity))
                .field("unit_cost", money(v.cost))
                .field("unit_price", money(v.priceIncTax))
                .field("value", Context::cash(value))
                .end();
            lists.endRow();
        }
    });
    ReportBuilder::ListTexts::List &list = lists.lists.emplace_back();
    list.name = "rows";
    list.rows.resize(lists.ends.size());
    std::iota(list.rows.begin(), list.rows.end(), std::uint32_t(0));
    data["summary"] = Json{{"products", products},
                           {"stock_value_cost", Context::cash(cost)},
                           {"stock_value_sell", Context::cash(sell)},
                           {"low_stock_count", low},
                           {"out_of_stock_count", out}};
}

} // namespace quillomar::backend::reports
