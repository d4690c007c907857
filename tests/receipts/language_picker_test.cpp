/*
 * Exercises the language picker from its search function up to the dialog. The search test calls
 * the matching directly, while the dialog tests open the picker as a pending task, drive its
 * widgets by object name and then await the task for the chosen language. Preferences and reported
 * events are captured by the fixture, so a test can tell a real change of language from a choice
 * that changes nothing.
 */
#include "features/settings/language_picker.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/qt_printers.h"
#include "widgets/alert_dialog.h"
#include "widgets/widget_test_support.h"

#include <gmock/gmock.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillomar::test {
namespace {

std::vector<QString> codesMatching(const QString &search)
{
    std::vector<QString> codes;
    for (const AppLanguage &language : LanguagePicker::matching(AppLanguage::all(), search))
        codes.push_back(language.code);
    return codes;
}

TEST(LanguagePickerSearch, MatchesNamesAndCodePrefixes)
{
    using ::testing::ElementsAre;
    // An empty search filters nothing out.
    EXPECT_EQ(codesMatching(QString()).size(), 32u);
    // The order is checked too. The codes "hu" and "fa" do not begin with "ar", so these two are
    // found by name.
    EXPECT_THAT(codesMatching(QStringLiteral("ar")), ElementsAre("ar", "hu", "fa"));
    EXPECT_THAT(codesMatching(QStringLiteral("ZH_")), ElementsAre("zh_CN", "zh_TW"));
    EXPECT_THAT(codesMatching(QStringLiteral("  Deut ")), ElementsAre("de"));
    EXPECT_THAT(codesMatching(QStringLiteral("xyz")), ElementsAre());
    EXPECT_THAT(codesMatching(QStringLiteral("sw")), ElementsAre("sw", "sv"));
    // One more letter drops "sw", since a code has to begin with the search text and not the other
    // way round; "sv" remains through its name.
    EXPECT_THAT(codesMatching(QStringLiteral("swe")), ElementsAre("sv"));
    EXPECT_THAT(codesMatching(QStringLiteral("\u4E2D\u6587")), ElementsAre("zh_CN", "zh_TW"));
    EXPECT_EQ(LanguagePicker::optionKey(QStringLiteral("de")), QStringLiteral("language_option_de"));
}

class LanguagePickerTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        preferences = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(preferences);
        // The first callback does nothing, and the second keeps just the event names, in order,
        // for the tests to compare.
        service = ServiceRegistry::instance().putPermanent(std::make_shared<LocalizationService>(
            [](const AppLocale &) {}, [this](const QString &name, const QVariantMap &) { events << name; }));
    }
    void TearDown() override
    {
        WidgetTest::TearDown();
        // The storage is static, so it is cleared to keep this test's preferences from the next
        // one, and only after the base teardown, which may still run with it in place.
        CacheStorageManager::setCacheStorage(nullptr);
    }
    std::shared_ptr<InMemoryKeyValueStore> preferences;
    std::shared_ptr<LocalizationService> service;
    QStringList events;
};

TEST_F(LanguagePickerTest, FormFollowsTheWindowWidth)
{
    // The two widths sit on either side of the switch between the forms: 599 is the last narrow
    // one and 600 the first wide one.
    for (const int width : {599, 600}) {
        auto window = makeWindow(width, 700);
        auto task = showLanguagePicker(window.get());
        QDialog *dialog = waitForDialog(QStringLiteral("language_picker_dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("language_picker_search"));
        ASSERT_NE(search, nullptr);
        // Focus and geometry settle through queued events, so they are read only after those have
        // run.
        drainEvents();
        QFrame *panel = static_cast<OverlayDialog *>(dialog)->panel();
        if (width == 599) {
            EXPECT_FALSE(search->hasFocus());
            // The narrow form spans the dialog and rests on its bottom edge, and leaves the search
            // unfocused.
            EXPECT_EQ(panel->width(), dialog->width());
            EXPECT_EQ(panel->geometry().bottom(), dialog->rect().bottom());
        } else {
            EXPECT_TRUE(search->hasFocus());
            EXPECT_LE(panel->width(), 440);
            EXPECT_LE(panel->height(), 600);
        }
        dialog->reject();
        // Closing without a choice ends the task with no language. Awaiting it here also finishes
        // it before the window goes out of scope at the end of the pass.
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    }
}

TEST_F(LanguagePickerTest, SearchSubmitChoosesTheOnlyMatchAndAppliesIt)
{
    auto window = makeWindow(900, 700);
    auto task = showLanguagePicker(window.get());
    QDialog *dialog = waitForDialog(QStringLiteral("language_picker_dialog"));
    ASSERT_NE(dialog, nullptr);
    auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("language_picker_search"));
    QTest::keyClicks(search, QStringLiteral("xyz"));
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("language_no_match"))->isVisible());
    // Return with no match must leave the dialog open.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // Key clicks add to the text already there, so "xyz" has to go first.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("sw"));
    // "sw" still matches both "sw" and "sv", and Return does not pick one of several.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->findChild<QPushButton *>(LanguagePicker::optionKey(QStringLiteral("sv"))), nullptr);
    // The field now reads "swe", which leaves "sv" as the single match, so the next Return chooses
    // it.
    QTest::keyClicks(search, QStringLiteral("e"));
    QTest::keyClick(search, Qt::Key_Return);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->code, QStringLiteral("sv"));
    EXPECT_EQ(preferences->read(QStringLiteral("app_locale")), nlohmann::json("sv"));
    // Comparing the whole list also proves that the change was reported once.
    EXPECT_EQ(events, QStringList{QStringLiteral("language_changed")});
}

TEST_F(LanguagePickerTest, ChoosingTheCurrentLanguageSavesNothing)
{
    auto window = makeWindow(900, 700);
    auto task = showLanguagePicker(window.get());
    QDialog *dialog = waitForDialog(QStringLiteral("language_picker_dialog"));
    ASSERT_NE(dialog, nullptr);
    auto *english = dialog->findChild<QPushButton *>(LanguagePicker::optionKey(QStringLiteral("en")));
    ASSERT_NE(english, nullptr);
    // English is current although nothing is stored, which is why the preference can still be
    // absent at the end.
    EXPECT_TRUE(english->isChecked());
    EXPECT_NE(english->findChild<QWidget *>(QStringLiteral("language_current")), nullptr);
    QTest::mouseClick(english, Qt::LeftButton);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->code, QStringLiteral("en"));
    // The picker returns the language as usual, but neither writes the preference nor reports an
    // event.
    EXPECT_EQ(preferences->read(QStringLiteral("app_locale")), std::nullopt);
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
} // namespace quillomar::test
