#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace quillomar {

class UserModel;

// One of the reports the back-end prepares. The order of the values is the order of the
// catalogue, of the dashboard's further reports and of the permission check.
class ReportKey {
public:
    enum Value : int {
        topProducts,
        salesSummary,
        profitLoss,
        paymentMethods,
        productSales,
        topCustomers,
        salesByUser,
        registers,
        expenses,
        stock,
        tax,
    };
    static constexpr int count = 11;

    constexpr ReportKey(Value value) : value_(value) {}

    constexpr Value value() const { return value_; }
    constexpr int index() const { return int(value_); }
    constexpr operator Value() const { return value_; }

    // The key on the wire: request path segment, reply "key", catalogue entry, export file name.
    QString wire() const;
    // The user permission that grants the report.
    QString permission() const;
    // The value's own name ("topProducts"), as usage events carry it.
    QString name() const;
    // "report_" + wire + "_title" and "report_" + wire + "_description".
    QString titleKey() const;
    QString descriptionKey() const;

    // The first key whose wire equals the text exactly; nothing for any other text.
    static std::optional<ReportKey> fromWire(const QString &wire);
    // The same for a JSON value; nothing for a value that is not a text.
    static std::optional<ReportKey> fromWire(const nlohmann::json &value);

    // Every key, in order.
    static const std::array<ReportKey, count> &all();

private:
    Value value_;
};

// May the user open the reports area at all: an administrator, or a holder of the permission
// of at least one report. Never asks the back-end; no user never may.
bool canOpenReports(const UserModel *user);

} // namespace quillomar
