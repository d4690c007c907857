/*
 * Turns the open cart into a sale request and hands it to the checkout callback, and also resumes,
 * edits, deletes and returns stored sales. Each sale entry point builds its request synchronously
 * inside attempt, where a broken rule is thrown as std::invalid_argument carrying a message key,
 * and then awaits save. A refused build yields a null request, which save ignores because the
 * cashier has already been told. Saving does not clear the cart; that happens in onSellCreated,
 * which runs once the sale has been stored. The cart, the free-return flag and the injected
 * callbacks are the state these steps share.
 */
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"

#include "pricing/line_rule.h"

#include "features/customer/customer.h"
#include "features/order/order.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "utils/backend_value.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <cmath>
#include <stdexcept>

namespace quillomar {

namespace {
Q_LOGGING_CATEGORY(lcSellManager, "quillomar.sell_manager")

const QString kFinal = QStringLiteral("final");

// Default time source for transaction dates. It asks the replaceable Clock instead of the system,
// so a substituted clock also governs the dates of sales.
QString localNowText()
{
    return storedDateTimeText(Clock::current().now(), StoredDateTimeForm::Milliseconds);
}

} // namespace

SellManagerImpl::SellManagerImpl(std::shared_ptr<SaleCart> cart, std::shared_ptr<InvoiceManager> invoiceManager,
                                 std::shared_ptr<BaseSellRepository> repository, SellManagerOperations services)
    : cart_(std::move(cart)), invoiceManager_(std::move(invoiceManager)), repository_(std::move(repository)),
      services_(std::move(services))
{
    // The cart is used without a check throughout, so its absence must fail here. A missing
    // repository is tolerated and tested where stored sales are read.
    if (!cart_)
        throw std::invalid_argument("the sale manager needs the cart");
    // cartRequest calls now without testing it, so an empty callback gets its default here.
    if (!services_.now)
        services_.now = localNowText;
}

QString SellManagerImpl::openInvoiceNo() const
{
    // While a stored sale is being edited, its own number identifies the open invoice, not the
    // next number of the invoice manager. The result is empty when neither has one, and it serves
    // only to label refusals.
    if (const auto edited = cart_->editedSale())
        return edited->invoiceNo.value_or(QString());
    return invoiceManager_ ? invoiceManager_->invoiceNo() : QString();
}

void SellManagerImpl::refuse(const QString &message, const QString &invoiceNo) const
{
    // The key travels as it is; the error display translates it (an English sentence stays).
    if (services_.refuse)
        services_.refuse(message, invoiceNo);
    else
        qCWarning(lcSellManager) << "refused, with nobody to tell:" << message << invoiceNo;
}

// Throws unless the selected branch is one of the known branches and matches the given location. A
// missing callback counts as no selection and is refused as well. Without a location only the
// selection is checked; with branch "3" selected, a sale stored for "5" is refused with
// select_invoice_branch.
void SellManagerImpl::validateLocation(const std::optional<QString> &location)
{
    const QString selected = services_.selectedBranchId ? services_.selectedBranchId() : QString();
    if (selected.isEmpty())
        throw std::invalid_argument("select_valid_branch");
    const QStringList branches = services_.branchIds ? services_.branchIds() : QStringList();
    if (!branches.contains(selected))
        throw std::invalid_argument("select_valid_branch");
    if (location && *location != selected)
        throw std::invalid_argument("select_invoice_branch");
}

// Runs the checks common to every new or edited sale and returns the signed total. Call it before
// cartRequest, which relies on the branch having been checked. The size limit applies in both
// directions and is tested before the sign is turned; in free-return mode a payable 29.75 comes
// back as -29.75.
Money SellManagerImpl::checkedTotal(const CartTotals &totals)
{
    const auto edited = cart_->editedSale();
    validateLocation(edited ? edited->locationId : std::optional<QString>());
    if (totals.refusal)
        throw std::invalid_argument(totals.refusal->toStdString());
    const Money total = totals.payable();
    // The back-end holds no sale past what a sale may carry: refused here, before it is made,
    // rather than kept unsent for ever.
    if (total.units() > pricing::kLargestSaleAmount || total.units() < -pricing::kLargestSaleAmount)
        throw std::invalid_argument("sale_amount_too_large");
    return freeReturn_ ? -total : total;
}

// Returns the key of the cart's customer or throws. A key alone is not enough: the customer must
// also have an id, a non-blank uuid or a non-blank first name, and the contact found under the key
// must report that same key.
QString SellManagerImpl::contactId()
{
    const auto selected = cart_->customer();
    const QString key = selected ? selected->modelId() : QString();
    const bool identified = selected
        && (selected->id.has_value() || !selected->modelUuid.value_or(QString()).trimmed().isEmpty()
            || !selected->firstName.value_or(QString()).trimmed().isEmpty());
    // Checked against every stored contact, not the picker's filtered list: the customer on
    // screen stays valid whatever was last typed in the search field.
    const auto stored = key.isEmpty() ? nullptr : cart_->findContact(key);
    if (key.isEmpty() || !identified || !stored || stored->modelId() != key)
        throw std::invalid_argument("choose_customer_before_invoice");
    return key;
}

// Works in two passes: the first checks quantities and amounts of the whole cart, the second maps
// the lines. No line is mapped unless the entire cart passes.
std::vector<ProductSellLinePtr> SellManagerImpl::sellLines()
{
    const std::vector<OrderModel> lines = cart_->lines();
    // The running sum is passed from line to line, so several lines that are acceptable singly can
    // still be refused together. The quantity is scaled by kUnit to the same fixed-point units as
    // the prices.
    pricing::Units carried = 0;
    for (const OrderModel &line : lines) {
        if (line.quantity < 1)
            throw std::invalid_argument("sale_line_quantity_invalid");
        // Each line's quantity times its prices, and the lines together, as the back-end bounds them.
        const auto sum = pricing::carryLine(carried, pricing::Units(line.quantity) * pricing::kUnit,
                                            line.unitPrice.units(), line.unitPriceIncTax.units());
        if (!sum)
            throw std::invalid_argument("sale_amount_too_large");
        carried = *sum;
    }
    std::vector<ProductSellLinePtr> mapped;
    mapped.reserve(lines.size());
    for (const OrderModel &line : lines)
        mapped.push_back(ProductToSellLineMapper::mapOrderToProductSellLineRequest(line, freeReturn_));
    return mapped;
}

// Builds the request for a new sale or, when a stored sale is being edited, a copy of that sale
// updated from the cart. The totals come from the caller, so the amounts checked earlier are the
// ones written here. It may still throw for the customer or the lines, so it must run inside
// attempt.
SellsRequestPtr SellManagerImpl::cartRequest(const Build &build, const CartTotals &totals)
{
    const InvoiceAdjustments &adjustments = totals.adjustments;
    const auto edited = cart_->editedSale();
    const auto resumed = cart_->resumedSale();

    SellsRequest::Required fields;
    const std::int64_t points = adjustments.rewardPoints;
    // Without redeemed points both fields stay unset, which the merge below tells apart from an
    // explicit zero.
    if (points >= 1) {
        fields.rpRedeemed = points;
        fields.rpRedeemedAmount = adjustments.rewardMoney();
    }
    // The link to a resumed sale is set only on a final sale. Drafts, suspended sales and
    // quotations are refused earlier while a sale is resumed.
    std::optional<std::int64_t> resumedId;
    if (build.status == kFinal && resumed)
        resumedId = resumed->transactionId;
    // A number is requested from the invoice manager only for a new sale; an edited one keeps its
    // number, location and date.
    fields.invoiceNo = edited ? edited->invoiceNo : std::optional<QString>(invoiceManager_->requireInvoiceNo());
    fields.locationId = edited ? edited->locationId : std::optional<QString>(services_.selectedBranchId());
    fields.contactId = contactId();
    // The amount the customer pays (stored and sent as its decimal text, "29.75", "100.0").
    // A fixed discount and shipping are stored as the total counted them, at the currency's
    // places; a percentage stays the percent.
    fields.finalTotal = build.total.rounded(adjustments.places);
    // With two places, a fixed discount of 3.456 is stored as 3.46, while 3.456 percent keeps all
    // its digits, since rounding it would change the discount it yields.
    fields.discountAmount = adjustments.discountType == DiscountType::percentage
                                ? adjustments.discountValue
                                : adjustments.discountValue.rounded(adjustments.places);
    fields.discountType = DiscountX::discountTypeString(adjustments.discountType);
    fields.shippingCharges = adjustments.shippingAmount();
    fields.transactionDate = edited ? edited->transactionDate : std::optional<QString>(services_.now());
    fields.products = sellLines();
    fields.salesNote = build.note;
    fields.status = build.status;
    fields.payments = build.payments;
    fields.changeReturn = build.change;

    auto sale = std::make_shared<SellsRequest>(std::move(fields));
    if (build.credit)
        sale->isCreditSale = 1;
    sale->resumedTransactionId = resumedId;
    if (!edited)
        return sale;

    // Completing a stored sale keeps everything the cart does not decide.
    auto merged = std::make_shared<SellsRequest>(*edited);
    merged->contactId = sale->contactId;
    merged->status = sale->status;
    merged->products = sale->products;
    merged->payments = sale->payments;
    merged->finalTotal = sale->finalTotal;
    merged->discountAmount = sale->discountAmount;
    merged->discountType = sale->discountType;
    merged->shippingCharges = sale->shippingCharges;
    if (sale->changeReturn)
        merged->changeReturn = sale->changeReturn;
    if (sale->isCreditSale)
        merged->isCreditSale = sale->isCreditSale;
    // A checkout without a note leaves the stored note in place, so a draft's note survives when
    // the sale is completed with a plain payment.
    if (sale->salesNote)
        merged->salesNote = sale->salesNote;
    if (sale->rpRedeemed) {
        merged->rpRedeemed = sale->rpRedeemed;
        // The stored sale redeemed points but the cart no longer does. Explicit zeros replace the
        // old values: a sale stored with 50 points and completed with none carries 0, where
        // skipping the assignment would leave 50.
        merged->rpRedeemedAmount = sale->rpRedeemedAmount;
    } else if (edited->rpRedeemed || edited->rpRedeemedAmount) {
        merged->rpRedeemed = 0;
        merged->rpRedeemedAmount = Money();
    }
    // Absent shipping texts become empty strings, so a merged sale has these four fields set.
    merged->shippingAddress = edited->shippingAddress.value_or(QString());
    merged->shippingDetails = edited->shippingDetails.value_or(QString());
    merged->shippingStatus = edited->shippingStatus.value_or(QString());
    merged->deliveredTo = edited->deliveredTo.value_or(QString());
    merged->resumedTransactionId = edited->resumedTransactionId;
    return merged;
}

// Runs the build step and turns its exceptions into notices, returning null after a refusal. An
// invalid_argument carries a message key meant for the cashier; other failures are logged with
// their details and shown under a general key. The specific handler must come first, because
// std::exception would catch both.
SellsRequestPtr SellManagerImpl::attempt(const std::function<SellsRequestPtr()> &build)
{
    try {
        return build();
    } catch (const std::invalid_argument &refusal) {
        refuse(QString::fromStdString(refusal.what()), openInvoiceNo());
    } catch (const std::exception &failure) {
        qCWarning(lcSellManager) << "building a sale failed:" << failure.what();
        refuse(QStringLiteral("invoice_could_not_be_saved"), openInvoiceNo());
    }
    return nullptr;
}

// Hands the sale to the checkout callback and reports a failure to the cashier instead of passing
// it on. Success is not announced here; that is left to onSellCreated.
QCoro::Task<> SellManagerImpl::save(SellsRequestPtr sale)
{
    if (!sale)
        co_return;
    // Read before the sale is moved into the callback, because the failure notice still needs the
    // number afterwards.
    const QString invoiceNo = sale->invoiceNo.value_or(QString());
    if (!services_.saveSale) {
        qCWarning(lcSellManager) << "no checkout to save the sale";
        refuse(QStringLiteral("invoice_could_not_be_saved"), invoiceNo);
        co_return;
    }
    try {
        co_await services_.saveSale(std::move(sale));
    } catch (const std::exception &failure) {
        qCWarning(lcSellManager) << "saving a sale failed:" << failure.what();
        refuse(QStringLiteral("invoice_could_not_be_saved"), invoiceNo);
    }
}

QCoro::Task<> SellManagerImpl::onCreateSell(PaymentMethods method)
{
    const SellsRequestPtr sale = attempt([&]() {
        const CartTotals totals = cart_->totals();
        const Money total = checkedTotal(totals);
        // Zero is refused too, and so is a free return, whose total checkedTotal has made
        // negative.
        if (total <= Money())
            throw std::invalid_argument("sale_total_must_be_positive");
        // The single payment line equals the total exactly, so there is no change to work out and
        // build.change stays unset.
        auto line = std::make_shared<PaymentSellLine>();
        line->amount = total;
        line->method = paymentMethodName(method);
        Build build;
        build.status = kFinal;
        build.total = total;
        build.payments = {line};
        return cartRequest(build, totals);
    });
    co_await save(sale);
}

// Takes the payment lines as given and leaves their comparison with the total to CashChangePolicy.
// This method has no positive-total check of its own, so the total passed on can be zero, or
// negative in free-return mode.
QCoro::Task<> SellManagerImpl::onSellWithMultiplePayment(PaymentSellLines paymentLines)
{
    const SellsRequestPtr sale = attempt([&]() {
        const CartTotals totals = cart_->totals();
        const Money total = checkedTotal(totals);
        Build build;
        build.status = kFinal;
        build.total = total;
        build.change = CashChangePolicy::changeFor(paymentLines, total);
        build.payments = paymentLines;
        return cartRequest(build, totals);
    });
    co_await save(sale);
}

// A draft carries no payments and may have a zero total, but the branch, customer and line checks
// still apply. A resumed sale cannot be put back as a draft; it has to be paid or cancelled.
QCoro::Task<> SellManagerImpl::onDraftSell()
{
    const SellsRequestPtr sale = attempt([&]() {
        if (cart_->resumedSale())
            throw std::invalid_argument("resumed_sale_pay_or_cancel");
        const CartTotals totals = cart_->totals();
        Build build;
        build.status = QStringLiteral("draft");
        build.total = checkedTotal(totals);
        return cartRequest(build, totals);
    });
    co_await save(sale);
}

QCoro::Task<> SellManagerImpl::onCreditSale(QString note)
{
    const SellsRequestPtr sale = attempt([&]() {
        if (freeReturn_)
            throw std::invalid_argument("action_unavailable_for_return");
        const CartTotals totals = cart_->totals();
        const Money total = checkedTotal(totals);
        // The credit check prefers the stored customer record and falls back to the customer
        // selected in the cart when there is none.
        const auto customer = cart_->storedCustomer();
        if (const auto key = CreditSalePolicy::validate(
                CheckoutContext::account(customer ? customer : cart_->customer()), total))
            throw std::invalid_argument(key->toStdString());
        Build build;
        build.status = kFinal;
        build.total = total;
        // Set to an explicit zero because cartRequest copies the change only when it is present;
        // left unset, an edited sale would keep the change it was stored with.
        build.change = Money();
        build.credit = true;
        build.note = trimmedNote(note);
        return cartRequest(build, totals);
    });
    co_await save(sale);
}

// A suspended sale or a quotation: kept for later, so it needs a positive total and may not
// redeem points (the key says which of the two refused them).
SellsRequestPtr SellManagerImpl::heldSale(const QString &status, std::optional<QString> note,
                                          const char *pointsRefusal)
{
    // The mode checks come before the totals, so a free return or a resumed sale is refused for
    // that reason even if its amounts are also at fault.
    return attempt([&]() {
        if (freeReturn_)
            throw std::invalid_argument("action_unavailable_for_return");
        if (cart_->resumedSale())
            throw std::invalid_argument("resumed_sale_pay_or_cancel");
        const CartTotals totals = cart_->totals();
        const Money total = checkedTotal(totals);
        if (total <= Money())
            throw std::invalid_argument("sale_total_must_be_positive");
        // Uses the same threshold as cartRequest, so whatever would be written as redeemed points
        // is refused here.
        if (totals.adjustments.rewardPoints >= 1)
            throw std::invalid_argument(pointsRefusal);
        Build build;
        build.status = status;
        build.total = total;
        build.note = std::move(note);
        return cartRequest(build, totals);
    });
}

QCoro::Task<> SellManagerImpl::onSuspendSell(QString note)
{
    co_await save(heldSale(QStringLiteral("suspend"), trimmedNote(note), "suspend_points_unsupported"));
}

QCoro::Task<> SellManagerImpl::onQuotation()
{
    // Quotations take no note, whereas a suspended sale carries the trimmed text the cashier
    // entered.
    co_await save(heldSale(QStringLiteral("quotation"), std::nullopt, "quotation_points_unsupported"));
}

// Closes the sale on screen once it is stored. The stored status selects the banner and decides on
// the receipt; when it cannot be read, the cart is still cleared and the general success banner
// appears, but no receipt is printed or offered.
QCoro::Task<> SellManagerImpl::onSellCreated(QString invoiceNo)
{
    std::optional<QString> status;
    if (repository_) {
        try {
            if (auto stored = repository_->getSellById(invoiceNo); stored && stored.value())
                status = stored.value()->status;
        } catch (const std::exception &failure) {
            qCWarning(lcSellManager) << "reading the stored sale failed:" << failure.what();
        }
    }
    cart_->clear();
    QString banner = QStringLiteral("invoice_created_successfully");
    if (status == QStringLiteral("draft"))
        banner = QStringLiteral("draft_saved");
    else if (status == QStringLiteral("suspend"))
        banner = QStringLiteral("sale_suspended");
    else if (status == QStringLiteral("quotation"))
        banner = QStringLiteral("quotation_saved");
    if (services_.showSuccess)
        services_.showSuccess(translate(banner));
    // Only a final sale gets a receipt. With automatic printing on, the cashier is not asked, even
    // when no print callback is set.
    if (status == kFinal) {
        if (services_.autoPrint && services_.autoPrint()) {
            if (services_.printSale)
                services_.printSale(invoiceNo);
        } else if (services_.offerReceipt)
            services_.offerReceipt(invoiceNo);
    }
    if (services_.playPopup)
        co_await services_.playPopup();
}

// Edits, resumes, deletions and returns.

void SellManagerImpl::onResumeSuspended(const std::shared_ptr<const SellsRequest> &sale)
{
    if (freeReturn_) {
        refuse(QStringLiteral("action_unavailable_for_return"));
        return;
    }
    if (!sale) {
        refuse(QStringLiteral("no_sell_found"));
        return;
    }
    // The sale's branch is checked before the cart is touched, so a sale from another branch
    // leaves the open invoice as it was.
    try {
        validateLocation(sale->locationId);
    } catch (const std::invalid_argument &refusal) {
        refuse(QString::fromStdString(refusal.what()));
        return;
    }
    // The cart reports its own refusals.
    if (cart_->resumeSuspended(sale) && services_.showSuccess)
        services_.showSuccess(translate(QStringLiteral("suspended_sale_resumed")));
}

QCoro::Task<> SellManagerImpl::onEditSell(QString invoiceNo)
{
    // A missing repository is treated like an unknown invoice. When the lookup supplies its own
    // error text, that is shown in place of no_sell_found.
    const auto stored = repository_ ? repository_->getSellById(invoiceNo) : Outcome<SellsRequestPtr>(nullptr);
    if (!stored || !stored.value()) {
        const QString message = stored.errorMessage();
        refuse(message.isEmpty() ? QStringLiteral("no_sell_found") : message, invoiceNo);
        co_return;
    }
    try {
        validateLocation(stored.value()->locationId);
    } catch (const std::invalid_argument &refusal) {
        refuse(QString::fromStdString(refusal.what()), invoiceNo);
        co_return;
    }
    // Reached only after the lookup and the branch check have passed; until then the cart is
    // unchanged. From here cartRequest merges into this sale instead of making a new one.
    cart_->beginEditing(stored.value());
}

// Leaves the deletion to the checkout callback. A missing callback and a failed deletion look the
// same to the cashier, and only the log tells them apart.
QCoro::Task<> SellManagerImpl::onDeleteSell(QString invoiceNo)
{
    if (!services_.deleteSale) {
        qCWarning(lcSellManager) << "no checkout to delete the draft";
        refuse(QStringLiteral("draft_delete_failed"), invoiceNo);
        co_return;
    }
    try {
        co_await services_.deleteSale(invoiceNo);
    } catch (const std::exception &failure) {
        qCWarning(lcSellManager) << "deleting a draft failed:" << failure.what();
        refuse(QStringLiteral("draft_delete_failed"), invoiceNo);
    }
}

QCoro::Task<std::optional<QString>> SellManagerImpl::onPartialReturn(QString invoiceNo,
                                                                     std::optional<ReturnQuantities> quantities,
                                                                     std::optional<ReturnQuantities> serverReturned)
{
    // One return per invoice at a time: a second request while one runs answers none at once,
    // showing nothing.
    if (!returnsInProgress_.insert(invoiceNo).second)
        co_return std::nullopt;
    std::optional<QString> result;
    try {
        // The invoice number is passed as a copy because it is needed again below to release the
        // entry.
        result = co_await buildAndStoreReturn(invoiceNo, std::move(quantities), std::move(serverReturned));
    } catch (const std::invalid_argument &refusal) {
        refuse(QString::fromStdString(refusal.what()), invoiceNo);
    } catch (const std::exception &failure) {
        qCWarning(lcSellManager) << "building a return failed:" << failure.what();
        refuse(QStringLiteral("return_save_failed"), invoiceNo);
    }
    // Both handlers fall through to this line, so a refused or failed return also frees its
    // invoice. An entry left behind would make later returns of that invoice end silently.
    returnsInProgress_.erase(invoiceNo);
    co_return result;
}

// Loads the sale, checks it, has the return record built and stores it before announcing it.
// Broken rules are thrown for onPartialReturn to report, while repository errors are reported here
// with their own text and answered with nothing, so each failure gives one notice.
QCoro::Task<std::optional<QString>> SellManagerImpl::buildAndStoreReturn(QString invoiceNo,
                                                                         std::optional<ReturnQuantities> quantities,
                                                                         std::optional<ReturnQuantities> serverReturned)
{
    const auto stored = repository_ ? repository_->getSellById(invoiceNo) : Outcome<SellsRequestPtr>(nullptr);
    if (!stored || !stored.value()) {
        const QString message = stored.errorMessage();
        refuse(message.isEmpty() ? QStringLiteral("no_sell_found") : message, invoiceNo);
        co_return std::nullopt;
    }
    const SellsRequestPtr sale = stored.value();
    validateLocation(sale->locationId);
    if (sale->status != kFinal)
        throw std::invalid_argument("return_final_only");
    if (!services_.buildReturn)
        throw std::runtime_error("no return builder");
    // The sale's customer among all stored contacts, whatever the picker last searched.
    std::optional<QString> customerName;
    if (const auto contact = cart_->findContact(sale->contactId))
        customerName = contact->name;
    const SellReturnRequestPtr record = services_.buildReturn(sale, quantities, serverReturned, customerName);
    if (!record)
        throw std::runtime_error("the return builder gave nothing");
    // The repository cannot be null here, since without one the lookup above has already ended the
    // return.
    const auto saved = co_await repository_->cacheSell(record);
    if (!saved) {
        refuse(saved.errorMessage(), invoiceNo);
        co_return std::nullopt;
    }
    // Recorded only after the return has been stored. The first argument says whether the caller
    // gave quantities at all, so a return of everything remaining passes false; the total stays
    // empty if the record has none.
    if (services_.recordReturn) {
        std::optional<double> total;
        if (record->finalTotal)
            total = record->finalTotal->toDouble();
        services_.recordReturn(quantities.has_value(), total);
    }
    const QString modelId = record->modelId();
    co_await onReturnCreated(modelId);
    co_return modelId;
}

// Mirrors the receipt steps of onSellCreated, but identifies the return by its model id instead of
// an invoice number and leaves the cart alone, so an invoice being prepared meanwhile is kept.
QCoro::Task<> SellManagerImpl::onReturnCreated(QString modelId)
{
    if (services_.showSuccess)
        services_.showSuccess(translate(QStringLiteral("return_created_successfully")));
    if (services_.autoPrint && services_.autoPrint()) {
        if (services_.printReturn)
            services_.printReturn(modelId);
    } else if (services_.offerReturnReceipt) {
        services_.offerReturnReceipt(modelId);
    }
    if (services_.playPopup)
        co_await services_.playPopup();
}

} // namespace quillomar
