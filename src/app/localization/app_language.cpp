/*
 * Holds the fixed list of interface languages and leads from each one to its translation table. A
 * row joins the saved code, the locale and the two names shown to users, but the catalog is asked
 * with the key made from the locale, not with the code. The list is built on first use and stays
 * unchanged, so pointers and references into it remain valid while the program runs normally.
 */
#include "localization/app_language.h"

namespace quillomar {

TranslationTable AppLanguage::translations() const
{
    // For "pt" the catalog is asked for "pt_BR", because the key takes its country from the row's
    // locale.
    return TranslationCatalog::shared()->tableOrEmpty(registryKey());
}

QString AppLanguage::toString() const
{
    return QStringLiteral("AppLanguage(") + code + u')';
}

const std::vector<AppLanguage> &AppLanguage::all()
{
    // The lambda runs once, on the first call. The vector is const, so it cannot reallocate and
    // move the entries that look-ups point to.
    static const std::vector<AppLanguage> table = [] {
        const auto row = [](const char16_t *code, AppLocale locale, const char16_t *nativeName,
                            const char16_t *englishName) {
            return AppLanguage{QString::fromUtf16(code), std::move(locale), QString::fromUtf16(nativeName),
                               QString::fromUtf16(englishName)};
        };
        // Order matters: the first row, English, is the fallback for an unsupported locale, and
        // look-ups by language take the first match. In braces the country follows the language,
        // while withScript takes the script in between. The script stays out of the key, so the
        // second Chinese row still has the key "zh_TW".
        return std::vector<AppLanguage>{
            row(u"en", {"en", "US"}, u"English", u"English"),
            row(u"ar", {"ar", "EG"}, u"العربية", u"Arabic"),
            row(u"bn", {"bn", "BD"}, u"বাংলা", u"Bengali"),
            row(u"zh_CN", AppLocale::withScript("zh", "Hans", "CN"), u"中文(简体)", u"Chinese (Simplified)"),
            row(u"zh_TW", AppLocale::withScript("zh", "Hant", "TW"), u"中文(繁體)", u"Chinese (Traditional)"),
            row(u"cs", {"cs", "CZ"}, u"Čeština", u"Czech"),
            row(u"nl", {"nl", "NL"}, u"Nederlands", u"Dutch"),
            row(u"fil", {"fil", "PH"}, u"Filipino", u"Filipino"),
            row(u"fr", {"fr", "FR"}, u"Français", u"French"),
            row(u"de", {"de", "DE"}, u"Deutsch", u"German"),
            row(u"el", {"el", "GR"}, u"Ελληνικά", u"Greek"),
            row(u"he", {"he", "IL"}, u"עברית", u"Hebrew"),
            row(u"hi", {"hi", "IN"}, u"हिन्दी", u"Hindi"),
            row(u"hu", {"hu", "HU"}, u"Magyar", u"Hungarian"),
            row(u"id", {"id", "ID"}, u"Bahasa Indonesia", u"Indonesian"),
            row(u"it", {"it", "IT"}, u"Italiano", u"Italian"),
            row(u"ja", {"ja", "JP"}, u"日本語", u"Japanese"),
            row(u"ko", {"ko", "KR"}, u"한국어", u"Korean"),
            row(u"ms", {"ms", "MY"}, u"Bahasa Melayu", u"Malay"),
            row(u"fa", {"fa", "IR"}, u"فارسی", u"Persian (Farsi)"),
            row(u"pl", {"pl", "PL"}, u"Polski", u"Polish"),
            row(u"pt", {"pt", "BR"}, u"Português", u"Portuguese"),
            row(u"ro", {"ro", "RO"}, u"Română", u"Romanian"),
            row(u"ru", {"ru", "RU"}, u"Русский", u"Russian"),
            row(u"es", {"es", "ES"}, u"Español", u"Spanish"),
            row(u"sw", {"sw", "KE"}, u"Kiswahili", u"Swahili"),
            row(u"sv", {"sv", "SE"}, u"Svenska", u"Swedish"),
            row(u"th", {"th", "TH"}, u"ไทย", u"Thai"),
            row(u"tr", {"tr", "TR"}, u"Türkçe", u"Turkish"),
            row(u"uk", {"uk", "UA"}, u"Українська", u"Ukrainian"),
            row(u"ur", {"ur", "PK"}, u"اردو", u"Urdu"),
            row(u"vi", {"vi", "VN"}, u"Tiếng Việt", u"Vietnamese"),
        };
    }();
    return table;
}

} // namespace quillomar
