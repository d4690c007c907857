/*
 * Holds the values of one expense form, checks them, and turns them into a stored request. onInit
 * fills the choice lists from the repositories; after that the values change through the
 * observables and setters, and changed() or datesChanged() tells the view to redraw. Saving runs
 * from createExpense through validateInputs and buildRequest to the repository, and a success
 * closes the attached dialog and resets the form, while a failure leaves the values in place with
 * an error text. Saving and date picking suspend as coroutines, so the code after a wait first
 * checks that the controller still exists.
 */
#include "features/expenses/presentation/expense_dialog_controller.h"

#include "features/business_locations/business_locations.h"
#include "features/core/core.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/expenses/data/repository/expense_repository.h"
#include "features/form_fields/form_fields.h"
#include "features/payment_account/payment_account.h"
#include "features/tax/tax.h"
#include "localization/localization_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "utils/backend_value.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"
#include "widgets/alert_dialog.h"
#include "widgets/date_picker.h"

#include <QDialog>
#include <QTimeEdit>

#include <exception>
#include <stdexcept>

namespace quillomar {

namespace {

// An amount field starts as "0", so that text counts as untouched, as do blanks. The comparison is
// textual: "0.00" counts as input.
bool meaningful(const QString &text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed != QStringLiteral("0");
}

// Gives nothing both for a branch without an id and for an id that parseWholeNumber rejects, so
// callers need a single test.
std::optional<std::int64_t> branchNumber(const BusinessLocation &branch)
{
    return branch.id ? parseWholeNumber(*branch.id) : std::nullopt;
}

} // namespace

ExpenseDialogController::ExpenseDialogController(BranchSource branches, std::shared_ptr<BaseExpenseRepository> expenses,
                                                 std::shared_ptr<BasePaymentAccountRepo> paymentAccounts,
                                                 MicrosClock clock, QObject *parent)
    : LifecycleController(parent),
      branches_(std::move(branches)),
      expenses_(std::move(expenses)),
      paymentAccountRepo_(std::move(paymentAccounts)),
      clock_(std::move(clock))
{
    // The fallback multiplies milliseconds by 1000: the unit is microseconds, but the steps are
    // whole milliseconds.
    if (!clock_)
        clock_ = [] { return Clock::current().now().toMSecsSinceEpoch() * 1000; };
    const QDateTime now = Clock::current().now().toLocalTime();
    setTransactionDate(now);
    setPaymentDate(now);
    // The generic parameter lets one lambda serve observables of different value types. It
    // captures this, and the subscriptions are kept in watches_ until onClose clears them.
    const auto emitChanged = [this](const auto &) { Q_EMIT changed(); };
    watches_.push_back(amount.subscribe(emitChanged));
    watches_.push_back(expenseAmount.subscribe(emitChanged));
    watches_.push_back(errorText.subscribe(emitChanged));
    watches_.push_back(isSaving.subscribe(emitChanged));
}

ExpenseDialogController::~ExpenseDialogController() = default;

QString ExpenseDialogController::dateFieldText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void ExpenseDialogController::onInit()
{
    LifecycleController::onInit();
    const auto taxRepository = ServiceRegistry::instance().tryFind<TaxRepository>();
    // A missing tax repository is treated like a failed read: both end in an empty tax list, and
    // the form still opens.
    const auto taxList = taxRepository ? taxRepository->getTaxes() : Outcome<TaxRepository::Taxes>::failure(nullptr);
    taxes.set(taxList ? taxList.value() : TaxRepository::Taxes{});
    // Emptied before reading, so that a missing repository or a failed read leaves no choices from
    // an earlier run.
    categories.set({});
    businessUsers.set({});
    if (expenses_) {
        if (auto read = expenses_->getExpenseCategory())
            categories.set(read.takeValue());
        if (auto read = expenses_->getBusinessUsers())
            businessUsers.set(read.takeValue());
    }
    if (paymentAccountRepo_) {
        if (auto read = paymentAccountRepo_->getPaymentAccounts())
            paymentAccounts.set(read.takeValue());
    }
    // With one usable branch there is nothing to choose, so it is filled in; with none or several
    // the choice stays with the user.
    preselectSingleBranch();
}

void ExpenseDialogController::onClose()
{
    // Dropping the subscriptions first means that later changes to the amounts, the error or the
    // saving flag no longer emit changed().
    watches_.clear();
    dialog_ = nullptr;
    form_ = nullptr;
    LifecycleController::onClose();
}

void ExpenseDialogController::preselectSingleBranch()
{
    const auto ids = businessLocations();
    if (ids.size() == 1 && businessLocation() != ids.front())
        businessLocation.set(ids.front());
}

// The moment and its text are set together before the signal, so a listener reads a matching pair.
void ExpenseDialogController::setTransactionDate(const QDateTime &moment)
{
    transactionDate_ = moment;
    transactionDateText.set(dateFieldText(moment));
    Q_EMIT datesChanged();
}

void ExpenseDialogController::setPaymentDate(const QDateTime &moment)
{
    paymentDate_ = moment;
    paymentDateText.set(dateFieldText(moment));
    Q_EMIT datesChanged();
}

void ExpenseDialogController::attachDialog(QDialog *dialog, QWidget *form)
{
    dialog_ = dialog;
    form_ = form;
}

std::vector<QString> ExpenseDialogController::businessLocations() const
{
    std::vector<QString> ids;
    if (!branches_)
        return ids;
    // The source is asked again on each call, so the result follows the current branches. Those
    // without a whole-number id are left out, because validateInputs would refuse them.
    for (const auto &branch : branches_()) {
        if (branch && branchNumber(*branch))
            ids.push_back(*branch->id);
    }
    return ids;
}

// Compares the id as text and doesn't require a number; validateInputs makes that check itself.
// Null means no source or no match.
ExpenseDialogController::BranchPtr ExpenseDialogController::branchWithId(const QString &id) const
{
    if (!branches_)
        return nullptr;
    for (const auto &branch : branches_()) {
        if (branch && branch->id && *branch->id == id)
            return branch;
    }
    return nullptr;
}

QString ExpenseDialogController::businessLocationName(const QString &id) const
{
    const auto branch = branchWithId(id);
    return branch && branch->name ? *branch->name : QString();
}

// With a total of 100 and 30 paid this gives 70; an unreadable paid text counts as 0 and gives
// 100. It turns negative when more than the total is typed, which isValidPayment refuses.
Money ExpenseDialogController::paymentDue() const
{
    return typedMoney(amount()).value_or(Money()) - typedMoney(expenseAmount()).value_or(Money());
}

bool ExpenseDialogController::isValidTotal(const QString &total)
{
    const std::optional<Money> amount = typedMoney(total);
    return amount && *amount > Money();
}

// Both ends are allowed: for a total of 50, payments of 0 and 50 pass and 50.01 fails. An
// unreadable text on either side fails, unlike in paymentDue, where it counts as 0.
bool ExpenseDialogController::isValidPayment(const QString &paid, const QString &total)
{
    const std::optional<Money> payment = typedMoney(paid);
    const std::optional<Money> whole = typedMoney(total);
    return payment && whole && *payment >= Money() && *payment <= *whole;
}

// The branch, the dates and the payment method are not counted, since they hold values without the
// user typing anything. A chosen category, person, tax or account is enough to count.
bool ExpenseDialogController::hasUnsavedInput() const
{
    for (const QString *text : {&referenceNo, &amount(), &expenseAmount(), &expenseAddNote(), &paymentNote()}) {
        if (meaningful(*text))
            return true;
    }
    return expenseCategory() || expenseFor() || selectedTax() || expensePaymentAccount();
}

// The order decides which message appears when several checks fail. buildRequest dereferences the
// branch, the category, the person and both amounts on the strength of these checks, so removing
// one here needs a matching guard there.
std::optional<QString> ExpenseDialogController::validateInputs() const
{
    const auto branch = branchWithId(businessLocation());
    if (!branch || !branchNumber(*branch))
        return translate(QStringLiteral("expense_location_required"));
    if (!expenseCategory())
        return translate(QStringLiteral("expense_category_required"));
    if (!expenseFor())
        return translate(QStringLiteral("expense_person_required"));
    if (!isValidTotal(amount()))
        return translate(QStringLiteral("expense_total_invalid"));
    if (!isValidPayment(expenseAmount(), amount()))
        return translate(QStringLiteral("expense_payment_invalid"));
    return std::nullopt;
}

std::int64_t ExpenseDialogController::_nextLocalId()
{
    return expenses_->nextLocalId(clock_());
}

std::shared_ptr<ExpenseRequest> ExpenseDialogController::buildRequest()
{
    // Checked again here although createExpense has done so, because this method is public and the
    // dereferences below need it.
    if (const auto message = validateInputs())
        throw std::invalid_argument(message->toStdString());
    const auto location = branchNumber(*branchWithId(businessLocation()));
    const Money paid = *typedMoney(expenseAmount());
    const Money total = *typedMoney(amount());

    auto expense = std::make_shared<ExpenseRequest>();
    expense->id = _nextLocalId();
    ExpenseRequest::Payments lines;
    // A payment of 0 produces no line at all, so an unpaid expense carries an empty payment list.
    if (paid != Money()) {
        // The payment line keeps its amount as the shortest decimal that spells it ("12.0",
        // "2.55"), the text it has always been stored and sent with.
        auto line = std::make_shared<PaymentLine>(paid.text(1, Money::kPlaces, false),
                                                  paymentMethodName(expensePaymentMethod()),
                                                  storedDateTimeText(paymentDate_, StoredDateTimeForm::Seconds));
        if (const auto &account = expensePaymentAccount())
            line->accountId = account->id;
        line->note = paymentNote().trimmed();
        lines.push_back(std::move(line));
    }
    expense->locationId = location;
    expense->finalTotal = total;
    expense->transactionDate = storedDateTimeText(transactionDate_, StoredDateTimeForm::Seconds);
    if (const auto &tax = selectedTax())
        expense->taxId = tax->id;
    expense->expenseFor = expenseFor()->id;
    expense->additionalNotes = expenseAddNote().trimmed();
    expense->payment = std::move(lines);
    expense->expenseCategoryId = expenseCategory()->id;
    expense->refNo = referenceNo.trimmed();
    expense->synced = false;
    return expense;
}

QCoro::Task<> ExpenseDialogController::createExpense()
{
    // The flag is set further down before the first suspension, so a second call during a save
    // ends here.
    if (isSaving())
        co_return;
    // With a visible form the fields show their own errors, so the general error text is cleared.
    // Without one, validateInputs below is the sole check.
    if (form_ && form_->isVisible() && !validateFormAndFocusFirstError(form_)) {
        errorText.set(QString());
        co_return;
    }
    // Runs after the field check too, and its result also clears an old error when the form is in
    // order.
    const auto message = validateInputs();
    errorText.set(message.value_or(QString()));
    if (message)
        co_return;

    // The controller may be destroyed while the repository works. The guarded pointer reveals
    // that, and the local shared pointer keeps the repository alive until the call has finished.
    QPointer<ExpenseDialogController> self(this);
    const auto repository = expenses_;
    isSaving.set(true);
    bool saved = false;
    try {
        const auto expense = buildRequest();
        const auto outcome = co_await repository->createExpense(expense);
        if (!self)
            co_return;
        if (outcome) {
            // Listeners hear of the new expense before the dialog closes and before the form is
            // reset.
            EventBusDispatcher::fire(pos_event::OnCreateExpense{});
            if (dialog_ && dialog_->isVisible())
                dialog_->accept();
            saved = true;
        } else {
            // The dialog stays open and the input is kept, so the user can try again.
            errorText.set(outcome.errorMessage());
        }
    } catch (...) {
        if (!self)
            co_return;
        // Whatever buildRequest or the repository throws is shown as this one key; the exception's
        // own text is not used.
        errorText.set(QStringLiteral("expense_save_failed"));
    }
    isSaving.set(false);
    if (saved)
        resetExpense();
}

// Starts the form afresh but keeps the chosen branch. The amounts become empty here, not "0" as at
// construction; hasUnsavedInput treats both as untouched.
void ExpenseDialogController::resetExpense()
{
    expenseFor.set(nullptr);
    expenseAmount.set(QString());
    expenseAddNote.set(QString());
    paymentNote.set(QString());
    referenceNo.clear();
    setTransactionDate(Clock::current().now().toLocalTime());
    // Reuses the moment just set, so both dates are equal and not two slightly different readings
    // of the clock.
    setPaymentDate(transactionDate_);
    amount.set(QString());
    selectedTax.set(nullptr);
    errorText.set(QString());
    expensePaymentMethod.set(PaymentMethods::cash);
    expenseCategory.set(nullptr);
    expensePaymentAccount.set(nullptr);
}

QCoro::Task<> ExpenseDialogController::selectDate(QWidget *context, bool payment)
{
    // One pick at a time: a second tap while the pickers are open does nothing.
    if (isSaving() || picking_)
        co_return;
    picking_ = true;
    QPointer<ExpenseDialogController> self(this);
    // The exception is held back until the flag is cleared; otherwise a failed pick would block
    // later ones.
    std::exception_ptr failure;
    try {
        co_await pickDate(context, payment);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        picking_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ExpenseDialogController::pickDate(QWidget *context, bool payment)
{
    // Both the controller and the context widget can vanish while a picker is open, so both are
    // watched.
    QPointer<ExpenseDialogController> self(this);
    QPointer<QWidget> screen(context);
    const QDateTime current = payment ? paymentDate_ : transactionDate_;

    auto *dateDialog = new DatePicker(
        PickerNames::after(QStringLiteral("expense-date-picker"), QStringLiteral("expense-date-calendar")),
        QDate(1900, 1, 1), QDate(2100, 12, 31), current.date(), context);
    dateDialog->setDismissible(false);
    QPointer<DatePicker> pickedDate(dateDialog);
    // The picker lives until execDialog deletes it after it closed: read the choice as it closes.
    QDate date;
    // The handler writes to a local of the coroutine, which stays in its frame while execDialog is
    // awaited.
    QObject::connect(dateDialog, &QDialog::accepted, [&date, pickedDate] {
        if (pickedDate)
            date = pickedDate->selectedDate();
    });
    const int dateAnswer = co_await execDialog(dateDialog);
    // The second picker is opened over the same widget, so it must still exist and be visible.
    // Leaving here keeps the old date.
    if (!self || !screen || !screen->isVisible() || dateAnswer != QDialog::Accepted || !date.isValid())
        co_return;

    // Offers the hour and minute of the current value, without its seconds.
    auto *timeEdit = new QTimeEdit(QTime(current.time().hour(), current.time().minute()));
    timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    OverlayDialog *timeDialog = new PickerDialog(
        PickerNames::after(QStringLiteral("expense-time-picker"), QStringLiteral("expense-time-edit")), timeEdit, screen);
    timeDialog->setDismissible(false);
    QPointer<QTimeEdit> pickedTime(timeEdit);
    QTime time;
    QObject::connect(timeDialog, &QDialog::accepted, [&time, pickedTime] {
        if (pickedTime)
            time = pickedTime->time();
    });
    const int timeAnswer = co_await execDialog(timeDialog);
    if (!self || timeAnswer != QDialog::Accepted || !time.isValid())
        co_return;
    // The two answers are joined with seconds at 0: 5 March and 14:07 give 5 March 14:07:00.
    // Nothing is stored before this point, so cancelling the time also discards the picked day.
    const QDateTime picked(date, QTime(time.hour(), time.minute(), 0));
    if (payment)
        setPaymentDate(picked);
    else
        setTransactionDate(picked);
}

} // namespace quillomar
