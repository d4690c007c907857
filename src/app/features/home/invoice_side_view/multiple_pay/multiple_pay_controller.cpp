/*
 * Holds the payment lines of one sale while a cashier splits it, and posts them once they pass the
 * checks. onInit seeds one cash line over the whole payable total. Each edit copies the list,
 * changes the copy, sets it back and then lets dropMendedError look at the message on show.
 * finalizePayment runs the stages in order: validatePayment, the confirmation of a far too large
 * payment, the question about a due balance, then the post and the wait for its outcome. errorKey
 * carries the result of the checks and of the sale, while isSaving, isPrompting and outcomeUnknown
 * keep a second press from starting another run.
 */
#include "features/home/invoice_side_view/multiple_pay/multiple_pay_controller.h"

#include "features/core/core.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/keyboard/keyboard.h"
#include "features/payment_account/payment_account.h"
#include "features/sell/sell.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/clock.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"
#include "utils/uuid.h"

#include <QDateTime>
#include <QPointer>

#include <stdexcept>

namespace quillomar {

namespace {

// The amount at the currency's places, for comparing what is paid with what is payable.
Money cents(Money amount)
{
    return amount.rounded(currencyPlaces());
}

QString twoDecimals(Money amount)
{
    return amount.text(currencyPlaces());
}

} // namespace

MultiplePayModel MultiplePayModel::copyWith(const Changes &changes) const
{
    MultiplePayModel next = *this;
    // The outer optional says whether the account is to change at all, so a given null pointer
    // clears the account. For the note and the reference an empty optional means keep, so those
    // are emptied with an empty string.
    if (changes.account)
        next.account = *changes.account;
    if (changes.amount)
        next.amount = *changes.amount;
    if (changes.method)
        next.method = *changes.method;
    if (changes.paymentNote)
        next.paymentNote = changes.paymentNote;
    if (changes.reference)
        next.reference = changes.reference;
    return next;
}

QString paymentTimestamp(const QDateTime &when)
{
    return storedDateTimeText(when, StoredDateTimeForm::Milliseconds);
}

MultiplePayController::MultiplePayController(std::shared_ptr<BasePaymentAccountRepo> accounts,
                                             std::shared_ptr<InvoiceSummaryController> summary,
                                             std::shared_ptr<KeyboardController> keyboard)
    : accounts_(std::move(accounts)), summary_(std::move(summary)), keyboard_(std::move(keyboard))
{
    paymentMethodsProvider = &CheckoutContext::paymentMethods;
    // The open invoice's number is read when the wait starts, not when the controller is made, so
    // the wait follows the invoice that is open at the moment of paying.
    awaitOutcome = [](std::function<void()> post) {
        return awaitSaleOutcome(std::move(post), SaleOutcomeWait{openInvoiceNumber(), &isSaleStored});
    };
}

void MultiplePayController::onInit()
{
    LifecycleController::onInit();
    if (accounts_) {
        // The accounts are read before the first line is made, because newLine copies them into
        // the line. When the read fails the list stays as it was and the dialog still opens with
        // its cash line.
        const auto read = accounts_->getPaymentAccounts();
        if (read)
            paymentAccounts = read.value();
    }
    auto current = lines();
    current.push_back(newLine(totalPayable(), true));
    lines.set(std::move(current), true);
}

void MultiplePayController::onClose()
{
    LifecycleController::onClose();
    dismissKeyboard();
}

void MultiplePayController::dismissKeyboard()
{
    if (keyboard_)
        keyboard_->onKeyboardDismissed();
}

MultiplePayModel MultiplePayController::newLine(Money amount, bool isDefault) const
{
    MultiplePayModel line;
    // The id is how removePaymentLine and onPaymentModelChanged find the line again, so it must
    // stay the same through every edit.
    line.id = uuidV1();
    line.amount = amount;
    line.method = PaymentMethods::cash;
    line.accounts = paymentAccounts;
    line.isDefault = isDefault;
    return line;
}

const std::vector<PaymentMethods> &MultiplePayController::paymentMethods()
{
    // The provider is asked once and its answer kept, so the returned reference stays valid with
    // the controller and a provider set after the first call has no effect.
    if (!methods_)
        methods_ = paymentMethodsProvider ? paymentMethodsProvider()
                                          : std::vector<PaymentMethods>{PaymentMethods::cash, PaymentMethods::card};
    return *methods_;
}

void MultiplePayController::addPaymentLine()
{
    hasChanges.set(true);
    auto current = lines();
    // The new line starts at zero, which validatePayment refuses until an amount is entered.
    current.push_back(newLine(Money(), false));
    lines.set(std::move(current), true);
    dropMendedError();
}

void MultiplePayController::removePaymentLine(const QString &id)
{
    hasChanges.set(true);
    auto current = lines();
    // An unknown id removes nothing. Removing the last line is allowed here; validatePayment then
    // answers payment_line_required.
    std::erase_if(current, [&id](const MultiplePayModel &line) { return line.id == id; });
    lines.set(std::move(current), true);
    dropMendedError();
}

void MultiplePayController::onPaymentModelChanged(const MultiplePayModel &line)
{
    hasChanges.set(true);
    auto current = lines();
    // The whole line is replaced where the id matches; a line whose id is no longer in the list is
    // dropped, not added.
    for (auto &existing : current)
        if (existing.id == line.id)
            existing = line;
    lines.set(std::move(current), true);
    dropMendedError();
}

Money MultiplePayController::totalPayable() const
{
    // Without a summary the total is zero, which validatePayment refuses, so nothing can be
    // posted.
    return summary_ ? summary_->payableTotal() : Money();
}

Money MultiplePayController::totalPaying() const
{
    Money sum;
    for (const auto &line : lines())
        sum += line.amount;
    return sum;
}

bool MultiplePayController::hasDueBalance() const
{
    return cents(totalPaying()) < cents(totalPayable());
}

QString MultiplePayController::balance() const
{
    // With 50 payable and 30 paid this gives 20. The difference is taken from the unrounded
    // amounts and rounded only as text.
    return twoDecimals(hasDueBalance() ? totalPayable() - totalPaying() : Money());
}

QString MultiplePayController::changeReturn() const
{
    const Money payable = totalPayable();
    const Money paying = totalPaying();
    // With 50 payable and 60 paid this gives 10; an exact or short payment gives zero.
    return twoDecimals(payable >= paying ? Money() : paying - payable);
}

QString MultiplePayController::totalItems() const
{
    return summary_ ? QString::number(summary_->itemsCount()) : QStringLiteral("0");
}

void MultiplePayController::dropMendedError()
{
    // A refused check names what is wrong with the lines: once the lines no longer give that
    // key, the message goes. What the sale's outcome said stays until the next press.
    const std::optional<QString> shown = errorKey();
    if (!shown || *shown == QLatin1String("payment_not_saved") || *shown == QLatin1String("payment_outcome_unknown"))
        return;
    std::optional<QString> now;
    try {
        now = validatePayment();
    } catch (...) {
        // A check that cannot run now decides nothing; the next press reports it.
        return;
    }
    // Only clears, never raises: if the edit mended one fault and made another, the old message
    // goes and the new one waits for the next press. The checks below do not give
    // payment_confirm_large, so an edit takes that message away too.
    if (now != shown)
        errorKey.set(std::nullopt);
}

std::optional<QString> MultiplePayController::validatePayment()
{
    // The first failing check decides the key, so the order matters: the summary's own
    // adjustments, the total, the presence of lines, each amount, their sum, the change rules and
    // last the closed accounts.
    if (summary_) {
        if (auto key = summary_->_validate(summary_->adjustments()))
            return key;
    }
    const Money payable = totalPayable();
    if (!(payable > Money()))
        return QStringLiteral("payment_invoice_total_invalid");
    if (lines().empty())
        return QStringLiteral("payment_line_required");
    for (const auto &line : lines())
        if (!(line.amount > Money()))
            return QStringLiteral("payment_line_amount_invalid");
    // The lines together (and so each, and the change) stop short of what a sale may carry.
    if (!CashChangePolicy::staysBelowBound(totalPaying()))
        return QStringLiteral("payment_amount_too_large");
    // The policy is run only for its refusals; the change it works out is thrown away. It tells
    // refusals apart by message text alone, so these strings must match its wording exactly, and
    // an unmatched one ends as payment_invalid. Other exception types pass through to the caller.
    try {
        (void)CashChangePolicy::changeFor(buildPaymentLines(), payable);
    } catch (const std::invalid_argument &refusal) {
        const QString message = QString::fromUtf8(refusal.what());
        if (message == QLatin1String("The invoice total must be greater than zero."))
            return QStringLiteral("payment_invoice_total_invalid");
        if (message == QLatin1String("Each payment must be a positive valid amount."))
            return QStringLiteral("payment_line_amount_invalid");
        if (message == QLatin1String("The payment total is invalid."))
            return QStringLiteral("payment_total_invalid");
        if (message == QLatin1String("Non-cash payments cannot exceed the invoice total."))
            return QStringLiteral("payment_non_cash_exceeds_total");
        if (message == QLatin1String("payment_amount_too_large"))
            return message;
        return QStringLiteral("payment_invalid");
    }
    for (const auto &line : lines())
        if (line.account && line.account->isClosed)
            return QStringLiteral("payment_account_closed");
    return std::nullopt;
}

std::vector<std::shared_ptr<const PaymentSellLine>> MultiplePayController::buildPaymentLines() const
{
    // Read once before the loop, so all lines of one sale carry the same paid-on text.
    const QString paidOn = paymentTimestamp(Clock::current().now());
    std::vector<std::shared_ptr<const PaymentSellLine>> built;
    for (const auto &line : lines()) {
        auto payment = std::make_shared<PaymentSellLine>(line.amount, paymentMethodName(line.method));
        payment->accountId = line.account ? line.account->id : std::nullopt;
        payment->note = line.paymentNote;
        // The one reference field is stored by method: as cheque number for a cheque, as bank
        // account number for a bank transfer, and not at all for the rest. A reference of blanks
        // counts as none.
        const QString reference = line.reference.value_or(QString()).trimmed();
        if (line.method == PaymentMethods::cheque && !reference.isEmpty())
            payment->chequeNumber = reference;
        if (line.method == PaymentMethods::bankTransfer && !reference.isEmpty())
            payment->bankAccountNumber = reference;
        payment->paidOn = paidOn;
        built.push_back(std::move(payment));
    }
    return built;
}

bool MultiplePayController::isFarBeyond() const
{
    return TenderedCash::isFarBeyond(totalPaying(), totalPayable());
}

QCoro::Task<bool> MultiplePayController::finalizePayment()
{
    // The coroutine gives control back while it waits for the prompt or the outcome, so the button
    // can be pressed again in between; such a press ends here.
    if (isSaving() || isPrompting || outcomeUnknown())
        co_return false;
    if (auto key = validatePayment()) {
        errorKey.set(key);
        co_return false;
    }
    errorKey.set(std::nullopt);
    // Whole lines are compared, so even a changed note asks for a new confirmation.
    if (isFarBeyond() && confirmAsked_ != lines()) {
        confirmAsked_ = lines();
        errorKey.set(QStringLiteral("payment_confirm_large"));
        co_return false;
    }
    if (hasDueBalance()) {
        if (!dueBalancePrompt)
            co_return false;
        // The flag is lowered on the exception path as well, or each later press would be refused.
        isPrompting = true;
        bool answer = false;
        try {
            answer = co_await dueBalancePrompt(balance(), twoDecimals(totalPaying()), twoDecimals(totalPayable()));
        } catch (...) {
            isPrompting = false;
            throw;
        }
        isPrompting = false;
        if (!answer || isSaving())
            co_return false;
    }
    isSaving.set(true);
    SaleOutcome outcome = SaleOutcome::failed;
    try {
        auto payments = buildPaymentLines();
        // These are the very line objects that are posted, not a second build with a later
        // timestamp.
        sentPaymentLines.set(payments, true);
        // The function owns its list and gives it away when it fires, so it is good for one call.
        std::function<void()> post = [payments]() mutable {
            EventBusDispatcher::fire(pos_event::OnSellWithMultiplePayment::of(std::move(payments)));
        };
        // Named, not a temporary of the co_await expression.
        QCoro::Task<SaleOutcome> waiting = awaitOutcome(std::move(post));
        outcome = co_await std::move(waiting);
    } catch (...) {
        // Without this a thrown error would leave the controller saving for good and block further
        // presses.
        isSaving.set(false);
        throw;
    }
    isSaving.set(false);
    // The lines are kept after a failure, so the cashier can press again without entering them
    // anew.
    if (outcome == SaleOutcome::failed)
        errorKey.set(QStringLiteral("payment_not_saved"));
    if (outcome == SaleOutcome::unknown) {
        outcomeUnknown.set(true);
        errorKey.set(QStringLiteral("payment_outcome_unknown"));
    }
    co_return outcome == SaleOutcome::stored;
}

} // namespace quillomar
