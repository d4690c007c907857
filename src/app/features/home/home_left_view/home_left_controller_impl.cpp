/*
 * Joins the cart, the summary and the customer selection into one open invoice. Products come in
 * as priced cart lines, and stored or suspended sales are rebuilt from the local boxes and then
 * put into the panel. After the cart lines change, the quantity and subtotal are copied to the
 * summary by a recount. Changing the customer clears the reward points through a hook set in
 * onInit, so a restore selects the customer first and applies the adjustments last. Refusals are
 * posted as error events.
 */
#include "features/home/home_left_view/home_left_controller_impl.h"

#include "features/core/core.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_panel_parts.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/order/order.h"
#include "features/sell/sell.h"
#include "features/variations/variations.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/detached_task.h"
#include "utils/error_text.h"
#include "utils/uuid.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace quillomar {

namespace {

void postError(const QString &key)
{
    EventBusDispatcher::fire(PosEventState{pos_event::OnError{PosError{pos_error::Message{key}}}});
}

// A catalogue price: its text as an amount of four places, not below 0.
std::optional<Money> catalogPrice(const QString &text)
{
    const std::optional<Money> price = storedMoney(QStringView(text));
    if (!price || *price < Money())
        return std::nullopt;
    return price;
}

// A refusal's own key, or the operation's fallback for anything else.
template <typename F>
bool refusingWith(const QString &fallbackKey, F &&step)
{
    // The step's own error key is posted when it has one, otherwise the fallback. Exceptions not
    // derived from std::exception still pass through to the caller.
    try {
        step();
        return true;
    } catch (const DraftRestoreError &error) {
        postError(error.key());
    } catch (const std::exception &) {
        postError(fallbackKey);
    }
    return false;
}

DraftInvoiceRestore::Customers storedCustomers()
{
    return PosBoxManager::customerBox().values<CustomerModel>();
}

DraftInvoiceRestore::Variations storedVariations()
{
    return PosBoxManager::variationBox().values<VariationModel>();
}

// The sales of the local sales box; none when it cannot be read.
std::vector<std::shared_ptr<const SellsRequest>> localJournal()
{
    try {
        return PosBoxManager::sellsBox().values<SellsRequest>();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// The two casts give further views of the summary and customer objects, which this controller
// keeps alive. They read summary_ and customer_, so those members must be declared before them. A
// null collaborator casts to null and is caught by the first check.
HomeLeftControllerImpl::HomeLeftControllerImpl(std::shared_ptr<InvoiceSummaryController> invoiceSummaryController,
                                               std::shared_ptr<CustomerController> customerController,
                                               std::shared_ptr<InvoiceOrdersController> invoiceOrdersController,
                                               std::shared_ptr<InvoiceManager> invoiceManager,
                                               std::shared_ptr<BaseSellRepository> sellRepository)
    : summary_(std::move(invoiceSummaryController)),
      customer_(std::move(customerController)),
      cart_(std::move(invoiceOrdersController)),
      invoiceManager_(std::move(invoiceManager)),
      sellRepository_(std::move(sellRepository)),
      adjustments_(dynamic_cast<InvoiceAdjustmentsEditor *>(summary_.get())),
      selection_(dynamic_cast<CustomerSelection *>(customer_.get()))
{
    if (!summary_ || !customer_ || !cart_ || !invoiceManager_ || !sellRepository_)
        throw std::invalid_argument("the invoice panel needs all five collaborators");
    if (!adjustments_ || !selection_)
        throw std::invalid_argument("the summary must edit adjustments and the customer controller select contacts");
}

QString HomeLeftControllerImpl::orderNo() const
{
    return invoiceManager_->orderNo();
}

void HomeLeftControllerImpl::onInit()
{
    customer_->onInit();
    cart_->onInit();
    // Set after the customer's first load, so the initial selection doesn't run it. When onInit
    // runs again the hook is already in place, and a reload that ends on another customer clears
    // the reward points.
    selection_->setOnCustomerChanged([this] { onCustomerChanged(); });
    setInvoiceNo();
}

void HomeLeftControllerImpl::onCustomerChanged()
{
    adjustments_->clearRewardPoints();
}

// An unreadable or absent configuration leaves the prefix empty and the lookup goes on with that.
// The new number is the last one plus one, so 41 gives 42; when the last number can't be read, the
// invoice number stays as it is.
void HomeLeftControllerImpl::setInvoiceNo()
{
    QString prefix;
    try {
        if (const auto config = PosBoxManager::configBox().get<ConfigModel>(BoxKey(0)))
            prefix = config->invoiceScheme;
    } catch (const std::exception &) {
        warnCurrentError(u"Invoice number: the device configuration could not be read");
    }
    const Outcome<std::int64_t> last = sellRepository_->getLastInvoiceNo(prefix);
    if (last.isFailure())
        return;
    startDetached(invoiceManager_->setInvoiceNo(last.value() + 1));
}

// A missing or unreadable record gives 0. Only 1 makes addProductToInvoice merge, so products then
// get a line of their own.
int HomeLeftControllerImpl::cachedItemAdditionMethod()
{
    try {
        const auto details = box_reads::soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox());
        return details ? details->itemAdditionMethod : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

void HomeLeftControllerImpl::addProductToInvoice(const std::shared_ptr<const ProductUIModel> &product)
{
    if (!product) {
        postError(QStringLiteral("product_price_invalid"));
        return;
    }
    const std::optional<Money> net = catalogPrice(product->defaultSellPrice);
    const std::optional<Money> gross = catalogPrice(product->sellPriceIncTax);
    // Both prices must be readable and not negative. With a tax rate the net price may not exceed
    // the gross: 10.00 net and 9.00 gross is refused, while the same pair without a tax rate is
    // accepted.
    if (!net || !gross || (product->taxRateId && *net > *gross)) {
        postError(QStringLiteral("product_price_invalid"));
        return;
    }

    // A product that offers modifiers gets a new line even when merging is on, so its choices
    // aren't mixed into an existing line.
    const bool offersModifiers = product->modifiers && !product->modifiers->empty();
    if (cachedItemAdditionMethod() == 1 && !offersModifiers) {
        const int target = cart_->mergeTargetIndex(product->variationId);
        // A negative index means the cart has no line to merge with, and the code falls through to
        // adding one.
        if (target >= 0) {
            cart_->incrementQuantityAt(target);
            setItemsQuantityAndSubTotal();
            return;
        }
    }

    OrderModel line;
    line.uuid = uuidV1();
    line.productId = product->productId;
    line.productVariationId = product->productVariationId;
    line.variationId = product->variationId;
    line.productName = product->name;
    line.quantity = 1;
    line.unitPrice = *net;
    line.unitPriceIncTax = *gross;
    line.taxRateId = product->taxRateId;
    line.modifiers = product->modifiers;
    cart_->addOrder(line.withQuantity(1));
    setItemsQuantityAndSubTotal();
}

// Clearing both sales ends edit and resume mode; otherwise the next invoice would still count as
// the old sale. The recount comes last so that the summary shows the cart after the cancellation.
void HomeLeftControllerImpl::onCancelInvoice()
{
    editedSale.set(nullptr);
    resumedSale.set(nullptr);
    cart_->onInvoiceCanceled();
    adjustments_->resetAdjustments();
    setItemsQuantityAndSubTotal();
}

void HomeLeftControllerImpl::setItemsQuantityAndSubTotal()
{
    recountFromCart();
}

void HomeLeftControllerImpl::onProductModifierChanged()
{
    // A modifier changes what a line costs but not how many items there are, so the item count is
    // left alone.
    summary_->setSubtotal(cart_->itemsSubtotal());
}

void HomeLeftControllerImpl::refreshScreens()
{
    Q_EMIT changed();
}

// Requires an empty cart. The sale is first rebuilt into a local, where a missing sale or a failed
// restore ends the attempt, so a refusal leaves the customer, cart and summary untouched.
bool HomeLeftControllerImpl::beginEditing(const SalePtr &sale)
{
    if (!cart_->orders().empty()) {
        postError(QStringLiteral("cancel_invoice_before_draft"));
        return false;
    }
    RestoredDraft restored;
    const bool ok = refusingWith(QStringLiteral("draft_open_failed"), [&] {
        if (!sale)
            throw std::invalid_argument("no sale to edit");
        restored = DraftInvoiceRestore::restore(*sale, storedCustomers(), storedVariations());
    });
    if (!ok)
        return false;
    // The customer must be selected before the adjustments are restored: a change of customer
    // clears the reward points, which would wipe restored ones. The recount also comes first, so
    // the adjustments meet the subtotal of the restored lines.
    selection_->selectContact(restored.customer);
    cart_->replaceOrders(std::move(restored.lines));
    editedSale.set(sale);
    setItemsQuantityAndSubTotal();
    restoreAdjustments(*sale);
    return true;
}

bool HomeLeftControllerImpl::resumeSuspended(const SalePtr &sale)
{
    // Stricter than beginEditing: an empty cart is not enough, as a sale open for editing or
    // already being resumed would be replaced.
    if (!cart_->orders().empty() || isInEditMode() || isResumingSuspended()) {
        postError(QStringLiteral("cancel_invoice_before_resume"));
        return false;
    }
    // Looks for a local sale that already completed this suspended one. If the suspended sale has
    // transaction 57 and a local sale names 57 as the one it resumed, resuming again would sell
    // the goods twice. A journal that can't be read counts as empty and doesn't block the resume.
    if (sale && sale->transactionId) {
        for (const auto &local : localJournal()) {
            if (local->resumedTransactionId == sale->transactionId) {
                postError(QStringLiteral("suspended_sale_already_completed"));
                return false;
            }
        }
    }
    RestoredDraft restored;
    const bool ok = refusingWith(QStringLiteral("suspended_sale_unrestorable"), [&] {
        if (!sale)
            throw std::invalid_argument("no sale to resume");
        restored = DraftInvoiceRestore::restoreSuspended(*sale, storedCustomers(), storedVariations());
    });
    if (!ok)
        return false;
    // Same order as in beginEditing, for the same reason: customer, lines, recount, adjustments.
    selection_->selectContact(restored.customer);
    cart_->replaceOrders(std::move(restored.lines));
    resumedSale.set(sale);
    setItemsQuantityAndSubTotal();
    restoreAdjustments(*sale);
    return true;
}

void HomeLeftControllerImpl::restoreAdjustments(const SellsRequest &sale)
{
    const InvoiceAdjustments stored = DraftInvoiceRestore::adjustmentsOf(sale, currencyPlaces());
    const std::optional<QString> refused = adjustments_->setAdjustments(
        stored.discountType, stored.discountValue, stored.shipping, stored.rewardPoints);
    // The reward points may be what was refused, so the discount and shipping are tried once more
    // without them: a stored 200 points becomes 0. With no points stored, a second call would only
    // repeat the first.
    if (refused && stored.rewardPoints > 0)
        adjustments_->setAdjustments(stored.discountType, stored.discountValue, stored.shipping, 0);
}

} // namespace quillomar
