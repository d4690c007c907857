/*
 * Supplies the list of recent sales and returns, page by page, and the steps around it: finding a
 * sale on the server, marking invoices busy and preparing a return. The type, filter and page are
 * observable state; transactions() reads the repository with their current values and turns the
 * result into sorted rows. A watch on the sales box, set up in onInit and cancelled in onClose,
 * clears the busy marks and sets the filter anew. findOnServer stores a sale found on the server
 * locally before it filters for it, because the list reads from the repository. The coroutines
 * that go on using the controller after a wait first check that it still exists.
 */
#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "features/sync_to_online/sync_to_online.h"
#include "features/variations/variations.h"
#include "localization/localization_service.h"
#include "networking/networking_app_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>

namespace quillomar {

namespace {

// Stands in for a missing total, so that it reads differently from a total of zero.
const QString kNoAmount = QStringLiteral("—");

// What a failed read shows: page 1 of 1, no rows.
PaginationDataModel<TransactionModel> emptyPage()
{
    return PaginationDataModel<TransactionModel>();
}

} // namespace

QString TransactionModel::toString() const
{
    return QStringLiteral("TransactionModel(invoiceNo: %1, customerId: %2, customerName: %3, amount: %4, type: %5)")
        .arg(invoiceNo, customerId, customerName, amount, type);
}

// value_or alone would hash a row without a return id like one with an empty id, so has_value()
// goes in as well. The date and the two returned flags are left out; rows that differ only there
// share a hash, which costs at most a collision.
size_t qHash(const TransactionModel &row, size_t seed)
{
    return qHashMulti(seed, row.invoiceNo, row.customerId, row.customerName, row.amount, row.type,
                      row.returnModelId.value_or(QString()), row.returnModelId.has_value());
}

RecentTransactionController::RecentTransactionController(std::shared_ptr<CustomerController> customerController,
                                                         std::shared_ptr<BaseSellRepository> sellRepository,
                                                         Operations surroundings, QObject *parent)
    : LifecycleController(parent),
      customerController_(std::move(customerController)),
      sellRepository_(std::move(sellRepository)),
      surroundings_(std::move(surroundings))
{
}

RecentTransactionController::~RecentTransactionController() = default;

void RecentTransactionController::onInit()
{
    // Without an open sales box the list still works; it just does not follow changes.
    if (!PosBoxManager::isInitialized())
        return;
    try {
        // The callback holds this, so the subscription is kept as a member and cancelled in
        // onClose. If watching fails, the warning is logged and the list stays usable.
        salesSubscription_ = PosBoxManager::sellsBox().watch([this] { onSellsChanged(); });
    } catch (const std::exception &) {
        warnCurrentError(u"Recent sales: the list cannot follow the sales box");
    }
}

// Both the subscription and the timers hold callbacks into this controller; dropping them here
// keeps them from firing after it closes.
void RecentTransactionController::onClose()
{
    salesSubscription_.cancel();
    busyTimers_.clear();
}

void RecentTransactionController::onSellsChanged()
{
    if (isClosed())
        return;
    // A change in the sales box ends all busy marks at once, not just that of the invoice that
    // changed.
    clearBusy();
    reFresh(transactionType());
}

// Leaves the pagination alone, so the user stays on the current page; setFilter goes back to page
// 1.
void RecentTransactionController::reFresh(SellRequestType type)
{
    filter.set(filter().copyWith(type, std::nullopt), true);
}

void RecentTransactionController::onSelect(SellRequestType type)
{
    // Set before the filter, because transactions() picks sales or returns by this value: a reader
    // woken by the new filter would otherwise still get the former kind.
    transactionType.set(type);
    setFilter(std::nullopt, type);
}

void RecentTransactionController::setFilter(std::optional<QString> query, std::optional<SellRequestType> type)
{
    // Goes back to page 1 before the filter changes. A user on page 5 whose search has a single
    // page of results would otherwise ask for a page that does not exist. The old page total is
    // carried over and the rows are emptied.
    pagination.set(PaginationDataModel<TransactionModel>(1, pagination().totalPages(), {}), true);
    filter.set(filter().copyWith(type, std::move(query)), true);
}

void RecentTransactionController::onSearch(const QString &text)
{
    setFilter(text);
}

void RecentTransactionController::onPageChanged(int page)
{
    pagination.set(pagination().copyWith(page), true);
}

QString RecentTransactionController::query() const
{
    return filter().query.value_or(QString()).trimmed();
}

// Nothing is kept here: each call reads the repository again.
PaginationDataModel<TransactionModel> RecentTransactionController::transactions() const
{
    return transactionType() == SellRequestType::returnInvoice ? sellReturnTransactions() : sellTransactions();
}

PaginationDataModel<TransactionModel> RecentTransactionController::sellTransactions() const
{
    if (!sellRepository_)
        return emptyPage();
    // The request carries just the page position; its item list stays empty.
    const PaginationDataModel<SellsRequestPtr> asked(pagination().currentPage(), pagination().totalPages(), {});
    auto page = sellRepository_->getSells(asked, filter());
    if (page.isFailure())
        return emptyPage();
    const auto &sales = page.value();
    QList<TransactionModel> rows;
    rows.reserve(sales.items().size());
    for (const SellsRequestPtr &sale : sales.items()) {
        TransactionModel row;
        row.invoiceNo = sale->invoiceNo.value_or(QString());
        row.customerId = sale->contactId;
        // A missing customer controller, an unknown contact and a contact without a name all end
        // in the same translated placeholder, so the row is never dropped for lack of a name.
        const auto contact = customerController_ ? customerController_->findContact(sale->contactId) : nullptr;
        const QString name = contact ? contact->name.value_or(QString()) : QString();
        row.customerName = name.isEmpty() ? translate(QStringLiteral("unavailable_customer")) : name;
        row.amount = displayAmount(sale->finalTotal);
        row.type = sale->status.value_or(QString());
        row.date = sale->transactionDate.value_or(QString());
        // Evaluated just for sales flagged as returned, since it reads the sale's returns for each
        // such row.
        if (sale->isReturned) {
            const auto [fully, partly] = returnedState(sale);
            row.isFullyReturned = fully;
            row.isPartiallyReturned = partly;
        }
        rows.append(std::move(row));
    }
    // Sorts within the page that was read, not across pages; being stable, it keeps the
    // repository's order for rows with equal dates.
    std::stable_sort(rows.begin(), rows.end(), compareDate);
    return PaginationDataModel<TransactionModel>(sales.currentPage(), sales.totalPages(), std::move(rows));
}

// Works like sellTransactions, but the customer name comes from the return itself, without a
// contact lookup. The returnModelId is set here and not on sale rows, which tells the two kinds
// apart.
PaginationDataModel<TransactionModel> RecentTransactionController::sellReturnTransactions() const
{
    if (!sellRepository_)
        return emptyPage();
    const PaginationDataModel<SellReturnRequestPtr> asked(pagination().currentPage(), pagination().totalPages(), {});
    auto page = sellRepository_->getSellsReturn(asked, filter());
    if (page.isFailure())
        return emptyPage();
    const auto &returns = page.value();
    QList<TransactionModel> rows;
    rows.reserve(returns.items().size());
    for (const SellReturnRequestPtr &ret : returns.items()) {
        TransactionModel row;
        row.invoiceNo = ret->invoiceNo.value_or(QString());
        row.customerName = ret->customerName.value_or(QString());
        row.amount = displayAmount(ret->finalTotal ? std::optional<Money>(ret->finalTotal->value()) : std::nullopt);
        row.date = ret->transactionDate.value_or(QString());
        row.returnModelId = ret->modelId();
        rows.append(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), compareDate);
    return PaginationDataModel<TransactionModel>(returns.currentPage(), returns.totalPages(), std::move(rows));
}

// Answers {fully, partly} with exactly one of them true. Any outcome other than fullyReturned,
// even another block reason, counts as partly returned, because the caller asks only about sales
// already flagged as returned.
std::pair<bool, bool> RecentTransactionController::returnedState(const SellsRequestPtr &sale) const
{
    try {
        const auto result = PartialReturnService::evaluate(sale, sellRepository_->getReturnsForSale(*sale));
        if (result.blockReason == ReturnBlockReason::fullyReturned)
            return {true, false};
        return {false, true};
    } catch (const std::exception &) {
        // An evaluation that fails offers no return.
        return {true, false};
    }
}

QString RecentTransactionController::displayAmount(const std::optional<Money> &amount)
{
    return amount ? amount->text(currencyPlaces()) : kNoAmount;
}

// Puts the newest first and rows with an unreadable date last: 3 May, 1 May, then an empty date.
// Two unreadable dates compare as equal, which keeps the ordering consistent as the sort requires.
bool RecentTransactionController::compareDate(const TransactionModel &a, const TransactionModel &b)
{
    const auto da = parseStoredDateTime(a.date);
    const auto db = parseStoredDateTime(b.date);
    if (da && db)
        return *da > *db;
    return da.has_value() && !db.has_value();
}

// Takes the number by value, since the coroutine can outlive the caller's string. Blank input, or
// a call while another lookup runs, ends without a message.
QCoro::Task<> RecentTransactionController::findOnServer(QString invoiceNo)
{
    const QString text = invoiceNo.trimmed();
    if (text.isEmpty() || isLookingUp())
        co_return;
    // A sale already stored here needs no network; filtering for it is enough.
    if (sellRepository_ && sellRepository_->getSellById(text).isValue()) {
        setFilter(text, SellRequestType::finalInvoice);
        co_return;
    }
    auto service = lookupService();
    if (!service || !isOnline()) {
        showMessage(QStringLiteral("invoice_lookup_offline"));
        co_return;
    }
    // The controller may be destroyed during a wait. self lives in the coroutine's own frame and
    // turns null then, so it has to be tested before isClosed() or a member is touched.
    QPointer<RecentTransactionController> self(this);
    isLookingUp.set(true);
    try {
        const SaleLookupResult result = co_await service->findFinalSale(text);
        if (!self || isClosed())
            co_return;
        switch (result.status) {
        case SaleLookupStatus::failed:
            showMessage(QStringLiteral("invoice_lookup_failed"));
            break;
        case SaleLookupStatus::notFound:
            showMessage(QStringLiteral("invoice_not_found_on_server"));
            break;
        case SaleLookupStatus::found: {
            // Storing comes before the filter is set; filtering first would search a repository
            // that does not hold the sale yet. If storing fails, the filter stays as it was.
            const auto stored = co_await sellRepository_->cacheServerSale(result.sale);
            if (!self || isClosed())
                co_return;
            if (stored.isFailure()) {
                AlertController::show(stored.error(), TypeAlert::error);
            } else {
                showMessage(QStringLiteral("invoice_found_on_server"), false);
                setFilter(text, SellRequestType::finalInvoice);
            }
            break;
        }
        }
    } catch (...) {
        // The flag must fall before the exception goes on, or each later lookup would stop at the
        // check at the top.
        if (self && !self->isClosed())
            self->isLookingUp.set(false);
        throw;
    }
    if (self && !isClosed())
        isLookingUp.set(false);
}

void RecentTransactionController::markBusy(const QString &invoiceNo)
{
    // Drops an earlier timer for the same invoice, so marking it twice starts the full period
    // anew; the old timer would otherwise remove the mark too soon.
    busyTimers_.erase(invoiceNo);
    busyInvoices.update([&](QSet<QString> &busy) { busy.insert(invoiceNo); });
    auto timer = Clock::current().createTimer();
    // invoiceNo is captured by value, because the reference passed in may be gone when the timer
    // fires.
    timer->onTimeout([this, invoiceNo] {
        // The timer goes with its entry: hand its removal to the event loop, not to itself.
        if (auto it = busyTimers_.find(invoiceNo); it != busyTimers_.end()) {
            it->second.release()->deleteLater();
            busyTimers_.erase(it);
        }
        if (!isClosed())
            busyInvoices.update([&](QSet<QString> &busy) { busy.remove(invoiceNo); });
    });
    timer->start(kBusyMarkMs);
    busyTimers_[invoiceNo] = std::move(timer);
}

// Removes the timer even if the mark has already gone, and leaves the observable untouched when
// there is no mark to remove.
void RecentTransactionController::unmarkBusy(const QString &invoiceNo)
{
    busyTimers_.erase(invoiceNo);
    if (busyInvoices().contains(invoiceNo))
        busyInvoices.update([&](QSet<QString> &busy) { busy.remove(invoiceNo); });
}

void RecentTransactionController::clearBusy()
{
    // The timers go first, so none is left to act on a mark set later for the same invoice.
    busyTimers_.clear();
    busyInvoices.set({});
}

// Looks for an existing panel first and asks the registry for one only if the type is registered.
// Without a panel the cart counts as empty.
bool RecentTransactionController::cartHasItems() const
{
    auto *panel = ServiceRegistry::instance().existing<HomeLeftController>();
    if (!panel && ServiceRegistry::instance().isRegistered<HomeLeftController>())
        panel = ServiceRegistry::instance().find<HomeLeftController>().get();
    return panel && !panel->invoiceOrdersController().orders().empty();
}

// Checks in order that the sale is stored here, belongs to the current branch and still has
// something to return. Each refusal shows its message and answers nullopt; nullopt also comes
// back, without a message, if the controller is gone after the server call.
QCoro::Task<std::optional<ReturnDialogData>> RecentTransactionController::prepareReturn(QString invoiceNo)
{
    const auto found = sellRepository_->getSellById(invoiceNo);
    if (found.isFailure()) {
        showMessage(QStringLiteral("invoice_not_found"));
        co_return std::nullopt;
    }
    const SellsRequestPtr sale = found.value();
    const QString branch = surroundings_.currentBusinessLocationId ? surroundings_.currentBusinessLocationId()
                                                                   : QString();
    // With no current branch known, the check is skipped. With one, a sale that has no location is
    // refused too, as it compares as empty.
    if (!branch.isEmpty() && sale->locationId.value_or(QString()) != branch) {
        showMessage(QStringLiteral("select_invoice_branch"));
        co_return std::nullopt;
    }
    QPointer<RecentTransactionController> self(this);
    std::optional<ReturnSelection> serverReturned;
    // The server is asked only about a sale that is synced and has a transaction id, and only
    // while online. Otherwise serverReturned stays empty and the evaluation has just the local
    // returns to go by.
    if (sale->isSync && sale->transactionId && isOnline()) {
        if (auto service = lookupService())
            serverReturned = co_await service->returnedQuantities(sale);
        if (!self)
            co_return std::nullopt;
    }
    std::vector<SellReturnRequestPtr> localReturns;
    if (sellRepository_->getSellReturnById(invoiceNo).isValue())
        localReturns = sellRepository_->getReturnsForSale(*sale);
    ReturnableSale result = PartialReturnService::evaluate(sale, localReturns, serverReturned);
    if (result.blockReason) {
        showMessage(returnBlockMessageKey(*result.blockReason));
        co_return std::nullopt;
    }
    // evaluate has had its use of serverReturned by now, so it can be moved into the data together
    // with the result.
    ReturnDialogData data{std::move(result), lineNames(*sale), std::move(serverReturned)};
    co_return data;
}

QCoro::Task<std::optional<QString>> RecentTransactionController::submitReturn(
    QString invoiceNo, ReturnSelection quantities, std::optional<ReturnSelection> serverReturned)
{
    // Saving is left to a callback that may be unset; that case is reported as a failed save
    // instead of calling an empty function.
    if (!surroundings_.submitReturn) {
        showMessage(QStringLiteral("return_save_failed"));
        co_return std::nullopt;
    }
    co_return co_await surroundings_.submitReturn(std::move(invoiceNo), std::move(quantities),
                                                  std::move(serverReturned));
}

void RecentTransactionController::showMessage(const QString &key, bool error)
{
    AlertController::show(translate(key), error ? TypeAlert::error : TypeAlert::success);
}

// Without a registered syncer this counts as offline, so findOnServer stops with its offline
// message and prepareReturn goes on without server figures. The first call fetches the state, the
// second reads its value.
bool RecentTransactionController::isOnline() const
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<PosPushToOnlineSyncer>())
        return false;
    return registry.find<PosPushToOnlineSyncer>()->isOnline()();
}

// Makes a new service on each call, owned by the caller, who has to keep it until the awaited call
// is done. Answers null when networking is not registered.
std::unique_ptr<SaleLookupService> RecentTransactionController::lookupService() const
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<NetworkingAppService>())
        return nullptr;
    return std::make_unique<SaleLookupService>(registry.find<NetworkingAppService>(),
                                               [] { return SaleLookupService::storedBranchIds(); });
}

QString RecentTransactionController::currency() const
{
    // The checkout panel holds no currency text yet; amounts show without one.
    return {};
}

// "Tea" with "Large" gives "Tea - Large"; with an empty variation or the DUMMY placeholder it
// gives "Tea". Without a product name the result is empty, even if there is a variation.
QString RecentTransactionController::lineName(const std::optional<QString> &productName,
                                              const std::optional<QString> &variationName)
{
    const QString product = productName.value_or(QString());
    if (product.isEmpty())
        return {};
    const QString variation = variationName.value_or(QString());
    if (!variation.isEmpty() && variation != QStringLiteral("DUMMY"))
        return product + QStringLiteral(" - ") + variation;
    return product;
}

std::map<int, QString> RecentTransactionController::lineNames(const SellsRequest &sale)
{
    // A variation with an id is stored under that id (VariationModel::modelId): each of the
    // sale's few variations is looked up by its key, so the catalogue is never read whole. One
    // that is missing, stored under another id, or cannot be read leaves its lines unnamed.
    std::unordered_map<std::int64_t, QString> byId;
    if (PosBoxManager::isInitialized()) {
        for (const auto &line : sale.products) {
            if (!line || byId.contains(line->variationId))
                continue;
            QString name;
            try {
                const auto variation =
                    PosBoxManager::variationBox().get<VariationModel>(BoxKey(QString::number(line->variationId)));
                if (variation && variation->variationId == line->variationId)
                    name = lineName(variation->productName, variation->variationName);
            } catch (const std::exception &) {
                // The line keeps the name it was sold with.
                warnCurrentError(u"Recent sales: a line's product could not be read");
            }
            // An empty name is stored as well, so a variation that is missing or unreadable is
            // looked up once and not again for each line that uses it.
            byId.emplace(line->variationId, std::move(name));
        }
    }
    std::map<int, QString> names;
    // The key is the line's position in sale.products, counting null and unnamed lines: if only
    // the first and third of three lines have names, the keys are 0 and 2.
    for (std::size_t i = 0; i < sale.products.size(); ++i) {
        const auto &line = sale.products[i];
        if (!line)
            continue;
        if (const auto it = byId.find(line->variationId); it != byId.end() && !it->second.isEmpty())
            names[int(i)] = it->second;
    }
    return names;
}

} // namespace quillomar
