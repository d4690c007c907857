/*
 * Checks that printouts are Arabic when the interface is Arabic and English otherwise, and that a
 * print job leaves the application's language as it found it. Two shared settings are involved:
 * the interface locale held by LocalizationService and the formatting locale held by LocaleFormat.
 * Each test sets what it needs first, then asks PrintLanguage and PrintTranslation for their
 * answers. The run tests read both settings inside the job and again after it, including a job
 * that throws.
 */
#include "localization/print_language.h"

#include "localization_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar {
namespace {

using test::LocalizationTest;

// The code must be one that languageForCode finds, since its result is dereferenced at once.
AppLocale localeOf(const char *code)
{
    return LocalizationService::languageForCode(QString::fromUtf8(code))->locale;
}

TEST_F(LocalizationTest, PrintLanguageIsArabicOnlyForAnArabicInterface)
{
    struct Case {
        std::optional<AppLocale> interface;
        bool arabic;
        const char *locale;
        QString total;       // printTr("receipt_total")
        QString onlyEnglish; // printTr("only_in_english")
    };
    const QString arTotal = QStringLiteral("الإجمالي");
    // The language alone decides: Arabic with region SA still prints as ar_EG, while Persian,
    // Hebrew and Urdu print in English although they too are written from right to left. A text
    // without a translation comes back as its key, as the first row shows with no interface locale
    // set.
    const std::vector<Case> cases{
        {std::nullopt, false, "en_US", QStringLiteral("receipt_total"), QStringLiteral("only_in_english")},
        {localeOf("en"), false, "en_US", QStringLiteral("Total"), QStringLiteral("Only in English")},
        {localeOf("ar"), true, "ar_EG", arTotal, QStringLiteral("only_in_english")},  // no fall-back to English
        {AppLocale(QStringLiteral("ar"), QStringLiteral("SA")), true, "ar_EG", arTotal, QStringLiteral("only_in_english")},
        {localeOf("fa"), false, "en_US", QStringLiteral("Total"), QStringLiteral("Only in English")},
        {localeOf("he"), false, "en_US", QStringLiteral("Total"), QStringLiteral("Only in English")},
        {localeOf("ur"), false, "en_US", QStringLiteral("Total"), QStringLiteral("Only in English")},
        {AppLocale(QStringLiteral("iw")), false, "en_US", QStringLiteral("Total"), QStringLiteral("Only in English")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interface ? c.interface->toString().toStdString() : "none");
        LocalizationService::setInterfaceLookupLocale(c.interface);
        EXPECT_EQ(PrintLanguage::isArabic(), c.arabic);
        EXPECT_EQ(PrintLanguage::locale().toString(), QString::fromUtf8(c.locale));
        EXPECT_EQ(PrintTranslation::printTr(QStringLiteral("receipt_total")), c.total);
        EXPECT_EQ(PrintTranslation::printTr(QStringLiteral("only_in_english")), c.onlyEnglish);
    }
    // The loop ended on a Hebrew interface, so Arabic has to be set again before the Arabic texts
    // below are asked for.
    LocalizationService::setInterfaceLookupLocale(localeOf("ar"));
    EXPECT_EQ(PrintTranslation::printTrParams(QStringLiteral("page_of"), {{"page", "1"}, {"total", "2"}}),
              QStringLiteral("صفحة 1 من 2"));
    EXPECT_EQ(PrintLanguage::strings().value(QStringLiteral("payment")), QStringLiteral("الدفع"));
}

TEST_F(LocalizationTest, RunSwitchesNothingWhenTheInterfaceIsInThePrintLocale)
{
    for (const char *code : {"ar", "en"}) {
        SCOPED_TRACE(code);
        LocalizationService::setInterfaceLookupLocale(localeOf(code));
        LocalizationService::applyIntlLocale(localeOf(code));
        // Both locales are read while the job runs, because a switch that is undone on return
        // could not be seen afterwards.
        const auto inside = PrintLanguage::run([] {
            return std::make_pair(LocalizationService::interfaceLocale(), LocaleFormat::defaultLocale());
        });
        EXPECT_EQ(inside.first, localeOf(code));
        EXPECT_EQ(inside.second, QString::fromUtf8(code));
    }
}

TEST_F(LocalizationTest, RunPrintsPersianInterfaceJobsInEnglishAndRestores)
{
    LocalizationService::setInterfaceLookupLocale(localeOf("fa"));
    LocalizationService::applyIntlLocale(localeOf("fa"));
    // A default-constructed QLocale takes on Qt's default locale of this moment, so it serves as a
    // snapshot to compare with after the job.
    const QLocale qtDefaultBefore;

    const QString text = PrintLanguage::run([] {
        EXPECT_EQ(LocalizationService::interfaceLocale(), localeOf("en"));
        EXPECT_EQ(LocaleFormat::defaultLocale(), QStringLiteral("en"));
        // One string proves both switches: the word comes from the interface language, and the
        // grouping and digits of "1,234.50" from the formatting locale.
        return translate(QStringLiteral("payment")) + u' ' + LocaleFormat::number(1234.5, 2);
    });
    EXPECT_EQ(text, QStringLiteral("Payment 1,234.50"));
    EXPECT_EQ(LocalizationService::interfaceLocale(), localeOf("fa"));
    EXPECT_EQ(LocaleFormat::defaultLocale(), QStringLiteral("fa"));
    EXPECT_EQ(QLocale(), qtDefaultBefore);

    int calls = 0;
    PrintLanguage::run([&] { ++calls; });  // a job without a result
    EXPECT_EQ(calls, 1);
}

TEST_F(LocalizationTest, RunRestoresBothLocalesWhenTheJobThrows)
{
    struct Case {
        std::optional<AppLocale> interface;
        std::optional<QString> formatting;
    };
    const std::vector<Case> cases{
        {localeOf("he"), QStringLiteral("he")},
        {localeOf("ur"), QStringLiteral("ur")},
        {std::nullopt, std::nullopt},  // nothing set yet: put back as nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interface ? c.interface->toString().toStdString() : "none");
        LocalizationService::setInterfaceLookupLocale(c.interface);
        LocaleFormat::setDefaultLocale(c.formatting);
        try {
            // The return type is spelled out because a body that only throws would be deduced as
            // void, which is the form of a job without a result.
            PrintLanguage::run([]() -> int {
                EXPECT_EQ(LocalizationService::interfaceLocale(), localeOf("en"));
                throw std::runtime_error("printer on fire");
            });
            ADD_FAILURE() << "the failure must pass on";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "printer on fire");
        }
        // In the last row both settings must be empty again, not left at the English used during
        // the job.
        EXPECT_EQ(LocalizationService::interfaceLocale(), c.interface);
        EXPECT_EQ(LocaleFormat::defaultLocale(), c.formatting);
    }
}

} // namespace
} // namespace quillomar
