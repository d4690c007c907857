#pragma once

#include "features/reports/domain/report_catalog.h"
#include "features/reports/domain/report_spec.h"
#include "utils/money.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace quillomar {

// Writes every value the reports show or export. Numbers always use Western digits, "," for
// thousands and "." for decimals, rounded half away from zero; a negative number starts with
// U+200E and "-" so that it keeps its sign on the left inside right-to-left text. Dates use the
// month names of the formatting locale (en when it has none).
class ReportFormatter {
public:
    // The missing-value mark (U+2014) and the negative prefix (U+200E, "-").
    static const QString missing;
    static const QString negativePrefix;

    explicit ReportFormatter(ReportCurrency currency = {}, QString locale = QStringLiteral("en"));

    const ReportCurrency &currency() const { return currency_; }
    const QString &locale() const { return localeTag_; }

    // Exactly `precision` decimals, grouped, with the currency symbol before or after (a
    // no-break space between them when the symbol holds a letter); the sign always first.
    QString money(Money value) const;
    // Grouped, up to four decimals, no trailing zeros.
    QString quantity(double value) const;
    // Grouped, no decimals.
    QString integer(double value) const;
    // Grouped, up to two decimals, followed by "%"; the number is already a percentage.
    QString percent(double value) const;
    // Thousands as K, millions as M, billions as B, trillions as T, three significant digits.
    QString compact(double value) const;
    // "d MMM y", "d MMM y, HH:mm" and "d MMM".
    QString date(QDate date) const;
    QString dateTime(const QDateTime &dateTime) const;
    QString shortDate(QDate date) const;

    // One report value of a type: numbers read tolerantly (0 when unreadable; money exactly, as
    // the amount its text spells), texts, dates and times the mark when missing.
    QString format(const nlohmann::json &raw, ReportValueType type) const;

    // The text without U+200E, for documents.
    static QString plain(QString text);

private:
    QString monthShort(int month) const;

    ReportCurrency currency_;
    QString localeTag_;
    QLocale locale_;
    bool symbolSpaced_ = false;
};

// One formatted key figure of the key-figure grid.
struct KpiValue {
    QString label;
    QString value;
    QString icon;
    bool emphasised = false;

    bool operator==(const KpiValue &) const = default;
};

// The key figures of a result: the report's specified figures (only the first `count` when given) with
// their translated labels and formatted summary values; the first one emphasised.
std::vector<KpiValue> kpiValues(const ReportFormatter &formatter, const ReportSpec &spec, const ReportResult &result,
                                std::optional<int> count = std::nullopt);

} // namespace quillomar
