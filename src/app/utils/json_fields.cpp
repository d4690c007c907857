/*
 * Reads loosely typed JSON values into texts, numbers, dates and flags. A typed reader first tries
 * the value and keeps an empty optional when it is unusable; settledRead then turns that into a
 * value, nothing or a RecordParseError as the policy asks. The lookups by key go through
 * memberOrNull, so a missing key and a null value take the same path. Flags have no policy: a rule
 * picks the values that are on, and the rest are off.
 */
#include "utils/json_fields.h"

#include "utils/stored_date_time.h"
#include "utils/text_flags.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <exception>

namespace quillomar::fields {

namespace {

// What a reader gives when it read nothing: nothing where the policy allows it, else the error
// that names why.
template <typename T>
std::optional<T> settledRead(const Json &value, std::optional<T> read, Policy policy,
                             const char *record, std::string_view key, const char *expected)
{
    // A successful read is returned whatever the policy; the null checks below see failed reads
    // only.
    if (read || policy == Policy::Lenient)
        return read;
    if (value.is_null()) {
        if (policy == Policy::Optional)
            return std::nullopt;
        fail(record, key, "is missing");
    }
    // Reached by a value that is present but unusable, under Required and Optional alike: the text
    // "abc" read as a number ends in "must be a finite number".
    fail(record, key, std::string("must be ") + expected);
}

std::optional<QString> anyTextOf(const Json &value)
{
    try {
        return backendText(value);
    } catch (const std::invalid_argument &) {
        // Becomes a failed read, so that the caller's policy decides whether anything is raised.
        return std::nullopt;
    }
}

std::optional<double> anyNumberOf(const Json &value)
{
    std::optional<double> number;
    if (value.is_number())
        number = value.get<double>();
    else if (value.is_string())
        number = parseReal(QString::fromStdString(value.get_ref<const std::string &>()));
    // Infinity and NaN are turned down here, which also keeps them away from the cast in
    // truncatedOf.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace

void fail(const char *record, std::string_view key, const std::string &what)
{
    std::string message = std::string(record) + ": ";
    if (!key.empty())
        message += "\"" + std::string(key) + "\" ";
    throw RecordParseError(message + what);
}

const Json *presentMember(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into object, so it is good only while object lives and keeps this member.
    return &*it;
}

const Json &memberOrNull(const Json &object, std::string_view key)
{
    // Static, because a reference to it is returned; otherwise the result refers into object and
    // must not outlive it.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

std::optional<QString> textOf(const Json &value, Policy policy, const char *record,
                              std::string_view key)
{
    return settledRead(value, anyTextOf(value), policy, record, key,
                       "a value nested at most 64 levels deep");
}

std::optional<QString> trimmedTextOf(const Json &value, Policy policy, const char *record,
                                     std::string_view key)
{
    // A blank text counts as missing, never as unusable.
    std::optional<QString> text = textOf(value, policy, record, key);
    if (text) {
        *text = text->trimmed();
        if (text->isEmpty()) {
            if (policy == Policy::Required)
                fail(record, key, "is blank");
            text.reset();
        }
    }
    return text;
}

std::optional<double> numberOf(const Json &value, Policy policy, const char *record,
                               std::string_view key)
{
    return settledRead(value, anyNumberOf(value), policy, record, key, "a finite number");
}

std::optional<std::int64_t> truncatedOf(const Json &value, Policy policy, const char *record,
                                        std::string_view key)
{
    std::optional<std::int64_t> whole;
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        whole = value.get<std::int64_t>();
    } else if (const auto number = anyNumberOf(value)) {
        // Cuts towards zero, so -2.9 becomes -2. The range test comes before the cast because
        // casting a double that does not fit is undefined behaviour.
        const double truncated = std::trunc(*number);
        // 2^63 itself does not fit.
        if (truncated < 9223372036854775808.0 && truncated >= -9223372036854775808.0)
            whole = static_cast<std::int64_t>(truncated);
    }
    return settledRead(value, whole, policy, record, key, "a number within 64 bits");
}

std::optional<QDateTime> dateTimeOf(const Json &value, Policy policy, const char *record,
                                    std::string_view key)
{
    // Only a JSON text is tried; a bare number is unusable here rather than read as a time.
    const std::optional<QString> text = value.is_string() ? anyTextOf(value) : std::nullopt;
    return settledRead(value, text ? parseStoredDateTime(*text) : std::nullopt, policy, record,
                       key, "a date and time");
}

std::optional<QDate> dateOf(const Json &value, Policy policy, const char *record,
                            std::string_view key)
{
    std::optional<QDate> date;
    // Lenient here, so that a failure reaches settledRead and is reported with the date's own
    // message.
    if (const auto text = trimmedTextOf(value, Policy::Lenient)) {
        // Tied to the start only, so "2024-05-17 10:30" gives its date part.
        static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
        const auto match = pattern.match(*text);
        if (match.hasMatch()) {
            const int year = match.captured(1).toInt();
            const int month = match.captured(2).toInt();
            const int day = match.captured(3).toInt();
            // Counting from 1 January lets parts out of range roll over: "2024-13-00" goes 12
            // months on to 2025-01-01, then one day back to 2024-12-31. Months are added while the
            // day is still 1, so addMonths never has to shorten the day to fit a month.
            date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
        }
    }
    return settledRead(value, date, policy, record, key, "a date \"yyyy-mm-dd\"");
}

std::optional<QString> textAt(const Json &object, std::string_view key, Policy policy,
                              const char *record)
{
    return textOf(memberOrNull(object, key), policy, record, key);
}

std::optional<double> numberAt(const Json &object, std::string_view key, Policy policy,
                               const char *record)
{
    return numberOf(memberOrNull(object, key), policy, record, key);
}

std::optional<QDateTime> dateTimeAt(const Json &object, std::string_view key, Policy policy,
                                    const char *record)
{
    return dateTimeOf(memberOrNull(object, key), policy, record, key);
}

std::optional<QString> textOrIntegerOf(const Json &value)
{
    if (value.is_string() || value.is_number_integer())
        return backendText(value);
    return std::nullopt;
}

bool flagOf(const Json &value, FlagRule rule)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number()) {
        // Compared as a double whatever the number's kind, so 0.5 and -1 are on.
        if (rule == FlagRule::AnyNonZero)
            return value.get<double>() != 0;
        if (value.is_number_float())
            return (rule == FlagRule::One || rule == FlagRule::OneOrTrue) && value.get<double>() == 1.0;
        // Integers meet the same test under the four remaining rules: 1 is on, while 0, 2 and -1
        // are off.
        return value.is_number_unsigned() ? value.get<std::uint64_t>() == 1 : value.get<std::int64_t>() == 1;
    }
    if (rule == FlagRule::AnyNonZero) {
        if (value.is_null() || value.is_discarded())
            return false;
        if (!value.is_string()) {
            // The JSON text of a list or object starts with a bracket or brace, so it matches none
            // of the accepted words and the flag is off.
            const QString text = QString::fromStdString(value.dump());
            return flagOfText(QStringView(text), rule);
        }
    }
    if (!value.is_string())
        return false;
    const std::string &text = value.get_ref<const std::string &>();
    // The short ASCII texts a switch is written as are read without a copy on the heap.
    char16_t units[16];
    // ASCII bytes widen one to one into char16_t. A byte from 0x80 up is part of a longer UTF-8
    // sequence and needs the real conversion below.
    if (text.size() <= std::size(units)
        && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::copy(text.begin(), text.end(), units);
        return flagOfText(QStringView(units, qsizetype(text.size())), rule);
    }
    const QString wide = QString::fromStdString(text);
    return flagOfText(QStringView(wide), rule);
}

bool flagOfText(QStringView text, FlagRule rule)
{
    switch (rule) {
    case FlagRule::AnyNonZero: {
        const QString word = text.trimmed().toString().toLower();
        return word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes")
            || word == QLatin1String("on");
    }
    case FlagRule::OneOrTrue:
    case FlagRule::WholeOneOrTrue:
        // Compared exactly, without trimming or folding case, so " 1" and "TRUE" are off.
        return text == u"1" || text == u"true";
    case FlagRule::One:
    case FlagRule::WholeOne:
        return text == u"1";
    }
    // Reached only by a value outside the enumeration.
    return false;
}

bool flagOfText(const std::optional<QString> &text, FlagRule rule)
{
    return text && flagOfText(QStringView(*text), rule);
}

bool handWrittenFlagOfText(QStringView text)
{
    // Looser than the One rules, as blanks and letter case do not matter (" True " is on), but
    // narrower than AnyNonZero, since "yes" is off.
    const QStringView word = text.trimmed();
    return word == u"1" || word.compare(u"true", Qt::CaseInsensitive) == 0;
}

bool handWrittenFlagOfText(const std::optional<QString> &text)
{
    return text && handWrittenFlagOfText(QStringView(*text));
}

bool flagAt(const Json &object, std::string_view key, FlagRule rule)
{
    const Json *value = presentMember(object, key);
    return value && flagOf(*value, rule);
}

std::vector<const Json *> objectsIn(const Json &list)
{
    // The pointers lead into list, in its order, so list must outlive them and stay unchanged
    // while they are used.
    std::vector<const Json *> objects;
    if (!list.is_array())
        return objects;
    for (const auto &element : list)
        if (element.is_object())
            objects.push_back(&element);
    return objects;
}

} // namespace quillomar::fields
