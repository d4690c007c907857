// Pictures of the return lines dialog and the add-expense dialog in English and Arabic, at
// 1920 x 1080 and 1024 x 768, for a person to look at. Runs only when QUILLOMAR_SHOTS_DIR names
// a folder; with QUILLOMAR_SHOTS_X set too (a real X display), the X screen is taken as well.
#include "features/business_locations/data/model/business_location.h"
#include "features/expenses/presentation/add_expense_dialog.h"
#include "features/expenses/presentation/expense_dialog_controller.h"
#include "features/sell_return/presentation/return_lines_dialog.h"
#include "returns/return_samples.h"
#include "widgets/widget_test_support.h"
#include "support/screenshots.h"

namespace quillomar::test {
namespace {

// Supplies empty lists and reports every write as successful, so the expense dialog can be drawn
// without a store behind it.
class NoExpenseData : public BaseExpenseRepository {
public:
    Outcome<Categories> getExpenseCategory() const override { return Categories{}; }
    Outcome<Users> getBusinessUsers() const override { return Users{}; }
    QCoro::Task<Outcome<NoValue>> createExpense(std::shared_ptr<const ExpenseRequest>) override
    {
        co_return NoValue{};
    }
    std::int64_t nextLocalId(std::int64_t clockMicros) override { return clockMicros; }
    Outcome<NoValue> markExpenseSynced(const ExpenseRequest &) override { return NoValue{}; }
};

// Leaves the dialog with no payment accounts to offer.
class NoAccountsForShots : public BasePaymentAccountRepo {
public:
    Outcome<Accounts> getPaymentAccounts() const override { return Accounts{}; }
};

// Five lines, one of them partly returned before and one discounted, and a fixed discount.
ReturnableSale shotSale()
{
    SampleSale s;
    // On the last line, 2.88 / 2.50 gives a tax factor of 1.152. The discounted 2.00 before tax
    // becomes 2.304, and seven units make 16.128, rounded to 16.13.
    s.lines = {{2, 10, QStringLiteral("15"), 31, 101},
               {1, 5, QStringLiteral("16"), 32, 102},
               {3, 2.5, QStringLiteral("17"), 33, 103},
               {2.5, 4, QStringLiteral("42"), 34, 104},
               // 2.88 with tax less 0.50 before tax: 2.304 a unit, 16.13 for the line.
               {7, 2.5, QStringLiteral("18"), 35, 105, {}, false, 2.88, 0.5, QStringLiteral("fixed")}};
    s.discountType = QStringLiteral("fixed");
    s.discountAmount = 2.5;
    // The first four lines make 42.50; adding 16.13 and taking off the 2.50 sale discount gives
    // 56.13. A change to any line has to be carried into this total.
    s.finalTotal = QStringLiteral("56.13");
    return PartialReturnService::evaluate(
        sampleSale(s, QStringLiteral("INV-2026-0042")),
        {sampleReturn(std::vector<SampleReturnLine>{{1, 31, 101, QStringLiteral("15")}}, true)});
}

class DialogShots : public ShotTest<WidgetTest> {
protected:
    // Calls shoot four times, once for each pairing of language and size, with a fresh window and
    // a suffix such as "en_1920x1080" that keeps the picture names apart. The window is destroyed
    // after each call, so shoot must not hold on to it.
    template <typename Shoot>
    void eachSetting(Shoot shoot)
    {
        for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "EG"}}) {
            // Set before the window and dialog are built, so that their texts and layout direction
            // follow the language.
            useLocale(AppLocale(QString::fromLatin1(language), QString::fromLatin1(country)));
            for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
                auto window = makeWindow(size.width(), size.height());
                window->setLayoutDirection(QGuiApplication::layoutDirection());
                shoot(window.get(), QStringLiteral("%1_%2x%3").arg(QString::fromLatin1(language)).arg(size.width()).arg(size.height()));
            }
        }
    }
};

TEST_F(DialogShots, ReturnLines)
{
    eachSetting([this](QWidget *window, const QString &suffix) {
        auto *dialog = new ReturnLinesDialog(
            shotSale(), {{0, QStringLiteral("Cold brew 500 ml")}, {1, QStringLiteral("Almond croissant")},
                         {2, QStringLiteral("Sparkling water")}, {4, QStringLiteral("Espresso")}},
            QStringLiteral("SAR"), [](ReturnSelection) -> QCoro::Task<bool> { co_return false; }, window);
        dialog->open();
        drainEvents();
        dialog->step(1, 1);
        dialog->step(3, 1);
        dialog->step(3, 1);
        dialog->step(3, 1);
        dialog->step(4, 1);
        dialog->step(4, 1);
        save(window, QStringLiteral("return_lines_") + suffix);
        dialog->done(QDialog::Rejected);
        // WA_DeleteOnClose is not set here, so the dialog is deleted by hand while its parent
        // window is still alive.
        delete dialog;
    });
}

TEST_F(DialogShots, ExpenseWithErrors)
{
    eachSetting([this](QWidget *window, const QString &suffix) {
        auto main = std::make_shared<BusinessLocation>();
        main->id = QStringLiteral("4");
        main->name = QStringLiteral("Main branch");
        auto side = std::make_shared<BusinessLocation>();
        side->id = QStringLiteral("5");
        side->name = QStringLiteral("Airport kiosk");
        // The branches are captured by value as shared pointers, so they stay valid for as long as
        // the controller keeps the callback.
        auto controller = std::make_shared<ExpenseDialogController>(
            [main, side] { return ExpenseDialogController::Branches{main, side}; }, std::make_shared<NoExpenseData>(),
            std::make_shared<NoAccountsForShots>());
        controller->start();
        auto *dialog = new AddExpenseDialog(window, controller);
        dialog->open();
        drainEvents();
        // Saving the untouched form brings out its error state for the picture.
        clickButton(dialog, QStringLiteral("expense_save"));
        // Set after the click, so the picture carries this message whatever the click left there.
        controller->errorText.set(QStringLiteral("expense_location_required"));
        save(window, QStringLiteral("expense_errors_") + suffix);
        dialog->done(QDialog::Rejected);
        delete dialog;
    });
}

} // namespace
} // namespace quillomar::test
