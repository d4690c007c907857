#pragma once

#include "localization/app_locale.h"
#include "localization/localization_service.h"
#include "localization/translation_catalog.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace quillomar {

// Printed documents (receipts, report documents) speak Arabic when the interface speaks
// Arabic and English in every other case.
class PrintLanguage {
public:
    // True when the interface locale is set and its language is Arabic.
    static bool isArabic();
    // ar_EG when isArabic, otherwise en_US.
    static AppLocale locale();
    // The print table: the Arabic table when isArabic, otherwise the English one.
    static TranslationTable strings();

    // Runs a synchronous document-building job with the translation look-up and the formatting
    // locale set to the print locale, and puts both back afterwards, also when the job throws
    // (the exception then passes on unchanged). Nothing is switched when the interface already
    // is in the print locale. The job must not wait for asynchronous work: that work would go
    // on after the locales are back.
    template <typename Job>
    static std::invoke_result_t<Job &> run(Job &&job)
    {
        const AppLocale printLocale = locale();
        const std::optional<AppLocale> previous = LocalizationService::interfaceLocale();
        if (previous && *previous == printLocale)
            return job();
        LocaleSwitch guard(printLocale);
        return job();
    }

private:
    // Switches the look-up and formatting locales for the life of the object.
    class LocaleSwitch {
    public:
        explicit LocaleSwitch(const AppLocale &printLocale);
        ~LocaleSwitch();
        LocaleSwitch(const LocaleSwitch &) = delete;
        LocaleSwitch &operator=(const LocaleSwitch &) = delete;

    private:
        std::optional<AppLocale> interfaceLocale_;
        std::optional<QString> formattingLocale_;
        QLocale qtDefault_;
    };
};

// Translation into the print language. No fall-back to English for an Arabic print: a key
// missing from the print table prints as the key itself.
class PrintTranslation {
public:
    static QString printTr(const QString &key);
    static QString printTrParams(const QString &key, const TranslationParams &params);
};

} // namespace quillomar
