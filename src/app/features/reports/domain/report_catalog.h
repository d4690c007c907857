#pragma once

#include "features/reports/domain/report_key.h"

#include <QDate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillomar {

// A branch offered as report filter.
struct ReportLocation {
    std::int64_t id = 0;
    QString name;  // never empty

    bool operator==(const ReportLocation &) const = default;
};

// How money is shown in every report.
struct ReportCurrency {
    QString symbol;          // may be empty
    int precision = 2;       // 0..4 decimals
    bool symbolAfter = false;

    bool operator==(const ReportCurrency &) const = default;

    // "precision" (clamped into 0..4, 2 when unreadable), "symbol" else "code" (trimmed),
    // "symbol_placement" "after" in any letter case. The default currency for anything that is
    // not an object.
    static ReportCurrency fromJson(const nlohmann::json &object);
};

// The back-end's answer to which reports the user may open, for which branches, with which
// money display, and what day it is there.
class ReportCatalog {
public:
    // Reads the decoded catalogue reply; raises ReportFormatError "Not a reports catalog" when
    // it has no object "data" or no list "data"."reports". Every other defect is absorbed.
    static ReportCatalog fromResponse(const nlohmann::json &body);

    // The reports the user may open, in ReportKey order, each once.
    const std::vector<ReportKey> &reports() const { return reports_; }
    // The branches offered, in reply order.
    const std::vector<ReportLocation> &locations() const { return locations_; }
    const ReportCurrency &currency() const { return currency_; }
    // The server's current date.
    const std::optional<QDate> &today() const { return today_; }

    bool allows(ReportKey key) const;

    bool operator==(const ReportCatalog &) const = default;

private:
    ReportCatalog() = default;

    std::vector<ReportKey> reports_;
    std::vector<ReportLocation> locations_;
    ReportCurrency currency_;
    std::optional<QDate> today_;
};

} // namespace quillomar
