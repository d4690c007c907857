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

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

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
// the cashier taps next is in view (the confirmation that the password's keyboard covered, the
// password that the mobile's covered), and once it has the keyboard it stands above it: a tap on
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
            ASSERT_TRUE(spinUntil([&] { return tapLandsOn(field); }, 3000)) << "covered before the tap: " << where(field);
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
