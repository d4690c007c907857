/*
 * Puts a PaginationBar in a window and checks it from outside: which buttons show, which are
 * enabled or checked, which pages it reports and how much room it takes. Children are looked up by
 * object name, such as "page-5" or "page-gap", so those names are part of what is tested. The
 * fixture sets pages directly and gathers the reported ones in a list; the last two tests feed the
 * bar from a bound controller record instead. Layout changes need the event loop, so events are
 * drained before positions or visibility are read.
 */
#include "widget_test_support.h"

#include "features/pagination/presentation/pagination_bar.h"
#include "features/pagination/presentation/pagination_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace quillomar::test {
namespace {

// What the user sees of the page buttons, in order: numbers and "…".
QStringList shownPages(PaginationBar &bar)
{
    QList<QWidget *> shown;
    for (QWidget *child : bar.findChildren<QWidget *>()) {
        const QString name = child->objectName();
        // Step buttons such as "page-first" share the prefix, but they are QToolButtons, so the
        // cast to QPushButton leaves them out.
        const bool page = qobject_cast<QPushButton *>(child) && name.startsWith(QStringLiteral("page-"));
        const bool gap = name == QStringLiteral("page-gap");
        if ((page || gap) && child->isVisible())
            shown.append(child);
    }
    // findChildren follows the object tree, not the screen, so the widgets are sorted by their x
    // within the bar. The result reads from left to right in either layout direction.
    std::sort(shown.begin(), shown.end(), [&bar](QWidget *a, QWidget *b) {
        return a->mapTo(&bar, QPoint(0, 0)).x() < b->mapTo(&bar, QPoint(0, 0)).x();
    });
    QStringList texts;
    for (QWidget *widget : shown) {
        if (auto *button = qobject_cast<QPushButton *>(widget))
            texts.append(button->text());
        else
            texts.append(static_cast<QLabel *>(widget)->text());
    }
    return texts;
}

QToolButton *step(PaginationBar &bar, const char *name)
{
    return bar.findChild<QToolButton *>(QString::fromLatin1(name));
}

class PaginationBarTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        window = makeWindow(900, 200);
        // The window owns the bar as its child, so the raw pointer is good for as long as the
        // fixture keeps the window.
        bar = new PaginationBar(window.get());
        // 800 pixels is above the 560 at which page buttons appear, so each test starts with the
        // full bar.
        bar->setGeometry(0, 0, 800, 56);
        bar->setOnPageChanged([this](int page) { chosen.append(page); });
        bar->show();
    }

    void showPages(int current, int total)
    {
        bar->setPages(current, total);
        drainEvents();
    }

    std::unique_ptr<QWidget> window;
    PaginationBar *bar = nullptr;
    QList<int> chosen;
};

TEST_F(PaginationBarTest, ShowsTheNeighboursOfTheCurrentPageWithGaps)
{
    struct Case {
        int current;
        int total;
        QStringList pages;
    };
    const QString gap = QStringLiteral("…");
    // Page 5 of 12 keeps the ends and 4 to 6, with gaps for 2-3 and 7-11. Page 2 needs no left
    // gap, because 1, 2 and 3 already adjoin.
    const Case cases[] = {
        {5, 12, {"1", gap, "4", "5", "6", gap, "12"}},
        {2, 12, {"1", "2", "3", gap, "12"}},
        {12, 12, {"1", gap, "11", "12"}},
        {1, 2, {"1", "2"}},
        // Out of range pages show as the first or the last page.
        {0, 12, {"1", "2", gap, "12"}},
        {40, 12, {"1", gap, "11", "12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.total);
        showPages(c.current, c.total);
        EXPECT_EQ(shownPages(*bar), c.pages);
        // The same clamping the bar is expected to do: 0 becomes 1 and 40 becomes 12, so the
        // checks below look at the page really shown.
        const int current = qBound(1, c.current, c.total);
        auto *currentButton = bar->findChild<QPushButton *>(QStringLiteral("page-%1").arg(current));
        ASSERT_NE(currentButton, nullptr);
        EXPECT_TRUE(currentButton->isChecked());
        EXPECT_EQ(currentButton->accessibleName(), QStringLiteral("Page %1 of %2").arg(current).arg(c.total));
        EXPECT_EQ(step(*bar, "page-first")->isEnabled(), current > 1);
        EXPECT_EQ(step(*bar, "page-previous")->isEnabled(), current > 1);
        EXPECT_EQ(step(*bar, "page-next")->isEnabled(), current < c.total);
        EXPECT_EQ(step(*bar, "page-last")->isEnabled(), current < c.total);
    }
}

TEST_F(PaginationBarTest, EveryButtonAndKeyChoosesItsPage)
{
    showPages(5, 12);
    // Mouse clicks on the steps and pages, the current page included.
    for (const char *name : {"page-first", "page-previous", "page-next", "page-last"})
        QTest::mouseClick(step(*bar, name), Qt::LeftButton);
    for (int page : {1, 4, 5, 6, 12})
        QTest::mouseClick(bar->findChild<QPushButton *>(QStringLiteral("page-%1").arg(page)), Qt::LeftButton);
    // The first four come from the steps, each counted from page 5: first 1, previous 4, next 6,
    // last 12. Had the bar moved by itself after the first click, "previous" could not have given
    // 4.
    EXPECT_EQ(chosen, (QList<int>{1, 4, 6, 12, 1, 4, 5, 6, 12}));
    // The bar keeps no state: it still shows page 5 until the owner says otherwise.
    EXPECT_EQ(bar->currentPage(), 5);
    EXPECT_TRUE(bar->findChild<QPushButton *>(QStringLiteral("page-5"))->isChecked());
    EXPECT_FALSE(bar->findChild<QPushButton *>(QStringLiteral("page-6"))->isChecked());

    // The keyboard: a focused step acts on the space key.
    chosen.clear();
    QToolButton *next = step(*bar, "page-next");
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    // Still 6, since none of the clicks above moved the bar away from page 5.
    EXPECT_EQ(chosen, QList<int>{6});
}

TEST_F(PaginationBarTest, DisabledStepsDoNothing)
{
    showPages(1, 3);
    QTest::mouseClick(step(*bar, "page-first"), Qt::LeftButton);
    QTest::mouseClick(step(*bar, "page-previous"), Qt::LeftButton);
    showPages(3, 3);
    QTest::mouseClick(step(*bar, "page-next"), Qt::LeftButton);
    QTest::mouseClick(step(*bar, "page-last"), Qt::LeftButton);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(PaginationBarTest, OnePageOrNoneTakesNoSpace)
{
    for (int total : {0, 1}) {
        showPages(1, total);
        EXPECT_EQ(bar->sizeHint(), QSize(0, 0));
        // SetUp gave the bar a height of 56, so it has to shrink itself here; an empty size hint
        // alone would not pass.
        EXPECT_EQ(bar->height(), 0);
        EXPECT_TRUE(shownPages(*bar).isEmpty());
        EXPECT_FALSE(step(*bar, "page-first")->isVisible());
    }
}

TEST_F(PaginationBarTest, NarrowBarShowsCurrentOverTotal)
{
    showPages(5, 12);
    // One pixel below the limit; 560 further down is the first width that shows the buttons again.
    bar->setGeometry(0, 0, 559, 56);
    drainEvents();
    EXPECT_TRUE(bar->isCompact());
    EXPECT_TRUE(shownPages(*bar).isEmpty());
    auto *compact = bar->findChild<QLabel *>(QStringLiteral("page-compact"));
    ASSERT_NE(compact, nullptr);
    EXPECT_TRUE(compact->isVisible());
    EXPECT_EQ(compact->text(), QStringLiteral("5 / 12"));
    EXPECT_EQ(compact->accessibleName(), QStringLiteral("Page 5 of 12"));
    for (const char *name : {"page-first", "page-previous", "page-next", "page-last"})
        EXPECT_TRUE(step(*bar, name)->isVisible()) << name;

    // From 560 pixels the page buttons come back.
    bar->setGeometry(0, 0, 560, 56);
    drainEvents();
    EXPECT_FALSE(bar->isCompact());
    EXPECT_FALSE(compact->isVisible());
    // Seven for page 5 of 12: 1, gap, 4, 5, 6, gap, 12.
    EXPECT_EQ(shownPages(*bar).size(), 7);
}

TEST_F(PaginationBarTest, FollowsTheControllersPageRecordAndRightToLeft)
{
    struct Controller : PaginationControllerMixin<QString> {};
    Controller controller;
    bar->bind(controller.pagination);
    EXPECT_EQ(bar->height(), 0); // the initial record: page 1 of 1

    controller.pagination.set(PaginationDataModel<QString>(1, 3, {QStringLiteral("a")}));
    drainEvents();
    EXPECT_EQ(shownPages(*bar), (QStringList{"1", "2", "3"}));
    // The controller now plays the owner: a click reports page 3, the record is replaced with that
    // page, and the binding brings it back to the bar. This callback replaces the one from SetUp,
    // so nothing reaches the list of chosen pages.
    bar->setOnPageChanged([&controller](int page) { controller.pagination.set(controller.pagination().copyWith(page)); });
    QTest::mouseClick(bar->findChild<QPushButton *>(QStringLiteral("page-3")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(bar->currentPage(), 3);
    EXPECT_TRUE(bar->findChild<QPushButton *>(QStringLiteral("page-3"))->isChecked());

    // Right to left: "first" stands at the right edge, the pages run from right to left.
    bar->setLayoutDirection(Qt::RightToLeft);
    drainEvents();
    const int firstX = step(*bar, "page-first")->mapTo(bar, QPoint(0, 0)).x();
    const int lastX = step(*bar, "page-last")->mapTo(bar, QPoint(0, 0)).x();
    EXPECT_GT(firstX, lastX);
    // Read from left to right, so page 1 at the right comes last.
    EXPECT_EQ(shownPages(*bar), (QStringList{"3", "2", "1"}));
    // The controller is a local and goes before the fixture's bar, so the binding is ended while
    // its record still exists.
    bar->unbind();
}

// A screen's controller may be closed before the screen's bar goes away; the bar then lets go
// of a binding that has already ended, and nothing reads the freed record.
TEST_F(PaginationBarTest, OutlivesTheControllerItWasBoundTo)
{
    struct Controller : PaginationControllerMixin<QString> {};
    auto controller = std::make_unique<Controller>();
    bar->bind(controller->pagination);
    controller->pagination.set(PaginationDataModel<QString>(2, 4, {QStringLiteral("a")}));
    EXPECT_EQ(bar->currentPage(), 2);
    controller.reset();

    bar->unbind();
    Controller next;
    // Binding again shows that the ended binding leaves the bar usable: it follows the new record
    // to page 3.
    bar->bind(next.pagination);
    next.pagination.set(PaginationDataModel<QString>(3, 5, {QStringLiteral("b")}));
    EXPECT_EQ(bar->currentPage(), 3);
}

} // namespace
} // namespace quillomar::test
