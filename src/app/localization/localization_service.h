#pragma once

#include "localization/app_language.h"
#include "localization/app_locale.h"
#include "localization/locale_format.h"
#include "localization/translation_catalog.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

// Parameters of a translated text, applied in this order: each fills the placeholders "@" +
// its name.
using TranslationParams = std::vector<std::pair<QString, QString>>;

// Records a usage event (name and parameters); the telemetry service provides it.
using UsageEventRecorder = std::function<void(const QString &name, const QVariantMap &params)>;

// Switches the running interface to a locale.
using InterfaceLocaleSwitch = std::function<void(const AppLocale &)>;

// Fills "@name" placeholders with the parameter values in one pass over the text: at each "@"
// the longest parameter name that follows is replaced; inserted values are never scanned
// again, so a value that itself holds "@..." shows as typed. A placeholder without a
// parameter stays as it is.
QString fillPlaceholders(const QString &text, const TranslationParams &params);

// Decides which of the 32 languages the interface speaks, remembers the choice under the
// preference "app_locale", turns translation keys into texts and keeps dates and numbers in
// the language's formatting locale, always with ASCII digits.
//
// Two locales are kept apart: the interface locale (translation look-up, text direction, Qt's
// own texts) and the formatting locale of LocaleFormat. Both live in the LocalizationState
// registered permanently at start-up, which every service and the short forms share; the
// static members below that change them need it registered. One service is created at start
// (setUp) and registered permanently as well.
class LocalizationService : public QObject {
public:
    explicit LocalizationService(InterfaceLocaleSwitch updateInterfaceLocale = &switchInterfaceLocale,
                                 UsageEventRecorder recordUsage = {});

    // The interface locale chosen by the service; en_US until restored or changed.
    const AppLocale &currentLocale() const { return currentLocale_; }

    // Reads "app_locale", picks its language (or the device's, else English), makes it the
    // current and formatting locale and returns it. The interface itself is not switched.
    AppLocale restoreLocale();

    // Switches to a language: current and formatting locale at once, then the preference is
    // written; once written, the usage event "language_changed" (only when the language
    // differs) and the interface switch follow. A failed write reaches the caller and skips
    // both.
    QCoro::Task<> changeLanguage(const AppLanguage &language);
    QCoro::Task<> changeLocale(AppLocale locale);
    // Writes the code of the locale's language under "app_locale".
    QCoro::Task<> saveLocale(const AppLocale &locale);

    // The translation registry: every present table under its registry key, built anew.
    std::map<QString, TranslationTable> keys() const;

    // The text of a key: the table of the interface locale, else a table of its language,
    // else English, else the key itself.
    QString translate(const QString &key) const;
    QString translateParams(const QString &key, const TranslationParams &params) const;

    // --- Shared rules -----------------------------------------------------------------------

    // The 32 locales of the language table, in table order.
    static const std::vector<AppLocale> &supportedLocales();
    // The language of a locale; English when there is no locale or no match. Never none.
    static const AppLanguage &languageOf(const std::optional<AppLocale> &locale);
    // The language of a locale (old codes and the Chinese script or region considered), or null.
    static const AppLanguage *languageForLocale(const AppLocale &locale);
    // The language whose code is exactly the text, or null.
    static const AppLanguage *languageForCode(const QString &code);
    // The formatting-locale tag of a locale's language: its language code, with the country
    // for Chinese ("zh-CN", "zh-TW"); never a script.
    static QString intlLocaleFor(const std::optional<AppLocale> &locale);
    // Forces ASCII digits (once) and sets the formatting locale for the locale.
    static void applyIntlLocale(const AppLocale &locale);
    // Makes the symbol tables and dates of every supported locale name use ASCII digits, once.
    static void useLatinDigits();
    static bool latinDigitsApplied();
    // A copy of a symbol set with ASCII digits and the Arabic separators and percent sign
    // replaced by ".", "," and "%".
    static NumberSymbols latin(const NumberSymbols &symbols);
    // The locale of the first device language that is supported, else en_US.
    static AppLocale deviceDefaultLocale();
    // The operating system's preferred locales, in the user's order.
    static QList<AppLocale> platformLocales();

    // --- The interface locale -----------------------------------------------------------------

    // The locale the interface currently uses for translation look-up; none before the first
    // switch.
    static std::optional<AppLocale> interfaceLocale();
    // Changes the look-up locale only: nothing is redrawn (print jobs).
    static void setInterfaceLookupLocale(const std::optional<AppLocale> &locale);
    // The interface switch: look-up locale, Qt's own texts where Qt has them, the layout
    // direction of the application, and a redraw of every open window (each widget gets a
    // LanguageChange event); then interfaceChanges() notifies.
    static void switchInterfaceLocale(const AppLocale &locale);
    // Notifies after every interface switch, with the new locale; screens may redraw from it.
    static Observable<AppLocale> &interfaceChanges();
    // Right to left for Arabic, Persian, Hebrew, Pashto and Urdu.
    static Qt::LayoutDirection directionFor(const AppLocale &locale);

    // Start-up: registers the shared state when nothing did yet, builds the service, restores
    // the saved language, registers the service permanently and switches the interface to its locale, so that the first frame is drawn
    // in the saved language and direction. Needs the preference store to be open.
    static std::shared_ptr<LocalizationService> setUp(UsageEventRecorder recordUsage = {});
    // The registered service, or a fresh one in en_US (not restored, not registered).
    static std::shared_ptr<LocalizationService> registeredOrFresh();

    // Test hooks: the device's languages, and a fresh registered state (no interface or
    // formatting locale, compiled-in tables) with Qt's default locale reset.
    static void setPlatformLocalesForTesting(std::optional<QStringList> bcp47Names);
    static void resetForTesting();

private:
    InterfaceLocaleSwitch updateInterfaceLocale_;
    UsageEventRecorder recordUsage_;
    AppLocale currentLocale_{QStringLiteral("en"), QStringLiteral("US")};
};

// Short forms for screens: the text of a key in the interface language, through the shared
// tables (the same chain as LocalizationService::translate).
QString translate(const QString &key);
QString translateParams(const QString &key, const TranslationParams &params);

} // namespace quillomar
