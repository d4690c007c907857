// The on-screen keyboard of the entry and sign-up screens leaves once it has no field to type
// into: when another language is chosen over it, after a tap on the page's background, and when
// a dialog takes the focus or another screen comes (the demo's Exit demo).
#include "support/async.h"
#include "support/till_day.h"

#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/reports/presentation/report_page.h"
#include "features/settings/language_picker.h"
#include "overlay_host.h"
#include "widgets/keyboard_clearance.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace quillomar::test {
namespace {

class EntryKeyboardDay : public TillDay {
protected:
    KeyboardSlot *keyboardSlot() const { return root->findChild<KeyboardSlot *>(); }
    bool keyboardShown() const
    {
        return registry().find<KeyboardController>()->isVisible() || keyboardSlot()->isVisible();
    }

    // A tap on the field as a cashier gives it: the keyboard comes up.
    void tapField(QLineEdit *field, bool focuses = true)
    {
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return keyboardSlot()->isVisible(); })) << shown();
        if (focuses)
            ASSERT_TRUE(field->hasFocus());
    }
    // The till's search field: the keyboard comes up for it (the till keeps the focus where
    // its scanner wants it).
    void tapSearch() { tapField(control<QLineEdit>(QStringLiteral("product-search")), false); }
    // From the entry screen's "Create account" to the sign-up form.
    void openSignUp()
    {
        ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
        QAbstractButton *create = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (create = control<QAbstractButton>(QStringLiteral("entry_create_account"))); }));
        QTest::mouseClick(create, Qt::LeftButton);
        ASSERT_TRUE(reaches(QStringLiteral("/sign-up"))) << shown();
        drainEvents(20);
    }
};

TEST_F(EntryKeyboardDay, ChoosingArabicOverTheKeyboardLeavesNoKeyboardBehind)
{
    startApplication();
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    auto *form = root->navigator().currentScreen()->findChild<SignInForm *>();
    ASSERT_NE(form, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapField(qobject_cast<QLineEdit *>(form->usernameField()->input())));

    QTest::mouseClick(control<QAbstractButton>(QStringLiteral("sign_in_language")), Qt::LeftButton);
    QDialog *picker = shownDialog(QStringLiteral("language_picker_dialog"));
    ASSERT_NE(picker, nullptr) << shown();
    auto *arabic = picker->findChild<QAbstractButton *>(LanguagePicker::optionKey(QStringLiteral("ar")));
    ASSERT_NE(arabic, nullptr);
    QTest::mouseClick(arabic, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !picker->isVisible() && root->layoutDirection() == Qt::RightToLeft; })) << shown();
    drainEvents(40);
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/entry"));
    EXPECT_FALSE(keyboardShown());
}

TEST_F(EntryKeyboardDay, ATapOnTheSignUpPagesBackgroundPutsTheKeyboardAway)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(openSignUp());
    ASSERT_NO_FATAL_FAILURE(tapField(control<QLineEdit>(QStringLiteral("sign_up_business_name"))));

    // The page's empty corner: no control takes the tap.
    QWidget *screen = root->navigator().currentScreen();
    const QPoint corner(screen->width() - 3, screen->height() - 3);
    QWidget *under = screen->childAt(corner);
    ASSERT_TRUE(!under || !under->focusPolicy()) << under->metaObject()->className();
    QTest::mouseClick(under ? under : screen, Qt::LeftButton, {}, under ? under->mapFrom(screen, corner) : corner);
    drainEvents(20);
    EXPECT_FALSE(keyboardShown());
}

// At 1024x768 the keyboard covers the lower right of the sign-up form, where the form's second
// column stands, or its first one in a right-to-left language. Filled in from the top, each field
// the cashier taps next is reached (a field beside one that showed may stay under the keyboard,
// which the cashier puts away first), and once it has the keyboard it stands above it: a tap on
// it lands on the field, not on the keyboard.
TEST_F(EntryKeyboardDay, TheSignUpFieldThatTakesTheKeyboardStaysInViewAboveIt)
{
    const auto placeOf = [this](const QWidget *widget) { return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size()); };
    const auto where = [&](const QWidget *field) {
        const QRect place = placeOf(field);
        const QRect keyboard = keyboardSlot()->isVisible() ? keyboardSlot()->geometry() : QRect();
        return QStringLiteral("field %1,%2 %3x%4, keyboard %5,%6 %7x%8")
            .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())
            .arg(keyboard.x()).arg(keyboard.y()).arg(keyboard.width()).arg(keyboard.height())
            .toStdString();
    };
    const auto tapLandsOn = [&](QWidget *field) {
        QWidget *under = root->childAt(placeOf(field).center());
        return under == field || field->isAncestorOf(under);
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QGuiApplication::setLayoutDirection(direction);
        startApplication();
        root->resize(1024, 768);
        ASSERT_NO_FATAL_FAILURE(openSignUp());
        for (const char *name : {"sign_up_business_name", "sign_up_owner_name", "sign_up_email", "sign_up_username",
                                 "sign_up_mobile", "sign_up_password", "sign_up_confirmation"}) {
            SCOPED_TRACE(name);
            auto *field = control<QLineEdit>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr);
            if (!tapLandsOn(field)) {
                KeyboardMixin::dismissKeyboard();
                ASSERT_TRUE(spinUntil([&] { return tapLandsOn(field); }, 3000)) << "out of reach: " << where(field);
            }
            ASSERT_NO_FATAL_FAILURE(tapField(field));
            const auto clear = [&] {
                const QRect place = placeOf(field);
                return !place.intersects(keyboardSlot()->geometry()) && root->rect().contains(place) && tapLandsOn(field);
            };
            EXPECT_TRUE(spinUntil(clear, kPatienceMs)) << where(field);
        }
        stopApplication();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The keyboard moves only what it covers, on the sign-in page and the sign-up form, at both
// screen sizes: a field that shows above (or beside) it stays where it is, the whole card with
// it; a covered one moves up by what shows it above the keyboard, and by no more than shows the
// next row of fields too.
TEST_F(EntryKeyboardDay, TheKeyboardMovesOnlyTheFieldItCoversAndOnlyByWhatUncoversIt)
{
    const auto placeOf = [this](const QWidget *widget) { return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size()); };
    const auto keyboardPlace = [&] { return placeOf(keyboardSlot()); };
    const auto coverOf = [](const QRect &place, const QRect &keyboard) {
        if (place.right() < keyboard.left() || place.left() > keyboard.right() || keyboard.bottom() < place.top())
            return 0;
        return std::max(0, place.bottom() + KeyboardClearance::kGap - keyboard.top());
    };
    // Taps each field in turn and checks how far it (and what holds it) moved.
    const auto tapEach = [&](const std::vector<QLineEdit *> &fields, QWidget *card) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            QLineEdit *field = fields[i];
            SCOPED_TRACE(field->objectName().toStdString());
            const QRect before = placeOf(field);
            const QRect cardBefore = placeOf(card);
            // The fields of the next row, as they stand before the tap.
            std::vector<QRect> nextRow;
            for (QLineEdit *other : fields) {
                const QRect place = placeOf(other);
                if (place.top() > before.top() + before.height() / 2
                    && (nextRow.empty() || std::abs(place.top() - nextRow.front().top()) <= before.height() / 2))
                    nextRow.push_back(place);
                else if (place.top() > before.top() + before.height() / 2 && place.top() < nextRow.front().top())
                    nextRow = {place};
            }
            ASSERT_NO_FATAL_FAILURE(tapField(field));
            drainEvents(20);
            const QRect keyboard = keyboardPlace();
            const int covered = coverOf(before, keyboard);
            const int moved = before.top() - placeOf(field).top();
            if (covered == 0) {
                EXPECT_EQ(moved, 0) << "a field that shows moved";
                EXPECT_EQ(placeOf(card), cardBefore) << "the card moved for a field that shows";
            } else {
                int withNext = covered;
                for (const QRect &next : nextRow)
                    withNext = std::max(withNext, coverOf(next, keyboard));
                EXPECT_GE(moved, covered) << "still covered";
                EXPECT_LE(moved, withNext) << "moved further than shows it with the next row";
            }
            EXPECT_FALSE(placeOf(field).intersects(keyboard));
        }
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        startApplication();
        root->resize(size);
        ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
        drainEvents(20);
        auto *form = root->navigator().currentScreen()->findChild<SignInForm *>();
        ASSERT_NE(form, nullptr);
        auto *user = qobject_cast<QLineEdit *>(form->usernameField()->input());
        auto *secret = qobject_cast<QLineEdit *>(form->passwordField()->input());
        ASSERT_TRUE(user && secret);
        ASSERT_NO_FATAL_FAILURE(tapEach({user, secret}, form));
        KeyboardMixin::dismissKeyboard();
        drainEvents(20);

        ASSERT_NO_FATAL_FAILURE(openSignUp());
        std::vector<QLineEdit *> fields;
        for (const char *name : {"sign_up_business_name", "sign_up_owner_name", "sign_up_email", "sign_up_username",
                                 "sign_up_mobile", "sign_up_password", "sign_up_confirmation"}) {
            fields.push_back(control<QLineEdit>(QString::fromLatin1(name)));
            ASSERT_NE(fields.back(), nullptr) << name;
        }
        ASSERT_NO_FATAL_FAILURE(tapEach(fields, root->navigator().currentScreen()));
        stopApplication();
    }
}

// While a finger is down nothing moves under it: a tap on a field while the keyboard stands
// for another lands on the field it began on, and the keyboard then types there.
TEST_F(EntryKeyboardDay, ATapLandsOnWhatWasUnderTheFingerWhenItWentDown)
{
    startApplication();
    root->resize(1024, 768);
    ASSERT_NO_FATAL_FAILURE(openSignUp());
    auto *first = control<QLineEdit>(QStringLiteral("sign_up_business_name"));
    auto *last = control<QLineEdit>(QStringLiteral("sign_up_confirmation"));
    ASSERT_TRUE(first && last);
    ASSERT_NO_FATAL_FAILURE(tapField(last));
    drainEvents(20);
    QWindow *window = root->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = first->mapTo(root->window(), first->rect().center());
    const QRect before(first->mapTo(root.get(), QPoint(0, 0)), first->size());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    drainEvents(20);
    EXPECT_EQ(QRect(first->mapTo(root.get(), QPoint(0, 0)), first->size()), before) << "moved under the finger";
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(spinUntil([&] { return first->hasFocus() && keyboardSlot()->isVisible(); })) << shown();
    first->clear();
    auto *key = root->findChild<QToolButton *>(QStringLiteral("keyboard-key-q"));
    ASSERT_NE(key, nullptr);
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_EQ(first->text(), QStringLiteral("q")) << "the keyboard types into the field the tap began on";
    EXPECT_TRUE(last->text().isEmpty());
}

// In the narrow till's tabs the search's keyboard leaves with the search: another tab over it
// (the invoice's totals) shows no keyboard.
TEST_F(EntryKeyboardDay, TheSearchesKeyboardLeavesWithItsTab)
{
    startApplication();
    root->resize(1024, 768);
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto *invoiceTab = control<QAbstractButton>(QStringLiteral("pos-invoice-tab"));
    ASSERT_NE(invoiceTab, nullptr) << "the tabbed layout at 1024x768: " << shown();
    auto *productsTab = control<QAbstractButton>(QStringLiteral("pos-products-tab"));
    ASSERT_NE(productsTab, nullptr);
    QTest::mouseClick(productsTab, Qt::LeftButton);
    drainEvents(20);
    ASSERT_NO_FATAL_FAILURE(tapSearch());
    QTest::mouseClick(invoiceTab, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !keyboardShown(); }, kPatienceMs)) << "the keyboard stays over the invoice: " << shown();
}

TEST_F(EntryKeyboardDay, ExitDemoAndANewScreenPutTheKeyboardAway)
{
    startApplication();
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    QAbstractButton *demo = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        return (demo = control<QAbstractButton>(QStringLiteral("entry_try_demo"))) && demo->isEnabled();
    })) << shown();
    QTest::mouseClick(demo, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(reachTill());
    // The demo's welcome tour comes first.
    if (QDialog *tour = shownDialog(QStringLiteral("demo-welcome-tour"), 3000)) {
        QTest::mouseClick(tour->findChild<QAbstractButton *>(QStringLiteral("demo-tour-skip")), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !tour->isVisible(); })) << shown();
        drainEvents(20);
    }

    // Another screen over the till: the search field's keyboard does not follow it there.
    ASSERT_NO_FATAL_FAILURE(tapSearch());
    root->navigator().push(ReportRoutes::dashboard);
    drainEvents(20);
    EXPECT_FALSE(keyboardShown()) << "on the reports";
    root->navigator().pop();
    drainEvents(20);

    // Exit demo: the keyboard stays neither over its question nor on the entry screen.
    ASSERT_NO_FATAL_FAILURE(tapSearch());
    QTest::mouseClick(control<QAbstractButton>(QStringLiteral("demo-exit-button")), Qt::LeftButton);
    QDialog *leave = shownDialog(QStringLiteral("demo-exit-dialog"));
    ASSERT_NE(leave, nullptr) << shown();
    drainEvents(20);
    EXPECT_FALSE(keyboardShown()) << "over the question";
    // Typing goes on after "keep exploring": a tap on the field brings it back.
    QTest::mouseClick(leave->findChild<QAbstractButton *>(QStringLiteral("demo-exit-cancel")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !leave->isVisible(); })) << shown();
    ASSERT_NO_FATAL_FAILURE(tapSearch());
    QTest::mouseClick(control<QAbstractButton>(QStringLiteral("demo-exit-button")), Qt::LeftButton);
    leave = shownDialog(QStringLiteral("demo-exit-dialog"));
    ASSERT_NE(leave, nullptr) << shown();
    QTest::mouseClick(leave->findChild<QAbstractButton *>(QStringLiteral("demo-exit-confirm")), Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    drainEvents(20);
    EXPECT_FALSE(keyboardShown()) << "on the entry screen";
}

} // namespace
} // namespace quillomar::test
