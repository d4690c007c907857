/*
 * Turns a decoded reply into a report result and answers questions about it. fromResponse first
 * checks that the reply holds the expected report, then fills the summary, rows and series;
 * members that are missing or of the wrong shape leave empty lists rather than raising. The
 * summary is kept twice, as doubles for tests and plain figures and as the raw object for exact
 * amounts. TopProductsResult is a second step that turns a finished result's rows into two product
 * rankings.
 */
#include "features/reports/domain/report_result.h"

#include "features/reports/domain/report_failure.h"
#include "utils/json_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillomar {

using fields::Policy;

namespace {

// Shared by the rows without values, so a row built by either constructor points to an object and
// values() can dereference it without a check.
std::shared_ptr<const nlohmann::json> emptyObject()
{
    static const auto empty = std::make_shared<const nlohmann::json>(nlohmann::json::object());
    return empty;
}

} // namespace

ReportRow::ReportRow() : values_(emptyObject()) {}

ReportRow::ReportRow(nlohmann::json values)
    : values_(values.is_object() ? std::make_shared<const nlohmann::json>(std::move(values)) : emptyObject())
{
}

const nlohmann::json &ReportRow::value(const QString &key) const
{
    // The temporary string lives until the end of this full expression, which covers the lookup.
    return fields::memberOrNull(*values_, key.toStdString().c_str());
}

std::optional<QString> ReportRow::text(const QString &key) const { return fields::trimmedTextOf(value(key), Policy::Lenient); }
std::optional<double> ReportRow::number(const QString &key) const { return fields::numberOf(value(key), Policy::Lenient); }
std::optional<Money> ReportRow::money(const QString &key) const { return backendDecimal4(value(key)); }

std::vector<ReportRow> ReportRow::listFrom(const nlohmann::json &value)
{
    std::vector<ReportRow> rows;
    if (!value.is_array())
        return rows;
    for (const auto &element : value)
        if (element.is_object())
            rows.emplace_back(element);
    return rows;
}

bool ReportRow::operator==(const ReportRow &other) const
{
    // Copies of a row share one object, so the pointer test settles them without comparing the
    // contents; rows built separately are compared by value.
    return values_ == other.values_ || *values_ == *other.values_;
}

std::vector<ReportPoint> ReportPoint::listFrom(const nlohmann::json &value)
{
    std::vector<ReportPoint> points;
    if (!value.is_array())
        return points;
    for (const auto &element : value) {
        if (!element.is_object())
            continue;
        // An object with an unreadable label or value still gives a point, so it keeps its place
        // in the series with an empty label or a zero amount.
        points.push_back({fields::trimmedTextOf(fields::memberOrNull(element, "label"), Policy::Lenient).value_or(QString()),
                          backendDecimal4(fields::memberOrNull(element, "value")).value_or(Money())});
    }
    return points;
}

ReportResult ReportResult::fromResponse(ReportKey expected, const nlohmann::json &body)
{
    const auto &data = fields::memberOrNull(body, "data");
    if (!data.is_object())
        throw ReportFormatError("Not a report");
    // A null key counts as missing, as every other member of a reply does.
    if (const auto &received = fields::memberOrNull(data, "key"); !received.is_null()) {
        const auto key = ReportKey::fromWire(received);
        // A text that names no known report and a key that is not a text fail here as well as a
        // different report. Expecting tax and receiving "stock" raises "Expected tax, got stock".
        if (!key || *key != expected)
            throw ReportFormatError("Expected " + expected.wire().toStdString() + ", got "
                                    + fields::trimmedTextOf(received, Policy::Lenient).value_or(QStringLiteral("null")).toStdString());
    }

    ReportResult result(expected);
    const auto &summary = fields::memberOrNull(data, "summary");
    if (summary.is_object()) {
        // An unreadable figure keeps its name with no value, so summary() still lists it, while
        // summaryValue reads it as 0.
        for (const auto &[name, value] : summary.items())
            result.summary_[QString::fromStdString(name)] = fields::numberOf(value, Policy::Lenient);
        result.summaryValues_ = ReportRow(summary);
    }

    result.rows_ = ReportRow::listFrom(fields::memberOrNull(data, "rows"));
    // Payment rows may name the method without a label; the method then serves as the label, so
    // code reading "label" works for these rows too. A row with a label that is not blank stays as
    // it is.
    if (expected == ReportKey::paymentMethods) {
        for (auto &row : result.rows_) {
            if (row.text(QStringLiteral("label")))
                continue;
            // The row's object is const and may be shared with other rows, so the change is made
            // on a copy that then replaces the row.
            auto copy = row.values();
            copy["label"] = fields::memberOrNull(copy, "method");
            row = ReportRow(std::move(copy));
        }
    }
    result.series_ = ReportPoint::listFrom(fields::memberOrNull(data, "series"));
    const auto &byHour = fields::memberOrNull(data, "by_hour");
    // The summary's hours are used only when "by_hour" is missing or null in the data; an empty
    // list there counts as an answer and is kept.
    result.byHour_ = ReportPoint::listFrom(byHour.is_null() ? fields::memberOrNull(summary, "by_hour") : byHour);
    result.topByRevenue_ = ReportRow::listFrom(fields::memberOrNull(data, "top_by_revenue"));
    result.items_ = ReportRow::listFrom(fields::memberOrNull(data, "items"));
    return result;
}

double ReportResult::summaryValue(const QString &key) const
{
    const auto it = summary_.find(key);
    return it == summary_.end() ? 0 : it->second.value_or(0);
}

Money ReportResult::summaryMoney(const QString &key) const
{
    return summaryValues_.money(key).value_or(Money());
}

const nlohmann::json &ReportResult::summaryRaw(const QString &key) const
{
    static const nlohmann::json none;
    const auto it = summary_.find(key);
    // The double only decides whether the figure is readable; the raw value is returned so that
    // money can be parsed from what the reply spelled. The reference must not outlive this result.
    return it != summary_.end() && it->second ? summaryValues_.value(key) : none;
}

bool ReportResult::isEmpty() const
{
    // A single row is enough, even if its figures are all zero; series and summary count only
    // through values other than zero.
    if (!rows_.empty() || !items_.empty() || !topByRevenue_.empty())
        return false;
    for (const auto &point : series_)
        if (point.value != Money())
            return false;
    for (const auto &[name, figure] : summary_)
        if (figure && *figure != 0)
            return false;
    return true;
}

TopProduct TopProduct::fromRow(const ReportRow &row)
{
    TopProduct product;
    product.name = row.text(QStringLiteral("name")).value_or(QStringLiteral("\u2014"));
    product.sku = row.text(QStringLiteral("sku"));
    product.category = row.text(QStringLiteral("category"));
    product.quantity = row.number(QStringLiteral("quantity")).value_or(0);
    product.revenue = row.money(QStringLiteral("revenue")).value_or(Money());
    product.imageUrl = row.text(QStringLiteral("image_url"));
    return product;
}

TopProductsResult::TopProductsResult(const ReportResult &result)
{
    for (const auto &row : result.rows())
        byQuantity_.push_back(TopProduct::fromRow(row));
    // An empty revenue list is treated like a missing one and replaced by the sorted copy below.
    if (!result.topByRevenue().empty()) {
        for (const auto &row : result.topByRevenue())
            byRevenue_.push_back(TopProduct::fromRow(row));
    } else {
        byRevenue_ = byQuantity_;
        // The stable sort keeps the server's order among equal revenues: A 10, B 30, C 10 becomes
        // B, A, C.
        std::stable_sort(byRevenue_.begin(), byRevenue_.end(),
                         [](const TopProduct &a, const TopProduct &b) { return a.revenue > b.revenue; });
    }
}

} // namespace quillomar
