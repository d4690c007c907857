// The report filter bar: presets, the custom range picker, the range text and the branch menu,
// driven through their controls against a controller over an in-memory back-end.
#include "features/reports/presentation/report_filter_bar.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "support/async.h"
#include "support/screenshots.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_test_support.h"
#include "report_controller_fixture.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

// Drives a report filter bar through its chips, labels, picker and branch menu, then compares what
// it shows with the filters of the controller and the store behind it. A test calls start() first
// and show() second, because show() builds the bar on the controller. Lookups go through find(),
// which skips widgets hidden within the bar, so a null result means the user has no such control.
// Alert messages land in notices, where a test can check both their text and their number. The
// window owns the bar and goes before the controller does.
class ReportFilterBarTest : public ReportControllerTest {
protected:
    void SetUp() override
    {
        ReportControllerTest::SetUp();
        api->allow({"top_products", "sales_summary", "stock"});
        // Title and type are dropped and the message alone is kept, so comparing notices with a
        // one-element list also proves that the warning came once.
        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert) {
            notices << message;
        });
    }
    void TearDown() override
    {
        // The bar was built on *controller, so the window that owns it goes before the base
        // fixture takes its own parts down.
        window.reset();
        ReportControllerTest::TearDown();
    }
    // Puts a new bar at the top of a new window; dates = false gives the stock bar. A second call
    // replaces the window, which deletes the former bar with it. The controller must exist by now,
    // since it is dereferenced here.
    ReportFilterBar *show(bool dates, int width = 1000)
    {
        window = makeWindow(width, 300);
        auto *column = new QVBoxLayout(window.get());
        // Without margins the bar gets the whole window width, so the width a test asks for is the
        // width the bar is laid out in.
        column->setContentsMargins(0, 0, 0, 0);
        bar = new ReportFilterBar(*controller, dates);
        column->addWidget(bar);
        // The stretch takes the spare height, which keeps the bar from being pulled down over the
        // whole window.
        column->addStretch(1);
        // Lets pending layout work finish before a test reads positions or visibility.
        drainEvents();
        return bar;
    }
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        // Several children may carry the same name, so the first one not hidden within the bar
        // wins. isVisibleTo(bar) asks about the widgets below the bar, so the answer does not hang
        // on the window being on screen.
        for (T *widget : bar->findChildren<T *>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(bar))
                return widget;
        return nullptr;
    }
    QString rangeText() const
    {
        auto *label = find<QLabel>("report-range-text");
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Reads the label's fullText property and not its text(), so the check does not depend on how
    // the name is currently written in the label.
    QString branchLabel() const
    {
        auto *label = find<QLabel>("report-branch-label");
        return label ? label->property("fullText").toString() : QStringLiteral("<none>");
    }
    // Clicks the custom chip and waits for the dialog of that object name. The result is null when
    // what turns up is not a ReportRangePicker, so callers assert on it before use.
    ReportRangePicker *openCustom()
    {
        QTest::mouseClick(find<QPushButton>("report-preset-custom"), Qt::LeftButton);
        return qobject_cast<ReportRangePicker *>(waitForDialog(QStringLiteral("report-range-picker")));
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window's layout. It is not cleared when the window is reset, so it may be used
    // again only after the next show().
    ReportFilterBar *bar = nullptr;
    QStringList notices;
};

TEST_F(ReportFilterBarTest, ShowsSixPresetsTheRangeAndTheBranchMenu)
{
    start();
    show(true);
    QStringList labels;
    for (const DatePreset preset : allDatePresets()) {
        // The object name is built from the preset's wire name, as in "report-preset-last_7_days".
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid throughout find().
        auto *chip = find<QPushButton>(("report-preset-" + datePresetWire(preset).toStdString()).c_str());
        ASSERT_NE(chip, nullptr);
        labels << chip->text();
        EXPECT_EQ(chip->isChecked(), preset == DatePreset::today);
    }
    // The labels were collected in the order of allDatePresets(), so this fixes the order as well
    // as the words.
    EXPECT_EQ(labels, (QStringList{"Today", "Yesterday", "Last 7 days", "This month", "Last month", "Custom range"}));
    EXPECT_FALSE(find<QPushButton>("report-preset-custom")->icon().isNull());
    EXPECT_EQ(find<GlyphView>("report-range-icon")->glyph(), Glyph::calendar);
    // A range of a single day is written as one date, without a dash.
    EXPECT_EQ(rangeText(), QStringLiteral("31 Mar 2025"));
    ASSERT_NE(find<QToolButton>("report-branch-menu"), nullptr);
    EXPECT_EQ(find<QToolButton>("report-branch-menu")->toolTip(), QStringLiteral("Branch"));
    EXPECT_EQ(branchLabel(), QStringLiteral("All branches"));
}

TEST_F(ReportFilterBarTest, TheStockBarHasNoPresetsAndSaysDatesDoNotApply)
{
    start();
    show(false);
    // findChildren does not look at visibility, so this proves that the chips do not exist at all,
    // not merely that they are hidden.
    EXPECT_EQ(bar->findChildren<QPushButton *>().size(), 0);
    EXPECT_EQ(find<GlyphView>("report-range-icon")->glyph(), Glyph::schedule);
    EXPECT_EQ(rangeText(), QStringLiteral("Current stock (dates do not apply)"));
    EXPECT_NE(find<QToolButton>("report-branch-menu"), nullptr);
}

TEST_F(ReportFilterBarTest, PresetsScrollSidewaysBelow720AndWrapFrom720)
{
    start();
    show(true, 719);
    // Pins the bar itself to 719, since its own width is what decides between scrolling and
    // wrapping.
    bar->setFixedWidth(719);
    drainEvents();
    EXPECT_TRUE(bar->presetsScroll());
    ASSERT_NE(find<QScrollArea>("report-preset-strip"), nullptr);
    // First and last chip at the same height means that the row did not break.
    const int y = find<QPushButton>("report-preset-today")->y();
    EXPECT_EQ(find<QPushButton>("report-preset-custom")->y(), y);

    // One pixel more reaches the limit. The chip is looked up again afterwards, so the test does
    // not rely on the same buttons surviving the switch.
    bar->setFixedWidth(720);
    drainEvents();
    EXPECT_FALSE(bar->presetsScroll());
    EXPECT_EQ(find<QScrollArea>("report-preset-strip"), nullptr);
    EXPECT_NE(find<QPushButton>("report-preset-custom"), nullptr);
}

TEST_F(ReportFilterBarTest, ChipsSelectTheirPresetAndTheRangeTextFollows)
{
    start();
    show(true);
    // Today is 31 Mar 2025. Seven days count today itself, so they run from 25 to 31 March; last
    // month is the whole of February, 28 days in 2025. Today stands at the end because it is
    // selected at the start, and clicking a selected chip changes nothing.
    const struct {
        const char *chip;
        DatePreset preset;
        QString text;
    } cases[] = {
        {"report-preset-yesterday", DatePreset::yesterday, QStringLiteral("30 Mar 2025")},
        {"report-preset-last_7_days", DatePreset::last7Days, QStringLiteral("25 Mar 2025 \u2013 31 Mar 2025")},
        {"report-preset-last_month", DatePreset::lastMonth, QStringLiteral("1 Feb 2025 \u2013 28 Feb 2025")},
        {"report-preset-today", DatePreset::today, QStringLiteral("31 Mar 2025")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chip);
        QTest::mouseClick(find<QPushButton>(c.chip), Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(controller->filters.value().preset(), c.preset);
        // The choice has to reach the store too, not just the controller.
        EXPECT_EQ(store->stored.preset(), c.preset);
        EXPECT_EQ(rangeText(), c.text);
        EXPECT_TRUE(find<QPushButton>(c.chip)->isChecked());
    }
}

TEST_F(ReportFilterBarTest, TappingTheSelectedTodayChipDoesNotReload)
{
    start();
    show(true);
    // Both counts are taken after the bar is up, so whatever start() and show() loaded or wrote is
    // left out of the comparison.
    const int calls = api->reportCalls();
    const int writes = store->writes;
    QTest::mouseClick(find<QPushButton>("report-preset-today"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(api->reportCalls(), calls);
    EXPECT_EQ(store->writes, writes);
    // A click on a checkable button can switch it off, so the chip must still be checked although
    // nothing else happened.
    EXPECT_TRUE(find<QPushButton>("report-preset-today")->isChecked());
}

TEST_F(ReportFilterBarTest, PickingFourHundredDaysWarnsOnceAndAppliesTheLast366)
{
    start();
    show(true);
    ReportRangePicker *picker = openCustom();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QLabel *>("report-range-title")->text(), QStringLiteral("Choose the report dates"));
    EXPECT_EQ(picker->findChild<QPushButton *>("report-range-apply")->text(), QStringLiteral("Apply"));
    // The window: five years back up to the catalogue's today.
    auto *calendar = picker->findChild<QCalendarWidget *>("report-range-calendar");
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 3, 31));
    EXPECT_EQ(calendar->maximumDate(), QDate(2025, 3, 31));
    // Picked end first, start second: the range is ordered.
    picker->pick(QDate(2025, 3, 20));
    // Both ends count, so going back 399 days gives 400: 15 Feb 2024 to 20 Mar 2025.
    picker->pick(QDate(2025, 3, 20).addDays(-399));
    // The picker holds the full 400 days; the shortening shows up only once the range is applied.
    EXPECT_EQ(picker->range().days(), 400);
    clickButton(picker, QStringLiteral("report-range-apply"));
    // The new filters may arrive after the click has returned, so the test spins the event loop
    // until they do.
    ASSERT_TRUE(spinUntil([&] { return controller->filters.value().preset() == DatePreset::custom; }));
    drainEvents();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Reports cover up to 366 days; the range was shortened.")});
    // The end stays and the start moves up: 365 days back from 20 Mar 2025 is 20 Mar 2024, which
    // makes 366 days with both ends counted.
    EXPECT_EQ(controller->range(), DateRange(QDate(2025, 3, 20).addDays(-365), QDate(2025, 3, 20)));
    EXPECT_EQ(store->stored, controller->filters.value());
    EXPECT_TRUE(find<QPushButton>("report-preset-custom")->isChecked());
}

TEST_F(ReportFilterBarTest, APickedDayIsOneDateAndADismissedPickerChangesNothing)
{
    start();
    show(true);
    ReportRangePicker *picker = openCustom();
    ASSERT_NE(picker, nullptr);
    picker->pick(QDate(2025, 1, 5));
    picker->pick(QDate(2030, 1, 1));  // after today: not offered
    clickButton(picker, QStringLiteral("report-range-cancel"));
    drainEvents();
    // Cancel drops the picked day, so the preset is still the one from the start.
    EXPECT_EQ(controller->filters.value().preset(), DatePreset::today);

    picker = openCustom();
    ASSERT_NE(picker, nullptr);
    // One pick followed by Apply is a complete range whose start and end are the same day.
    picker->pick(QDate(2025, 1, 5));
    clickButton(picker, QStringLiteral("report-range-apply"));
    ASSERT_TRUE(spinUntil([&] { return controller->filters.value().preset() == DatePreset::custom; }));
    drainEvents();
    EXPECT_EQ(rangeText(), QStringLiteral("5 Jan 2025"));
    EXPECT_TRUE(notices.isEmpty());

    // The selected custom chip opens the picker again, on the range in force.
    picker = openCustom();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->range(), DateRange(QDate(2025, 1, 5), QDate(2025, 1, 5)));
    // Closes the dialog so that it is not still open when the window is torn down.
    picker->reject();
}

TEST(ReportPickableDays, StartFiveYearsBackTheCalendarWay)
{
    // 29 February has no counterpart five years back, in 2023 or 2019, and there the window starts
    // on 1 March. QDate::addYears(-5) alone would give 28 February, one day too early.
    const struct {
        QDate today;
        QDate first;
    } cases[] = {
        {QDate(2025, 3, 31), QDate(2020, 3, 31)},
        {QDate(2028, 2, 29), QDate(2023, 3, 1)},
        {QDate(2024, 2, 29), QDate(2019, 3, 1)},
        {QDate(2025, 12, 31), QDate(2020, 12, 31)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reportPickableDays(c.today), DateRange(c.first, c.today)) << c.today.toString().toStdString();
}

TEST_F(ReportFilterBarTest, TheBranchMenuSetsAndClearsTheBranch)
{
    start();
    show(true);
    auto *button = find<QToolButton>("report-branch-menu");
    ASSERT_NE(button, nullptr);
    QList<QAction *> entries = button->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("All branches"));
    // -1 marks the entry without a branch; choosing it must give nullopt in the filters, as
    // checked at the end of this test.
    EXPECT_EQ(entries[0]->data().toLongLong(), -1);
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Harbour"));
    // trigger() does what a click on the entry does, without opening the menu.
    entries[2]->trigger();
    drainEvents();
    EXPECT_EQ(controller->filters.value().locationId(), std::optional<std::int64_t>(4));
    EXPECT_EQ(branchLabel(), QStringLiteral("Harbour"));

    // Button and entries are fetched again after the change, so the check marks are read from the
    // menu in use now.
    button = find<QToolButton>("report-branch-menu");
    entries = button->menu()->actions();
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[2]->isChecked());
    entries[0]->trigger();
    drainEvents();
    EXPECT_EQ(controller->filters.value().locationId(), std::nullopt);
    // The cleared branch is stored as nullopt too, so the -1 of the menu does not leak into the
    // store.
    EXPECT_EQ(store->stored.locationId(), std::nullopt);
    EXPECT_EQ(branchLabel(), QStringLiteral("All branches"));
}

TEST_F(ReportFilterBarTest, OneBranchIsShownWithoutAMenuAndNoBranchShowsNothing)
{
    // The catalogue has to be changed before start(). The outer braces make an array that holds
    // one object.
    api->catalogBody["data"]["locations"] = {{{"id", 7}, {"name", "Only shop"}}};
    start();
    show(true);
    EXPECT_EQ(find<QToolButton>("report-branch-menu"), nullptr);
    // With a single branch there is nothing to choose, so a plain box names it and carries the
    // name for screen readers as well.
    auto *box = find<QFrame>("report-branch");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Branch"));
    EXPECT_EQ(box->accessibleDescription(), QStringLiteral("Only shop"));
    EXPECT_EQ(branchLabel(), QStringLiteral("Only shop"));

    // Window first, controller second, as in TearDown; start() can then run again with the changed
    // catalogue.
    window.reset();
    controller.reset();
    api->catalogBody["data"]["locations"] = nlohmann::json::array();
    start();
    show(true);
    EXPECT_EQ(find<QToolButton>("report-branch-menu"), nullptr);
    EXPECT_EQ(find<QFrame>("report-branch"), nullptr);
}

// Pictures of the bar at both widths in English and Arabic, for a person to look at.
TEST_F(ReportFilterBarTest, Screenshots)
{
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    // English comes first because the Arabic locale is not set back within the loop.
    for (const bool arabic : {false, true}) {
        if (arabic)
            useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
        start();
        for (const int width : {1920, 1024, 700}) {
            show(true, width);
            // Entry 1 is the first real branch after "All branches", so the picture shows a branch
            // name.
            find<QToolButton>("report-branch-menu")->menu()->actions()[1]->trigger();
            drainEvents();
            shots.save(window.get(), QStringLiteral("filter_bar_%1_%2").arg(arabic ? "ar" : "en").arg(width), 300);
            window.reset();
        }
        show(false, 1024);
        shots.save(window.get(), QStringLiteral("filter_bar_stock_%1").arg(arabic ? "ar" : "en"), 300);
        window.reset();
        show(true, 1024);
        // show() makes the window 300 high; the picker needs more room to be seen whole.
        window->resize(1024, 768);
        ReportRangePicker *picker = openCustom();
        if (picker) {
            picker->pick(QDate(2025, 3, 3));
            picker->pick(QDate(2025, 3, 19));
            shots.save(window.get(), QStringLiteral("range_picker_%1").arg(arabic ? "ar" : "en"), 300);
            picker->reject();
        }
        // Both are released at the end of a round so that start() can set up a new controller
        // under the next locale.
        window.reset();
        controller.reset();
    }
}

} // namespace
} // namespace quillomar::test
