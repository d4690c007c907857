#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class QDate;
class QDateTime;
class QTime;

namespace quillomar {

// The number symbols the formatter uses for one locale name.
struct NumberSymbols {
    QString name;
    QString zeroDigit;
    QString decimalSeparator;
    QString groupSeparator;
    QString percentSign;
    QString plusSign;
    QString minusSign;
    QString exponentSymbol;
    QString infinity;
    QString notANumber;

    bool operator==(const NumberSymbols &) const = default;
};

// Date and number formatting in the formatting locale (a language tag such as "en", "ar" or
// "zh-CN", set by the localization service). Month and day names, separators and grouping
// follow the locale; the digits follow its symbol table, which the localization service makes
// ASCII for every supported language. Format every number and date a user sees here rather
// than with QLocale directly: Qt's own data writes Arabic, Persian and Bengali with their
// native digits. The formatting locale and symbol tables belong to the registered
// LocalizationState; setting them needs one.
class LocaleFormat {
public:
    // The formatting locale tag, none until one is set.
    static std::optional<QString> defaultLocale();
    // Sets the formatting locale and Qt's default locale. Qt's default is the tag's locale, or,
    // when that writes native digits, a variant of the same language that writes ASCII digits
    // with "." and "," (Arabic of the Emirates for "ar"), or else en_US, so that Qt's own
    // controls (date and number editors, %L arguments) never show native digits either.
    static void setDefaultLocale(const std::optional<QString> &tag);
    // The tag in use: the formatting locale, or "en" when none is set.
    static QString currentTag();
    // Qt's data for a tag ("zh-CN" and "zh_CN" alike).
    static QLocale qtLocaleFor(const QString &tag);

    // The symbol table: the replaced entry of a locale name (or of its language), else the
    // symbols of Qt's data for it.
    static NumberSymbols numberSymbols(const QString &name);
    static bool hasReplacedSymbols(const QString &name);
    // The symbols of Qt's data for a locale name, and whether Qt has data for it at all.
    static NumberSymbols qtNumberSymbols(const QString &name);
    static bool hasLocaleData(const QString &name);
    static void replaceNumberSymbols(const NumberSymbols &symbols);
    // Whether dates of a locale name are written with its native digits (Qt's data) or with
    // ASCII digits.
    static bool dateUsesNativeDigits(const QString &name);
    static void setDateNativeDigits(const QString &name, bool native);

    // A number with the given decimals and grouping, rounded as Qt rounds ("1,234.50").
    static QString number(double value, int decimals = 2);
    static QString integer(qint64 value);
    // Dates and times in a pattern of Qt's date-format syntax, or one of its format types.
    static QString date(const QDate &date, const QString &format);
    static QString date(const QDate &date, QLocale::FormatType type = QLocale::ShortFormat);
    static QString dateTime(const QDateTime &dateTime, const QString &format);
    static QString time(const QTime &time, const QString &format);

    // Every decimal digit of any script made ASCII.
    static QString latinDigits(const QString &text);

    // Forgets replaced symbols, date-digit choices and the formatting locale, and resets Qt's
    // default locale (tests only).
    static void resetForTesting();
};

} // namespace quillomar
