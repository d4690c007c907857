#include "features/reports/domain/report_formatter.h"

#include "features/reports/domain/report_readers.h"
#include "localization/localization_service.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace quillomar {

namespace {

// The decimal digits of a non-negative finite number, rounded half away from zero to at most
// maxDecimals, with at least minDecimals, the whole part grouped by "," when asked. Works on
// the shortest decimal text of the number, so 1.005 rounds as written, to 1.01.
QString decimalText(double magnitude, int minDecimals, int maxDecimals, bool grouped)
{
    char buffer[512];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    std::string text(buffer, written.ptr);
    std::string whole = text;
    std::string fraction;
    if (const auto point = text.find('.'); point != std::string::npos) {
        whole = text.substr(0, point);
        fraction = text.substr(point + 1);
    }
    if (int(fraction.size()) > maxDecimals) {
        const bool roundUp = fraction[std::size_t(maxDecimals)] >= '5';
        fraction.resize(std::size_t(maxDecimals));
        if (roundUp) {
            std::string digits = whole + fraction;
            int i = int(digits.size()) - 1;
            while (i >= 0 && digits[std::size_t(i)] == '9')
                digits[std::size_t(i--)] = '0';
            if (i >= 0)
                ++digits[std::size_t(i)];
            else
                digits.insert(digits.begin(), '1');
            whole = digits.substr(0, digits.size() - fraction.size());
            fraction = digits.substr(digits.size() - fraction.size());
        }
    }
    while (int(fraction.size()) > minDecimals && fraction.back() == '0')
        fraction.pop_back();
    while (int(fraction.size()) < minDecimals)
        fraction.push_back('0');
    if (grouped)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(std::size_t(i), 1, ',');
    return QString::fromLatin1(fraction.empty() ? whole : whole + '.' + fraction);
}

QString signedText(double value, int minDecimals, int maxDecimals)
{
    const QString digits = decimalText(std::fabs(value), minDecimals, maxDecimals, true);
    return value < 0 ? ReportFormatter::negativePrefix + digits : digits;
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

QString ReportFormatter::money(double value) const
{
    if (!std::isfinite(value))
        value = 0;
    const QString digits = decimalText(std::fabs(value), currency_.precision, currency_.precision, true);
    const QString sign = value < 0 ? negativePrefix : QString();
    if (currency_.symbol.isEmpty())
        return sign + digits;
    const QString separator = symbolSpaced_ ? QStringLiteral("\u00A0") : QString();
    return currency_.symbolAfter ? sign + digits + separator + currency_.symbol
                                 : sign + currency_.symbol + separator + digits;
}

QString ReportFormatter::quantity(double value) const { return signedText(std::isfinite(value) ? value : 0, 0, 4); }
QString ReportFormatter::integer(double value) const { return signedText(std::isfinite(value) ? value : 0, 0, 0); }
QString ReportFormatter::percent(double value) const
{
    return signedText(std::isfinite(value) ? value : 0, 0, 2) + QLatin1Char('%');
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
        digits = decimalText(mantissa, 0, std::max(0, 3 - wholeDigits), unit == 4);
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
    case ReportValueType::money: return money(readNum(raw).value_or(0));
    case ReportValueType::quantity: return quantity(readNum(raw).value_or(0));
    case ReportValueType::integer: return integer(readNum(raw).value_or(0));
    case ReportValueType::percent: return percent(readNum(raw).value_or(0));
    case ReportValueType::date: {
        const auto parsed = parseReportDate(raw);
        return parsed ? date(*parsed) : missing;
    }
    case ReportValueType::dateTime: {
        const auto parsed = parseReportDateTime(raw);
        return parsed ? dateTime(*parsed) : missing;
    }
    case ReportValueType::text:
    case ReportValueType::status: return readText(raw).value_or(missing);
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
        const auto it = result.summary().find(kpi.key);
        const nlohmann::json raw =
            it != result.summary().end() && it->second ? nlohmann::json(*it->second) : nlohmann::json();
        values.push_back({translate(kpi.label), formatter.format(raw, kpi.type), kpi.icon, i == 0});
    }
    return values;
}

} // namespace quillomar
