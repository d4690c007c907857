/*
 * Checks the application's root widget: the stacking of screens, banner and keyboard slot in its
 * overlay, the slot's placement, and how a language change reaches theme, direction and texts. The
 * root tests build an App with an empty binding, show it, act through the same static services the
 * program uses, and drain the event loop before looking at the result. The slot's geometry is
 * tested without an App, first as a plain function and then on a live widget.
 */
#include "shell_fixture.h"

#include "app.h"
#include "binding/bindings.h"
#include "overlay_host.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/drop_down_alert/dropdown_alert.h"
#include "styles/app_theme.h"
#include "styles/theme_controller.h"

#include <QStackedWidget>
#include <QToolButton>

namespace quillomar {
namespace {

using test::drainEvents;
using test::runTask;

// Registers nothing, so a root built with it gets no services from an initial binding.
class NoBinding final : public Bindings {
public:
    void dependencies() override {}
};

class AppRootTest : public test::ShellTest {
protected:
    // Returns the root hidden, at a fixed size; each test shows it when its own preparation is
    // done.
    std::unique_ptr<App> makeRoot()
    {
        AppOptions options;
        options.initialBinding = [] { return std::make_unique<NoBinding>(); };
        auto root = std::make_unique<App>(nullptr, options);
        root->resize(1600, 900);
        return root;
    }
};

TEST_F(AppRootTest, OverlayStacksScreensThenBannerThenKeyboardSlot)
{
    auto root = makeRoot();
    root->show();
    drainEvents();
    OverlayHost &overlay = root->overlay();
    const QObjectList children = overlay.children();
    // Qt paints later siblings over earlier ones, so a higher index among the children means lying
    // further in front.
    const auto indexOf = [&](QObject *o) { return children.indexOf(o); };
    EXPECT_LT(indexOf(overlay.screens()), indexOf(root->alert()));
    EXPECT_LT(indexOf(root->alert()), indexOf(root->keyboardSlot()));
    EXPECT_EQ(overlay.screens()->geometry(), overlay.rect());
    EXPECT_FALSE(root->keyboardSlot()->isVisible()); // no keyboard yet

    // The banner of the root is the one AlertController reaches, and it lies over the screen.
    AlertController::show(QStringLiteral("Saved"), TypeAlert::success);
    drainEvents();
    EXPECT_TRUE(root->alert()->isVisible());
    EXPECT_EQ(root->alert()->state().message(), QStringLiteral("Saved"));
    EXPECT_EQ(root->alert()->width(), overlay.width());

    // Once a keyboard is put in, the slot lies above the banner.
    auto *keyboard = new QWidget;
    root->keyboardSlot()->setKeyboard(keyboard);
    EXPECT_TRUE(root->keyboardSlot()->isVisible());
    // The list is fetched again because the copy taken above does not follow later changes of
    // order.
    EXPECT_EQ(overlay.children().last(), root->keyboardSlot());
    EXPECT_EQ(keyboard->size(), root->keyboardSlot()->size());
}

// The expected numbers follow from the area: a full keyboard takes half the width, a numeric one
// 15 percent, and both 35 percent of the height, so 2000 by 1000 gives 1000 or 300 by 350. Without
// an offset the slot sits in the bottom right corner, x = 2000 - 300 = 1700 for the numeric one;
// an offset replaces the top left corner and leaves the size alone.
TEST(KeyboardSlotGeometry, FollowsTheKindOfKeyboardAndWhereItWasDropped)
{
    struct Case {
        bool numeric;
        std::optional<QPoint> offset;
        QRect expected;
    };
    const QSize area(2000, 1000);
    for (const Case &c : {
             Case{false, std::nullopt, QRect(1000, 650, 1000, 350)},
             Case{true, std::nullopt, QRect(1700, 650, 300, 350)},
             Case{false, QPoint(40, 60), QRect(40, 60, 1000, 350)},
             Case{true, QPoint(40, 60), QRect(40, 60, 300, 350)},
         }) {
        EXPECT_EQ(keyboardSlotGeometry(area, c.numeric, c.offset), c.expected) << c.numeric;
    }

    QWidget host;
    host.resize(area);
    // Qt holds back resize events for a hidden widget, so the host must be visible for the later
    // resize to arrive at once.
    host.show();
    // Declared after the host so that it is destroyed first; the host would otherwise delete a
    // child that lives on the stack.
    KeyboardSlot slot(&host);
    slot.setKeyboard(new QWidget);
    EXPECT_EQ(slot.geometry(), QRect(1000, 650, 1000, 350));
    slot.setDragOffset(QPoint(10, 20));
    slot.setNumeric(true);
    EXPECT_EQ(slot.geometry(), QRect(10, 20, 300, 350)); // only the width changed
    host.resize(1000, 500);
    // The size follows the host, 15 percent of 1000 and 35 percent of 500, but the dropped
    // position is kept in pixels and not scaled.
    EXPECT_EQ(slot.geometry(), QRect(10, 20, 150, 175));
}

TEST_F(AppRootTest, ChangingTheLanguageReappliesThemeAndDirection)
{
    auto service = LocalizationService::setUp();
    auto root = makeRoot();
    root->show();
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(root->lightTheme().fallbackFonts.isEmpty());

    // Japanese comes between two languages without fallback fonts, so the test sees the list
    // filled and then emptied again.
    runTask(service->changeLanguage(*LocalizationService::languageForCode(QStringLiteral("ja"))));
    drainEvents();
    EXPECT_EQ(root->themingLocale().languageCode(), QStringLiteral("ja"));
    EXPECT_FALSE(root->lightTheme().fallbackFonts.isEmpty());
    EXPECT_FALSE(root->darkTheme().fallbackFonts.isEmpty());
    // Compares addresses: the current theme must be the root's own object, not an equal copy.
    EXPECT_EQ(&currentTheme(), &root->activeTheme());

    runTask(service->changeLanguage(*LocalizationService::languageForCode(QStringLiteral("ar"))));
    drainEvents();
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(root->lightTheme().fallbackFonts.isEmpty());
    EXPECT_EQ(root->alert()->closeButton()->toolTip(), QString::fromUtf8("إغلاق"));
    EXPECT_EQ(qApp->styleSheet(), root->activeTheme().styleSheetRtl);
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Quillomar POS"));
}

} // namespace
} // namespace quillomar
