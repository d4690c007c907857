#pragma once

#include <QString>

class QLocale;

namespace quillomar {

// A locale as the localization rules see it: a language code, an optional script code and an
// optional country code (empty when absent). Deprecated subtags are resolved when a locale is
// made, so "iw" reads as "he", "in" as "id", "mo" as "ro", and the region "DD" as "DE".
// Two locales are equal when all three codes are equal.
class AppLocale {
public:
    AppLocale() = default;
    AppLocale(const QString &languageCode, const QString &countryCode = {}, const QString &scriptCode = {});

    static AppLocale withScript(const QString &languageCode, const QString &scriptCode, const QString &countryCode = {});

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
