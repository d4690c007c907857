#include "utils/stored_date_time.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <optional>

namespace quillomar {
namespace {

// Every form the stored and sent date-times come in, and the texts that are none.
TEST(StoredDateTime, ReadsEveryStoredFormAndRefusesTheRest)
{
    const QDate day(2026, 1, 5);
    const auto local = [&](int h, int m, int s = 0, int ms = 0) { return QDateTime(day, QTime(h, m, s, ms), Qt::LocalTime); };
    const auto utc = [&](int h, int m, int s = 0, int ms = 0) { return QDateTime(day, QTime(h, m, s, ms), Qt::UTC); };
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        // local, as sales, expenses and the shift drawer store them
        {"2026-01-05", local(0, 0)},
        {"2026-01-05 09:03", local(9, 3)},
        {"2026-01-05 09:03:07", local(9, 3, 7)},
        {"2026-01-05T09:03:07", local(9, 3, 7)},
        {"2026-01-05 09:03:07.250", local(9, 3, 7, 250)},
        {"2026-01-05T09:03:07,5", local(9, 3, 7, 500)},
        {"2026-01-05T09:03:07.123456", local(9, 3, 7, 123)},
        {"  2026-01-05 09:03:07  ", local(9, 3, 7)},
        // with a zone: the same instant, held in UTC
        {"2026-01-05T09:03:07Z", utc(9, 3, 7)},
        {"2026-01-05T09:03:07.250z", utc(9, 3, 7, 250)},
        {"2026-01-05T09:03:07+03:00", utc(6, 3, 7)},
        {"2026-01-05 09:03:07+0300", utc(6, 3, 7)},
        {"2026-01-05T09:03:07-02", utc(11, 3, 7)},
        {"2026-01-05T09:03:07+05:30", utc(3, 33, 7)},
        // as report replies send them: a blank, a long fraction and a zone
        {"2026-01-05 09:03:07.123456Z", utc(9, 3, 7, 123)},
        // none
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"last tuesday", std::nullopt},
        {"05/01/2026", std::nullopt},
        {"2026-1-5", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-01-05 25:00", std::nullopt},
        {"2026-01-05 09:60", std::nullopt},
        {"2026-01-05 09", std::nullopt},
        {"2026-01-05X09:03", std::nullopt},
        {"2026-01-05T09:03:07+24:00", std::nullopt},
        {"2026-01-05T09:03:07 junk", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> parsed = parseStoredDateTime(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(*parsed, *c.expected);
        EXPECT_EQ(parsed->timeSpec(), c.expected->timeSpec());
    }
}

// Each written form in local time, read back by the parser as the same moment (to the
// form's precision); a moment given in UTC is written as the local time it is.
TEST(StoredDateTime, WrittenFormsAreLocalAndReadBack)
{
    const QDateTime local(QDate(2026, 1, 5), QTime(9, 3, 7, 250), Qt::LocalTime);
    const struct {
        StoredDateTimeForm form;
        const char *text;
        QDateTime readBack;
    } cases[] = {
        {StoredDateTimeForm::Seconds, "2026-01-05 09:03:07", local.addMSecs(-250)},
        {StoredDateTimeForm::Milliseconds, "2026-01-05 09:03:07.250", local},
        {StoredDateTimeForm::IsoMilliseconds, "2026-01-05T09:03:07.250", local},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(storedDateTimeText(local, c.form), QString::fromLatin1(c.text));
        EXPECT_EQ(storedDateTimeText(local.toUTC(), c.form), QString::fromLatin1(c.text));
        EXPECT_EQ(parseStoredDateTime(storedDateTimeText(local, c.form)), c.readBack);
    }
}

} // namespace
} // namespace quillomar
