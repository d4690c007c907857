#include "features/reports/domain/report_formatter.h"

#include "utils/json_fields.h"
#include "localization/localization_service.h"
#include "utils/money.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace quillomar {

using fields::Policy;

namespace {

// The digits of a number through the one money writer: rounded half away from zero at
// maxDecimals (at most four), trailing zeros dropped down to minDecimals, the whole part
// grouped by "," when asked (1.005 rounds as written, to 1.01). A value that rounds to zero
// carries no sign; a negative one takes the report's own prefix, which keeps the minus at the
// start of the figure in right-to-left text.
QString signedText(Money value, int minDecimals, int maxDecimals, bool grouped = true)
{
    const Money amount = value.rounded(maxDecimals);
    const QString digits = (amount < Money() ? -amount : amount).text(minDecimals, maxDecimals, grouped);
    return amount < Money() ? ReportFormatter::negativePrefix + digits : digits;
}

// Counts, quantities, percents and axis figures come as numbers.
QString signedText(double value, int minDecimals, int maxDecimals, bool grouped = true)
{
    return signedText(Money::orZero(std::isfinite(value) ? value : 0, maxDecimals), minDecimals, maxDecimals, grouped);
}

QString twoDigits(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

} // namespace

const QString ReportFormatter::missing = QStringLiteral("\u2014");
const QString ReportFormatter::negativePrefix = QStringLiteral("\u200E-");

ReportFormatter::ReportFormatter(ReportCurrency currency, QString locale)
    : currency_(std::move(currency)), localeTag_(std::move(locale)), locale_(localeTag_)
{
    for (const QChar c : currency_.symbol)
        if (c.isLetter())
            symbolSpaced_ = true;
}

QString ReportFormatter::money(Money value) const
{
    QString digits = signedText(value, currency_.precision, currency_.precision);
    QString sign;
    if (digits.startsWith(negativePrefix)) {
        sign = negativePrefix;
        digits.remove(0, negativePrefix.size());
    }
    if (currency_.symbol.isEmpty())
        return sign + digits;
    const QString separator = symbolSpaced_ ? QStringLiteral("\u00A0") : QString();
    return currency_.symbolAfter ? sign + digits + separator + currency_.symbol
                                 : sign + currency_.symbol + separator + digits;
}

QString ReportFormatter::quantity(double value) const { return signedText(value, 0, 4); }
QString ReportFormatter::integer(double value) const { return signedText(value, 0, 0); }
QString ReportFormatter::percent(double value) const
{
    return signedText(value, 0, 2) + QLatin1Char('%');
}

QString ReportFormatter::compact(double value) const
{
    if (!std::isfinite(value))
        value = 0;
    static const char *const suffixes[] = {"", "K", "M", "B", "T"};
    double mantissa = std::fabs(value);
    int unit = 0;
    while (mantissa >= 1000 && unit < 4) {
        mantissa /= 1000;
        ++unit;
    }
    QString digits;
    for (;;) {
        const int wholeDigits = mantissa < 1 ? 1 : int(std::floor(std::log10(mantissa))) + 1;
        digits = signedText(mantissa, 0, std::max(0, 3 - wholeDigits), unit == 4);
        // 999.96 rounds to 1000: the next unit shows it as 1.
        if (unit < 4 && digits == QStringLiteral("1000")) {
            mantissa /= 1000;
            ++unit;
            continue;
        }
        break;
    }
    digits += QLatin1String(suffixes[unit]);
    return value < 0 ? negativePrefix + digits : digits;
}

QString ReportFormatter::monthShort(int month) const
{
    // A locale without data of its own reads as the C locale, whose names are the English ones.
    const QString name = locale_.monthName(month, QLocale::ShortFormat);
    return name.isEmpty() ? QLocale(QLocale::English, QLocale::UnitedStates).monthName(month, QLocale::ShortFormat)
                          : name;
}

QString ReportFormatter::date(QDate date) const
{
    if (!date.isValid())
        return missing;
    return QString::number(date.day()) + QLatin1Char(' ') + monthShort(date.month()) + QLatin1Char(' ')
           + QString::number(date.year());
}

QString ReportFormatter::dateTime(const QDateTime &dateTime) const
{
    if (!dateTime.isValid())
        return missing;
    const QTime time = dateTime.time();
    return date(dateTime.date()) + QStringLiteral(", ") + twoDigits(time.hour()) + QLatin1Char(':')
           + twoDigits(time.minute());
}

QString ReportFormatter::shortDate(QDate date) const
{
    if (!date.isValid())
        return missing;
    return QString::number(date.day()) + QLatin1Char(' ') + monthShort(date.month());
}

QString ReportFormatter::format(const nlohmann::json &raw, ReportValueType type) const
{
    switch (type) {
    // The back-end's amount parsed straight at the report currency's places: rounded once
    // (backendDecimal4 then rounding at the places would round twice).
    case ReportValueType::money: return money(Money::of(raw, currency_.precision).value_or(Money()));
    case ReportValueType::quantity: return quantity(fields::numberOf(raw, Policy::Lenient).value_or(0));
    case ReportValueType::integer: return integer(fields::numberOf(raw, Policy::Lenient).value_or(0));
    case ReportValueType::percent: return percent(fields::numberOf(raw, Policy::Lenient).value_or(0));
    case ReportValueType::date: {
        const auto parsed = fields::dateOf(raw, Policy::Lenient);
        return parsed ? date(*parsed) : missing;
    }
    case ReportValueType::dateTime: {
        // A time sent with a zone is shown in the device's time.
        const auto parsed = fields::dateTimeOf(raw, Policy::Lenient);
        return parsed ? dateTime(parsed->toLocalTime()) : missing;
    }
    case ReportValueType::text:
    case ReportValueType::status: return fields::trimmedTextOf(raw, Policy::Lenient).value_or(missing);
    }
    return missing;
}

QString ReportFormatter::plain(QString text) { return text.remove(QChar(0x200E)); }

std::vector<KpiValue> kpiValues(const ReportFormatter &formatter, const ReportSpec &spec, const ReportResult &result,
                                std::optional<int> count)
{
    std::vector<KpiValue> values;
    const std::size_t n = count ? std::min(spec.kpis.size(), std::size_t(std::max(0, *count))) : spec.kpis.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto &kpi = spec.kpis[i];
        values.push_back({translate(kpi.label), formatter.format(result.summaryRaw(kpi.key), kpi.type), kpi.icon, i == 0});
    }
    return values;
}

} // namespace quillomar
