#pragma once

#include "localization/app_locale.h"
#include "localization/locale_format.h"
#include "localization/translation_catalog.h"
#include "runtime/observable.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QTranslator;

namespace quillomar {

// What the localization service keeps for the whole interface: the language it speaks, the
// tables it reads, the formatting locale and its symbol tables. One is registered permanently
// in the ServiceRegistry at start-up (before the locale data is loaded) and by the tests that
// need it; the short forms (translate, LocaleFormat) find it there. Read on the interface
// thread only: work on the thread pool gets the texts it needs handed to it.
//
// Without a registered state the short forms answer as a fresh process would: keys stand for
// their texts and numbers and dates are formatted in English.
class LocalizationState {
public:
    LocalizationState();
    // Takes Qt's own translations of this state out of the application.
    ~LocalizationState();
    LocalizationState(const LocalizationState &) = delete;
    LocalizationState &operator=(const LocalizationState &) = delete;

    // The registered state, or null.
    static LocalizationState *registered();
    // The registered state; a RegistryError when none is (a start-up or test set-up fault).
    static LocalizationState &required();
    // The registered state, registering a fresh one first when there is none.
    static std::shared_ptr<LocalizationState> ensureRegistered();
    // Registers a fresh state in place of any other (tests start from one).
    static std::shared_ptr<LocalizationState> registerFresh();

    // The tables read: the installed catalog, else the compiled-in tables (read once).
    std::shared_ptr<const TranslationCatalog> catalog();
    void installCatalog(std::shared_ptr<const TranslationCatalog> catalog);

    // Replaces Qt's own translations (standard dialog buttons and the like) by those of the
    // locale, where the system has them installed.
    void installQtTranslations(const AppLocale &locale);

    // The locale the interface uses for translation look-up; none before the first switch.
    std::optional<AppLocale> interfaceLocale;
    // Whether every supported locale's symbols were made ASCII.
    bool latinDigitsApplied = false;
    // The device's languages as tests give them; none means the operating system's.
    std::optional<QStringList> platformLocalesOverride;
    // Notifies after every interface switch, with the new locale.
    Observable<AppLocale> interfaceChanges;

    // The formatting locale and the symbol tables of LocaleFormat.
    struct Format {
        std::optional<QString> defaultTag;
        std::map<QString, NumberSymbols> replacedSymbols;
        std::set<QString> asciiDateNames;
    };
    Format format;

private:
    std::shared_ptr<const TranslationCatalog> catalog_;
    std::unique_ptr<QTranslator> qtTranslator_;
};

} // namespace quillomar
