/*
 * Holds the constant description of each report: its key figures, its tables, how their columns
 * are typed and sized, and which rows of a reply fill them. buildSpecs puts the entries together
 * with small builder functions, and ReportSpec::of keeps the finished array and hands out
 * references into it. A table carries its row source as a function: the caller passes it a
 * ReportResult and gets rows whose keys the columns name. Titles and column labels stay
 * translation keys here and are translated when a table is shown, as pdfTableOf does. The width
 * rules read the same columns, and the stock level reads keys of the stock table's rows.
 */
#include "features/reports/domain/report_spec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace quillomar {

// Decides more than the format: sortRows compares these types as numbers, nextSort starts them
// highest first, isNegativeCell looks at no others, and pdfTableOf marks their columns for the end
// edge. A new numeric type has to be added here, or it is sorted as text.
bool isNumericReportValue(ReportValueType type)
{
    return type == ReportValueType::money || type == ReportValueType::quantity || type == ReportValueType::integer
           || type == ReportValueType::percent;
}

int minWidthOf(const ReportColumn &column)
{
    // An explicit width wins even when it is below the default: the stock table's quantity column
    // asks for 90 and gets 90, not 96.
    if (column.minWidth)
        return *column.minWidth;
    return column.type == ReportValueType::money ? 124 : 96;
}

// Unscaled pixels; columnWidths applies the text scale afterwards. The sales-by-day table has a
// date column (96) and a money column (124), neither with a width of its own, so its sum is 220. A
// table without columns gives 0.
int ReportTableSpec::minWidth() const
{
    int sum = 0;
    for (const ReportColumn &c : columns)
        sum += minWidthOf(c);
    return sum;
}

// The result refers into this spec's own column list, so it must not be kept beyond the spec or
// across a change of that list. The fallback is a static object and stays valid for the rest of
// the program.
const ReportColumn &ReportTableSpec::column(const QString &key) const
{
    for (const ReportColumn &c : columns)
        if (c.key == key)
            return c;
    // A key of another table is a caller's slip; an empty text column draws as "—" rather than
    // reading past the list.
    static const ReportColumn none;
    return none;
}

namespace report_rows {

// A copy for the caller to keep: sortRows takes its list by value, so the rows can be moved into
// it and reordered while the result stays as it was.
std::vector<ReportRow> rows(const ReportResult &result) { return result.rows(); }
std::vector<ReportRow> items(const ReportResult &result) { return result.items(); }

// The series holds points, not rows, so each point is wrapped as a small JSON row that the table
// code can read like any other. The keys "date" and "net_sales" must match the column keys of the
// sales summary's table in buildSpecs; a renamed key on one side leaves the cells without a value.
std::vector<ReportRow> days(const ReportResult &result)
{
    std::vector<ReportRow> days;
    days.reserve(result.series().size());
    for (const auto &point : result.series())
        // The amount as the decimal text it is, so the cell reads it back exactly.
        days.emplace_back(nlohmann::json{{"date", point.label.toStdString()},
                                         {"net_sales", point.value.text(0, Money::kPlaces, false).toStdString()}});
    return days;
}

std::vector<ReportRow> revenueRows(const ReportResult &result)
{
    // The reply's own list is returned in the order it came, without sorting it again. The
    // fallback below can rank only the rows the reply holds, which matters when the request had a
    // row limit.
    if (!result.topByRevenue().empty())
        return result.topByRevenue();
    // A copy, so the sort leaves the rows inside the result in their order; the by-quantity table
    // reads those same rows.
    auto sorted = result.rows();
    // Stable, so products with equal revenue keep the order the reply gave them. A row without a
    // revenue counts as a default Money. The comparison has to stay a strict "greater than": with
    // "greater or equal" two equal rows would each come before the other, which the sort does not
    // allow.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ReportRow &a, const ReportRow &b) {
        return a.money(QStringLiteral("revenue")).value_or(Money()) > b.money(QStringLiteral("revenue")).value_or(Money());
    });
    return sorted;
}

} // namespace report_rows

// With an alert level of 5, a quantity of 6 is ok, 5 and 3 are low, and 0 or -2 is out. With an
// alert level of 0, a quantity of 1 is ok.
StockLevel stockLevelOf(const ReportRow &row)
{
    const double quantity = row.number(QStringLiteral("quantity")).value_or(0);
    // Tested before the alert level, since a quantity of 0 would also pass the low test whenever
    // an alert level is set.
    if (quantity <= 0)
        return StockLevel::out;
    // A missing alert level and one of 0 or less both mean that no alert is set, so such a product
    // goes straight from ok to out.
    const auto alert = row.number(QStringLiteral("alert_quantity"));
    if (alert && *alert > 0 && quantity <= *alert)
        return StockLevel::low;
    return StockLevel::ok;
}

namespace {

using T = ReportValueType;

// QLatin1String reads one character per byte, so the literals passed to these builders must stay
// plain ASCII; UTF-8 text would come out garbled. Visible wording belongs in the translations, not
// here.
ReportKpi kpi(const char *key, const char *label, T type, const char *icon)
{
    return {QLatin1String(key), QLatin1String(label), type, QLatin1String(icon)};
}

// Without a width the column is left to minWidthOf, which goes by the type. The flex of 2 is a
// relative weight: a column with flex 4 gets twice the spare width of one with flex 2.
ReportColumn column(const char *key, const char *label, T type, int flex = 2, std::optional<int> minWidth = {})
{
    return {QLatin1String(key), QLatin1String(label), type, flex, minWidth};
}

// The values are given in the order ReportTableSpec declares its fields, so a field added or moved
// there must be followed here. labelColumn and valueColumn have to be keys of the columns passed
// in, because ReportTableSpec::column answers an unknown key with an empty text column.
ReportTableSpec table(const char *title, std::vector<ReportColumn> columns, ReportTableSpec::RowSource source,
                      const char *labelColumn, const char *valueColumn)
{
    return {QLatin1String(title), std::move(columns), std::move(source), QLatin1String(labelColumn),
            QLatin1String(valueColumn)};
}

// Built anew at each call because both top-product tables own their list. The minimum widths add
// up to 200 + 100 + 120 + 90 + 120 = 630.
std::vector<ReportColumn> topProductColumns()
{
    return {column("name", "report_col_product", T::text, 4, 200), column("sku", "report_col_sku", T::text, 2, 100),
            column("category", "report_col_category", T::text, 2, 120),
            column("quantity", "report_col_quantity", T::quantity, 2, 90),
            column("revenue", "report_col_revenue", T::money, 2, 120)};
}

// Each entry must stand at the position that its key's index() gives, because ReportSpec::of looks
// entries up by position and does not compare the key stored in them. An entry reads key, key
// figures, tables, row limit; profitLoss has no tables, so code that takes a first table must
// check for one. The order of the tables matters too: dashboardPdfContent takes the first table of
// salesSummary as its sales by day.
std::array<ReportSpec, ReportKey::count> buildSpecs()
{
    const auto shoppingBag = "shopping_bag_outlined";
    const auto payments = "payments_outlined";
    return {{
        // The product reports count the lines of sales less the lines returned, at their line
        // prices: their figures are labelled apart from the sales summary's items sold (before
        // returns) and net sales (after the invoice's own discounts), which stand beside them.
        {ReportKey::topProducts,
         {kpi("total_quantity", "report_kpi_items_net_of_returns", T::quantity, shoppingBag),
          kpi("total_revenue", "report_kpi_revenue_before_invoice_discounts", T::money, payments),
          kpi("products_count", "report_kpi_products", T::integer, "inventory_2_outlined")},
         {table("reports_by_quantity", topProductColumns(), report_rows::rows, "name", "quantity"),
          table("reports_by_revenue", topProductColumns(), report_rows::revenueRows, "name", "revenue")},
         50},
        {ReportKey::salesSummary,
         {kpi("net_sales", "report_kpi_net_sales", T::money, "trending_up_rounded"),
          kpi("invoices", "report_kpi_invoices", T::integer, "receipt_outlined"),
          kpi("average_sale", "report_kpi_average_sale", T::money, "functions_rounded"),
          kpi("items_sold", "report_kpi_items_sold", T::quantity, shoppingBag),
          kpi("gross_sales", "report_kpi_gross_sales", T::money, "point_of_sale_outlined"),
          kpi("discounts", "report_kpi_discounts", T::money, "local_offer_outlined"),
          kpi("returns", "report_kpi_returns", T::money, "assignment_return_outlined"),
          kpi("tax", "report_kpi_tax", T::money, "percent_rounded"),
          kpi("shipping", "report_kpi_shipping", T::money, "local_shipping_outlined")},
         {table("reports_sales_by_day",
                {column("date", "report_col_date", T::date), column("net_sales", "report_kpi_net_sales", T::money)},
                report_rows::days, "date", "net_sales")},
         std::nullopt},
        {ReportKey::profitLoss,
         {kpi("net_profit", "report_kpi_net_profit", T::money, "savings_outlined"),
          kpi("gross_profit", "report_kpi_gross_profit", T::money, "trending_up_rounded"),
          kpi("gross_margin_percent", "report_kpi_gross_margin", T::percent, "percent_rounded"),
          kpi("net_sales", "report_kpi_net_sales_ex_tax", T::money, "point_of_sale_outlined"),
          kpi("cost_of_goods_sold", "report_kpi_cogs", T::money, "inventory_outlined"),
          kpi("expenses", "report_kpi_expenses", T::money, "receipt_long_outlined"),
          kpi("purchases", "report_kpi_purchases", T::money, "shopping_cart_outlined"),
          kpi("opening_stock", "report_kpi_opening_stock", T::money, "warehouse_outlined"),
          kpi("closing_stock", "report_kpi_closing_stock", T::money, "warehouse_outlined")},
         {},
         std::nullopt},
        {ReportKey::paymentMethods,
         {kpi("total", "report_kpi_total", T::money, payments)},
         {table("report_payment_methods_title",
                {column("label", "report_col_method", T::text, 4), column("count", "report_col_payments", T::integer),
                 column("amount", "report_col_amount", T::money)},
                report_rows::rows, "label", "amount")},
         std::nullopt},
        {ReportKey::productSales,
         {kpi("total_quantity", "report_kpi_items_net_of_returns", T::quantity, shoppingBag),
          kpi("total_revenue", "report_kpi_revenue_before_invoice_discounts", T::money, payments)},
         {table("report_product_sales_title",
                {column("name", "report_col_product", T::text, 4, 200), column("sku", "report_col_sku", T::text, 2, 100),
                 column("quantity", "report_col_quantity", T::quantity, 2, 90),
                 column("unit_price_avg", "report_col_avg_price", T::money, 2, 120),
                 column("revenue", "report_col_revenue", T::money, 2, 120)},
                report_rows::rows, "name", "revenue")},
         100},
        {ReportKey::topCustomers,
         {kpi("customers", "report_kpi_customers", T::integer, "groups_outlined"),
          kpi("total", "report_kpi_total", T::money, payments),
          kpi("due", "report_kpi_due", T::money, "hourglass_bottom_rounded")},
         {table("report_top_customers_title",
                {column("name", "report_col_customer", T::text, 4, 180),
                 column("mobile", "report_col_mobile", T::text, 2, 120),
                 column("invoices", "report_col_invoices", T::integer, 2, 80),
                 column("total", "report_col_total", T::money, 2, 110), column("paid", "report_col_paid", T::money, 2, 110),
                 column("due", "report_col_due", T::money, 2, 110),
                 column("reward_points", "report_col_points", T::quantity, 2, 80)},
                report_rows::rows, "name", "total")},
         50},
        {ReportKey::salesByUser,
         {kpi("total", "report_kpi_total", T::money, payments)},
         {table("report_sales_by_user_title",
                {column("name", "report_col_user", T::text, 4), column("invoices", "report_col_invoices", T::integer),
                 column("total", "report_col_total", T::money),
                 column("average_sale", "report_kpi_average_sale", T::money)},
                report_rows::rows, "name", "total")},
         std::nullopt},
        {ReportKey::registers,
         {kpi("sessions", "report_kpi_sessions", T::integer, "point_of_sale_outlined"),
          kpi("total_sales", "report_kpi_total_sales", T::money, payments)},
         {table("report_registers_title",
                {column("user_name", "report_col_user", T::text, 2, 130),
                 column("location", "report_col_branch", T::text, 2, 110),
                 column("opened_at", "report_col_opened", T::dateTime, 2, 170),
                 column("closed_at", "report_col_closed", T::dateTime, 2, 170),
                 column("status", "report_col_status", T::status, 2, 90),
                 column("opening_cash", "report_col_opening_cash", T::money),
                 column("cash_sales", "report_col_cash_sales", T::money),
                 column("card_sales", "report_col_card_sales", T::money),
                 column("other_sales", "report_col_other_sales", T::money),
                 column("expected_cash", "report_col_expected_cash", T::money),
                 column("closing_amount", "report_col_closing_amount", T::money),
                 column("difference", "report_col_difference", T::money)},
                report_rows::rows, "user_name", "difference")},
         std::nullopt},
        {ReportKey::expenses,
         {kpi("total", "report_kpi_total", T::money, "receipt_long_outlined")},
         {table("reports_by_category",
                {column("category", "report_col_category", T::text, 4), column("count", "report_col_count", T::integer),
                 column("amount", "report_col_amount", T::money)},
                report_rows::rows, "category", "amount"),
          table("reports_latest_expenses",
                {column("date", "report_col_date", T::dateTime, 2, 170),
                 column("ref_no", "report_col_reference", T::text, 2, 110),
                 column("category", "report_col_category", T::text, 2, 120),
                 column("amount", "report_col_amount", T::money, 2, 110), column("note", "report_col_note", T::text, 4)},
                report_rows::items, "category", "amount")},
         std::nullopt},
        {ReportKey::stock,
         {kpi("products", "report_kpi_products", T::integer, "inventory_2_outlined"),
          kpi("stock_value_cost", "report_kpi_stock_cost", T::money, "warehouse_outlined"),
          kpi("stock_value_sell", "report_kpi_stock_sell", T::money, "sell_outlined"),
          kpi("low_stock_count", "report_kpi_low_stock", T::integer, "warning_amber_rounded"),
          kpi("out_of_stock_count", "report_kpi_out_of_stock", T::integer, "remove_shopping_cart_outlined")},
         {table("report_stock_title",
                {column("name", "report_col_product", T::text, 4, 200), column("sku", "report_col_sku", T::text, 2, 100),
                 column("location", "report_col_branch", T::text, 2, 110),
                 column("quantity", "report_col_in_stock", T::quantity, 2, 90),
                 column("alert_quantity", "report_col_alert_quantity", T::quantity, 2, 90),
                 column("unit_cost", "report_col_unit_cost", T::money),
                 column("unit_price", "report_col_unit_price", T::money), column("value", "report_col_value", T::money)},
                report_rows::rows, "name", "quantity")},
         std::nullopt},
        {ReportKey::tax,
         {kpi("output_tax", "report_kpi_output_tax", T::money, "north_east_rounded"),
          kpi("input_tax", "report_kpi_input_tax", T::money, "south_west_rounded"),
          kpi("net_tax", "report_kpi_net_tax", T::money, "request_quote_outlined")},
         {table("report_tax_title",
                {column("tax_name", "report_col_tax", T::text, 4), column("rate", "report_col_rate", T::percent),
                 column("taxable_amount", "report_col_taxable", T::money),
                 column("tax_amount", "report_col_tax_amount", T::money)},
                report_rows::rows, "tax_name", "tax_amount")},
         std::nullopt},
    }};
}

} // namespace

// The reference stays valid and the entry unchanged for the rest of the program, so callers may
// hold on to it without a copy.
const ReportSpec &ReportSpec::of(ReportKey key)
{
    // Built at the first call and then shared. The language makes the initialisation of a local
    // static run once even when several threads arrive together, and it does not depend on the
    // start-up order of other files.
    static const std::array<ReportSpec, ReportKey::count> specs = buildSpecs();
    // The subscript is not checked, so index() must stay below ReportKey::count.
    return specs[key.index()];
}

} // namespace quillomar
