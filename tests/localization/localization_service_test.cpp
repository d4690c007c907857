/*
 * Tests how a language choice travels through the localization code: a stored code or the device's
 * language list resolves to an entry of a fixed table, and that entry sets the formatting locale,
 * the preference text and the interface language. Formatting and interface are separate settings:
 * restoring sets the first only, while set-up and a run-time change reach both. The fixture-based
 * tests share registered state, a small catalog and an in-memory store, so the order of calls
 * inside a test matters. Table, parsing and placeholder tests need none of that and run as plain
 * tests. The later tests drive real widgets and Qt's own translations, then remove the state to
 * see everything fall back.
 */
#include "localization/localization_service.h"

#include "localization_fixture.h"
#include "support/async.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillomar {
namespace {

using test::LocalizationTest;

// Returns a reference into the language table, so tests can compare addresses as well as values.
// The code must match a table code exactly, such as zh_TW; en_US or EN would not do.
const AppLanguage &byCode(const char *code)
{
    // A null result is reported with EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    const AppLanguage *language = LocalizationService::languageForCode(QString::fromUtf8(code));
    EXPECT_NE(language, nullptr) << code;
    return *language;
}

// ---------------------------------------------------------------------------------------------
// The language table

TEST(AppLanguageTable, HoldsTheThirtyTwoLanguagesInTheirFixedOrder)
{
    // The three names serve different look-ups and often differ: Portuguese is pt as a code, pt_BR
    // as the key of its translation table and pt again for formatting, while Traditional Chinese
    // is zh_TW, zh_TW and zh-TW.
    struct Row {
        const char *code;
        const char *registryKey;
        const char *intlLocale;
        bool rightToLeft;
    };
    // The rows are compared by position, so adding or moving a language in the table means making
    // the same change at the same index here.
    const std::vector<Row> expected{
        {"en", "en_US", "en", false},     {"ar", "ar_EG", "ar", true},      {"bn", "bn_BD", "bn", false},
        {"zh_CN", "zh_CN", "zh-CN", false}, {"zh_TW", "zh_TW", "zh-TW", false}, {"cs", "cs_CZ", "cs", false},
        {"nl", "nl_NL", "nl", false},     {"fil", "fil_PH", "fil", false},  {"fr", "fr_FR", "fr", false},
        {"de", "de_DE", "de", false},     {"el", "el_GR", "el", false},     {"he", "he_IL", "he", true},
        {"hi", "hi_IN", "hi", false},     {"hu", "hu_HU", "hu", false},     {"id", "id_ID", "id", false},
        {"it", "it_IT", "it", false},     {"ja", "ja_JP", "ja", false},     {"ko", "ko_KR", "ko", false},
        {"ms", "ms_MY", "ms", false},     {"fa", "fa_IR", "fa", true},      {"pl", "pl_PL", "pl", false},
        {"pt", "pt_BR", "pt", false},     {"ro", "ro_RO", "ro", false},     {"ru", "ru_RU", "ru", false},
        {"es", "es_ES", "es", false},     {"sw", "sw_KE", "sw", false},     {"sv", "sv_SE", "sv", false},
        {"th", "th_TH", "th", false},     {"tr", "tr_TR", "tr", false},     {"uk", "uk_UA", "uk", false},
        {"ur", "ur_PK", "ur", true},      {"vi", "vi_VN", "vi", false},
    };
    const auto &table = AppLanguage::all();
    // Both sizes must match before the loop, which uses one index for the expected rows, the table
    // and the supported locales.
    ASSERT_EQ(table.size(), expected.size());
    ASSERT_EQ(LocalizationService::supportedLocales().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        const AppLanguage &language = table[i];
        EXPECT_EQ(language.code, QString::fromUtf8(expected[i].code));
        EXPECT_EQ(language.registryKey(), QString::fromUtf8(expected[i].registryKey));
        EXPECT_EQ(LocalizationService::supportedLocales()[i], language.locale);
        EXPECT_EQ(LocalizationService::intlLocaleFor(language.locale), QString::fromUtf8(expected[i].intlLocale));
        EXPECT_EQ(LocalizationService::directionFor(language.locale) == Qt::RightToLeft, expected[i].rightToLeft);
        // Compares addresses, so languageOf has to return the table's own entry and not an equal
        // copy. It also shows that zh_CN and zh_TW, which share the language zh, do not land on
        // each other.
        EXPECT_EQ(&LocalizationService::languageOf(language.locale), &language) << "each entry finds itself";
        EXPECT_FALSE(language.nativeName.isEmpty());
    }
    // The script is what separates the two Chinese entries, and neither the code nor the registry
    // key spells it out.
    EXPECT_EQ(byCode("zh_TW").locale.scriptCode(), QStringLiteral("Hant"));
    EXPECT_EQ(byCode("zh_CN").locale.scriptCode(), QStringLiteral("Hans"));
    EXPECT_EQ(byCode("ar").nativeName, QStringLiteral("العربية"));
    EXPECT_EQ(byCode("zh_TW").nativeName, QStringLiteral("中文(繁體)"));
    EXPECT_EQ(byCode("fa").englishName, QStringLiteral("Persian (Farsi)"));
    EXPECT_EQ(byCode("fil").toString(), QStringLiteral("AppLanguage(fil)"));
}

// ---------------------------------------------------------------------------------------------
// Locale resolution

TEST(LocaleParse, SplitsStoredAndDeviceLocaleTexts)
{
    // An empty script or country means the parsed locale has none, not that the column goes
    // unchecked.
    struct Case {
        const char *text;
        const char *language;
        const char *script;
        const char *country;
    };
    // Parts are recognised by shape, whatever their case: sr-latn-rs gives script Latn and country
    // RS, and 419 passes as a numeric region. In zh-HK-TW both HK and TW are countries, so TW
    // replaces HK. What follows an @ is cut before the split, which is why sr_RS@latin ends with
    // no script instead of Latn.
    const std::vector<Case> cases{
        {"zh-Hans-TW", "zh", "Hans", "TW"},
        {"  pt_pt ", "pt", "", "PT"},
        {"sr-latn-rs", "sr", "Latn", "RS"},
        {"EN", "en", "", ""},
        {"es-419", "es", "", "419"},
        {"en-US-POSIX", "en", "", "US"},  // parts of other lengths are ignored
        {"zh-HK-TW", "zh", "", "TW"},     // a later part of the same kind wins
        {"iw", "he", "", ""},             // deprecated subtags resolve
        {"in_ID", "id", "", "ID"},
        {"de-DD", "de", "", "DE"},
        {"tl_PH", "fil", "", "PH"},       // a legacy code reads as its replacement
        {"ja_JP.UTF-8", "ja", "", "JP"},  // an encoding or modifier is dropped
        {"sr_RS@latin", "sr", "", "RS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = AppLocale::parse(QString::fromUtf8(c.text));
        // Stops the test on a failed parse, since the next lines dereference the optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->languageCode(), QString::fromUtf8(c.language));
        EXPECT_EQ(parsed->scriptCode(), QString::fromUtf8(c.script));
        EXPECT_EQ(parsed->countryCode(), QString::fromUtf8(c.country));
    }
    EXPECT_FALSE(AppLocale::parse(QString()).has_value());
    EXPECT_FALSE(AppLocale::parse(QStringLiteral("   ")).has_value());
    EXPECT_FALSE(AppLocale::parse(QStringLiteral("-_")).has_value()) << "separators alone are blank";
}

// Follows each stored text through restoreLocale to a table entry. A script outranks a country, so
// zh-Hans-TW gives zh_CN although TW alone means Traditional, while zh-HK and zh_MO give zh_TW by
// country. Texts that match no language, such as klingon or the empty one, go on to the device
// list, which the fixture leaves empty, and so end at English.
TEST_F(LocalizationTest, RestoreResolvesStoredCodesAndAliases)
{
    struct Case {
        const char *stored;
        const char *language;  // expected language code of the table
    };
    const std::vector<Case> cases{
        {"zh_TW", "zh_TW"},      {"zh_CN", "zh_CN"},   {"zh", "zh_CN"},      {"zh-SG", "zh_CN"},
        {"zh-HK", "zh_TW"},      {"zh_MO", "zh_TW"},   {"zh-Hant", "zh_TW"}, {"zh-Hans-TW", "zh_CN"},
        {"tl", "fil"},           {"iw", "he"},         {"in", "id"},         {"mo", "ro"},
        {"EN", "en"},            {"pt_PT", "pt"},      {"es-MX", "es"},      {"en_GB", "en"},
        {"ar", "ar"},            {" fa ", "fa"},       {"fil", "fil"},       {"klingon", "en"},
        {"", "en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString stored = QString::fromUtf8(c.stored);
        // Writes straight to the store, because saving through the service would turn the text
        // into a table code and aliases such as iw or zh-HK would never be tested.
        test::runTask(store->write(QStringLiteral("app_locale"), stored.toStdString()));
        LocalizationService service([](const AppLocale &) {});
        const AppLocale restored = service.restoreLocale();
        const AppLanguage &expected = byCode(c.language);
        EXPECT_EQ(restored, expected.locale) << restored.toString().toStdString();
        EXPECT_EQ(service.currentLocale(), expected.locale);
        // The formatting locale is shared and still holds the previous case's value here, so this
        // also shows that each restore replaces it: zh-TW from the first case has to become zh-CN
        // in the second.
        EXPECT_EQ(LocaleFormat::defaultLocale(), LocalizationService::intlLocaleFor(expected.locale));
        EXPECT_EQ(storedLocale(), stored) << "restoring never rewrites the preference";
        EXPECT_FALSE(LocalizationService::interfaceLocale().has_value()) << "the interface is not told";
    }
}

// The device list is searched in order and the first entry that resolves wins: in xx, en-GB, fr
// the unknown xx is skipped and en-GB gives English before French is reached. When nothing
// resolves, or the list is empty, the answer is English.
TEST_F(LocalizationTest, WithoutAStoredLanguageTheDeviceLanguagesDecide)
{
    struct Case {
        QStringList device;
        const char *language;
    };
    const std::vector<Case> cases{
        {{"de-AT", "fr"}, "de"},
        {{"xx", "en-GB", "fr"}, "en"},
        {{"yy-ZZ", "zh-Hant-HK"}, "zh_TW"},
        {{"xx", "yy"}, "en"},
        {{}, "en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device.join(u',').toStdString());
        LocalizationService::setPlatformLocalesForTesting(c.device);
        LocalizationService service([](const AppLocale &) {});
        EXPECT_EQ(service.restoreLocale(), byCode(c.language).locale);
    }
    // A stored code that resolves to nothing also falls back to the device.
    LocalizationService::setPlatformLocalesForTesting(QStringList{QStringLiteral("fr-CA")});
    // This write has to come after the loop, whose cases rely on the preference being absent.
    test::runTask(store->write(QStringLiteral("app_locale"), "xx_YY"));
    LocalizationService service([](const AppLocale &) {});
    EXPECT_EQ(service.restoreLocale(), byCode("fr").locale);
}

// The look-ups differ in strictness. languageForCode accepts only an exact table code, so even zh
// gives null. languageForLocale resolves aliases and scripts but gives null for an unknown
// language. languageOf and intlLocaleFor answer with English when there is no match or no locale,
// so callers of those two need no null check.
TEST(LanguageLookUp, ForLocaleForCodeAndOf)
{
    EXPECT_EQ(LocalizationService::languageForCode(QStringLiteral("EN")), nullptr) << "codes compare exactly";
    EXPECT_EQ(LocalizationService::languageForCode(QString()), nullptr);
    EXPECT_EQ(LocalizationService::languageForCode(QStringLiteral("zh")), nullptr);
    EXPECT_EQ(LocalizationService::languageForLocale(AppLocale(QStringLiteral("xx"))), nullptr);
    EXPECT_EQ(LocalizationService::languageForLocale(AppLocale(QStringLiteral("tl"), QStringLiteral("PH"))),
              &byCode("fil"));
    // The country TW does not rescue this locale: once a script is present it decides alone, and
    // Latn is not Hant.
    EXPECT_EQ(LocalizationService::languageForLocale(AppLocale::withScript("zh", "Latn", "TW")), &byCode("zh_CN"))
        << "a script other than Hant means Simplified";
    EXPECT_EQ(&LocalizationService::languageOf(std::nullopt), &byCode("en"));
    EXPECT_EQ(&LocalizationService::languageOf(AppLocale(QStringLiteral("xx"))), &byCode("en"));
    EXPECT_EQ(LocalizationService::intlLocaleFor(std::nullopt), QStringLiteral("en"));
    // The formatting name is the table entry's, not one built from the argument: script Hant with
    // TW shortens to zh-TW, and the country of ar_EG is dropped.
    EXPECT_EQ(LocalizationService::intlLocaleFor(AppLocale::withScript("zh", "Hant", "TW")), QStringLiteral("zh-TW"));
    EXPECT_EQ(LocalizationService::intlLocaleFor(AppLocale(QStringLiteral("ar"), QStringLiteral("EG"))),
              QStringLiteral("ar"));
    EXPECT_EQ(LocalizationService::intlLocaleFor(AppLocale(QStringLiteral("iw"))), QStringLiteral("he"));
}

// ---------------------------------------------------------------------------------------------
// Look-up chain and placeholders

TEST_F(LocalizationTest, TranslateFallsBackFromInterfaceTableToEnglishToKey)
{
    // An empty interface means that no interface locale is set. The look-up then returns the key
    // itself and does not try the English table, which does hold a text for payment.
    struct Case {
        std::optional<AppLocale> interface;
        const char *key;
        QString expected;
    };
    const AppLocale ar(QStringLiteral("ar"), QStringLiteral("EG"));
    // With Arabic set, payment is found in ar_EG, only_in_english is missing there and comes from
    // en_US, and no_such_key is in neither and comes back as the key. The look-up does not resolve
    // regions the way restoring does: zh_HK given directly reads the zh_CN table, although a
    // stored zh-HK restores as zh_TW. The leading space of visa has to survive untrimmed.
    const std::vector<Case> cases{
        {std::nullopt, "payment", QStringLiteral("payment")},
        {ar, "payment", QStringLiteral("الدفع")},
        {ar, "only_in_english", QStringLiteral("Only in English")},
        {ar, "no_such_key", QStringLiteral("no_such_key")},
        {byCode("fr").locale, "payment", QStringLiteral("Payment")},  // no French table yet
        {byCode("zh_TW").locale, "payment", QStringLiteral("付款(繁)")},
        {byCode("zh_CN").locale, "payment", QStringLiteral("付款")},
        {AppLocale(QStringLiteral("zh"), QStringLiteral("HK")), "payment", QStringLiteral("付款")},  // by language
        {byCode("pt").locale, "payment", QStringLiteral("Payment")},  // pt_PT is no table of the registry
        {byCode("en").locale, "visa", QStringLiteral(" Visa")},
        {byCode("en").locale, "no_such_key", QStringLiteral("no_such_key")},
    };
    LocalizationService service([](const AppLocale &) {});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + (c.interface ? c.interface->toString().toStdString() : "none"));
        // The locale changes under a service that was built once, so both the member and the free
        // function must read the shared state on each call and not keep a table from construction.
        LocalizationService::setInterfaceLookupLocale(c.interface);
        EXPECT_EQ(service.translate(QString::fromUtf8(c.key)), c.expected);
        EXPECT_EQ(translate(QString::fromUtf8(c.key)), c.expected);
    }
}

// Checks filling on top of the look-up: which placeholders are replaced, which stay, and what a
// right-to-left language adds around the values.
TEST_F(LocalizationTest, TranslateParamsFillsPlaceholders)
{
    LocalizationService service([](const AppLocale &) {});
    LocalizationService::setInterfaceLookupLocale(byCode("en").locale);
    const QString drafts = QStringLiteral("logout_drafts_pending");
    EXPECT_EQ(service.translateParams(drafts, {{"count", "3"}}),
              QStringLiteral("You have 3 saved drafts on this device. Finish or delete them before signing out."));
    EXPECT_EQ(service.translateParams(drafts, {}), service.translate(drafts)) << "no parameters, nothing filled";
    EXPECT_EQ(service.translateParams(QStringLiteral("page_of"), {{"page", "2"}}), QStringLiteral("Page 2 of @total"))
        << "a placeholder without a parameter stays";
    // Filling must be a single pass over the text. Replacing page first and then total across the
    // result would also hit the inserted @total and give Page 9 of 9.
    EXPECT_EQ(translateParams(QStringLiteral("page_of"), {{"page", "@total"}, {"total", "9"}}),
              QStringLiteral("Page @total of 9"))
        << "a value is shown as given, never filled again";

    // In a right-to-left language each value stands in its own isolate (first strong isolate ...
    // pop directional isolate), so that an invoice number such as 3C59-1 is not reordered with
    // the words around it; the plain text is the same.
    LocalizationService::setInterfaceLookupLocale(byCode("ar").locale);
    const QString filled = service.translateParams(drafts, {{"count", "3"}});
    EXPECT_EQ(filled, QStringLiteral("لديك \u20683\u2069 مسودات محفوظة على هذا الجهاز."));
    // Removing the two isolate characters must leave exactly the translated sentence with the
    // number in it, so the isolates are the only addition. Code that compares or searches filled
    // texts in these languages has to allow for them.
    EXPECT_EQ(QString(filled).remove(QChar(0x2068)).remove(QChar(0x2069)),
              QStringLiteral("لديك 3 مسودات محفوظة على هذا الجهاز."));
    // Counts opening isolates: the total of 9 gets one and the empty page gets none. Two would
    // mean that an invisible pair had been put around nothing.
    EXPECT_EQ(translateParams(QStringLiteral("page_of"), {{"page", ""}, {"total", "9"}}).count(QChar(0x2068)), 1)
        << "an empty value gets no isolate";
}

// Where several parameter names fit at one @, the longest is taken. With n and name both given,
// trying n first would turn @name into 1ame.
TEST(FillPlaceholders, ReplacesEveryOccurrenceAndPrefersTheLongestName)
{
    struct Case {
        const char *text;
        TranslationParams params;
        const char *expected;
    };
    // A name needs no word boundary after it, so @names with only name given becomes X followed by
    // the remaining s. An @ that no parameter name follows stays in the text.
    const std::vector<Case> cases{
        {"@amount + @amount", {{"amount", "5"}}, "5 + 5"},
        {"@n of @name", {{"n", "1"}, {"name", "Ann"}}, "1 of Ann"},
        {"@names", {{"name", "X"}}, "Xs"},
        {"@percent%", {{"percent", "10"}}, "10%"},
        {"trailing @", {{"a", "b"}}, "trailing @"},
        {"no params", {}, "no params"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fillPlaceholders(QString::fromUtf8(c.text), c.params), QString::fromUtf8(c.expected));
    }
}

// The support address is put in while the table is parsed, so later look-ups already see the
// finished text. An entry that is empty or not a string is left out by itself, and the rest of the
// table still loads.
TEST(TranslationCatalogLoading, FillsTheSupportAddressAndSkipsBadEntries)
{
    QString error;
    const auto table = TranslationCatalog::parseTable(
        R"({"delete_account_not_allowed": "Contact @support_email.", "empty": "", "number": 5, "ok": "OK"})",
        QStringLiteral("help@example.test"), &error);
    ASSERT_TRUE(table.has_value()) << error.toStdString();
    EXPECT_EQ(table->value(QStringLiteral("delete_account_not_allowed")), QStringLiteral("Contact help@example.test."));
    EXPECT_FALSE(table->contains(QStringLiteral("empty"))) << "an empty text falls back like a missing one";
    EXPECT_FALSE(table->contains(QStringLiteral("number")));
    EXPECT_EQ(table->value(QStringLiteral("ok")), QStringLiteral("OK"));

    // These two reject the whole table: the first is valid JSON whose root is not an object, the
    // second is cut off in the middle. The caller gets no table, and a message in error.
    EXPECT_FALSE(TranslationCatalog::parseTable("[1, 2]", QString(), &error).has_value());
    EXPECT_FALSE(TranslationCatalog::parseTable("{\"a\": ", QString(), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST(TranslationCatalogLoading, ReadsTablesByRegistryKeyFromADirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file closes when the lambda ends, so its bytes are on disk before the catalog reads the
    // folder. A failed ASSERT in here leaves only the lambda; the test itself goes on.
    const auto writeFile = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    writeFile(QStringLiteral("en_US.json"), R"({"delete_account_not_allowed": "Contact @support_email."})");
    writeFile(QStringLiteral("ar_EG.json"), "not json");
    // The file name without .json is the registry key. The broken ar_EG file costs only its own
    // table: loading carries on, en_US is still there, and Arabic look-ups would fall back as if
    // the file did not exist.
    const auto catalog = TranslationCatalog::fromDirectory(dir.path(), QStringLiteral("a@b.test"));
    ASSERT_NE(catalog->table(QStringLiteral("en_US")), nullptr);
    EXPECT_EQ(catalog->table(QStringLiteral("en_US"))->value(QStringLiteral("delete_account_not_allowed")),
              QStringLiteral("Contact a@b.test."));
    EXPECT_EQ(catalog->table(QStringLiteral("ar_EG")), nullptr) << "an unreadable table counts as absent";
    EXPECT_EQ(catalog->table(QStringLiteral("fr_FR")), nullptr);
    EXPECT_FALSE(TranslationCatalog::buildSupportEmail().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Changing the language

struct Recorded {
    // Usage events in the order they were reported, each a name with its parameters.
    std::vector<std::pair<QString, QVariantMap>> events;
    // Locales handed to the switch callback. The callback here only records them, so tests using
    // this recorder see the request to switch and not a real interface change.
    std::vector<AppLocale> switches;

    // Both callbacks capture this, so the recorder must outlive the service and must not be copied
    // or moved while the service is in use. The tests declare it first, which destroys it last.
    std::unique_ptr<LocalizationService> makeService()
    {
        return std::make_unique<LocalizationService>([this](const AppLocale &l) { switches.push_back(l); },
                                   [this](const QString &n, const QVariantMap &p) { events.emplace_back(n, p); });
    }
};

// Walks one service through a first change, a repeat, an unsupported locale and a direct table
// entry. The checks on the recorder build on each other, so the steps cannot be reordered without
// changing the expected counts.
TEST_F(LocalizationTest, ChangeLocaleSavesReportsAndSwitches)
{
    Recorded rec;
    auto service = rec.makeService();
    // The locale passed in has no country. It is resolved to the table entry first, so the current
    // locale and the switch callback get the entry's full locale, while the preference and the
    // event get its short code.
    test::runTask(service->changeLocale(AppLocale(QStringLiteral("ar"))));
    EXPECT_EQ(service->currentLocale(), byCode("ar").locale);
    EXPECT_EQ(storedLocale(), QStringLiteral("ar"));
    EXPECT_EQ(LocaleFormat::defaultLocale(), QStringLiteral("ar"));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].first, QStringLiteral("language_changed"));
    EXPECT_EQ(rec.events[0].second, (QVariantMap{{QStringLiteral("language"), QStringLiteral("ar")}}));
    ASSERT_EQ(rec.switches.size(), 1u);
    EXPECT_EQ(rec.switches[0], byCode("ar").locale);

    // The same language again: the preference is rewritten and the interface switched, but no
    // usage event.
    test::runTask(store->write(QStringLiteral("app_locale"), "stale"));
    // Sameness is judged after resolving: ar_SA leads to the same entry as ar, so the event count
    // stays at 1 while the switch count rises to 2. The stale text written just before proves that
    // the preference is written again even so.
    test::runTask(service->changeLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("SA"))));
    EXPECT_EQ(storedLocale(), QStringLiteral("ar"));
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.switches.size(), 2u);

    // An unsupported locale switches to English; a language entry switches to its locale.
    test::runTask(service->changeLocale(AppLocale(QStringLiteral("xx"))));
    EXPECT_EQ(service->currentLocale(), byCode("en").locale);
    EXPECT_EQ(storedLocale(), QStringLiteral("en"));
    test::runTask(service->changeLanguage(byCode("zh_TW")));
    EXPECT_EQ(storedLocale(), QStringLiteral("zh_TW"));
    EXPECT_EQ(LocaleFormat::defaultLocale(), QStringLiteral("zh-TW"));
    EXPECT_EQ(rec.events.back().second.value(QStringLiteral("language")).toString(), QStringLiteral("zh_TW"));

    // Saving resolves as well: pt_PT becomes the Portuguese entry, and its code pt is stored
    // instead of the text of the argument.
    test::runTask(service->saveLocale(AppLocale(QStringLiteral("pt"), QStringLiteral("PT"))));
    EXPECT_EQ(storedLocale(), QStringLiteral("pt")) << "the preference holds a code of the table";
}

// Pins the order inside changeLocale: the current and formatting locales first, then the write,
// then the event and the switch. Moving the write would change what a caller finds after a
// StorageError. As it stands, numbers already format for the new language while the interface
// keeps its old one.
TEST_F(LocalizationTest, AFailedWriteReachesTheCallerAndSkipsReportAndSwitch)
{
    Recorded rec;
    auto service = rec.makeService();
    store->setFailWrites(true);
    // The plain task runner is no use here, because the exception has to come out of the coroutine
    // for EXPECT_THROW to see it.
    EXPECT_THROW(test::runThrowingTask(service->changeLocale(AppLocale(QStringLiteral("fa")))), StorageError);
    EXPECT_EQ(service->currentLocale(), byCode("fa").locale) << "already switched before the write";
    EXPECT_EQ(LocaleFormat::defaultLocale(), QStringLiteral("fa"));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(rec.switches.empty());
    EXPECT_TRUE(storedLocale().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The running interface

class LanguageProbe : public QLabel {
public:
    using QLabel::QLabel;
    // Counts the LanguageChange events that reached this widget.
    int languageChanges = 0;

protected:
    // Reads its text again when Qt announces a language change, as a real screen would. This works
    // only if the look-up locale is switched before the event arrives; otherwise the label would
    // fetch the old text once more. The base class still gets the event afterwards.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            setText(translate(QStringLiteral("payment")));
        }
        QLabel::changeEvent(event);
    }
};

TEST_F(LocalizationTest, StoredArabicGivesARightToLeftArabicInterfaceFromTheFirstFrame)
{
    // Has to come before setUp, which reads the preference. Unlike restoreLocale alone, setUp also
    // switches the interface, so the look-up language and the layout direction are right before
    // the first widget exists.
    test::runTask(store->write(QStringLiteral("app_locale"), "ar"));
    const auto service = LocalizationService::setUp();
    EXPECT_EQ(ServiceRegistry::instance().find<LocalizationService>(), service);
    EXPECT_EQ(LocalizationService::interfaceLocale(), byCode("ar").locale);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

    // A screen built now is right to left and Arabic without any further event.
    QWidget window;
    auto *label = new QLabel(translate(QStringLiteral("payment")), &window);
    EXPECT_TRUE(window.isRightToLeft());
    EXPECT_TRUE(label->isRightToLeft());
    EXPECT_EQ(label->text(), QStringLiteral("الدفع"));
    EXPECT_EQ(LocaleFormat::number(1234.5, 2), QStringLiteral("1,234.50"));
}

TEST_F(LocalizationTest, SwitchingAtRunTimeRedrawsOpenScreensAndFlipsDirection)
{
    // Nothing is stored and the device list is empty, so the run starts in English, left to right.
    const auto service = LocalizationService::setUp();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    QWidget window;
    // The probe sits two levels below the window, so the event has to travel down the widget tree
    // and not just reach the top-level window.
    auto *inner = new QWidget(&window);
    auto *probe = new LanguageProbe(translate(QStringLiteral("payment")), inner);
    window.show();
    test::drainEvents();
    // Taken after the window is shown and the queue drained, so events from start-up are not
    // mistaken for the switch.
    const int before = probe->languageChanges;
    EXPECT_EQ(probe->text(), QStringLiteral("Payment"));

    std::vector<AppLocale> notified;
    // The handler writes to notified by reference, so that list is declared first and outlives the
    // subscription.
    const auto subscription =
        LocalizationService::interfaceChanges().subscribe([&](const AppLocale &l) { notified.push_back(l); });

    test::runTask(service->changeLocale(AppLocale(QStringLiteral("ar"))));
    test::drainEvents();
    // Only growth is checked, because Qt announces a language change for each translator installed
    // or removed and one switch may do several.
    EXPECT_GT(probe->languageChanges, before) << "the nested widget got the language change";
    EXPECT_EQ(probe->text(), QStringLiteral("الدفع"));
    EXPECT_TRUE(probe->isRightToLeft());
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0], byCode("ar").locale);

    // The direction is checked without draining events, so it must already be set when the change
    // task ends. Moving between right-to-left languages must keep it.
    for (const char *code : {"fa", "he", "ur"}) {
        test::runTask(service->changeLanguage(byCode(code)));
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft) << code;
    }
    test::runTask(service->changeLanguage(byCode("fr")));
    test::drainEvents();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // The probe never sets a direction of its own, so it follows the application back to left to
    // right.
    EXPECT_FALSE(probe->isRightToLeft());
    EXPECT_EQ(probe->text(), QStringLiteral("Payment")) << "French falls back to English";
}

// ---------------------------------------------------------------------------------------------
// Formatting: ASCII digits in every language

bool hasOnlyAsciiDigits(const QString &text)
{
    // Looks at decimal digits only, so separators, signs, letters and direction marks pass. The
    // Arabic-Indic three, U+0663, is a decimal digit above 0x7F and fails the text.
    for (const QChar c : text) {
        if (c.category() == QChar::Number_DecimalDigit && c.unicode() > 0x7F)
            return false;
    }
    return true;
}

TEST_F(LocalizationTest, NoLanguageFormatsWithNativeDigits)
{
    // Without the digit rule Qt's data writes Arabic-Indic digits, which the check must see.
    LocaleFormat::setDefaultLocale(QStringLiteral("ar"));
    // This check must come before the first applyIntlLocale below, which puts the Latin digits in
    // place. Afterwards Arabic would already format with ASCII digits, and the loop could no
    // longer be shown to catch anything.
    ASSERT_FALSE(hasOnlyAsciiDigits(LocaleFormat::number(1234.5, 2)));
    ASSERT_FALSE(hasOnlyAsciiDigits(LocaleFormat::date(QDate(2024, 3, 15), QStringLiteral("d MMMM yyyy"))));

    const QDateTime moment(QDate(2024, 3, 15), QTime(13, 5, 9));
    for (const AppLanguage &language : AppLanguage::all()) {
        SCOPED_TRACE(language.code.toStdString());
        LocalizationService::applyIntlLocale(language.locale);
        const QStringList outputs{
            LocaleFormat::number(1234567.891, 2),
            LocaleFormat::number(-0.5, 1),
            LocaleFormat::integer(9876543210),
            LocaleFormat::date(moment.date(), QStringLiteral("d MMMM yyyy")),
            LocaleFormat::date(moment.date()),
            LocaleFormat::date(moment.date(), QLocale::LongFormat),
            LocaleFormat::dateTime(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            LocaleFormat::time(moment.time(), QStringLiteral("h:mm ap")),
            QLocale().toString(1234.5, 'f', 2),
        };
        for (const QString &text : outputs)
            EXPECT_TRUE(hasOnlyAsciiDigits(text)) << text.toStdString();
    }
}

TEST_F(LocalizationTest, ArabicAndPersianNumbersUseAsciiDigitsAndWesternSigns)
{
    struct Case {
        const char *code;
        const char *number;
        const char *dateContains;
    };
    // Only the symbols are replaced, not the grouping: Bengali keeps its pattern of three digits
    // and then pairs, 12,34,567.89. German has no native digits, so it keeps the dot for groups
    // and the comma for decimals. The third decimal of the input is rounded away in each case.
    const std::vector<Case> cases{
        {"ar", "1,234,567.89", "15 مارس 2024"},
        {"fa", "1,234,567.89", "15 مارس 2024"},
        {"bn", "12,34,567.89", "15"},
        {"de", "1.234.567,89", "15 März 2024"},
        {"en", "1,234,567.89", "15 March 2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        LocalizationService::applyIntlLocale(byCode(c.code).locale);
        EXPECT_EQ(LocaleFormat::number(1234567.891, 2), QString::fromUtf8(c.number));
        EXPECT_TRUE(LocaleFormat::date(QDate(2024, 3, 15), QStringLiteral("d MMMM yyyy")).contains(QString::fromUtf8(c.dateContains)))
            << LocaleFormat::date(QDate(2024, 3, 15), QStringLiteral("d MMMM yyyy")).toStdString();
    }
    // The replacement has to be found under the bare language and under the name with a country,
    // since either form may be asked for.
    for (const char *name : {"ar", "ar_EG", "fa", "fa_IR", "bn_BD"}) {
        SCOPED_TRACE(name);
        const NumberSymbols symbols = LocaleFormat::numberSymbols(QString::fromUtf8(name));
        EXPECT_EQ(symbols.zeroDigit, QStringLiteral("0"));
        EXPECT_TRUE(symbols.decimalSeparator == "." && symbols.groupSeparator == ",");
        // Tests only the start of the text, which leaves room for an invisible mark after the
        // sign.
        EXPECT_TRUE(symbols.percentSign.startsWith(u'%'));
    }
    EXPECT_FALSE(LocaleFormat::hasReplacedSymbols(QStringLiteral("en"))) << "names without native digits stay alone";
}

TEST_F(LocalizationTest, LatinDigitsAreAppliedOnce)
{
    // qtNumberSymbols gives Qt's own data, whereas numberSymbols, used further down, gives the
    // symbols in force after any replacement.
    NumberSymbols arabic = LocaleFormat::qtNumberSymbols(QStringLiteral("ar"));
    // If Qt's data had no native zero here, the conversion below would have nothing to convert and
    // would prove nothing.
    ASSERT_EQ(arabic.zeroDigit, QStringLiteral("٠"));
    const NumberSymbols latin = LocalizationService::latin(arabic);
    EXPECT_EQ(latin.name, arabic.name);
    EXPECT_EQ(latin.zeroDigit, QStringLiteral("0"));
    EXPECT_EQ(latin.decimalSeparator, QStringLiteral("."));
    EXPECT_EQ(latin.groupSeparator, QStringLiteral(","));
    EXPECT_TRUE(latin.percentSign.startsWith(u'%'));
    // The minus sign is carried over unchanged; digits, separators and percent are what the
    // conversion rewrites.
    EXPECT_EQ(latin.minusSign, arabic.minusSign);
    EXPECT_EQ(latin.infinity, QStringLiteral("∞"));

    // The fixture's fresh state starts without the rule, and the first applyIntlLocale switches it
    // on, even for a language such as English that needs no replacement.
    EXPECT_FALSE(LocalizationService::latinDigitsApplied());
    LocalizationService::applyIntlLocale(byCode("en").locale);
    EXPECT_TRUE(LocalizationService::latinDigitsApplied());
    // Plants a # as the Arabic decimal separator after the rule is in force. If useLatinDigits did
    // its work again it would put the dot back, so a surviving # shows that the repeated call
    // returns early and keeps later replacements.
    NumberSymbols custom = LocaleFormat::numberSymbols(QStringLiteral("ar"));
    custom.decimalSeparator = QStringLiteral("#");
    LocaleFormat::replaceNumberSymbols(custom);
    LocalizationService::useLatinDigits();
    EXPECT_EQ(LocaleFormat::numberSymbols(QStringLiteral("ar")).decimalSeparator, QStringLiteral("#"))
        << "a second call changes nothing";
}

} // namespace
} // namespace quillomar

namespace quillomar::test {
namespace {

// Qt's own texts (a text field's context menu, standard buttons) follow the interface
// language where Qt has a table for it, and stay English quietly where it has none.
TEST_F(LocalizationTest, QtsOwnTextsFollowTheInterfaceLanguage)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_ar.qm")))
        GTEST_SKIP() << "Qt's translation tables are not installed (scripts/install.sh installs them)";
    // Asks Qt anew on each call. Qt returns the source text when no installed translator knows it,
    // so getting &Undo back means untranslated.
    const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
    struct Case {
        AppLocale locale;
        bool translated;
    };
    // The order matters: Thai follows Arabic and English follows Chinese, so a translator left
    // installed from the case before would show up as a translated text. English counts as
    // untranslated because Qt's source texts are already English.
    const Case cases[] = {
        {AppLocale(QStringLiteral("ar"), QStringLiteral("EG")), true},
        {AppLocale(QStringLiteral("th"), QStringLiteral("TH")), false}, // Qt has no Thai table
        {AppLocale(QStringLiteral("zh"), QStringLiteral("TW")), true},
        {AppLocale(QStringLiteral("en"), QStringLiteral("US")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.toString().toStdString());
        LocalizationService::switchInterfaceLocale(c.locale);
        // Compares only against the source text, so the test does not depend on the wording in
        // Qt's tables.
        if (c.translated)
            EXPECT_NE(undo(), QStringLiteral("&Undo"));
        else
            EXPECT_EQ(undo(), QStringLiteral("&Undo"));
    }
}

// The interface language lives in the registered state: once the state is gone (the registry
// reset at the end of a run), Qt's own texts, the look-up and the formatting all fall back to
// a fresh process's, and nothing the old state installed is left behind in the application.
TEST_F(LocalizationTest, RemovingTheStateTakesTheInterfaceLanguageWithIt)
{
    const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
    // Two calls are needed because formatting and interface are set separately. Together they
    // leave something in each place that the reset has to clear.
    LocalizationService::applyIntlLocale(byCode("ar").locale);
    LocalizationService::switchInterfaceLocale(byCode("ar").locale);
    // Asserted first, since the checks after the reset would also pass if Arabic had never been in
    // force.
    ASSERT_NE(undo(), QStringLiteral("&Undo"));
    ASSERT_EQ(translate(QStringLiteral("payment")), QStringLiteral("الدفع"));

    ServiceRegistry::instance().reset();

    EXPECT_EQ(undo(), QStringLiteral("&Undo"));
    // The result is the key and not the English Payment, because without an interface locale the
    // look-up does not reach a table.
    EXPECT_EQ(translate(QStringLiteral("payment")), QStringLiteral("payment"));
    EXPECT_EQ(LocalizationService::interfaceLocale(), std::nullopt);
    EXPECT_EQ(LocaleFormat::defaultLocale(), std::nullopt);
    // With no default locale the number still formats, with English separators and two decimals
    // when no count is given.
    EXPECT_EQ(LocaleFormat::number(1234.5), QStringLiteral("1,234.50"));
    // Changing the language without a state is a set-up fault, said at once.
    EXPECT_THROW(LocalizationService::setInterfaceLookupLocale(byCode("ar").locale), RegistryError);
    // Reading without the state falls back quietly, but setting a locale throws, as there is
    // nowhere to keep it. The fixture's TearDown still runs after this, so resetting a registry
    // that is already empty has to work.
    EXPECT_THROW(LocaleFormat::setDefaultLocale(QStringLiteral("ar")), RegistryError);
}

} // namespace
} // namespace quillomar::test
