#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillomar {

// The one reader of the date-times the program stores and the back-end sends: ISO-8601 as
// they come, leniently. A date ("2026-01-05"), then optionally "T" or a blank and a time with
// minutes, optional seconds and an optional fraction after "." or ","; then optionally a zone,
// "Z" or an offset ("+03:00", "+0300", "+03"). Blanks around it do not count. Without a zone
// the time is local; with one it is held in UTC, the same instant. Nothing when the text is no
// such date-time or names a day or a time that does not exist.
std::optional<QDateTime> parseStoredDateTime(const QString &text);

// The forms in which the program writes a date-time for its stores and the back-end. They carry
// no zone, so each is written in local time, as parseStoredDateTime reads them back.
enum class StoredDateTimeForm {
    Seconds,         // "2026-01-05 09:30:00"
    Milliseconds,    // "2026-01-05 09:30:00.250"
    IsoMilliseconds, // "2026-01-05T09:30:00.250"
};
QString storedDateTimeText(const QDateTime &value, StoredDateTimeForm form);

} // namespace quillomar
