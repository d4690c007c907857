/*
 * Shows the real application root with one test screen holding a text field and a pagination bar,
 * and checks drawn colours, stacking order and keyboard order in it. SetUp() hands the screen to
 * the root, so the raw pointers to the screen, the field and the bar are good only while the root
 * lives. A test that opens a dialog keeps the returned task, closes the dialog with reject() and
 * then runs the task to its end. Events are drained between a change and the checks on it, so that
 * layout and painting have caught up.
 */
#include "shell_fixture.h"

#include "app.h"
#include "binding/bindings.h"
#include "features/form_fields/text_form.h"
#include "features/pagination/presentation/pagination_bar.h"
#include "overlay_host.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/drop_down_alert/dropdown_alert.h"
#include "styles/app_theme.h"
#include "styles/theme_controller.h"
#include "widgets/alert_dialog.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {
namespace {

using test::drainEvents;
using test::runTask;

class EmptyBinding final : public Bindings {
public:
    // Registers nothing, which keeps the application's usual first binding out of these tests.
    void dependencies() override {}
};

// The real root with its application style sheet, showing one screen of ours.
class ThemedRootTest : public test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        AppOptions options;
        options.initialBinding = [] { return std::make_unique<EmptyBinding>(); };
        root = std::make_unique<App>(nullptr, options);
        root->resize(1280, 800);
        screen = new QWidget;
        screen->setObjectName(QStringLiteral("test-screen"));
        auto *column = new QVBoxLayout(screen);
        field = new TextForm({.key = QStringLiteral("name"), .label = QStringLiteral("first_name")});
        column->addWidget(field);
        column->addStretch(1);
        bar = new PaginationBar;
        column->addWidget(bar);
        // The stacked widget takes ownership of the screen, and with it of the field and the bar.
        // Making it current hides the screen the root started with.
        root->overlay().screens()->addWidget(screen);
        root->overlay().screens()->setCurrentWidget(screen);
        root->show();
        // Focus and visibility checks need a window that is really on screen. A fatal failure here
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // Page 5 of 12 gives the numbers 1, 4, 5, 6 and 12: both ends, the current page and its
        // neighbours. The tests below rely on these.
        bar->setPages(5, 12);
        drainEvents();
    }

    void TearDown() override
    {
        // Takes the screen and its widgets along, before the base class clears what the root was
        // built on.
        root.reset();
        ShellTest::TearDown();
    }

    QList<QAbstractButton *> shownButtons() const
    {
        QList<QAbstractButton *> shown;
        for (QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
            // findChildren() also returns hidden buttons, which take no place in the row and must
            // not be counted.
            if (button->isVisible())
                shown.append(button);
        }
        return shown;
    }

    // grab() draws the widget and its children by themselves, so a dialog lying over the
    // pagination bar does not change the colour read here.
    static QColor pixel(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

    std::unique_ptr<App> root;
    QWidget *screen = nullptr;
    TextForm *field = nullptr;
    PaginationBar *bar = nullptr;
};

TEST_F(ThemedRootTest, SwitchingTheThemeRepaintsDialogsFieldsAndThePaginationBar)
{
    // The dialog stays open while the theme changes, so its colours must come from a repaint and
    // not from being built under the new theme.
    auto task = showAlert({.objectName = QStringLiteral("themed"),
                           .title = QStringLiteral("Title"),
                           .message = QStringLiteral("Text"),
                           .actions = {{.text = QStringLiteral("OK"), .objectName = QStringLiteral("ok")}}},
                          field);
    drainEvents();
    auto *dialog = root->findChild<AlertDialog *>(QStringLiteral("themed"));
    ASSERT_NE(dialog, nullptr);
    QFrame *panel = dialog->panel();
    auto *current = bar->findChild<QPushButton *>(QStringLiteral("page-5"));
    ASSERT_NE(current, nullptr);
    auto *edit = field->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // The fill is read from the widget around the line edit; its grab includes the edit, so a
    // wrong background in either one shows.
    QWidget *frame = edit->parentWidget();

    auto controller = ServiceRegistry::instance().find<ThemeController>();
    // Whatever theme the root starts with, going to dark and then to light includes at least one
    // real change.
    for (const AppThemeData *theme : {&AppTheme::dark(), &AppTheme::light()}) {
        SCOPED_TRACE(brightnessName(theme->brightness).toStdString());
        controller->setTheme(*theme);
        drainEvents();
        const ColorScheme &c = theme->colors;
        // The points lie close to an edge, six pixels from the top here and four from the left for
        // the page button, to keep clear of the text. The middle of the field can be used because
        // it is empty.
        EXPECT_EQ(pixel(panel, QPoint(panel->width() / 2, 6)).rgb(), c.surface.rgb()) << "dialog surface";
        EXPECT_EQ(pixel(current, QPoint(4, current->height() / 2)).rgb(), c.primary.rgb()) << "current page";
        EXPECT_EQ(pixel(frame, QPoint(frame->width() / 2, frame->height() / 2)).rgb(), c.surface.rgb())
            << "text field fill";
    }
    // The task ends when the dialog closes, so running it without this would wait on an open
    // dialog.
    dialog->reject();
    runTask(std::move(task));
}

// A dialog covers the screens of the root; the banner and the keyboard stay above it, as they
// stay above every screen.
TEST_F(ThemedRootTest, DialogsStandBetweenTheScreensAndTheBanner)
{
    auto task = showAlert({.objectName = QStringLiteral("between"),
                           .title = QStringLiteral("Title"),
                           .actions = {{.text = QStringLiteral("OK"), .objectName = QStringLiteral("ok")}}},
                          field);
    drainEvents();
    auto *dialog = root->findChild<AlertDialog *>(QStringLiteral("between"));
    ASSERT_NE(dialog, nullptr);
    OverlayHost &overlay = root->overlay();
    EXPECT_EQ(dialog->parentWidget(), &overlay);
    // The dialog spans the whole overlay, not just its visible panel, and so covers the screen
    // beneath.
    EXPECT_EQ(dialog->geometry(), overlay.rect());
    // Shown while the dialog is already open, so the banner has to rise above a dialog that came
    // before it and still stay under the keyboard.
    AlertController::show(QStringLiteral("Saved"), TypeAlert::success);
    drainEvents();
    // Qt paints sibling widgets in the order of their parent's child list, so a higher index means
    // nearer to the user.
    const QObjectList layers = overlay.children();
    EXPECT_LT(layers.indexOf(overlay.screens()), layers.indexOf(dialog));
    EXPECT_LT(layers.indexOf(dialog), layers.indexOf(root->alert()));
    EXPECT_LT(layers.indexOf(root->alert()), layers.indexOf(root->keyboardSlot()));
    EXPECT_EQ(OverlayDialog::topmostIn(root.get()), dialog);
    dialog->reject();
    runTask(std::move(task));
}

TEST_F(ThemedRootTest, PaginationKeepsItsTargetsAndReadingOrderInTheRealWindow)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        root->setLayoutDirection(direction);
        drainEvents();
        const QList<QAbstractButton *> buttons = shownButtons();
        // The steps are first, previous, next and last; with the five numbers that makes nine
        // buttons.
        ASSERT_EQ(buttons.size(), 4 + 5) << "four steps and 1 4 5 6 12";
        for (QAbstractButton *button : buttons) {
            // Short numbers such as 1 must be as easy to hit as the wider 12, so the minimum holds
            // for each button.
            EXPECT_GE(button->width(), 48) << button->objectName().toStdString();
            EXPECT_GE(button->height(), 48) << button->objectName().toStdString();
        }

        // Tab walks the row as it reads; the row itself is mirrored in right to left.
        auto *first = bar->findChild<QToolButton *>(QStringLiteral("page-first"));
        first->setFocus(Qt::TabFocusReason);
        QStringList order{first->objectName()};
        // Positions are mapped to the bar so that they can be compared even when buttons sit in
        // different parents.
        QList<int> xs{first->mapTo(bar, QPoint(0, 0)).x()};
        // Focus starts on the first of nine buttons, so eight presses reach the last. The focus
        // widget is asked for anew each time because the key must go to the button that has just
        // received focus.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            order.append(now->objectName());
            xs.append(now->mapTo(bar, QPoint(0, 0)).x());
        }
        // The names are the same for both directions; what changes is the sign of the steps in xs.
        // Both lists start with page-first and grow together, so order.at(i) names the button at
        // xs.at(i).
        EXPECT_EQ(order, (QStringList{"page-first", "page-previous", "page-1", "page-4", "page-5", "page-6", "page-12",
                                      "page-next", "page-last"}));
        for (qsizetype i = 1; i < xs.size(); ++i) {
            if (direction == Qt::LeftToRight)
                EXPECT_GT(xs.at(i), xs.at(i - 1)) << order.at(i).toStdString();
            else
                EXPECT_LT(xs.at(i), xs.at(i - 1)) << order.at(i).toStdString();
        }
    }
}

} // namespace
} // namespace quillomar
