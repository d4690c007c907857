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
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    QAbstractButton *create = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (create = control<QAbstractButton>(QStringLiteral("entry_create_account"))); }));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/sign-up"))) << shown();
    drainEvents(20);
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

// At 1024x768 the keyboard covers the lower right of the sign-up form. Whichever field takes it,
// from the confirmation at the bottom up to the business name, stands above it in view, and a
// tap on the field lands on the field, not on the keyboard.
TEST_F(EntryKeyboardDay, TheSignUpFieldThatTakesTheKeyboardStaysInViewAboveIt)
{
    startApplication();
    root->resize(1024, 768);
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    QAbstractButton *create = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (create = control<QAbstractButton>(QStringLiteral("entry_create_account"))); }));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/sign-up"))) << shown();
    drainEvents(20);
    const auto placeOf = [this](const QWidget *widget) { return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size()); };
    for (const char *name : {"sign_up_confirmation", "sign_up_password", "sign_up_mobile", "sign_up_username",
                             "sign_up_email", "sign_up_owner_name", "sign_up_business_name"}) {
        SCOPED_TRACE(name);
        auto *field = control<QLineEdit>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        // The cashier brings the field into view first, as they would by scrolling.
        for (QWidget *up = field->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                area->ensureWidgetVisible(field, 0, 0);
                break;
            }
        drainEvents(5);
        const QPoint centre = placeOf(field).center();
        QWidget *under = root->childAt(centre);
        ASSERT_TRUE(under == field || field->isAncestorOf(under)) << "covered by " << (under ? under->objectName().toStdString() : "nothing");
        ASSERT_NO_FATAL_FAILURE(tapField(field));
        drainEvents(10);
        const QRect place = placeOf(field);
        EXPECT_FALSE(place.intersects(keyboardSlot()->geometry()))
            << place.y() << "+" << place.height() << " under the keyboard at " << keyboardSlot()->geometry().y();
        EXPECT_TRUE(root->rect().contains(place));
        under = root->childAt(place.center());
        EXPECT_TRUE(under == field || field->isAncestorOf(under)) << "a tap would land on "
                                                                  << (under ? under->objectName().toStdString() : "nothing");
    }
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
