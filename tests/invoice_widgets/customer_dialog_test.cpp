/*
 * Drives the add and edit customer dialog from opening to its answer, with an in-memory repository
 * in place of real storage. A detached coroutine opens the dialog and stores its answer in the
 * fixture, so an empty answer means the dialog is still open. The tests type and click in the real
 * fields, then look at the field errors, the posted events and what reached the repository. A
 * plain test without widgets covers the phone, kind, name and credit limit rules directly on the
 * controller.
 */
#include "customer_fakes.h"
#include "invoice_widget_fixture.h"

#include "features/form_fields/base_form.h"
#include "features/form_fields/dropdown_form.h"
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/home_left_view/presentation/customer/add_customer_dialog.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/detached_task.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace quillomar::test {
namespace {

// Parameters by value: the coroutine outlives the statement that starts it.
QCoro::Task<> keepAnswer(std::optional<bool> &answer, QWidget *context, std::optional<CustomerModel> customer)
{
    // The answer is a reference and is written when the dialog closes, so it must live until then;
    // the fixture member does. It stays empty while the dialog is open.
    answer = co_await openAddCustomerDialog(context, std::move(customer));
}

class CustomerDialogTest : public InvoiceWidgetTest {
protected:
    void SetUp() override
    {
        InvoiceWidgetTest::SetUp();
        // The factory below reads this member through this when the controller is first needed, so
        // the repository has to be set before a dialog opens.
        repository = std::make_shared<MemoryCustomerRepository>();
        ServiceRegistry::instance().lazyPut<AddCustomerController>(
            [this] { return std::make_shared<AddCustomerController>(repository); });
        // Events are kept as text, which lets the tests compare them with contains().
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &e) { events << toString(e); });
        window = makeWindow(1100, 800);
    }
    void TearDown() override
    {
        // The listener writes to this fixture, so it is cancelled before anything is torn down.
        // The window goes next, ahead of the base fixture.
        posted_.cancel();
        window.reset();
        InvoiceWidgetTest::TearDown();
    }

    // Opens the dialog as the picker does and keeps its answer.
    void open(std::optional<CustomerModel> customer = std::nullopt)
    {
        // Clears the answer of an earlier dialog; otherwise closed() would return at once for the
        // new one.
        answer.reset();
        startDetached(keepAnswer(answer, window.get(), customer));
        dialog = waitForDialog(QStringLiteral("add_customer_dialog"));
        // A failed ASSERT in a helper leaves the helper alone, not the test that called it.
        ASSERT_NE(dialog, nullptr);
        controller = ServiceRegistry::instance().existing<AddCustomerController>();
        ASSERT_NE(controller, nullptr);
    }
    QLineEdit *input(const char *key) { return dialog->findChild<QLineEdit *>(QString::fromLatin1(key)); }
    // The key with "-field" names the form wrapper, not the input inside it. An empty result means
    // the field shows no error, while "<no field>" means it was not found, so the two cannot be
    // confused.
    std::optional<QString> fieldError(const char *key)
    {
        auto *field = dialog->findChild<BaseForm *>(QString::fromLatin1(key) + QStringLiteral("-field"));
        return field ? field->errorText() : std::optional<QString>(QStringLiteral("<no field>"));
    }
    void chooseKind(int index)
    {
        // The cast is unchecked, so the name must belong to a dropdown. Index 1 is the supplier.
        static_cast<DropdownForm *>(dialog->findChild<BaseForm *>(QStringLiteral("customer_type-field")))->choose(index);
    }
    // Runs the event loop until the answer arrives or the wait ends. The answer may be
    // dereferenced only after this returned true.
    bool closed() { return spinUntil([this] { return answer.has_value(); }, 2000); }

    // Has an id, so saving is an update under "c1" and not a create. The middle name is left
    // absent, the phone is formatted and the limit is negative; the tests rely on each of these.
    static CustomerModel storedContact()
    {
        CustomerModel contact;
        contact.modelUuid = QStringLiteral("c1");
        contact.firstName = QStringLiteral("Mona");
        contact.name = QStringLiteral("Mona");
        contact.type = QStringLiteral("customer");
        contact.mobile = QStringLiteral("+966 (50) 123-4567");
        contact.creditLimit = QStringLiteral("-5");
        return contact;
    }

    std::shared_ptr<MemoryCustomerRepository> repository;
    std::unique_ptr<QWidget> window;
    QDialog *dialog = nullptr;
    AddCustomerController *controller = nullptr;
    std::optional<bool> answer;
    QStringList events;

private:
    BusSubscription posted_;
};

TEST(AddCustomerChecksTest, PhoneNumbersNamesAndKinds)
{
    struct PhoneCase {
        std::optional<QString> text;
        std::optional<QString> key;
    };
    // Separators are ignored when digits are counted: the first number has 12 digits and the
    // second 9. Three digits are too few and 17 too many. Blank text counts as missing, and the
    // Arabic-Indic digits in the last row are refused here.
    const std::vector<PhoneCase> phones = {
        {QStringLiteral("+966 (50) 123-4567"), std::nullopt},
        {QStringLiteral("50.123.4567"), std::nullopt},
        {QStringLiteral("123"), QStringLiteral("invalid_phone_number")},
        {QStringLiteral("12345678901234567"), QStringLiteral("invalid_phone_number")},
        {QStringLiteral("   "), QStringLiteral("phone_number_required")},
        {std::nullopt, QStringLiteral("phone_number_required")},
        {QStringLiteral("\u0660\u0661\u0662\u0663\u0664"), QStringLiteral("invalid_phone_number")},
    };
    for (const auto &c : phones)
        EXPECT_EQ(AddCustomerController::_phoneError(c.text), c.key) << c.text.value_or(QStringLiteral("<none>")).toStdString();

    // No repository is needed because just the checks run; nothing is saved.
    AddCustomerController controller(nullptr);
    EXPECT_EQ(controller._typeError(QString()), QStringLiteral("customer_type_required"));
    // Kinds are matched with their exact case, so "Customer" is as bad as none.
    EXPECT_EQ(controller._typeError(QStringLiteral("Customer")), QStringLiteral("customer_type_required"));
    EXPECT_EQ(controller._typeError(QStringLiteral("supplier")), QStringLiteral("supplier_business_name_required"));
    controller.setCustomerBusinessType();
    controller.businessName.set(QString());
    controller.firstName.set(QStringLiteral("x"));
    // Kind and phone are made valid, so the missing business name is what is left to report. The
    // first name "x" does not stand in for it.
    controller.type.set(QStringLiteral("customer"));
    controller.mobile.set(QStringLiteral("0501234"));
    EXPECT_EQ(controller.validateInput(), QStringLiteral("customer_name_required")) << "a business is named by its business name";

    // Empty or unreadable text becomes "0", and 100.50 loses its trailing zero. "0.0" keeps its
    // form, which is also what a new controller starts with, so an untouched limit differs from an
    // emptied one.
    for (const auto &[typed, saved] : std::vector<std::pair<std::optional<QString>, QString>>{
             {QStringLiteral("100"), QStringLiteral("100")}, {QStringLiteral("100.50"), QStringLiteral("100.5")},
             {QString(), QStringLiteral("0")}, {QStringLiteral("abc"), QStringLiteral("0")},
             {QStringLiteral("0.0"), QStringLiteral("0.0")}})
        EXPECT_EQ(parseCreditLimit(typed).text(), saved) << typed.value_or(QString()).toStdString();
    EXPECT_EQ(AddCustomerController(nullptr).creditLimit().text(), QStringLiteral("0.0"));
}

TEST_F(CustomerDialogTest, ClosesAtOnceWhenCleanAndAsksWhenChanged)
{
    open(storedContact());
    QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("customer_close")), Qt::LeftButton);
    ASSERT_TRUE(closed()) << "no change: closes at once";
    EXPECT_FALSE(*answer);

    open(storedContact());
    // Typing and deleting one letter gives "Mona" again. The dialog compares values and does not
    // remember that a key was pressed, so Escape closes it without a question.
    QLineEdit *first = input("customer_first_name");
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("x"));
    QTest::keyClick(first, Qt::Key_Backspace);
    QTest::keyClick(first, Qt::Key_Escape);
    ASSERT_TRUE(closed()) << "changed back: clean again";

    open(storedContact());
    // The stored contact has no middle name. Typing and deleting leaves an empty text in its
    // place, which counts as a change.
    QLineEdit *middle = input("customer_middle_name");
    middle->setFocus();
    QTest::keyClicks(middle, QStringLiteral("x"));
    QTest::keyClick(middle, Qt::Key_Backspace);
    EXPECT_TRUE(controller->isDirty()) << "an empty middle name is not an absent one";
    clickButton(dialog, QStringLiteral("customer_cancel"));
    QDialog *question = waitForDialog(QStringLiteral("customer_discard_dialog"));
    ASSERT_NE(question, nullptr);
    clickButton(question, QStringLiteral("customer_keep_editing"));
    drainEvents();
    // Keeping on editing returns to the same dialog with its fields as they were, and no answer is
    // given yet.
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(input("customer_middle_name")->text(), QString());
    // Escape takes the same path as the cancel button and asks again.
    QTest::keyClick(input("customer_middle_name"), Qt::Key_Escape);
    question = waitForDialog(QStringLiteral("customer_discard_dialog"));
    ASSERT_NE(question, nullptr);
    clickButton(question, QStringLiteral("customer_discard"));
    ASSERT_TRUE(closed());
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(repository->updated.empty());
}

TEST_F(CustomerDialogTest, FieldValidatorsShowTheirMessagesAndFocusTheFirst)
{
    open();
    // Saves an empty form, so three fields complain together and the topmost gets the focus.
    clickButton(dialog, QStringLiteral("customer_save"));
    drainEvents();
    EXPECT_EQ(fieldError("customer_type"), translate(QStringLiteral("customer_type_required")));
    EXPECT_EQ(fieldError("customer_first_name"), translate(QStringLiteral("customer_name_required")));
    EXPECT_EQ(fieldError("customer_phone_number"), translate(QStringLiteral("phone_number_required")));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("customer_type"))
        << "the first invalid field in reading order";
    EXPECT_TRUE(repository->created.empty());
    EXPECT_TRUE(events.isEmpty()) << "nothing is posted for field errors";

    chooseKind(1); // supplier, as an individual without a business name
    EXPECT_EQ(fieldError("customer_type"), translate(QStringLiteral("supplier_business_name_required")));
    // The business name field is looked up after switching to business.
    clickButton(dialog, QStringLiteral("customer_business"));
    drainEvents();
    QLineEdit *business = input("customer_business_name");
    ASSERT_NE(business, nullptr);
    QTest::keyClicks(business, QStringLiteral("Acme"));
    // The hyphen is dropped and the Arabic-Indic five arrives as a plain 5, so eight digits
    // remain.
    typeText(input("customer_phone_number"), QStringLiteral("050-1234\u0665"));
    EXPECT_EQ(input("customer_phone_number")->text(), QStringLiteral("05012345")) << "digits only in the phone field";
    clickButton(dialog, QStringLiteral("customer_save"));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(*answer);
    ASSERT_EQ(repository->created.size(), 1u);
    const CustomerModel &saved = repository->created.front();
    // For a business the one typed name fills both the first name and the supplier business name.
    EXPECT_EQ(saved.firstName, QStringLiteral("Acme"));
    EXPECT_EQ(saved.supplierBusinessName, QStringLiteral("Acme"));
    EXPECT_EQ(saved.type, QStringLiteral("supplier"));
    EXPECT_EQ(saved.creditLimit, QStringLiteral("0.0")) << "an untouched limit";
    drainEvents();
    EXPECT_TRUE(events.contains(toString(PosEventState(pos_event::OnCustomerCreated{}))));
}

TEST_F(CustomerDialogTest, ANegativeStoredLimitIsRefusedUntilChangedAndThePhoneIsSavedAsDigits)
{
    open(storedContact());
    // The fields pass, but the stored limit of -5 is refused by the save itself. That refusal is
    // posted as an event instead of being shown at a field, and the dialog stays open.
    clickButton(dialog, QStringLiteral("customer_save"));
    drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(events.contains(toString(PosEventState(pos_event::OnError{PosError(pos_error::Message{QStringLiteral("invalid_credit_limit"), {}})}))));
    EXPECT_TRUE(repository->updated.empty());

    QLineEdit *limit = input("customer_credit_limit");
    // Emptying the field replaces -5 with a valid limit, saved as "0".
    limit->selectAll();
    QTest::keyClick(limit, Qt::Key_Backspace);
    QLineEdit *phone = input("customer_phone_number");
    phone->setFocus();
    // Moves the cursor to the end without selecting, so the 8 is appended and does not replace the
    // text.
    phone->end(false);
    QTest::keyClicks(phone, QStringLiteral("8"));
    EXPECT_EQ(phone->text(), QStringLiteral("966501234567") + QStringLiteral("8"))
        << "the first keystroke filters the whole stored text";
    // Takes the 8 away again, leaving the twelve digits of the stored number without plus sign,
    // spaces, brackets or hyphen.
    QTest::keyClick(phone, Qt::Key_Backspace);
    clickButton(dialog, QStringLiteral("customer_save"));
    ASSERT_TRUE(closed());
    ASSERT_EQ(repository->updated.size(), 1u);
    EXPECT_EQ(repository->updated.front().first, QStringLiteral("c1"));
    EXPECT_EQ(repository->updated.front().second.mobile, QStringLiteral("966501234567"));
    EXPECT_EQ(repository->updated.front().second.creditLimit, QStringLiteral("0")) << "an emptied limit";
}

TEST_F(CustomerDialogTest, WhileSavingNothingClosesItAndASecondSaveIsRefused)
{
    // Set before the save starts, so the save stays pending until released is set and the dialog
    // can be examined in between.
    repository->holdSaves = true;
    open();
    chooseKind(0);
    QTest::keyClicks(input("customer_first_name"), QStringLiteral("Ali"));
    QTest::keyClicks(input("customer_phone_number"), QStringLiteral("0501234"));
    clickButton(dialog, QStringLiteral("customer_save"));
    ASSERT_TRUE(spinUntil([this] { return controller->isSaving(); }));
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("customer_save"))->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("customer_cancel"))->isEnabled());
    // Returns at once with false although the first save is still held; it does not queue behind
    // it.
    EXPECT_FALSE(runTask(controller->saveCustomer())) << "a second save is refused";
    QTest::keyClick(dialog, Qt::Key_Escape);
    drainEvents();
    EXPECT_TRUE(dialog->isVisible()) << "escape during a save does nothing";
    // The form has typed text, so Escape would normally ask about discarding. During a save even
    // that question must not appear.
    EXPECT_EQ(findDialog(QStringLiteral("customer_discard_dialog")), nullptr);
    // Lets the held save finish. One created customer shows that the refused save never reached
    // the repository.
    repository->released = true;
    ASSERT_TRUE(closed());
    EXPECT_TRUE(*answer);
    EXPECT_EQ(repository->created.size(), 1u);
}

} // namespace
} // namespace quillomar::test
