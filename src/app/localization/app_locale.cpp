#include "localization/app_locale.h"

#include <QLocale>

#include <array>
#include <utility>

namespace quillomar {

namespace {

// Deprecated language subtags of the language-tag registry that still turn up in stored
// settings and operating-system locale lists, with their preferred values.
constexpr std::array<std::pair<const char16_t *, const char16_t *>, 12> kDeprecatedLanguages{{
    {u"in", u"id"},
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

constexpr std::array<std::pair<const char16_t *, const char16_t *>, 6> kDeprecatedRegions{{
    {u"BU", u"MM"},
    {u"DD", u"DE"},
    {u"FX", u"FR"},
    {u"TP", u"TL"},
    {u"YD", u"YE"},
    {u"ZR", u"CD"},
}};

} // namespace

QString AppLocale::resolveLanguageSubtag(const QString &language)
{
    for (const auto &[from, to] : kDeprecatedLanguages) {
        if (language == QStringView(from))
            return QString::fromUtf16(to);
    }
    return language;
}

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

AppLocale AppLocale::withScript(const QString &languageCode, const QString &scriptCode, const QString &countryCode)
{
    return AppLocale(languageCode, countryCode, scriptCode);
}

QString AppLocale::registryKey() const
{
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
