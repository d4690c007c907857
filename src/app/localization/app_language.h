#pragma once

#include "localization/app_locale.h"
#include "localization/translation_catalog.h"

#include <QString>

#include <vector>

namespace quillomar {

// One of the 32 languages the interface speaks. Entries are constants of the language table
// and are compared by identity (look-ups hand out pointers into the table); the language
// picker compares codes.
struct AppLanguage {
    // As saved under the preference "app_locale": the bare language code, except "zh_CN" and
    // "zh_TW".
    QString code;
    AppLocale locale;
    QString nativeName;
    QString englishName;

    // The language's translation table (empty while the language is not translated yet).
    TranslationTable translations() const;
    // Language and country joined by "_": the name of the language's table.
    QString registryKey() const { return locale.registryKey(); }
    // "AppLanguage(" + code + ")".
    QString toString() const;

    // The fixed table: English, Arabic, then by English name.
    static const std::vector<AppLanguage> &all();
};

} // namespace quillomar
