#pragma once

#include "features/pagination/pagination_widgets.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillomar {

class ClockTimer;
class CustomerController;
class SaleLookupService;

// One row of the recent-transactions list: a stored sale or a stored return.
struct TransactionModel {
    QString invoiceNo;
    QString customerId;
    QString customerName;
    QString amount;
    QString type;
    QString date;
    bool isFullyReturned = false;
    bool isPartiallyReturned = false;
    // The storage key of a return row; nothing for a sale.
    std::optional<QString> returnModelId;

    bool operator==(const TransactionModel &other) const
    {
        return invoiceNo == other.invoiceNo && customerId == other.customerId && customerName == other.customerName
            && amount == other.amount && type == other.type && returnModelId == other.returnModelId;
    }
    QString toString() const;
};

size_t qHash(const TransactionModel &row, size_t seed = 0);

// What a prepared return hands to the return-lines dialog.
struct ReturnDialogData {
    ReturnableSale sale;
    // Display names by the position of a product line in the sale (only non-empty ones).
    std::map<int, QString> lineNames;
    // What the back-end already records as returned per line, or nothing when not asked or not
    // trustworthy.
    std::optional<ReturnSelection> serverReturned;
};

// The state behind the recent-transactions browser: the tab, the search, the page of ten rows,
// the look-up of an invoice that is not on this device, the rows whose action is under way and
// the preparation and hand-over of a return. It reads sales and returns only through the sale
// repository and writes nothing to the store itself.
class RecentTransactionController : public LifecycleController,
                                    public PaginationControllerMixin<TransactionModel> {
    Q_OBJECT
public:
    // Answers the new return's storage key, or nothing after the sale engine showed its error.
    using ReturnSubmitter = std::function<QCoro::Task<std::optional<QString>>(
        QString invoiceNo, ReturnSelection quantities, std::optional<ReturnSelection> serverReturned)>;

    // What the controller reaches beyond its two collaborators. Every member may be empty: no
    // branch chosen, no bus manager registered.
    struct Operations {
        // The branch chosen in the header bar; empty when none.
        std::function<QString()> currentBusinessLocationId;
        // The event-bus manager's return hand-over.
        ReturnSubmitter submitReturn;
    };

    static constexpr int kBusyMarkMs = 10'000;

    RecentTransactionController(std::shared_ptr<CustomerController> customerController,
                                std::shared_ptr<BaseSellRepository> sellRepository,
                                Operations surroundings = {}, QObject *parent = nullptr);
    ~RecentTransactionController() override;

    Observable<SellRequestType> transactionType{SellRequestType::finalInvoice};
    Observable<RecentTransactionFilter> filter{RecentTransactionFilter()};
    Observable<QSet<QString>> busyInvoices;
    Observable<bool> isLookingUp{false};

    void onInit() override;
    void onClose() override;

    void onSellsChanged();
    void reFresh(SellRequestType type);
    void onSelect(SellRequestType type);
    void setFilter(std::optional<QString> query = std::nullopt, std::optional<SellRequestType> type = std::nullopt);
    void onSearch(const QString &text);
    void onPageChanged(int page);
    // The search text trimmed, empty when none.
    QString query() const;

    // The current page of the current tab, read afresh from the store.
    PaginationDataModel<TransactionModel> transactions() const;
    PaginationDataModel<TransactionModel> sellTransactions() const;
    PaginationDataModel<TransactionModel> sellReturnTransactions() const;

    QCoro::Task<> findOnServer(QString invoiceNo);

    void markBusy(const QString &invoiceNo);
    void unmarkBusy(const QString &invoiceNo);
    // The busy-mark timers running now (one per marked invoice).
    std::size_t busyTimerCount() const { return busyTimers_.size(); }

    bool cartHasItems() const;
    QCoro::Task<std::optional<ReturnDialogData>> prepareReturn(QString invoiceNo);
    QCoro::Task<std::optional<QString>> submitReturn(QString invoiceNo, ReturnSelection quantities,
                                                     std::optional<ReturnSelection> serverReturned);

    static void showMessage(const QString &key, bool error = true);
    bool isOnline() const;
    std::unique_ptr<SaleLookupService> lookupService() const;
    QString currency() const;

    // The amount at the currency's places, or "—" for none.
    static QString displayAmount(const std::optional<Money> &amount);
    // Newer date first; a date that parses before one that does not; otherwise equal.
    static bool compareDate(const TransactionModel &a, const TransactionModel &b);
    // "product - variation", or the product name alone for a "DUMMY" or empty variation name.
    static QString lineName(const std::optional<QString> &productName, const std::optional<QString> &variationName);
    static std::map<int, QString> lineNames(const SellsRequest &sale);

private:
    void clearBusy();
    std::pair<bool, bool> returnedState(const SellsRequestPtr &sale) const;

    std::shared_ptr<CustomerController> customerController_;
    std::shared_ptr<BaseSellRepository> sellRepository_;
    Operations surroundings_;
    std::map<QString, std::unique_ptr<ClockTimer>> busyTimers_;
    ObservableSubscription salesSubscription_;
};

} // namespace quillomar
