/*
 * Reads loosely typed JSON values into numbers, texts, dates and times, giving nothing instead of
 * an error when a value does not fit. The readers build on each other: readInt falls back on
 * readNum, which scans numeric texts itself, and both date readers start from readText. They keep
 * no state beyond a shared null value and a compiled pattern, so they can be called in any order.
 */
#include "features/reports/domain/report_readers.h"

#include "utils/backend_value.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace quillomar {

namespace {

// One lasting null, so that memberOf can return a reference even when there is no member to refer
// to.
const nlohmann::json &nullJson()
{
    static const nlohmann::json null;
    return null;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal number with optional sign, point and exponent, blanks around allowed: "12",
// " -3.50 ", ".5", "1e3". Hexadecimal, "NaN", "Infinity" and anything else give nothing.
std::optional<double> parseNumericText(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // The scan checks the whole grammar before converting, because from_chars alone would also
    // accept "inf" and "nan". For "1e3" it counts one mantissa digit and one exponent digit and
    // ends exactly at the end of the text.
    std::size_t i = begin;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < end && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < end && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissaDigits = digits();
    if (i < end && text[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass while "." and a blank
    // text stop here. This also guarantees that text[begin] exists below.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;
    // from_chars takes no leading "+".
    const char *first = text.data() + begin + (text[begin] == '+' ? 1 : 0);
    double number = 0;
    const auto result = std::from_chars(first, text.data() + end, number);
    // A number outside the range of double, such as "1e999", sets an error code and gives nothing.
    if (result.ec != std::errc() || result.ptr != text.data() + end)
        return std::nullopt;
    return number;
}

} // namespace

const nlohmann::json &memberOf(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return nullJson();
    const auto it = object.find(key);
    // The reference points into the caller's object, so it is valid only while that object lives
    // and keeps the member.
    return it == object.end() ? nullJson() : *it;
}

std::optional<nlohmann::json> readMap(const nlohmann::json &value)
{
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::vector<nlohmann::json> readMapList(const nlohmann::json &value)
{
    std::vector<nlohmann::json> maps;
    if (!value.is_array())
        return maps;
    for (const auto &element : value)
        if (element.is_object())
            maps.push_back(element);
    return maps;
}

std::optional<double> readNum(const nlohmann::json &value)
{
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        const auto parsed = parseNumericText(value.get_ref<const std::string &>());
        if (!parsed)
            return std::nullopt;
        number = *parsed;
    } else {
        return std::nullopt;
    }
    // Numeric texts are already finite here; this guards a JSON number that holds an infinity or
    // NaN in memory.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<std::int64_t> readInt(const nlohmann::json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    const auto number = readNum(value);
    if (!number)
        return std::nullopt;
    // Both "-3.9" and -3.9 become -3. The cast below is undefined for a value outside the 64-bit
    // range, so the range is checked first; -2^63 itself fits, hence the strict comparison on the
    // lower side.
    const double truncated = std::trunc(*number);
    // 2^63 itself does not fit.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

std::optional<QString> readText(const nlohmann::json &value)
{
    QString text;
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (value.is_number())
        text = backendText(value).value_or(QString());
    else if (value.is_boolean())
        text = value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = QString::fromStdString(value.dump());
    text = text.trimmed();
    // Trimming comes before this test, so a text of blanks alone counts as missing, just like
    // null.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QDate> parseReportDate(const nlohmann::json &value)
{
    const auto text = readText(value);
    if (!text)
        return std::nullopt;
    // Anchored only at the start, so a time after the date is ignored: "2024-05-01 10:00" gives 1
    // May 2024.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto match = pattern.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    // For "2024-13-00", 1 January 2024 plus 12 months is 1 January 2025, and minus one day is 31
    // December 2024.
    const int day = match.captured(3).toInt();
    // Ordinary date arithmetic: month 13 is January of the next year, day 0 the last day of
    // the month before.
    return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

std::optional<QDateTime> parseReportDateTime(const nlohmann::json &value)
{
    auto text = readText(value);
    if (!text)
        return std::nullopt;
    // readText has already trimmed the text, so the first blank is an inner one: "2024-05-01
    // 09:30:00" becomes "2024-05-01T09:30:00".
    const auto blank = text->indexOf(QLatin1Char(' '));
    if (blank >= 0)
        (*text)[blank] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // A text without a zone is already taken as local time; one with "Z" or an offset is converted
    // to the same instant in local time.
    if (parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toLocalTime();
    return parsed;
}

} // namespace quillomar
