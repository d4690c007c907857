/*
 * Chooses Arabic or English for printed text and lends that choice to a document job. The choice
 * rests on isArabic(), which reads the interface locale at each call, so a language change applies
 * from the next look-up. LocaleSwitch saves three locales when built and restores them when
 * destroyed.
 */
#include "localization/print_language.h"

namespace quillomar {

bool PrintLanguage::isArabic()
{
    const std::optional<AppLocale> locale = LocalizationService::interfaceLocale();
    return locale && locale->languageCode() == QStringLiteral("ar");
}

AppLocale PrintLanguage::locale()
{
    return isArabic() ? AppLocale(QStringLiteral("ar"), QStringLiteral("EG"))
                      : AppLocale(QStringLiteral("en"), QStringLiteral("US"));
}

TranslationTable PrintLanguage::strings()
{
    return TranslationCatalog::shared()->tableOrEmpty(locale().registryKey());
}

PrintLanguage::LocaleSwitch::LocaleSwitch(const AppLocale &printLocale)
    : interfaceLocale_(LocalizationService::interfaceLocale())
    , formattingLocale_(LocaleFormat::defaultLocale())
    , qtDefault_(QLocale())
{
    LocalizationService::setInterfaceLookupLocale(printLocale);
    LocaleFormat::setDefaultLocale(printLocale.languageCode());
}

PrintLanguage::LocaleSwitch::~LocaleSwitch()
{
    LocalizationService::setInterfaceLookupLocale(interfaceLocale_);
    LocaleFormat::setDefaultLocale(formattingLocale_);
    // Qt's default comes back last, so the saved value stands whatever the formatting call before
    // it did.
    QLocale::setDefault(qtDefault_);
}

QString PrintTranslation::printTr(const QString &key)
{
    // Before the first interface switch a key prints as itself, although locale() would already
    // answer en_US.
    if (!LocalizationService::interfaceLocale())
        return key;
    // Keeps the catalog alive while the table reference points into it.
    const auto catalog = TranslationCatalog::shared();
    const TranslationTable &table = catalog->tableOrEmpty(PrintLanguage::locale().registryKey());
    return table.value(key, key);
}

QString PrintTranslation::printTrParams(const QString &key, const TranslationParams &params)
{
    return fillPlaceholders(printTr(key), params);
}

} // namespace quillomar
