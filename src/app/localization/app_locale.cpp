/*
 * Reduces locale texts and Qt locales to language, script and country codes, and writes those back
 * as a table key, a text or a Qt locale. Parsing, the Qt conversion and withScript all end in the
 * one constructor with codes, which replaces deprecated subtags. Only parse adjusts letter case,
 * so codes given directly must already be written as "he" or "DE" for the aliases and comparisons
 * to match.
 */
#include "localization/app_locale.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace quillomar {

namespace {

// Deprecated language subtags of the language-tag registry, and legacy codes that locale data
// replaced (Tagalog's "tl" by Filipino's "fil"), that still turn up in stored settings and
// operating-system locale lists, with their preferred values.
constexpr std::array<std::pair<const char16_t *, const char16_t *>, 13> kDeprecatedLanguages{{
    {u"in", u"id"},
    {u"tl", u"fil"},
    {u"iw", u"he"},
    {u"ji", u"yi"},
    {u"jw", u"jv"},
    {u"mo", u"ro"},
    {u"aju", u"jrb"},
    {u"drh", u"khk"},
    {u"gav", u"dev"},
    {u"mst", u"mry"},
    {u"myt", u"mry"},
    {u"tie", u"ras"},
    {u"tkk", u"twm"},
}};

// Keys are upper case, as parse writes regions. No preferred value is itself a key, here or in the
// language table, so one pass is enough and resolving twice changes nothing.
constexpr std::array<std::pair<const char16_t *, const char16_t *>, 6> kDeprecatedRegions{{
    {u"BU", u"MM"},
    {u"DD", u"DE"},
    {u"FX", u"FR"},
    {u"TP", u"TL"},
    {u"YD", u"YE"},
    {u"ZR", u"CD"},
}};

} // namespace

// The comparison is exact and case-sensitive: "iw" gives "he", but "IW" comes back as it is.
QString AppLocale::resolveLanguageSubtag(const QString &language)
{
    for (const auto &[from, to] : kDeprecatedLanguages) {
        if (language == QStringView(from))
            return QString::fromUtf16(to);
    }
    return language;
}

// An empty region matches no row and stays empty, which keeps "no country" intact.
QString AppLocale::resolveRegionSubtag(const QString &region)
{
    for (const auto &[from, to] : kDeprecatedRegions) {
        if (region == QStringView(from))
            return QString::fromUtf16(to);
    }
    return region;
}

AppLocale::AppLocale(const QString &languageCode, const QString &countryCode, const QString &scriptCode)
    : language_(resolveLanguageSubtag(languageCode))
    , script_(scriptCode)
    , country_(resolveRegionSubtag(countryCode))
{
}

// Puts the arguments into the constructor's order, where the country comes before the script. All
// three are strings, so the compiler would not notice a swap.
AppLocale AppLocale::withScript(const QString &languageCode, const QString &scriptCode, const QString &countryCode)
{
    return AppLocale(languageCode, countryCode, scriptCode);
}

std::optional<AppLocale> AppLocale::parse(const QString &text)
{
    // Each section call keeps what stands before the first mark, or the whole text without one:
    // "ja_JP.UTF-8" becomes "ja_JP" and "de_DE@euro" becomes "de_DE".
    const QString tag = text.trimmed().section(u'.', 0, 0).section(u'@', 0, 0);
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    // Skipping empty parts makes doubled or trailing separators harmless, and leaves no parts at
    // all for a blank text.
    const QStringList parts = tag.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    QString script;
    QString country;
    // The loop starts after the language. For "zh-hans-tw" it sets the script to "Hans" and the
    // country to "TW"; for "es-419" the country is "419".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.size() == 4)
            script = part.left(1).toUpper() + part.mid(1).toLower();
        else if (part.size() == 2 || part.size() == 3)
            country = part.toUpper();
    }
    // Lower-casing comes before the constructor looks for aliases, so "IW_il" ends as "he" with
    // "IL".
    return AppLocale(parts.front().toLower(), country, script);
}

AppLocale AppLocale::fromQLocale(const QLocale &locale)
{
    // Qt's "any" values become empty codes, the same mark for an absent part that parse leaves, so
    // both kinds of locale compare equal.
    const QString script = locale.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(locale.script());
    const QString country =
        locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
    return AppLocale(QLocale::languageToCode(locale.language()), country, script);
}

bool AppLocale::isTraditionalChinese() const
{
    if (language_ != u"zh")
        return false;
    // A script overrules the region: "zh_Hans_TW" is not Traditional, and "zh_Hant_CN" is.
    if (!script_.isEmpty())
        return script_ == u"Hant";
    return country_ == u"TW" || country_ == u"HK" || country_ == u"MO";
}

QString AppLocale::registryKey() const
{
    // The script is left out, so "zh_Hant_TW" has the key "zh_TW". The underscore is written even
    // without a country: "en" alone gives "en_", which is no language's key.
    return language_ + u'_' + country_;
}

QString AppLocale::toString() const
{
    QString out = language_;
    if (!script_.isEmpty())
        out += u'_' + script_;
    if (!country_.isEmpty())
        out += u'_' + country_;
    return out;
}

QLocale AppLocale::toQLocale() const
{
    return QLocale(toString());
}

} // namespace quillomar
