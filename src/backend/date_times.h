#pragma once

// The local back-end's one writer and reader of date-times: the moments it keeps for itself
// (session and demo ends) and the date-times the records carry.
#include <QDate>
#include <QDateTime>

#include <optional>
#include <string>

namespace quillomar::backend {

// A moment as the back-end keeps it: UTC, ISO-8601 with milliseconds and "Z"
// ("2026-01-05T09:30:00.250Z"), so that texts compare as the moments do.
std::string momentText(const QDateTime &moment);
// The moment such a text names; an invalid date-time (earlier than every valid one) when it
// names none.
QDateTime momentOf(const std::string &text);

// A date-time as the records carry it: local time "2026-01-05 09:30:00".
std::string recordDateTimeText(const QDateTime &moment);
// The calendar day at the start of a record's date or date-time text ("2026-03-07 14:05:00").
std::optional<QDate> recordDayOf(const QString &text);
// The hour of a record's date-time text (a blank or "T" after the day), or -1.
int recordHourOf(const QString &text);
// The day a text of exactly "yyyy-mm-dd" names; nothing for any other text or a day that does
// not exist.
std::optional<QDate> exactDayOf(const QString &text);
// A day as the records and the reports write it: "2026-03-07".
std::string dayText(const QDate &day);

} // namespace quillomar::backend
