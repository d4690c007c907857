/*
 * Drives the customer picker with real key and mouse events and checks what it searches,
 * highlights, selects and shows. The fixture places a CustomerRow in a window and wires its
 * callbacks to the customer controller, noting the searched texts on the way. Time comes from a
 * fake clock, so the search delay passes only when a test advances it. A test sets up its contacts
 * or controllers first, then calls make, then sends input to the field.
 */
#include "customer_fakes.h"
#include "panel_fixture.h"

#include "features/form_fields/dropdown_form.h"
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/home_left_view/presentation/customer/customer_picker.h"
#include "features/sell/domain/customer_account.h"
#include "runtime/clock.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace quillomar::test {
namespace {

// The row, picker and field are raw pointers into the window's widget tree, so they are valid only
// between make and the next reset of the window.
class PickerTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Installed before a picker exists, so that its search delay is measured on this clock.
        Clock::setCurrent(&clock);
        sara = contact(QStringLiteral("s"), QStringLiteral("Sara"), QStringLiteral("0501"));
        bob = contact(QStringLiteral("b"), QStringLiteral("Bob"), QStringLiteral("0502"));
        bea = contact(QStringLiteral("e"), QStringLiteral("Bea"));
        customers->contacts.set({sara, bob, bea});
        searches.clear();
    }
    void TearDown() override
    {
        // The row's callbacks capture this fixture and use its controller, so the widgets go
        // before the base class takes its services down.
        window.reset();
        PanelTest::TearDown();
        // The clock is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        Clock::setCurrent(nullptr);
    }

    // A picker whose callbacks reach the customer controller, at the given place in a window.
    void make(QRect place = QRect(20, 20, 400, 60), QSize screen = QSize(900, 700))
    {
        window = makeWindow(screen.width(), screen.height());
        // The window owns the row. The name Sara is only the text handed to the row; make selects
        // nobody in the controller, so a test that needs Sara as the real selection must select
        // her itself.
        row = new CustomerRow(
            [this](const QString &text) {
                searches << text;
                customers->onSearchForCustomer(text);
            },
            [this](CustomerPtr customer) { customers->selectContact(std::move(customer)); }, QStringLiteral("Sara"),
            window.get());
        row->setGeometry(place);
        row->show();
        picker = row->picker();
        field = picker->field();
        field->setFocus();
        drainEvents();
    }
    // Gives an empty string for a customer without a name, which the tests read as nobody chosen
    // yet.
    QString selectedName() const { return customers->customer()->name.value_or(QString()); }

    FakeClock clock;
    std::unique_ptr<QWidget> window;
    CustomerRow *row = nullptr;
    CustomerSelectionWidget *picker = nullptr;
    QLineEdit *field = nullptr;
    QStringList searches;
    std::shared_ptr<const CustomerModel> sara, bob, bea;
};

TEST_F(PickerTest, ArrowsOpenTheListAndMoveTheHighlightWithinIt)
{
    make();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_FALSE(picker->isOpen()) << "arrow up does nothing while closed";
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(picker->isOpen());
    // Opening by key searches for the empty text, although the field still reads Sara; otherwise
    // only Sara would be listed.
    EXPECT_EQ(searches, QStringList{QString()}) << "the full list";
    EXPECT_EQ(picker->highlightedIndex(), -1);
    // Starting from -1, the first move lands on 0. The ends hold instead of wrapping: up at 0
    // stays at 0, and down at 2, the last of three contacts, stays at 2. The final up leaves 1,
    // which is Bob.
    const std::vector<std::pair<Qt::Key, int>> moves = {{Qt::Key_Up, 0},   {Qt::Key_Up, 0},   {Qt::Key_Down, 1},
                                                        {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
    for (const auto &[key, index] : moves) {
        QTest::keyClick(field, key);
        EXPECT_EQ(picker->highlightedIndex(), index);
    }
    auto *highlighted = picker->results()->findChild<QFrame *>(QStringLiteral("customer-result-b"));
    ASSERT_NE(highlighted, nullptr);
    EXPECT_TRUE(highlighted->property("selected").toBool());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(selectedName(), QStringLiteral("Bob"));
    EXPECT_EQ(field->text(), QStringLiteral("Bob"));
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(PickerTest, TypingSearchesAtOnceThenAfter300MsOfQuietAndEnterFlushes)
{
    make();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("b"));
    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(searches, QStringList{QStringLiteral("b")}) << "the first letter searches at once";
    QTest::keyClicks(field, QStringLiteral("e"));
    // One millisecond short of the delay, so the next single step proves that the limit is exactly
    // 300.
    clock.advance(299);
    EXPECT_EQ(searches.size(), 1) << "still waiting";
    clock.advance(1);
    EXPECT_EQ(searches.last(), QStringLiteral("be"));

    QTest::keyClicks(field, QStringLiteral("a"));
    // Only 100 of the 300 milliseconds have passed, so the search for bea is still pending when
    // enter is pressed. Without the flush, enter would act on the results for be.
    clock.advance(100);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(searches.last(), QStringLiteral("bea")) << "enter searches the pending text first";
    EXPECT_EQ(selectedName(), QStringLiteral("Bea"));
    // Waits well past the delay. The searches stay at three, b, be and bea, so the flushed one is
    // not run a second time.
    clock.advance(1000);
    EXPECT_EQ(searches.size(), 3) << "the debounce was cancelled";
}

TEST_F(PickerTest, EnterWithoutAMatchAndHeldKeys)
{
    make();
    field->selectAll();
    // The first z is searched at once and the second is left pending; enter then flushes it, which
    // is why the filter holds zz further down.
    QTest::keyClicks(field, QStringLiteral("zz"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(picker->isOpen()) << "nothing to choose: the list stays open";
    // Empty although the field began with Sara, because that name was never selected in the
    // controller.
    EXPECT_EQ(selectedName(), QString());
    EXPECT_NE(picker->results()->findChild<QPushButton *>(QStringLiteral("customer-add-button")), nullptr);

    // A held escape cancels once; a held enter chooses once.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(field->text(), QStringLiteral("Sara")) << "escape restores the name";
    EXPECT_EQ(customers->filter()->searchText(), QStringLiteral("zz")) << "the filter stays until the next search";
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_Escape, QString(), Qt::NoModifier);
    // The last argument marks the event as an auto-repeat, which is what a held key sends;
    // keyClick would send a fresh press instead.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(picker->isOpen());
    QApplication::sendEvent(field, &repeat);
    EXPECT_TRUE(picker->isOpen()) << "a repeated enter does nothing";
}

TEST_F(PickerTest, TappingTheFieldShowsEveryoneAndSelectsItsText)
{
    make();
    QTest::mouseClick(field, Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(picker->isOpen());
    // The tap searches for the empty text and not for the name in the field, so the list is not
    // narrowed to Sara.
    EXPECT_EQ(searches, QStringList{QString()});
    EXPECT_EQ(field->selectedText(), QStringLiteral("Sara"));
    QTest::keyClicks(field, QStringLiteral("B"));
    EXPECT_EQ(field->text(), QStringLiteral("B")) << "the next key replaces the text";

    // A press inside the picker keeps the list; one elsewhere cancels.
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_TRUE(picker->isOpen());
    // The row covers 20 to 420 across and 20 to 80 down, so this point near the lower right corner
    // is well outside it. Cancelling also drops the typed B and brings the name back.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(850, 650));
    drainEvents();
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(field->text(), QStringLiteral("Sara"));
}

TEST_F(PickerTest, TheListOpensUpwardsWhenThereIsLittleRoomBelow)
{
    // The row spans 520 to 580 in a window 700 high, leaving 120 below and 520 above, so the list
    // has to go up.
    make(QRect(20, 520, 400, 60), QSize(900, 700));
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_TRUE(picker->results()->property("opensUpwards").toBool());
    EXPECT_EQ(picker->results()->property("heightLimit").toInt(), 360);
    // QRect::bottom is the last row of pixels inside the rectangle, hence the added 1. The list's
    // lower edge is then 512, a gap of 8 above the row at 520.
    EXPECT_EQ(picker->results()->geometry().bottom() + 1, 520 - 8);
    window.reset();
    make(QRect(20, 20, 400, 60), QSize(900, 700));
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_FALSE(picker->results()->property("opensUpwards").toBool());
    // Opening downwards keeps the same gap: the row ends at 80 and the list starts at 88.
    EXPECT_EQ(picker->results()->y(), 20 + 60 + 8);
}

TEST_F(PickerTest, TheDefaultCustomerHasNoEditButton)
{
    // The fourth argument is what takes the edit button away. The second contact has the walk-in
    // name but lacks that argument, and keeps its button, so the name alone does not decide.
    customers->contacts.set({contact(QStringLiteral("d"), QStringLiteral("Counter"), QString(), QStringLiteral("true")),
                             contact(QStringLiteral("w"), QStringLiteral("Walk-In Customer"))});
    make();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(picker->results()->findChild<QToolButton *>(QStringLiteral("edit-customer-d")), nullptr);
    EXPECT_NE(picker->results()->findChild<QToolButton *>(QStringLiteral("edit-customer-w")), nullptr);
}

TEST_F(PickerTest, AccountChipsShowPointsDueAndLimit)
{
    window = makeWindow(600, 200);
    // Contacts are shared as const, so a copy is made whose amounts can be set.
    auto owing = std::make_shared<CustomerModel>(*contact(QStringLiteral("o"), QStringLiteral("Omar")));
    owing->balanceDue = QStringLiteral("150");
    owing->creditLimit = QStringLiteral("100");
    owing->totalRp = QStringLiteral("30");
    CheckoutSettings rewards;
    rewards.enableRp = true;
    auto *chips = new CustomerAccountSummary(CustomerAccount(owing), rewards, window.get());
    auto *due = chips->findChild<QLabel *>(QStringLiteral("customer-due"));
    ASSERT_NE(due, nullptr);
    // The balance of 150 is above the limit of 100, which turns the due label into a warning.
    EXPECT_TRUE(due->property("warning").toBool());
    EXPECT_NE(chips->findChild<QLabel *>(QStringLiteral("customer-credit-limit")), nullptr);
    // The expected text is built from the same translation keys, so the test holds whatever the
    // wording is, and endsWith allows for something in front of it.
    EXPECT_TRUE(chips->findChild<QLabel *>(QStringLiteral("customer-points"))->text().endsWith(
        translateParams(QStringLiteral("customer_points"),
                        {{QStringLiteral("name"), translate(QStringLiteral("reward_points"))}, {QStringLiteral("points"), QStringLiteral("30")}})));

    // Paying off the balance removes the due label, and leaving out the reward settings removes
    // the points, even though the customer still has 30. The limit does not depend on either and
    // stays.
    owing->balanceDue = QStringLiteral("0");
    chips = new CustomerAccountSummary(CustomerAccount(owing), CheckoutSettings{}, window.get());
    EXPECT_EQ(chips->findChild<QLabel *>(QStringLiteral("customer-due")), nullptr);
    EXPECT_EQ(chips->findChild<QLabel *>(QStringLiteral("customer-points")), nullptr);
    EXPECT_NE(chips->findChild<QLabel *>(QStringLiteral("customer-credit-limit")), nullptr);

    auto walkIn = contact(QStringLiteral("w"), QStringLiteral("Walk-In Customer"));
    chips = new CustomerAccountSummary(CustomerAccount(walkIn), rewards, window.get());
    EXPECT_TRUE(chips->findChildren<QLabel *>().isEmpty()) << "nothing for the walk-in customer";
}

TEST_F(PickerTest, AnEditedCustomerBecomesTheSelection)
{
    auto repository = std::make_shared<MemoryCustomerRepository>();
    repository->stored = {sara, bob};
    // Takes the place of the fixture's controller, so that the selection and the dialog work on
    // one repository and a saved edit is found when the contacts are loaded again.
    customers = ServiceRegistry::instance().putPermanent<CustomerController>(std::make_shared<CustomerController>(repository));
    customers->selectContact(sara);
    // Registered as a factory: a controller is built when a dialog first asks for one, and again
    // after the earlier one has been dropped.
    ServiceRegistry::instance().lazyPut<AddCustomerController>(
        [repository] { return std::make_shared<AddCustomerController>(repository); });
    make();
    QTest::keyClick(field, Qt::Key_Down);
    QTest::mouseClick(picker->results()->findChild<QToolButton *>(QStringLiteral("edit-customer-b")), Qt::LeftButton);
    QDialog *dialog = waitForDialog(QStringLiteral("add_customer_dialog"));
    ASSERT_NE(dialog, nullptr);
    auto *first = dialog->findChild<QLineEdit *>(QStringLiteral("customer_first_name"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("Bob"));
    // Typed behind the existing text without selecting it, so Bob becomes Bobby.
    QTest::keyClicks(first, QStringLiteral("by"));
    auto *kind = dialog->findChild<QWidget *>(QStringLiteral("customer_type-field"));
    ASSERT_NE(kind, nullptr);
    // The cast is unchecked and relies on the object name belonging to a DropdownForm; the
    // assertion above covers only a missing widget.
    static_cast<DropdownForm *>(kind)->choose(0);
    clickButton(dialog, QStringLiteral("customer_save"));
    ASSERT_TRUE(spinUntil([&] { return findDialog(QStringLiteral("add_customer_dialog")) == nullptr; }));
    // The save runs as a coroutine, so the new selection is waited for. The fake repository copies
    // the first name into the name, which makes it Bobby.
    ASSERT_TRUE(spinUntil([&] { return selectedName() == QStringLiteral("Bobby"); }));
    EXPECT_EQ(field->text(), QStringLiteral("Bobby"));
    EXPECT_FALSE(ServiceRegistry::instance().isBuilt<AddCustomerController>()) << "the next dialog starts afresh";

    // A customer added from the empty result is stored but not selected.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Zed"));
    // Found without advancing the clock, because the first letter, Z, is searched at once and
    // already matches neither Sara nor Bobby.
    QPushButton *add = picker->results()->findChild<QPushButton *>(QStringLiteral("customer-add-button"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    dialog = waitForDialog(QStringLiteral("add_customer_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("customer_first_name"))->text(), QString()) << "a fresh form";
    static_cast<DropdownForm *>(dialog->findChild<QWidget *>(QStringLiteral("customer_type-field")))->choose(0);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("customer_first_name")), QStringLiteral("Zed"));
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("customer_phone_number")), QStringLiteral("0509999"));
    clickButton(dialog, QStringLiteral("customer_save"));
    ASSERT_TRUE(spinUntil([&] { return repository->created.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return findDialog(QStringLiteral("add_customer_dialog")) == nullptr; }));
    // Lets late reactions to the save run first; otherwise a selection that changed a moment later
    // would go unnoticed.
    drainEvents();
    EXPECT_EQ(selectedName(), QStringLiteral("Bobby"));
    EXPECT_EQ(field->text(), QStringLiteral("Bobby")) << "the field names the customer of the sale, not the search";
    // Sara, Bobby and Zed: the edit replaced Bob's entry in place, and only the new contact added
    // one.
    EXPECT_EQ(customers->contacts().size(), 3u) << "the contacts were reloaded";
}

} // namespace
} // namespace quillomar::test
