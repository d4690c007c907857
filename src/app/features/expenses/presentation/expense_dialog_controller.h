#pragma once

#include "features/sell/sell.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BaseExpenseRepository;
class BasePaymentAccountRepo;
class BusinessLocation;
class ExpenseCategory;
class ExpenseRequest;
class PaymentAccount;
class TaxModel;
class UserModel;

// The add-expense form: its values and choices, its checks, and the save of one expense into
// "add_expenses_request" (the push job uploads it later). Holds the whole state of the form;
// the dialog only draws it.
class ExpenseDialogController : public LifecycleController {
    Q_OBJECT
public:
    using BranchPtr = std::shared_ptr<const BusinessLocation>;
    using Branches = std::vector<BranchPtr>;
    // The header bar's branches, in its order.
    using BranchSource = std::function<Branches()>;
    // Microseconds since the epoch.
    using MicrosClock = std::function<std::int64_t()>;

    ExpenseDialogController(BranchSource branches, std::shared_ptr<BaseExpenseRepository> expenses,
                            std::shared_ptr<BasePaymentAccountRepo> paymentAccounts, MicrosClock clock = {},
                            QObject *parent = nullptr);
    ~ExpenseDialogController() override;

    // "dd/MM/yyyy HH:mm", the text of the two date fields.
    static QString dateFieldText(const QDateTime &moment);

    Observable<std::vector<std::shared_ptr<const ExpenseCategory>>> categories;
    Observable<std::vector<std::shared_ptr<const UserModel>>> businessUsers;
    Observable<std::vector<std::shared_ptr<const PaymentAccount>>> paymentAccounts;
    Observable<std::vector<std::shared_ptr<const TaxModel>>> taxes;
    Observable<std::shared_ptr<const TaxModel>> selectedTax;
    Observable<bool> isSaving{false};
    // A translation key (or an already translated text); empty shows nothing.
    Observable<QString> errorText;
    QString referenceNo;
    Observable<QString> transactionDateText;
    Observable<QString> paymentDateText;
    Observable<QString> expenseAddNote;
    Observable<QString> expenseAmount{QStringLiteral("0")};
    Observable<QString> amount{QStringLiteral("0")};
    Observable<QString> businessLocation;
    Observable<std::shared_ptr<const ExpenseCategory>> expenseCategory;
    Observable<QString> paymentNote;
    Observable<std::shared_ptr<const UserModel>> expenseFor;
    Observable<std::shared_ptr<const PaymentAccount>> expensePaymentAccount;
    Observable<PaymentMethods> expensePaymentMethod{PaymentMethods::cash};

    void onInit() override;
    void onClose() override;

    QDateTime transactionDate() const { return transactionDate_; }
    QDateTime paymentDate() const { return paymentDate_; }
    void setTransactionDate(const QDateTime &moment);
    void setPaymentDate(const QDateTime &moment);
    void setReferenceNo(const QString &text) { referenceNo = text; }

    // The dialog showing this form: its fields are validated before a save, and it is closed
    // after one. Null when none is shown.
    void attachDialog(QDialog *dialog, QWidget *form);
    QDialog *dialog() const { return dialog_; }

    // The ids of the header's branches whose id is a whole number, in the header's order.
    std::vector<QString> businessLocations() const;
    // The name of the first branch with that id; empty when none or nameless.
    QString businessLocationName(const QString &id) const;
    // The total minus the paid amount (each 0 when it is no amount), as typed in any digits.
    Money paymentDue() const;
    // The checks of the typed amounts: a total above 0; a payment of 0 or more, not above the
    // total.
    static bool isValidTotal(const QString &total);
    static bool isValidPayment(const QString &paid, const QString &total);
    bool hasUnsavedInput() const;

    // The translated message of the first failing check, or nothing.
    std::optional<QString> validateInputs() const;
    // The expense the form describes, numbered from the repository. Raises
    // std::invalid_argument carrying the message of validateInputs.
    std::shared_ptr<ExpenseRequest> buildRequest();

    // Picks the expense date (or, with payment, the paid-on date): a date, then a time.
    QCoro::Task<> selectDate(QWidget *context, bool payment = false);
    // Checks the form and stores the expense; see the implementation for the steps.
    QCoro::Task<> createExpense();
    void resetExpense();

    // The next local number (see BaseExpenseRepository::nextLocalId).
    std::int64_t _nextLocalId();

Q_SIGNALS:
    // A value that the footer draws changed (amounts, error, saving).
    void changed();
    // The expense date or the paid-on date changed.
    void datesChanged();

private:
    void preselectSingleBranch();
    // The day, then the time; sets the date unless either is cancelled.
    QCoro::Task<> pickDate(QWidget *context, bool payment);
    BranchPtr branchWithId(const QString &id) const;

    BranchSource branches_;
    std::shared_ptr<BaseExpenseRepository> expenses_;
    std::shared_ptr<BasePaymentAccountRepo> paymentAccountRepo_;
    MicrosClock clock_;
    QDateTime transactionDate_;
    QDateTime paymentDate_;
    bool picking_ = false;
    QPointer<QDialog> dialog_;
    QPointer<QWidget> form_;
    std::vector<ObservableSubscription> watches_;
};

} // namespace quillomar
