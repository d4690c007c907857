/*
 * Reads date-time texts with one regular expression and writes them in fixed formats. The
 * expression settles only the shape; whether the day, the time and the offset are possible is
 * checked afterwards, and a failed check gives nothing. Texts without a zone are taken as local
 * time, which is why the writer converts to local time first.
 */
#include "utils/stored_date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quillomar {

std::optional<QDateTime> parseStoredDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4,})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A year too long for an int converts to 0, which QDate rejects because it has no year 0.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msec = 0;
    if (match.hasCaptured(7)) {
        // Padded, then cut to three digits, never rounded: "5" gives 500 ms and "1239" gives 123
        // ms.
        const QString fraction = (match.captured(7) + QStringLiteral("000")).left(3);
        msec = fraction.toInt();
    }
    const QTime time(match.hasCaptured(4) ? match.captured(4).toInt() : 0,
                     match.hasCaptured(5) ? match.captured(5).toInt() : 0,
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0, msec);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, Qt::UTC);
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    // Without the colon all offset forms read alike: "-03:30" becomes "0330", so 3 hours and 30
    // minutes, or -12600 seconds.
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // Held in UTC: a stored form then says "Z" and reads back as the same instant.
    return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60))).toUTC();
}

QString storedDateTimeText(const QDateTime &value, StoredDateTimeForm form)
{
    QString format;
    switch (form) {
    case StoredDateTimeForm::Seconds:
        format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        break;
    case StoredDateTimeForm::Milliseconds:
        format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
        break;
    case StoredDateTimeForm::IsoMilliseconds:
        format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
        break;
    }
    // The text names no zone, so a value held in UTC must become local here or it would read back
    // as another instant.
    return value.toLocalTime().toString(format);
}

} // namespace quillomar
