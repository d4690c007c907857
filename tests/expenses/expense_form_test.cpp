/*
 * Runs the expense form's controller without widgets against a real box database in a temporary
 * folder, with a fake clock and in-memory stores. The tests set the controller's fields, then
 * check the validation messages, the built request and its JSON, or the stored record. Local
 * numbers come from the clock, so several tests stop it, turn it back or reopen the database to
 * see that numbers still rise and no record is written over. A repository that refuses to save
 * covers the failing path.
 */
#include "backend/request_shapes.h"
#include "binding/box_table.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/user_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/expenses/data/repository/expense_repository.h"
#include "features/expenses/presentation/expense_dialog_controller.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/model/payment_line.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/tax/data/tax_model.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

using test::operator""_money;

using test::runTask;

// Makes a branch whose id is text. "4" can be used, while "x1" is not a number, and the controller
// neither offers nor accepts it.
std::shared_ptr<const BusinessLocation> branch(std::optional<QString> id, const QString &name)
{
    auto b = std::make_shared<BusinessLocation>();
    b->id = std::move(id);
    b->name = name;
    return b;
}

// The tests pass id 9 here; the other fields are filled with fixed values to make a complete
// record.
std::shared_ptr<const ExpenseCategory> category(std::int64_t id, const QString &name)
{
    auto c = std::make_shared<ExpenseCategory>();
    c->id = id;
    c->name = name;
    c->businessId = QStringLiteral("1");
    c->createdAt = c->updatedAt = QStringLiteral("2026-01-01");
    return c;
}

// The first name is fixed, so people made here differ by id alone.
std::shared_ptr<const UserModel> user(std::int64_t id)
{
    auto u = std::make_shared<UserModel>();
    u->id = id;
    u->firstName = QStringLiteral("Dana");
    return u;
}

// The id is what ends up in the payment line; the name is the same for each account.
std::shared_ptr<const PaymentAccount> account(std::int64_t id)
{
    auto a = std::make_shared<PaymentAccount>();
    a->id = id;
    a->name = QStringLiteral("Till");
    return a;
}

// A repository whose save fails as a box write would, counting its calls.
class RefusingExpenses : public BaseExpenseRepository {
public:
    Outcome<Categories> getExpenseCategory() const override { return Categories{}; }
    Outcome<Users> getBusinessUsers() const override { return Users{}; }
    QCoro::Task<Outcome<NoValue>> createExpense(std::shared_ptr<const ExpenseRequest>) override
    {
        // Counted before the failure is returned, so the number tells how often the controller got
        // as far as saving.
        ++saves;
        // The refusal comes back as a failed outcome and not as an exception; the controller has
        // to turn it into its error text.
        co_return Outcome<NoValue>::failure(businessFailure(QStringLiteral("disk full")));
    }
    std::int64_t nextLocalId(std::int64_t clockMicros) override { return clockMicros; }
    Outcome<NoValue> markExpenseSynced(const ExpenseRequest &) override { return NoValue{}; }
    int saves = 0;
};

// Each test gets its own folder, stores and clock. open() and restart() work on the same folder
// and protected store, which is how a test carries records from one run to the next.
class ExpenseForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a usable folder nothing below can work, so the set-up ends here.
        ASSERT_TRUE(dir_.isValid());
        LocalizationState::registerFresh();
        // Fixes the language, so that translate() in a test and in the controller look up the same
        // texts on any machine.
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        // The clock stays set globally as a pointer to a member, so TearDown has to take it back
        // before the fixture is destroyed.
        Clock::setCurrent(&clock_);
        open();
    }
    void TearDown() override
    {
        // Leftover events run first, while the services, the database and the fake clock they
        // might need are still there.
        test::drainEvents();
        ServiceRegistry::instance().reset();
        PosBoxManager::closeDatabase();
        Clock::setCurrent(nullptr);
    }

    // Waits until the database is open. Called a second time it gets the same path and the same
    // protected store, so the records written before can be read again.
    void open() { runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), store_)); }
    // A new run of the program over the same store: a fresh repository remembers nothing.
    void restart()
    {
        // The database is closed before it is opened again, and the repository is replaced last,
        // so that the new one starts without the last number the old one gave out.
        PosBoxManager::closeDatabase();
        open();
        repository_ = std::make_shared<ExpenseRepositoryImpl>();
    }

    // Returns a started controller. Without a repository it uses the fixture's, read at the time
    // of the call, so a controller made after restart() gets the new one.
    std::unique_ptr<ExpenseDialogController> controller(ExpenseDialogController::Branches branches,
                                                         std::shared_ptr<BaseExpenseRepository> repository = nullptr)
    {
        auto c = std::make_unique<ExpenseDialogController>(
            [branches] { return branches; }, repository ? repository : repository_,
            std::make_shared<PaymentAccountRepoImpl>());
        c->start();
        return c;
    }

    // A form that passes every check.
    static void fillValid(ExpenseDialogController &c)
    {
        // Uses branch 4, which the controller must have been given. The total is 10 and nothing is
        // paid, so a request built from this has no payment line until a test sets an amount.
        c.businessLocation.set(QStringLiteral("4"));
        c.expenseCategory.set(category(9, QStringLiteral("Rent")));
        c.expenseFor.set(user(3));
        c.amount.set(QStringLiteral("10"));
        c.expenseAmount.set(QStringLiteral("0"));
    }

    // Fetched anew at each call because restart() closes the database; a reference kept across it
    // would belong to the closed one.
    Box &expenses() const { return PosBoxManager::expensesBox(); }
    // The stored keys as text, in the order the box gives them.
    std::vector<QString> keys() const
    {
        std::vector<QString> out;
        for (const auto &key : expenses().keys())
            out.push_back(key.text());
        return out;
    }

    QTemporaryDir dir_;
    // Stands still unless a test moves it. The time 14:07:09 comes back in the expected
    // transaction date, and its milliseconds times 1000 give the first local number.
    FakeClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
    // Kept by the fixture and not by the database, so it is still there when restart() opens the
    // same files again.
    std::shared_ptr<InMemoryProtectedStore> store_ = test::newProtectedStore();
    std::shared_ptr<ExpenseRepositoryImpl> repository_ = std::make_shared<ExpenseRepositoryImpl>();
    // Two branches of which one has a usable id, so the controller chooses 4 by itself. Tests that
    // need an open choice pass their own list.
    const ExpenseDialogController::Branches branches_{branch(QStringLiteral("4"), QStringLiteral("Main")),
                                                      branch(QStringLiteral("x1"), QStringLiteral("Bad"))};
};

// Starts from an empty form and works through the checks: place, category, person, total, payment.
// As the steps build on one another, their order in the table cannot be changed freely.
TEST_F(ExpenseForm, ChecksRunInOrderAndNameTheFirstFailure)
{
    auto c = controller({branch(QStringLiteral("4"), QStringLiteral("Main")), branch(QStringLiteral("5"), QStringLiteral("Side")),
                         branch(QStringLiteral("x1"), QStringLiteral("Bad"))});
    ASSERT_EQ(c->businessLocation(), QString()) << "two usable branches: nothing chosen";
    // Each step mends the previous failure and leaves the next one.
    struct Step {
        std::function<void()> change;
        const char *expected;
    };
    // "abc" and "inf" are refused although the latter reads as a floating-point number. " 10 "
    // passes with its blanks, so the next message is about the payment: 10.01 is above the total,
    // -1 is below zero and an empty text is no amount. Exactly 10 and exactly 0 are the accepted
    // limits.
    const Step steps[] = {
        {[] {}, "expense_location_required"},
        {[&] { c->businessLocation.set(QStringLiteral("x1")); }, "expense_location_required"},
        {[&] { c->businessLocation.set(QStringLiteral("5")); }, "expense_category_required"},
        {[&] { c->expenseCategory.set(category(9, QStringLiteral("Rent"))); }, "expense_person_required"},
        {[&] { c->expenseFor.set(user(3)); }, "expense_total_invalid"},
        {[&] { c->amount.set(QStringLiteral("abc")); }, "expense_total_invalid"},
        {[&] { c->amount.set(QStringLiteral("inf")); }, "expense_total_invalid"},
        {[&] { c->amount.set(QStringLiteral(" 10 ")); c->expenseAmount.set(QStringLiteral("10.01")); }, "expense_payment_invalid"},
        {[&] { c->expenseAmount.set(QStringLiteral("-1")); }, "expense_payment_invalid"},
        {[&] { c->expenseAmount.set(QString()); }, "expense_payment_invalid"},
        {[&] { c->expenseAmount.set(QStringLiteral("10")); }, nullptr},
        // Amounts typed with Arabic-Indic digits and the Arabic decimal separator: 10.01, then 9.5.
        {[&] { c->expenseAmount.set(QString::fromUtf8("\u0661\u0660\u066B\u0660\u0661")); }, "expense_payment_invalid"},
        {[&] { c->expenseAmount.set(QString::fromUtf8("\u0669\u066B\u0665")); }, nullptr},
        {[&] { c->expenseAmount.set(QStringLiteral("0")); }, nullptr},
    };
    int row = 0;
    for (const auto &step : steps) {
        // Changes the shared form and does not reset it, so a failure at one step can carry over
        // into the ones after it.
        step.change();
        const auto message = c->validateInputs();
        if (step.expected)
            EXPECT_EQ(message, translate(QString::fromLatin1(step.expected))) << "step " << row;
        else
            EXPECT_EQ(message, std::nullopt) << "step " << row;
        ++row;
    }
    // The branch with id x1 is left out of the offered list, which is why choosing it above still
    // counted as no place.
    EXPECT_EQ(c->businessLocations(), (std::vector<QString>{QStringLiteral("4"), QStringLiteral("5")}));
}

// The amount still due is read from the typed texts as the checks read them: any digits, a bare
// leading point, and 0 for a text that is no amount.
TEST_F(ExpenseForm, PaymentDueReadsTheTypedAmountsAsTheChecksDo)
{
    // due is the total minus the payment, and it may be negative.
    struct Case {
        const char *total;
        const char *paid;
        Money due;
    };
    // "abc" counts as 0, so 0 - 0.1 gives -0.1, and an empty payment leaves .5 due in full. The
    // row in Arabic-Indic digits reads 12.5 - 2 = 10.5.
    const Case cases[] = {
        {"12.5", "15", -2.5_money},
        {"12.5", "2.55", 9.95_money},
        {".5", "", 0.5_money},
        {"\u0661\u0662\u066B\u0665", "\u0662", 10.5_money},
        {"abc", "0.1", -0.1_money},
        {"0.1", "0.2", -0.1_money},
    };
    // One controller serves all rows, since each row sets both texts that the result depends on.
    auto c = controller(branches_);
    for (const auto &testCase : cases) {
        c->amount.set(QString::fromUtf8(testCase.total));
        c->expenseAmount.set(QString::fromUtf8(testCase.paid));
        EXPECT_EQ(c->paymentDue(), testCase.due) << testCase.total << " - " << testCase.paid;
    }
}

TEST_F(ExpenseForm, OneUsableBranchIsChosenAtOpening)
{
    // The list has two branches, but x1 cannot be used, so one choice remains and start() makes
    // it.
    auto c = controller(branches_);
    EXPECT_EQ(c->businessLocation(), QStringLiteral("4"));
    EXPECT_EQ(c->businessLocationName(QStringLiteral("4")), QStringLiteral("Main"));
    EXPECT_FALSE(c->hasUnsavedInput()) << "the preselected branch and the initial 0 amounts are no input";
}

TEST_F(ExpenseForm, UnsavedInputCountsTextAndChoicesButNotBranchMethodOrDates)
{
    // unsaved is the answer expected after change ran on a form that was just opened.
    struct Case {
        const char *name;
        std::function<void(ExpenseDialogController &)> change;
        bool unsaved;
    };
    // The first three rows leave the form as good as untouched: blanks are trimmed away, and a
    // total of 0 is the same as the initial one. The tax row uses a model without an id, so having
    // chosen one is enough.
    const Case cases[] = {
        {"blanks in the note", [](auto &c) { c.expenseAddNote.set(QStringLiteral("   ")); }, false},
        {"a lone 0 total", [](auto &c) { c.amount.set(QStringLiteral(" 0 ")); }, false},
        {"payment method and dates", [](auto &c) {
             c.expensePaymentMethod.set(PaymentMethods::card);
             c.setTransactionDate(QDateTime(QDate(2025, 1, 1), QTime(8, 0)));
             c.setPaymentDate(QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
         }, false},
        {"reference", [](auto &c) { c.setReferenceNo(QStringLiteral("R1")); }, true},
        {"total 0.5", [](auto &c) { c.amount.set(QStringLiteral("0.5")); }, true},
        {"payment note", [](auto &c) { c.paymentNote.set(QStringLiteral("x")); }, true},
        {"a tax alone", [](auto &c) { c.selectedTax.set(std::make_shared<TaxModel>()); }, true},
        {"an account", [](auto &c) { c.expensePaymentAccount.set(account(2)); }, true},
        {"a person", [](auto &c) { c.expenseFor.set(user(3)); }, true},
        {"a category", [](auto &c) { c.expenseCategory.set(category(9, QStringLiteral("Rent"))); }, true},
    };
    for (const auto &testCase : cases) {
        // A new controller for each row, so an earlier change cannot make a later row look
        // unsaved.
        auto c = controller(branches_);
        testCase.change(*c);
        EXPECT_EQ(c->hasUnsavedInput(), testCase.unsaved) << testCase.name;
    }
}

// Builds three times from one form: unpaid, paid in full and with a total of 0. Nothing is saved,
// so this covers the request and its JSON alone.
TEST_F(ExpenseForm, BuildsTheExpenseWithOneOrNoPaymentLine)
{
    auto c = controller(branches_);
    fillValid(*c);
    c->setReferenceNo(QStringLiteral("  R-7 "));
    c->expenseAddNote.set(QStringLiteral(" fuel "));
    // The function is called on the spot to give the model an id before it goes into the form.
    c->selectedTax.set([] { auto t = std::make_shared<TaxModel>(); t->id = 6; return t; }());
    const auto unpaid = c->buildRequest();
    // The list is present but empty, so the JSON has an empty array under payment and not a
    // missing field.
    ASSERT_TRUE(unpaid->payment.has_value());
    EXPECT_TRUE(unpaid->payment->empty());
    const auto unpaidJson = unpaid->toJson();
    EXPECT_EQ(unpaidJson["payment"], nlohmann::ordered_json::array());
    EXPECT_EQ(unpaidJson["ref_no"], "R-7");
    // The branch id is the text 4 in the form and a number in the upload.
    EXPECT_EQ(unpaidJson["location_id"], 4);
    EXPECT_EQ(unpaidJson["tax_id"], 6);
    EXPECT_EQ(unpaidJson["additional_notes"], "fuel");
    // Nobody set this date: the form took it from the fake clock.
    EXPECT_EQ(unpaidJson["transaction_date"], "2026-03-05 14:07:09");

    // For a moment the payment of 12 is above the total of 10. That does no harm, since the fields
    // are checked together when the request is built.
    c->expenseAmount.set(QStringLiteral("12"));
    c->amount.set(QStringLiteral("12"));
    c->expensePaymentMethod.set(PaymentMethods::bankTransfer);
    c->expensePaymentAccount.set(account(2));
    c->paymentNote.set(QStringLiteral(" paid "));
    c->setPaymentDate(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    const auto paid = c->buildRequest();
    ASSERT_EQ(paid->payment->size(), 1u);
    const PaymentLine &line = *paid->payment->front();
    // The payment line holds its amount as text with at least one decimal, so 12 becomes 12.0.
    EXPECT_EQ(line.amount, QStringLiteral("12.0"));
    EXPECT_EQ(line.method, QStringLiteral("bank_transfer"));
    EXPECT_EQ(line.paidOn, QStringLiteral("2026-03-04 09:30:00"));
    EXPECT_EQ(line.note, QStringLiteral("paid"));
    EXPECT_EQ(line.accountId, 2);
    EXPECT_FALSE(line.cardNumber.has_value());
    // The clock has not moved between the two builds, so the number cannot come from the clock
    // alone; it must also pass the last one given out.
    EXPECT_GT(paid->id, unpaid->id) << "two builds in the same microsecond still differ";

    c->amount.set(QStringLiteral("0"));
    // Building checks the form again by itself and throws on a total of 0, so a caller that
    // skipped validateInputs() gets no request.
    EXPECT_THROW(c->buildRequest(), std::invalid_argument);
}

// Every expense the form lets through is one the back-end takes as the push uploads it: a total
// above zero, paid in full, in part or not at all, typed in any digits, in currencies of 0, 2
// and 3 places.
TEST_F(ExpenseForm, TheBackEndTakesEveryExpenseTheFormMakes)
{
    // places is the number of decimals of the currency and is passed on to the back-end check, not
    // to the form.
    struct Case {
        const char *total;
        const char *paid;
        int places;
    };
    // Covers no payment, part payment and full payment, the smallest amount of two places and a
    // very large one. The rows with 0 and 3 places use 1250 and 7.125.
    const Case cases[] = {
        {"10", "0", 2},
        {"12.5", "12.5", 2},
        {"40", "15", 2},
        {".5", ".5", 2},
        {"0.01", "0.01", 2},
        {"\u0661\u0662\u066B\u0665", "\u0662", 2},
        {"999999999999.99", "999999999999.99", 2},
        {"1250", "1250", 0},
        {"7.125", "7.125", 3},
    };
    auto c = controller(branches_);
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.total << " paid " << testCase.paid);
        // Puts the whole form back into a valid state, then the row sets its own two amounts.
        fillValid(*c);
        c->amount.set(QString::fromUtf8(testCase.total));
        c->expenseAmount.set(QString::fromUtf8(testCase.paid));
        const auto expense = c->buildRequest();
        const nlohmann::ordered_json uploaded = expense->toJson();
        const auto refused = backend::refusedBatchRecord(backend::UploadStore::Kind::expense, uploaded, testCase.places);
        // The text after the check is put together only when it fails, and then refused holds a
        // value. For an accepted expense it is empty and is not read.
        EXPECT_EQ(refused, std::nullopt) << *refused << '\n' << uploaded.dump();
    }
}

// Saves one expense, restarts with the clock turned back and saves another. The second number must
// follow the stored one and not the clock.
TEST_F(ExpenseForm, LocalNumbersKeepRisingAcrossARestartWithTheClockSetBack)
{
    auto first = controller(branches_);
    fillValid(*first);
    runTask(first->createExpense());
    ASSERT_EQ(keys().size(), 1u);
    const auto stored = expenses().get<ExpenseRequest>(keys().front());
    ASSERT_TRUE(stored);
    // Milliseconds times 1000 give microseconds. The box was empty, so the clock value is used as
    // it is.
    EXPECT_EQ(stored->id, clock_.now().toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(keys().front(), stored->modelId());

    // The next run starts with the clock an hour behind.
    first.reset();
    restart();
    // An hour is 3,600,000,000 microseconds, so a number taken straight from the clock would now
    // lie that far below the stored one.
    clock_.setNow(clock_.now().addSecs(-3600));
    auto second = controller(branches_);
    fillValid(*second);
    runTask(second->createExpense());
    ASSERT_EQ(keys().size(), 2u) << "the unsent expense of the first run is still there";
    std::vector<std::int64_t> ids;
    for (const auto &record : expenses().values<ExpenseRequest>())
        ids.push_back(record->id);
    // The new record is the last one the box lists, and its number is the stored one plus 1.
    EXPECT_EQ(ids.back(), stored->id + 1);
    // Compares the whole record, so a second save that changed the first in any compared field
    // would show here.
    EXPECT_EQ(*expenses().get<ExpenseRequest>(stored->modelId()), *stored);
}

// Tries to save a second expense under a taken number, once while the first is unsent and once
// after it was synced, when its key has changed.
TEST_F(ExpenseForm, AStoredNumberIsNeverWrittenOver)
{
    auto c = controller(branches_);
    fillValid(*c);
    const auto expense = c->buildRequest();
    // Goes to the repository directly, because the controller would give a new number to each
    // save.
    ASSERT_FALSE(runTask(repository_->createExpense(expense)).isFailure());
    // A copy with the same id and another total, so the stored total tells which of the two is in
    // the box.
    auto twin = std::make_shared<ExpenseRequest>(*expense);
    twin->finalTotal = 99_money;
    EXPECT_TRUE(runTask(repository_->createExpense(twin)).isFailure());
    // Nor after it was synced, under its bare number.
    ASSERT_FALSE(repository_->markExpenseSynced(*expense).isFailure());
    EXPECT_TRUE(runTask(repository_->createExpense(twin)).isFailure());
    ASSERT_EQ(keys().size(), 1u);
    // Still the 10 from fillValid and not the 99 of the twin.
    EXPECT_EQ(expenses().get<ExpenseRequest>(keys().front())->finalTotal, 10_money);
    // A later run numbers past the synced key as well.
    restart();
    clock_.setNow(clock_.now().addDays(-1));
    // With the clock a day behind, the highest number in the box decides. It is now stored under
    // its synced key, so the search for it must read that form of key as well.
    EXPECT_EQ(repository_->nextLocalId(clock_.now().toMSecsSinceEpoch() * 1000), expense->id + 1);
}

// Marks a record as synced, first with a changed copy, which must fail, then with the one that was
// stored. Afterwards the box is opened again to see what was really written.
TEST_F(ExpenseForm, MarkingSyncedMovesTheRecordToItsSyncedKeyInOneStep)
{
    auto c = controller(branches_);
    fillValid(*c);
    const auto expense = c->buildRequest();
    ASSERT_FALSE(runTask(repository_->createExpense(expense)).isFailure());
    // Noted now, because the key depends on the synced mark: the stored record will give its bare
    // number afterwards.
    const QString localKey = expense->modelId();

    // Has the same number but another note. An answer about this content says nothing about the
    // stored one, so the record must stay unsent under its local key.
    auto changed = std::make_shared<ExpenseRequest>(*expense);
    changed->additionalNotes = QStringLiteral("edited");
    EXPECT_TRUE(repository_->markExpenseSynced(*changed).isFailure()) << "not the record that was sent";
    EXPECT_EQ(keys(), std::vector<QString>{localKey});

    ASSERT_FALSE(repository_->markExpenseSynced(*expense).isFailure());
    // Reads the result after a restart, so it comes from the stored files. One key is left:
    // neither both keys nor none.
    restart();
    ASSERT_EQ(keys(), std::vector<QString>{QString::number(expense->id)});
    const auto synced = expenses().get<ExpenseRequest>(keys().front());
    EXPECT_TRUE(synced->synced);
    EXPECT_EQ(synced->modelId(), keys().front());
    // The JSON still carries the key the record was first saved under, though it is now stored
    // under another.
    EXPECT_EQ(synced->toJson()["local_id"], localKey.toStdString());
    // An acknowledgement that arrives twice changes nothing.
    EXPECT_FALSE(repository_->markExpenseSynced(*expense).isFailure());
    EXPECT_EQ(keys().size(), 1u);
}

// Runs the controller's own save three times: one that succeeds, one that the repository refuses
// and one that the checks stop.
TEST_F(ExpenseForm, ASavedExpenseClearsTheFormAndAFailedOneKeepsIt)
{
    auto c = controller(branches_);
    fillValid(*c);
    c->setReferenceNo(QStringLiteral("R1"));
    runTask(c->createExpense());
    EXPECT_EQ(keys().size(), 1u);
    EXPECT_FALSE(c->isSaving());
    EXPECT_EQ(c->errorText(), QString());
    EXPECT_EQ(c->businessLocation(), QStringLiteral("4")) << "the branch stays";
    // After a save the amounts are empty and not the 0 that a newly opened form shows.
    EXPECT_EQ(c->amount(), QString());
    EXPECT_EQ(c->expenseAmount(), QString());
    EXPECT_EQ(c->referenceNo, QString());
    EXPECT_FALSE(c->expenseCategory());
    EXPECT_FALSE(c->expenseFor());

    const auto refusing = std::make_shared<RefusingExpenses>();
    auto failing = controller(branches_, refusing);
    fillValid(*failing);
    runTask(failing->createExpense());
    EXPECT_EQ(refusing->saves, 1);
    // The repository's message is passed on as it is, with nothing added.
    EXPECT_EQ(failing->errorText(), QStringLiteral("disk full"));
    EXPECT_FALSE(failing->isSaving());
    // The typed values stay, so the user can try again without filling in the form a second time.
    EXPECT_EQ(failing->amount(), QStringLiteral("10"));
    EXPECT_TRUE(failing->expenseCategory());

    // A form that fails its checks is not saved at all.
    failing->amount.set(QStringLiteral("0"));
    // The total of 0 is found before the repository is asked, so the count stays at 1 and the
    // message of the failed check replaces the earlier one.
    runTask(failing->createExpense());
    EXPECT_EQ(refusing->saves, 1);
    EXPECT_EQ(failing->errorText(), translate(QStringLiteral("expense_total_invalid")));
}

} // namespace
} // namespace quillomar
