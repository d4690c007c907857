// The kit's feedback page: its texts in 31 languages and the choice among them, the request it
// would send, the e-mail check, and the page driven as a user would.

#include "kit/feedback/api_service.h"
#include "kit/feedback/feedback_request.h"
#include "kit/feedback/feedback_strings.h"
#include "kit/feedback/presentation/feedback_controller.h"
#include "kit/feedback/presentation/feedback_page.h"
#include "kit/appearance/vantorelle_title_bar.h"
#include "kit/vantorelle.h"
#include "service/telemetry/telemetry_ui.h"
#include "service_kit/kit_fixture.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <set>

namespace quillomar::kit_test {
namespace {

using test::runTask;

// Walks through all the tables so that a language added or edited with a gap fails under its own
// code.
TEST(FeedbackTexts, EveryLanguageHoldsEveryKeyInTableOrder)
{
    // The comparison includes the order, so a new language has to be entered here at the same
    // place as in the table.
    const std::vector<QString> expected{"en", "ar", "es", "fr", "de", "zh", "ja", "ko", "pt", "ru", "it",
                                        "nl", "tr", "pl", "sv", "da", "no", "fi", "el", "cs", "hu", "ro",
                                        "uk", "th", "vi", "id", "he", "hi", "bn", "ms", "ur"};
    EXPECT_EQ(vantorelle::Translations::languages(), expected);
    // The English table is the yardstick for spotting text that was copied and not translated.
    const auto english = *vantorelle::Translations::getTranslation(QStringLiteral("en"));
    for (const QString &code : expected) {
        SCOPED_TRACE(code.toStdString());
        const auto texts = vantorelle::Translations::getTranslation(code);
        ASSERT_TRUE(texts.has_value());
        // Together with the check of each key below, the count also rules out extra keys: 15
        // entries, and every known key among them.
        ASSERT_EQ(texts->size(), 15u);
        std::set<QString> distinct;
        for (const QString &key : vantorelle::Translations::keys()) {
            // Stops the test here because at() on the next line would throw for a missing key.
            ASSERT_TRUE(texts->count(key)) << key.toStdString();
            EXPECT_FALSE(texts->at(key).trimmed().isEmpty()) << key.toStdString();
            distinct.insert(texts->at(key));
        }
        // A language's table is its own, not English left in place.
        if (code != QStringLiteral("en"))
            EXPECT_NE(texts->at(QStringLiteral("sendError")), english.at(QStringLiteral("sendError")));
        // The conversion throws when a required text is missing, so this proves that each language
        // can fill the page.
        EXPECT_NO_THROW(FeedbackStrings::fromMap(*texts));
    }
    // Persian is the unsupported language that the selection tests further down rely on.
    EXPECT_FALSE(vantorelle::Translations::isLanguageSupported(QStringLiteral("fa")));
    EXPECT_EQ(FeedbackStrings::fromMap(english), FeedbackStrings::fromMap(english));
    const FeedbackStrings en = FeedbackStrings::fromMap(english);
    EXPECT_EQ(en.pageTitle, QStringLiteral("Send Feedback"));
    EXPECT_EQ(en.feedbackInputHint, QStringLiteral("Tell us what you think..."));
    EXPECT_EQ(en.sendError, QStringLiteral("Something went wrong. Please try again later."));
}

TEST(FeedbackTexts, RequiredKeysMustBeThereAndOptionalOnesFallBackToEnglish)
{
    // Seven texts are enough to build the strings. The others may be missing and then come from
    // English.
    std::map<QString, QString> texts{{"pageTitle", "T"},         {"feedbackInputLabel", "L"},
                                     {"feedbackInputHint", "H"}, {"feedbackInputValidationError", "V"},
                                     {"submitButtonLabel", "S"}, {"sentSuccessfully", "OK"},
                                     {"sendError", "E"}};
    const FeedbackStrings strings = FeedbackStrings::fromMap(texts);
    EXPECT_EQ(strings.pageTitle, QStringLiteral("T"));
    // The map has no name label, so the English default shows up beside the given title "T".
    EXPECT_EQ(strings.nameLabel, QStringLiteral("Name (Optional)"));
    EXPECT_EQ(strings.emailValidationError, QStringLiteral("Please enter a valid email."));
    // Taking away one of the seven is an error and not a fallback, so an incomplete table is
    // noticed.
    texts.erase(QStringLiteral("sendError"));
    EXPECT_THROW(FeedbackStrings::fromMap(texts), VantorelleStateError);
}

class FeedbackLanguage : public KitTest {};

TEST_F(FeedbackLanguage, TheInterfaceLanguageThenTheDevicesThenEnglish)
{
    struct Case {
        // The two locales are written in different styles, de_DE and en-US, and both forms have to
        // be understood.
        const char *interface;
        const char *device;
        const char *language;
        const char *title;
    };
    // The interface language is tried first: de_DE gives German although the device is English.
    // Persian is not supported, so fa_IR with fr-FR falls to French, and sw_KE with sw-KE,
    // supported on neither side, ends at English. The region is ignored, so zh_TW gives zh, and
    // the old code iw is read as he.
    const std::vector<Case> cases{
        {"de_DE", "en-US", "de", "Feedback Senden"},
        {"fa_IR", "en-US", "en", "Send Feedback"},
        {"fa_IR", "fr-FR", "fr", "Envoyer un commentaire"},
        {"sw_KE", "sw-KE", "en", "Send Feedback"},
        {"zh_TW", "en-US", "zh", "发送反馈"},
        {"iw_IL", "en-US", "he", "שליחת משוב"},
        {"ar_EG", "en-US", "ar", "إرسال ملاحظات"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interface);
        // Two classes share a name here. The program's own service is fed the locales, and the one
        // in the vantorelle namespace picks the language from them.
        LocalizationService::setInterfaceLookupLocale(AppLocale::parse(QString::fromLatin1(c.interface)));
        LocalizationService::setPlatformLocalesForTesting(QStringList{QString::fromLatin1(c.device)});
        EXPECT_EQ(vantorelle::LocalizationService::detectLanguage(), QString::fromLatin1(c.language));
        // The texts must follow the same choice as the detected code, so both are checked for each
        // case.
        EXPECT_EQ(FeedbackStrings::automatic().pageTitle, QString::fromUtf8(c.title));
    }
    // No interface locale at all: the device's language.
    LocalizationService::setInterfaceLookupLocale(std::nullopt);
    LocalizationService::setPlatformLocalesForTesting(QStringList{QStringLiteral("ja-JP")});
    EXPECT_EQ(vantorelle::LocalizationService::detectLanguage(), QStringLiteral("ja"));
}

TEST(FeedbackRequestJson, EmptyNameAndEmailAreLeftOut)
{
    FeedbackRequest request;
    // The blanks at both ends are part of the test: the content goes into the request untrimmed.
    request.content = QStringLiteral("  Great till ");
    request.version = QStringLiteral("1.4.0_7");
    // The whole text is compared, so the order of the fields is fixed too, and is_premium is the
    // number 0 and not false.
    EXPECT_EQ(request.toJson().dump(),
              R"({"content":"  Great till ","platform":"ios","version":"1.4.0_7","is_premium":0})");
    request.name = QStringLiteral("Mona");
    request.email = QStringLiteral("mona@example.com");
    // The optional fields are placed between the version and is_premium, not appended at the end.
    EXPECT_EQ(request.toJson().dump(), R"({"content":"  Great till ","platform":"ios","version":"1.4.0_7",)"
                                       R"("name":"Mona","email":"mona@example.com","is_premium":0})");
}

TEST(FeedbackEmail, TheWholeTextMustBeAnAddress)
{
    // A quoted first part may contain a blank, and a bracketed IP address may replace the domain.
    // Otherwise the domain needs a dot and a long enough ending, so "example" and "example.c"
    // fail. The entry ending in a line break guards against a pattern whose end mark also matches
    // before a final newline.
    const std::vector<std::pair<const char *, bool>> cases{
        {"mona@example.com", true},
        {"mona.saleh@shop.example.co", true},
        {"\"mona saleh\"@example.com", true},
        {"mona@[192.168.1.10]", true},
        {"mona@example", false},
        {"mona@example.c", false},
        {"mona@exa mple.com", false},
        {"mona example.com", false},
        {"mona..saleh@example.com", false},
        {"mona@example.com\n", false},
        {"@example.com", false},
        {"mona@[1234.1.1.1]", false},
        {"mona@пример.рф", false},
    };
    // The texts are read as UTF-8 because one of the domains is written in Cyrillic letters.
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(isValidFeedbackEmail(QString::fromUtf8(text)), valid) << text;
}

// The feedback page opened through the kit, in a window, as the usage-reporting menu would.
class FeedbackPageTest : public KitTest {
protected:
    // The base fixture goes first, since the start reads what is registered. The start is asserted
    // because no page can open without it.
    void SetUp() override
    {
        KitTest::SetUp();
        window = makeWindow(900, 700);
        ASSERT_TRUE(runTask(Vantorelle::initialize()));
    }
    // The reverse of SetUp. The page is closed while its window still exists, and the base fixture
    // is torn down last.
    void TearDown() override
    {
        closePage();
        window.reset();
        KitTest::TearDown();
    }

    // Opens the page; a controller factory registered first (fake picker or version) is kept.
    void openPage()
    {
        // The task is stored because it stays unfinished as long as the page is open. Dropping it
        // here would take away the coroutine that waits for the close.
        opening = std::make_unique<QCoro::Task<>>(Vantorelle::openFeedback(
            [this](QWidget *shown) -> QCoro::Task<> {
                page = shown;
                // Makes the page's own close, by the back button or Escape, delete it. That clears
                // the guarded pointer and so ends the loop below.
                shown->setAttribute(Qt::WA_DeleteOnClose);
                shown->setParent(window.get());
                shown->resize(window->size());
                shown->show();
                QPointer<QWidget> watched(shown);
                // Two ways out: the page deleted itself, or closePage() set the flag. The first
                // shows that the kit's buttons work, the second is used for cleaning up.
                while (watched && !closed)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                // Matters for the flag only; after the page's own close the pointer is already
                // null.
                delete watched.data();
            },
            VantorelleTheme{}));
        // Returns once the page exists, so a test may use find() and controller() straight away.
        ASSERT_TRUE(test::spinUntil([this] { return !page.isNull(); }));
    }
    // May be called at any time: without a stored task it does nothing, so TearDown can follow a
    // test that has closed its page itself.
    void closePage()
    {
        if (!opening)
            return;
        // Set before the task is run, or the loop would go on waiting. It stays true afterwards,
        // so a test that opens another page has to set it back to false.
        closed = true;
        runTask(std::move(*opening));
        opening.reset();
    }

    // Looks up a widget by type and object name under the open page. A missing one is reported by
    // name, which a bare null pointer would not do.
    template <typename T>
    T *find(const QString &name)
    {
        T *widget = page ? page->findChild<T *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // A closed page is deleted later, which only an event loop does; the tests spin by hand.
    static bool spinUntilGone(const QPointer<QWidget> &widget)
    {
        return test::spinUntil([&widget] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return widget.isNull();
        });
    }
    // Usable only while a page is open, because the registry drops the controller when the page
    // goes.
    FeedbackController &controller() { return *ServiceRegistry::instance().existing<FeedbackController>(); }
    // Sends real key events to the field after giving it the focus. The text is added to what is
    // already there, so a test clears a field before typing something else.
    void type(const QString &field, const QString &text)
    {
        QWidget *widget = find<QWidget>(field);
        widget->setFocus();
        QTest::keyClicks(widget, text);
    }
    // The click only starts the submission; draining the events lets its result reach the page
    // before the test looks.
    void submit()
    {
        QTest::mouseClick(find<QPushButton>(FeedbackPage::kSubmit), Qt::LeftButton);
        test::drainEvents();
    }
    // The message widget exists even when nothing is shown, so visibility decides. A hidden
    // message gives an empty text, whatever its label still holds.
    QString shownMessage()
    {
        QWidget *message = find<QWidget>(FeedbackPage::kMessage);
        return message->isVisible() ? find<QLabel>(FeedbackPage::kMessageText)->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    // Null when no page is open or when a test has already finished the task.
    std::unique_ptr<QCoro::Task<>> opening;
    QPointer<QWidget> page;
    bool closed = false;
};

TEST_F(FeedbackPageTest, AnEmptyFeedbackBlocksSendingAndBlanksPass)
{
    openPage();
    EXPECT_EQ(find<QLabel>(FeedbackPage::kTitle)->text(), QStringLiteral("Send Feedback"));
    EXPECT_EQ(find<QLineEdit>(FeedbackPage::kName)->placeholderText(), QStringLiteral("Enter your name"));
    EXPECT_EQ(find<QLineEdit>(FeedbackPage::kEmail)->placeholderText(), QStringLiteral("Enter your email"));
    EXPECT_EQ(find<QPlainTextEdit>(FeedbackPage::kContent)->placeholderText(), QStringLiteral("Tell us what you think..."));
    EXPECT_EQ(find<QLabel>(FeedbackPage::kSubmitLabel)->text(), QStringLiteral("Submit"));
    EXPECT_EQ(find<QPushButton>(FeedbackPage::kAttach)->text(), QStringLiteral("Attach Image"));
    // Nothing is checked while typing.
    type(FeedbackPage::kEmail, QStringLiteral("mona@example"));
    EXPECT_FALSE(find<QLabel>(FeedbackPage::kEmailError)->isVisible());

    // Both fields are wrong, and one click must mark both instead of stopping at the first.
    submit();
    EXPECT_TRUE(find<QLabel>(FeedbackPage::kContentError)->isVisible());
    EXPECT_EQ(find<QLabel>(FeedbackPage::kContentError)->text(), QStringLiteral("Please enter your feedback."));
    EXPECT_TRUE(find<QLabel>(FeedbackPage::kEmailError)->isVisible());
    EXPECT_EQ(find<QLabel>(FeedbackPage::kEmailError)->text(), QStringLiteral("Please enter a valid email."));
    // No message appears because a refused form does not get as far as sending.
    EXPECT_EQ(shownMessage(), QString());

    // Blanks are feedback; an empty e-mail is accepted.
    find<QLineEdit>(FeedbackPage::kEmail)->clear();
    // Three blanks count as content because nothing trims them before the check.
    type(FeedbackPage::kContent, QStringLiteral("   "));
    submit();
    EXPECT_FALSE(find<QLabel>(FeedbackPage::kContentError)->isVisible());
    EXPECT_FALSE(find<QLabel>(FeedbackPage::kEmailError)->isVisible());
    // The send error is the proof that the form passed: it comes from the sending step, which the
    // checks would have blocked.
    EXPECT_EQ(shownMessage(), QStringLiteral("Something went wrong. Please try again later."));
}

TEST_F(FeedbackPageTest, AValidFormEndsWithTheSendErrorAndKeepsWhatWasTyped)
{
    openPage();
    type(FeedbackPage::kName, QStringLiteral("Mona"));
    type(FeedbackPage::kEmail, QStringLiteral("mona@example.com"));
    type(FeedbackPage::kContent, QStringLiteral("The receipt prints twice."));
    std::vector<bool> sendingSeen;
    // Subscribed before the click. The first value expected is true, so subscribing does not
    // report the current false.
    auto watch = controller().sending.subscribe([&sendingSeen](const bool &sending) { sendingSeen.push_back(sending); });
    submit();
    // Exactly one switch on and one off, even though the send fails. If the flag stayed true, the
    // form would look busy for good.
    EXPECT_EQ(sendingSeen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(controller().sending.value());
    EXPECT_TRUE(find<QPushButton>(FeedbackPage::kSubmit)->isEnabled());
    EXPECT_EQ(shownMessage(), QStringLiteral("Something went wrong. Please try again later."));
    // After an error the user must be able to try again without typing everything anew.
    EXPECT_EQ(find<QLineEdit>(FeedbackPage::kName)->text(), QStringLiteral("Mona"));
    EXPECT_EQ(find<QPlainTextEdit>(FeedbackPage::kContent)->toPlainText(), QStringLiteral("The receipt prints twice."));
    EXPECT_TRUE(backend.requests().empty()) << "the sender transmits nothing";
    // The message goes after 3 seconds.
    ASSERT_TRUE(test::spinUntil([this] { return shownMessage().isEmpty(); }, 5000));
}

TEST_F(FeedbackPageTest, PickingAnImageShowsItsNameAndRemovingBringsTheButtonBack)
{
    // The answer of the fake picker. It is captured by reference, so changing it later changes
    // what the next pick returns.
    std::optional<QString> next = QStringLiteral("/home/mona/Pictures/till-receipt-photo.png");
    // Registered before the page opens, because the page then builds its controller from this
    // factory and no file dialog appears.
    ServiceRegistry::instance().lazyPut<FeedbackController>([&next] {
        return std::make_shared<FeedbackController>([&next]() -> QCoro::Task<std::optional<QString>> {
            // A copy: the task's result is moved out of what co_return names.
            co_return std::optional<QString>(next);
        });
    });
    openPage();
    QTest::mouseClick(find<QPushButton>(FeedbackPage::kAttach), Qt::LeftButton);
    test::drainEvents();
    // The controller keeps the full path, while the label shows only the file name,
    // till-receipt-photo.png.
    EXPECT_EQ(controller().attachmentPath.value(), next);
    EXPECT_TRUE(find<QWidget>(FeedbackPage::kAttachment)->isVisible());
    // The attach button and the attachment row take turns: one is hidden while the other shows.
    EXPECT_FALSE(find<QPushButton>(FeedbackPage::kAttach)->isVisible());
    EXPECT_EQ(find<QLabel>(FeedbackPage::kAttachmentName)->text(), QStringLiteral("till-receipt-photo.png"));

    // Removal has to clear the stored path as well as the row, or the image would still count as
    // attached.
    QTest::mouseClick(find<QToolButton>(FeedbackPage::kRemoveAttachment), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(controller().attachmentPath.value(), std::nullopt);
    EXPECT_TRUE(find<QPushButton>(FeedbackPage::kAttach)->isVisible());

    // A cancelled pick changes nothing.
    next.reset();
    QTest::mouseClick(find<QPushButton>(FeedbackPage::kAttach), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(controller().attachmentPath.value(), std::nullopt);
}

TEST_F(FeedbackPageTest, AFreshControllerAfterThePageClosed)
{
    openPage();
    type(FeedbackPage::kContent, QStringLiteral("first visit"));
    closePage();
    // Checked before the next page opens, since opening builds a new controller and would hide one
    // that had stayed.
    EXPECT_FALSE(ServiceRegistry::instance().isBuilt<FeedbackController>());
    // closePage() left the flag set. Without this reset the loop of the next page would end at
    // once and delete it.
    closed = false;
    openPage();
    EXPECT_EQ(find<QPlainTextEdit>(FeedbackPage::kContent)->toPlainText(), QString());
    // The field and the controller's text are checked apart, because a kept text could sit in the
    // controller without showing.
    EXPECT_EQ(controller().commentController->text.value(), QString());
}

TEST_F(FeedbackPageTest, TheBackButtonAndEscapeCloseThePage)
{
    // Both ways run in one test, so the second round also shows that a page opens normally after
    // the first was closed.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "back");
        closed = false;
        openPage();
        if (escape)
            QTest::keyClick(find<QWidget>(FeedbackPage::kContent), Qt::Key_Escape);
        else
            QTest::mouseClick(find<QToolButton>(VantorelleTitleBar::kBack), Qt::LeftButton);
        // The flag is still false here, so the page can only have gone through its own button or
        // key.
        ASSERT_TRUE(spinUntilGone(page));
        // The loop has seen the page vanish, so the task now runs to its end with no help from
        // closePage().
        runTask(std::move(*opening));
        // Tells closePage() in TearDown that nothing is left to finish.
        opening.reset();
        EXPECT_FALSE(ServiceRegistry::instance().isBuilt<FeedbackController>());
    }
}

TEST_F(FeedbackPageTest, TheMenusOpenerShowsTheKitsPagesUntilTheyClose)
{
    for (const VantorelleScreen screen : {VantorelleScreen::feedback, VantorelleScreen::apps}) {
        SCOPED_TRACE(toString(screen).toStdString());
        QPointer<QWidget> shown;
        // This callback only takes the page and returns, unlike the one in openPage(), which
        // waits. Here the opener itself has to wait until the page closes.
        QCoro::Task<> task = TelemetryUi::openWithSdk(screen, TelemetryUi::brandTheme(window.get()),
                                                      [this, &shown](QWidget *kitPage) {
                                                          shown = kitPage;
                                                          kitPage->setParent(window.get());
                                                          kitPage->setAttribute(Qt::WA_DeleteOnClose);
                                                          kitPage->show();
                                                      });
        ASSERT_TRUE(test::spinUntil([&shown] { return !shown.isNull(); }));
        bool done = false;
        // Turns the end of the task into a flag that can be polled. Task and flag are passed as
        // parameters because the coroutine keeps those; captures would be lost with the temporary
        // lambda at the end of this statement.
        auto watcher = [](QCoro::Task<> inner, bool &flag) -> QCoro::Task<> {
            co_await std::move(inner);
            flag = true;
        }(std::move(task), done);
        test::drainEvents();
        // Draining gave the task every chance to finish early, so false here means that it is
        // really waiting for the page.
        EXPECT_FALSE(done) << "open while the page shows";
        QTest::mouseClick(shown->findChild<QToolButton *>(VantorelleTitleBar::kBack), Qt::LeftButton);
        ASSERT_TRUE(spinUntilGone(shown));
        // The page goes first and the task notices it afterwards, hence a second wait.
        ASSERT_TRUE(test::spinUntil([&done] { return done; }));
        EXPECT_TRUE(shown.isNull());
        runTask(std::move(watcher));
    }
    // A page that nobody took is not left behind.
    runTask(TelemetryUi::openWithSdk(VantorelleScreen::feedback, VantorelleTheme{}, [](QWidget *) {}));
    // The callback above ignored its page. A controller lives as long as its page, so its absence
    // shows that the opener deleted the unclaimed page.
    EXPECT_FALSE(ServiceRegistry::instance().isBuilt<FeedbackController>());
}

TEST_F(FeedbackPageTest, AnUnreadableVersionEndsTheSubmissionBeforeItStarts)
{
    // The image picker is left empty, since this test attaches nothing. The version reader throws,
    // as it would when the package information cannot be read.
    ServiceRegistry::instance().lazyPut<FeedbackController>([] {
        return std::make_shared<FeedbackController>(FeedbackController::ImagePicker{}, []() -> QString {
            throw std::runtime_error("no package information");
        });
    });
    openPage();
    type(FeedbackPage::kContent, QStringLiteral("hello"));
    std::vector<bool> sendingSeen;
    auto watch = controller().sending.subscribe([&sendingSeen](const bool &sending) { sendingSeen.push_back(sending); });
    // Called directly and not by a click, so that the exception comes out of runTask() where the
    // test can see it.
    EXPECT_THROW(runTask(controller().sendFeedback()), std::runtime_error);
    // The version is read before the sending flag is raised, so there is no flag to take back and
    // the form does not get stuck.
    EXPECT_TRUE(sendingSeen.empty());
    EXPECT_EQ(shownMessage(), QString());
}

TEST_F(FeedbackPageTest, ASenderWithAKeyNeedsTheCore)
{
    // The module's own key without a configured core: the failure becomes false and a debug line.
    ServiceRegistry::instance().reset();
    // The reset emptied the whole registry, so the localization state is put back before the
    // service is used.
    LocalizationState::registerFresh();
    vantorelle::Constants::setApiKey(kKey);
    auto service = std::make_shared<vantorelle::ApiService>();
    // With a key set the service goes on to need the core, which the reset has left unconfigured.
    EXPECT_THROW(runTask(service->sendFeedBack(FeedbackRequest{})), VantorelleStateError);
    vantorelle::Constants::setApiKey(QString());
    // The same call after the second setApiKey() returns a reply in place of an exception, so
    // callers must be ready for both.
    const FeedbackResponse reply = runTask(service->sendFeedBack(FeedbackRequest{}));
    EXPECT_TRUE(reply.isError()) << "an empty reply has no status";
}

} // namespace
} // namespace quillomar::kit_test
