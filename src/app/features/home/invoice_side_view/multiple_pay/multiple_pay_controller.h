#pragma once

#include "features/home/invoice_side_view/sale_outcome_wait.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BasePaymentAccountRepo;
class InvoiceSummaryController;
class KeyboardController;
class PaymentAccount;
class PaymentSellLine;
enum class PaymentMethods;

// One editable payment line; immutable, replaced as a whole on every edit.
struct MultiplePayModel {
    QString id;
    Money amount;
    PaymentMethods method;
    std::shared_ptr<const PaymentAccount> account;
    std::optional<QString> reference;
    std::optional<QString> paymentNote;
    std::vector<std::shared_ptr<const PaymentAccount>> accounts;
    bool isDefault = false;

    struct Changes {
        std::optional<std::shared_ptr<const PaymentAccount>> account;
        std::optional<Money> amount;
        std::optional<PaymentMethods> method;
        std::optional<QString> paymentNote;
        std::optional<QString> reference;
    };
    bool operator==(const MultiplePayModel &) const = default;

    // Sets what is given and keeps the rest; id, accounts and isDefault always carry over.
    MultiplePayModel copyWith(const Changes &changes) const;
};

// The state and rules of the multiple-payment dialog: its lines, the figures, the checks and
// the finalising of the sale with those lines. Made anew for every opening of the dialog.
class MultiplePayController : public LifecycleController {
public:
    using DueBalancePrompt = std::function<QCoro::Task<bool>(QString due, QString paid, QString total)>;
    // The longest wait for the sale's outcome, as for a cash sale.
    static constexpr qint64 kWaitMs = SaleOutcomeWait::kTimeoutMs;

    // The on-screen keyboard is put away when the dialog closes; without one nothing is.
    MultiplePayController(std::shared_ptr<BasePaymentAccountRepo> accounts,
                          std::shared_ptr<InvoiceSummaryController> summary,
                          std::shared_ptr<KeyboardController> keyboard = nullptr);

    std::vector<std::shared_ptr<const PaymentAccount>> paymentAccounts;
    Observable<std::vector<MultiplePayModel>> lines;
    Observable<std::vector<std::shared_ptr<const PaymentSellLine>>> sentPaymentLines;
    Observable<bool> isSaving{false};
    Observable<std::optional<QString>> errorKey;
    Observable<bool> hasChanges{false};
    bool isPrompting = false;
    // Set after a wait that ended without an answer: the sale may still be stored, so the
    // dialog does not offer to finalise again.
    Observable<bool> outcomeUnknown{false};

    DueBalancePrompt dueBalancePrompt;
    std::function<std::vector<PaymentMethods>()> paymentMethodsProvider;
    // How the sale's outcome is awaited; the event bus with the 30 s limit by default.
    std::function<QCoro::Task<SaleOutcome>(std::function<void()> post)> awaitOutcome;

    void onInit() override;
    // Hides the on-screen keyboard.
    void onClose() override;
    void dismissKeyboard();

    const std::vector<PaymentMethods> &paymentMethods();
    void addPaymentLine();
    void removePaymentLine(const QString &id);
    void onPaymentModelChanged(const MultiplePayModel &line);

    Money totalPayable() const;
    Money totalPaying() const;
    // Compared at the currency's places, as the figures show: a payment that matches the shown
    // total owes nothing.
    bool hasDueBalance() const;
    QString balance() const;
    QString changeReturn() const;
    QString totalItems() const;

    std::optional<QString> validatePayment();
    std::vector<std::shared_ptr<const PaymentSellLine>> buildPaymentLines() const;
    // Whether the lines pay so far beyond the total (TenderedCash::isFarBeyond) that the
    // cashier confirms them before the sale.
    bool isFarBeyond() const;
    // True when the sale was stored. Lines far beyond the total are first confirmed in place:
    // the first press shows "payment_confirm_large" and posts nothing, a second press with the
    // same lines goes on.
    QCoro::Task<bool> finalizePayment();

private:
    // After an edit: drops the message of a refused check that the lines no longer fail.
    void dropMendedError();
    MultiplePayModel newLine(Money amount, bool isDefault) const;

    std::shared_ptr<BasePaymentAccountRepo> accounts_;
    std::shared_ptr<InvoiceSummaryController> summary_;
    std::shared_ptr<KeyboardController> keyboard_;
    std::optional<std::vector<PaymentMethods>> methods_;
    // The lines the cashier was asked to confirm as far beyond the total.
    std::optional<std::vector<MultiplePayModel>> confirmAsked_;
};

// The paid-on text of a payment line: "2024-03-05 14:07:09.120", with three more digits of
// microseconds when they are not zero (never, with millisecond clocks).
QString paymentTimestamp(const QDateTime &when);

} // namespace quillomar
