/*
 * Converts between Qt date-times and text: the writers fix the time zone before formatting, and
 * the readers report unusable text through their return value.
 */
#include "date_times.h"

#include <QRegularExpression>

namespace quillomar::backend {

std::string momentText(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime momentOf(const std::string &text)
{
    return QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
}

std::string recordDateTimeText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::optional<QDate> recordDayOf(const QString &text)
{
    if (text.size() < 10)
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

int recordHourOf(const QString &text)
{
    // The length check guards text[10]; 13 is the day's ten characters, a separator and two hour
    // digits.
    if (text.size() < 13 || (text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T')))
        return -1;
    bool ok = false;
    // "2026-03-07 14:05:00" gives 14; an hour of "24" converts but is out of range, so -1.
    const int hour = text.mid(11, 2).toInt(&ok);
    return ok && hour >= 0 && hour < 24 ? hour : -1;
}

std::optional<QDate> exactDayOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // The pattern checks only the shape: "2026-02-30" matches it, but is no calendar day and gives
    // nothing.
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

std::string dayText(const QDate &day)
{
    return day.toString(Qt::ISODate).toStdString();
}

} // namespace quillomar::backend
