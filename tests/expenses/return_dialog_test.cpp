// The return lines dialog: what it opens with, the steppers, the confirm button and the submit.
#include "features/sell_return/presentation/return_lines_dialog.h"
#include "returns/return_samples.h"
#include "runtime/clock.h"
#include "widgets/widget_test_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Four lines: 2 x 10.00, 1 x 5.00, 3 x 2.50 and 2.5 x 4.00, a fixed discount of 2.50 (total
// 40.00), and one unit of the first line returned before.
ReturnableSale fourLineSale(bool returnedBefore = true, std::optional<double> discount = 2.5)
{
    SampleSale s;
    s.lines = {{2, 10, QStringLiteral("15"), 31, 101},
               {1, 5, QStringLiteral("16"), 32, 102},
               {3, 2.5, QStringLiteral("17"), 33, 103},
               {2.5, 4, QStringLiteral("42"), 34, 104}};
    s.discountType = QStringLiteral("fixed");
    s.discountAmount = discount;
    // The total has to agree with the lines: 20.00 + 5.00 + 7.50 + 10.00 is 42.50, and the fixed
    // 2.50 brings it to 40.00. With no discount the full 42.50 stands.
    s.finalTotal = discount ? QStringLiteral("40.00") : QStringLiteral("42.50");
    std::vector<std::shared_ptr<const SellReturnRequest>> earlier;
    // The earlier return points at the first sale line through the same 31, 101 and product "15",
    // so those values must change together with the line above.
    if (returnedBefore)
        earlier.push_back(sampleReturn(std::vector<SampleReturnLine>{{1, 31, 101, QStringLiteral("15")}}, true));
    return PartialReturnService::evaluate(sampleSale(s), earlier);
}

// A sale with an add-on line: only a whole return.
ReturnableSale wholeOnlySale()
{
    SampleSale s;
    // The last value marks the second line as an add-on, which is what limits the sale to a whole
    // return. The total is 2 x 10.00 + 1 x 1.00.
    s.lines = {{2, 10, QStringLiteral("15"), 31, 101}, {1, 1, QStringLiteral("16"), 32, 102, std::nullopt, true}};
    s.finalTotal = QStringLiteral("21.00");
    return PartialReturnService::evaluate(sampleSale(s), {});
}

// Gives each test a window to parent its dialogs and a default submit callback, which records the
// selection in submitted and replies with answer. A test that needs to delay or fail the submit
// passes its own callback to open().
class ReturnDialog : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        window = makeWindow(1200, 900);
    }

    ReturnLinesDialog *open(ReturnableSale sale, ReturnLinesDialog::Submit submit = {},
                            ReturnLinesDialog::LineNames names = {{0, QStringLiteral("Cold brew")}})
    {
        auto *dialog = new ReturnLinesDialog(std::move(sale), std::move(names), QStringLiteral("SAR"),
                                             submit ? submit : [this](ReturnSelection chosen) -> QCoro::Task<bool> {
                                                 submitted.push_back(chosen);
                                                 // Read when the submit runs, not when the dialog
                                                 // opens, so a test may change answer in between.
                                                 co_return answer;
                                             },
                                             window.get());
        // The dialog deletes itself once closed, so a test must not use the returned pointer after
        // that, or must watch it through a QPointer.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        drainEvents();
        return dialog;
    }

    // Finds a widget below the given dialog by object name; buttons are the default type because
    // most lookups are for them.
    template <typename T = QPushButton>
    static T *child(QWidget *dialog, const QString &name)
    {
        auto *found = dialog->findChild<T *>(name);
        // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
        // value. The failure message names the missing widget.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static QString text(QWidget *dialog, const QString &name) { return child<QLabel>(dialog, name)->text(); }

    std::unique_ptr<QWidget> window;
    std::vector<ReturnSelection> submitted;
    // False stands for a refused submit, which leaves the dialog open.
    bool answer = false;
};

TEST_F(ReturnDialog, AWholeOnlySaleOpensWithEverythingChosenAndFixed)
{
    auto *dialog = open(wholeOnlySale());
    EXPECT_EQ(dialog->quantities(), (ReturnSelection{{0, 2.0}, {1, 1.0}}));
    // Looked up directly, since child() would report the expected null as a failure.
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("return-select-all")), nullptr);
    EXPECT_EQ(text(dialog, QStringLiteral("return-note")), translate(QStringLiteral("return_modifiers_whole_only")));
    // Both directions are disabled on both lines, so the full quantities cannot be lowered either.
    for (const char *name : {"return-line-remove-0", "return-line-add-0", "return-line-remove-1", "return-line-add-1"})
        EXPECT_FALSE(child(dialog, QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(child(dialog, QStringLiteral("return-confirm"))->isEnabled());
    EXPECT_EQ(text(dialog, QStringLiteral("return-total")), QStringLiteral("21.00 SAR"));
}

TEST_F(ReturnDialog, APartlyReturnedSaleOpensWithNothingChosen)
{
    auto *dialog = open(fourLineSale());
    for (const auto &[index, quantity] : dialog->quantities())
        EXPECT_EQ(quantity, 0.0) << index;
    // Keeps the loop above from passing on an empty selection: lines with nothing chosen stay in
    // the map with 0.
    EXPECT_EQ(dialog->quantities().size(), 4u);
    EXPECT_EQ(text(dialog, QStringLiteral("return-note")), translate(QStringLiteral("return_partially_returned_note")));
    EXPECT_FALSE(child(dialog, QStringLiteral("return-confirm"))->isEnabled());
    EXPECT_EQ(text(dialog, QStringLiteral("return-subtotal")), QStringLiteral("0.00 SAR"));
    EXPECT_EQ(text(dialog, QStringLiteral("return-total")), QStringLiteral("0.00 SAR"));
    EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("return-discount"))->isVisible());
    EXPECT_EQ(text(dialog, QStringLiteral("return-line-details-0")),
              QStringLiteral("Sold: 2 · Returned: 1 · Left: 1 · Price: 10.00 SAR"));
    EXPECT_EQ(text(dialog, QStringLiteral("return-line-details-3")),
              QStringLiteral("Sold: 2.5 · Left: 2.5 · Price: 4.00 SAR"));
    // A line without a name is called by its product id.
    QStringList names;
    for (auto *label : dialog->findChild<QWidget *>(QStringLiteral("return-line-3"))->findChildren<QLabel *>())
        names << label->text();
    EXPECT_TRUE(names.contains(QStringLiteral("Product 42"))) << names.join(QLatin1Char('|')).toStdString();
}

TEST_F(ReturnDialog, StepsRunInWholeUnitsAndStopAtWhatIsLeft)
{
    auto *dialog = open(fourLineSale());
    auto *plus = child(dialog, QStringLiteral("return-line-add-3"));
    auto *minus = child(dialog, QStringLiteral("return-line-remove-3"));
    EXPECT_FALSE(minus->isEnabled());
    QStringList shown;
    // Ends when the button disables itself at the limit, so the number of clicks is a result of
    // the test and not an assumption.
    while (plus->isEnabled()) {
        QTest::mouseClick(plus, Qt::LeftButton);
        shown << text(dialog, QStringLiteral("return-line-qty-3"));
    }
    // With 2.5 left, the third step adds only the remaining half unit.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2.5")}));
    // Going down takes a whole unit from the current value: 2.5 becomes 1.5, not 2.
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(text(dialog, QStringLiteral("return-line-qty-3")), QStringLiteral("1.5"));

    // The first line has one unit left of two: one step, then no more.
    auto *firstPlus = child(dialog, QStringLiteral("return-line-add-0"));
    QTest::mouseClick(firstPlus, Qt::LeftButton);
    EXPECT_EQ(dialog->quantities().at(0), 1.0);
    EXPECT_FALSE(firstPlus->isEnabled());
    // Setting a quantity directly is clamped to the same limits: 5 becomes the 1 unit left, and -2
    // becomes 0.
    dialog->setQuantity(0, 5);
    dialog->setQuantity(3, -2);
    EXPECT_EQ(dialog->quantities().at(0), 1.0);
    EXPECT_EQ(dialog->quantities().at(3), 0.0);
}

TEST_F(ReturnDialog, ConfirmFollowsTheSelectionAndTheRefundFollowsTheQuote)
{
    auto *dialog = open(fourLineSale());
    auto *confirm = child(dialog, QStringLiteral("return-confirm"));
    QTest::mouseClick(child(dialog, QStringLiteral("return-line-add-1")), Qt::LeftButton);
    EXPECT_TRUE(confirm->isEnabled());
    // 5.00 of 42.50 carries 0.29 of the 2.50 discount.
    EXPECT_EQ(text(dialog, QStringLiteral("return-subtotal")), QStringLiteral("5.00 SAR"));
    EXPECT_TRUE(child<QWidget>(dialog, QStringLiteral("return-discount"))->isVisible());
    EXPECT_EQ(text(dialog, QStringLiteral("return-discount")), QStringLiteral("-0.29 SAR"));
    // The refund is the subtotal less the rounded share: 5.00 - 0.29. The share is measured
    // against the whole sale of 42.50, including the unit returned before; against the 32.50 still
    // left it would be 0.38.
    EXPECT_EQ(text(dialog, QStringLiteral("return-total")), QStringLiteral("4.71 SAR"));
    // Stepping back to zero empties the selection, so confirm is disabled and the discount row
    // hides again.
    QTest::mouseClick(child(dialog, QStringLiteral("return-line-remove-1")), Qt::LeftButton);
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("return-discount"))->isVisible());

    QTest::mouseClick(child(dialog, QStringLiteral("return-select-all")), Qt::LeftButton);
    EXPECT_EQ(dialog->quantities(), (ReturnSelection{{0, 1.0}, {1, 1.0}, {2, 3.0}, {3, 2.5}}));
    EXPECT_TRUE(confirm->isEnabled());
    // Every line now shows its refund: with room to spare the dialog grows to show them all,
    // rather than keeping its height and scrolling the lines.
    drainEvents();
    auto *lines = child<QScrollArea>(dialog, QStringLiteral("return-lines-scroll"));
    EXPECT_FALSE(lines->verticalScrollBar()->isVisible());
    EXPECT_TRUE(child<QWidget>(dialog, QStringLiteral("return-line-refund-3"))->isVisible());

    // Without a sale discount there is no discount row.
    auto *plain = open(fourLineSale(false, std::nullopt));
    QTest::mouseClick(child(plain, QStringLiteral("return-line-add-0")), Qt::LeftButton);
    EXPECT_FALSE(child<QWidget>(plain, QStringLiteral("return-discount"))->isVisible());
    EXPECT_EQ(text(plain, QStringLiteral("return-total")), QStringLiteral("10.00 SAR"));
}

TEST_F(ReturnDialog, ARefusedOrFailedSubmitKeepsTheDialogOpenWithItsChoice)
{
    // The caller's answer waits until the test lets it go.
    bool release = false;
    bool fail = false;
    int calls = 0;
    auto *dialog = open(fourLineSale(), [&](ReturnSelection chosen) -> QCoro::Task<bool> {
        ++calls;
        submitted.push_back(chosen);
        // Waits in short delays so the event loop keeps running and the test can inspect the
        // dialog while the submit is pending.
        while (!release)
            co_await Clock::system().delay(5);
        // Thrown after the wait, so the failure reaches the dialog asynchronously, just as a
        // refusal does.
        if (fail)
            throw std::runtime_error("store failed");
        co_return answer;
    });
    // Turns null if the dialog is deleted, which closing it would cause. The check after each pass
    // tests the guard before touching the dialog.
    QPointer<ReturnLinesDialog> guard(dialog);
    // The first pass is refused through answer, which is still false; the second one throws.
    for (const bool throws : {false, true}) {
        release = false;
        fail = throws;
        QTest::mouseClick(child(dialog, QStringLiteral("return-line-add-2")), Qt::LeftButton);
        QTest::mouseClick(child(dialog, QStringLiteral("return-confirm")), Qt::LeftButton);
        ASSERT_TRUE(dialog->isSubmitting());
        for (const char *name : {"return-confirm", "return-cancel", "return-close", "return-select-all",
                                 "return-line-add-2", "return-line-remove-2"})
            EXPECT_FALSE(child(dialog, QString::fromLatin1(name))->isEnabled()) << name;
        EXPECT_TRUE(child<QWidget>(dialog, QStringLiteral("return-spinner"))->isVisible());
        // Closing and a second confirm are ignored meanwhile.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Called directly because a disabled button would not pass a click on. It must not start a
        // second submit, which the count of calls confirms at the end.
        dialog->submit();
        release = true;
        ASSERT_TRUE(spinUntil([&] { return !dialog->isSubmitting(); }));
        ASSERT_TRUE(guard && dialog->isVisible());
        EXPECT_TRUE(child(dialog, QStringLiteral("return-confirm"))->isEnabled());
        EXPECT_TRUE(child(dialog, QStringLiteral("return-cancel"))->isEnabled());
        EXPECT_FALSE(child<QWidget>(dialog, QStringLiteral("return-spinner"))->isVisible());
    }
    // One call for each pass, although each pass also tried a second submit.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(submitted.back(), (ReturnSelection{{0, 0.0}, {1, 0.0}, {2, 2.0}, {3, 0.0}}));

    // A saved return closes the dialog as accepted.
    answer = true;
    release = true;
    fail = false;
    // Neither Rejected (0) nor Accepted (1), so it shows that the dialog has not finished yet. The
    // result is kept in a local because the dialog deletes itself on closing.
    int result = -1;
    QObject::connect(dialog, &QDialog::finished, [&result](int r) { result = r; });
    QTest::mouseClick(child(dialog, QStringLiteral("return-confirm")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return result != -1; }));
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(ReturnDialog, TheCancelButtonAnswersFalse)
{
    bool answered = false;
    // Starts as true so that the final false can only have come from ask().
    bool saved = true;
    // The coroutine reaches its captures through this lambda object, so it is kept in a named
    // variable that outlives the wait.
    auto run = [&]() -> QCoro::Task<> {
        saved = co_await ReturnLinesDialog::ask(fourLineSale(), {}, QString(), {}, window.get());
        answered = true;
    };
    auto task = run();
    // ask() creates the dialog itself, so the test has to find it by object name.
    auto *dialog = waitForDialog(QStringLiteral("return-lines-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, QStringLiteral("return-total")), QStringLiteral("0.00")) << "no currency, no blank";
    clickButton(dialog, QStringLiteral("return-cancel"));
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(saved);
}

TEST_F(ReturnDialog, NarrowTilesPutTheSteppersBelowTheTexts)
{
    for (const auto &[width, beside] : {std::pair{1200, true}, std::pair{470, false}}) {
        window->resize(width, 800);
        auto *dialog = open(fourLineSale());
        drainEvents();
        auto *tile = child<QWidget>(dialog, QStringLiteral("return-line-0"));
        auto *controls = child(dialog, QStringLiteral("return-line-add-0"))->parentWidget();
        EXPECT_LE(dialog->panel()->width(), ReturnLinesDialog::kMaxWidth);
        // The layout depends on the width of the tile, not of the window, so this first confirms
        // that each window size lands on the intended side of the threshold.
        EXPECT_EQ(tile->width() >= ReturnLinesDialog::kWideTile, beside) << tile->width();
        const QRect details = child<QWidget>(dialog, QStringLiteral("return-line-details-0"))->geometry();
        // Beside means the steppers start above the bottom edge of the details text; below means
        // they start at that edge or further down.
        if (beside)
            EXPECT_LT(controls->geometry().top(), details.bottom()) << width;
        else
            EXPECT_GE(controls->geometry().top(), details.bottom()) << width;
        // Closes this dialog before the window is resized for the next width.
        dialog->reject();
        drainEvents();
    }
}

} // namespace
} // namespace quillomar::test
