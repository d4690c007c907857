#pragma once

#include "features/reports/domain/report_key.h"
#include "utils/money.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

// One JSON object of a reply (a table row). Copies share the object.
class ReportRow {
public:
    ReportRow();
    // Anything but an object is kept as an empty object.
    explicit ReportRow(nlohmann::json values);

    // The raw value under a key, null when missing.
    const nlohmann::json &value(const QString &key) const;
    const nlohmann::json &values() const { return *values_; }
    // The trimmed text (blank counts as missing) and the number of the value under a key, read leniently.
    std::optional<QString> text(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    // The amount the value under a key spells (a number or a decimal text), exactly; none when
    // it holds no amount.
    std::optional<Money> money(const QString &key) const;

    // A row for every object of a JSON list.
    static std::vector<ReportRow> listFrom(const nlohmann::json &value);

    bool operator==(const ReportRow &other) const;

private:
    std::shared_ptr<const nlohmann::json> values_;
};

// One point of a series: a label (possibly empty) and its value, an amount of sales.
struct ReportPoint {
    QString label;
    Money value;

    bool operator==(const ReportPoint &) const = default;

    // A point for every object of a JSON list: trimmed "label" (empty when missing), the amount
    // "value" (0 when unreadable).
    static std::vector<ReportPoint> listFrom(const nlohmann::json &value);
};

// One report as the back-end computed it.
class ReportResult {
public:
    // Reads the decoded reply of the report `expected`. Raises ReportFormatError "Not a report"
    // when the body has no object "data", and "Expected <wire>, got <key>" when "data"."key" is
    // present and names another report.
    static ReportResult fromResponse(ReportKey expected, const nlohmann::json &body);

    ReportKey key() const { return key_; }
    // The summary figures; none where the reply's value is not a finite number.
    const std::map<QString, std::optional<double>> &summary() const { return summary_; }
    const std::vector<ReportRow> &rows() const { return rows_; }
    const std::vector<ReportPoint> &series() const { return series_; }
    const std::vector<ReportPoint> &byHour() const { return byHour_; }
    const std::vector<ReportRow> &topByRevenue() const { return topByRevenue_; }
    const std::vector<ReportRow> &items() const { return items_; }

    // The summary figure, 0 when missing or none.
    double summaryValue(const QString &key) const;
    // A summary figure that is money, read exactly from the reply; 0 when missing or no amount.
    Money summaryMoney(const QString &key) const;
    // The reply's value of a summary figure that reads as a number; null otherwise.
    const nlohmann::json &summaryRaw(const QString &key) const;
    // No rows, items or top-by-revenue rows, every series value 0 and every summary figure none
    // or 0; the hourly series does not count.
    bool isEmpty() const;

    bool operator==(const ReportResult &other) const = default;

private:
    explicit ReportResult(ReportKey key) : key_(key) {}

    ReportKey key_;
    std::map<QString, std::optional<double>> summary_;
    // The summary object as it came, for figures read as amounts.
    ReportRow summaryValues_;
    std::vector<ReportRow> rows_;
    std::vector<ReportPoint> series_;
    std::vector<ReportPoint> byHour_;
    std::vector<ReportRow> topByRevenue_;
    std::vector<ReportRow> items_;
};

// One best-selling product.
struct TopProduct {
    QString name;  // "—" when the row has none
    std::optional<QString> sku;
    std::optional<QString> category;
    double quantity = 0;
    Money revenue;
    std::optional<QString> imageUrl;

    static TopProduct fromRow(const ReportRow &row);
    // What a ranking bar measures: the revenue or the quantity, as a plain number to scale by.
    double metric(bool byRevenue) const { return byRevenue ? revenue.toDouble() : quantity; }
};

// A top-products result read as its two lists: by quantity in the server's order, and by
// revenue (the reply's own list, or the quantity list re-sorted by revenue, highest first).
class TopProductsResult {
public:
    explicit TopProductsResult(const ReportResult &result);

    const std::vector<TopProduct> &byQuantity() const { return byQuantity_; }
    const std::vector<TopProduct> &byRevenue() const { return byRevenue_; }

private:
    std::vector<TopProduct> byQuantity_;
    std::vector<TopProduct> byRevenue_;
};

} // namespace quillomar
