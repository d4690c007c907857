#pragma once

#include <QString>

#include <optional>

class QLocale;

namespace quillomar {

// A locale as the localization rules see it: a language code, an optional script code and an
// optional country code (empty when absent). Deprecated and legacy subtags are resolved when a
// locale is made, so "iw" reads as "he", "in" as "id", "mo" as "ro", "tl" as "fil", and the
// region "DD" as "DE". Two locales are equal when all three codes are equal. This is the one
// place that reads locale texts and knows the aliases; everything else asks it.
class AppLocale {
public:
    AppLocale() = default;
    AppLocale(const QString &languageCode, const QString &countryCode = {}, const QString &scriptCode = {});

    static AppLocale withScript(const QString &languageCode, const QString &scriptCode, const QString &countryCode = {});

    // Reads a stored, reported or platform locale text ("zh-Hans-TW", "pt_pt", "EN",
    // "ja_JP.UTF-8"), or nothing when it is blank. Subtags are split at "-" and "_"; an
    // encoding (".UTF-8") or modifier ("@euro") is dropped. The first subtag is the language;
    // after it, a four-character subtag is the script and a two- or three-character one the
    // country (a later one of the same kind wins); subtags of other lengths are ignored.
    static std::optional<AppLocale> parse(const QString &text);
    // The codes of a Qt locale (Qt names a script and a territory for most of them).
    static AppLocale fromQLocale(const QLocale &locale);

    // Chinese written in Traditional characters: the script decides when there is one ("Hant"
    // yes, any other no); without a script, the regions TW, HK and MO do. False for any other
    // language.
    bool isTraditionalChinese() const;

    const QString &languageCode() const { return language_; }
    const QString &scriptCode() const { return script_; }
    const QString &countryCode() const { return country_; }
    bool isEmpty() const { return language_.isEmpty(); }

    // Language and country joined by "_" (the key under which a language's table is registered).
    QString registryKey() const;
    // Language, script and country joined by "_", absent parts left out ("zh_Hant_TW").
    QString toString() const;
    // The Qt locale with these codes (Qt's closest match when it has no data for them).
    QLocale toQLocale() const;

    bool operator==(const AppLocale &) const = default;

    // The preferred value of a deprecated language or region subtag, or the subtag itself.
    static QString resolveLanguageSubtag(const QString &language);
    static QString resolveRegionSubtag(const QString &region);

private:
    QString language_;
    QString script_;
    QString country_;
};

} // namespace quillomar
