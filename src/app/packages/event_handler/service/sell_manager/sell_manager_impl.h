#pragma once

#include "features/sell/sell.h"
#include "packages/event_handler/service/sell_manager/sell_manager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillomar {

class InvoiceManager;

// What the sale manager needs beyond the cart: the header's branches, the checkout's save, the
// banner, the receipt and the sound. Each missing hook does nothing.
struct SellManagerOperations {
    // Tells the cashier why a sale, an edit, a deletion or a return was refused or failed: a
    // message key (or the store's own text) and the invoice it concerns.
    std::function<void(const QString &message, const QString &invoiceNo)> refuse;
    // Prints the receipt of this stored sale (printing is on).
    std::function<void(const QString &invoiceNo)> printSale;
    std::function<QString()> selectedBranchId;
    std::function<QStringList()> branchIds;
    // Hands a built sale to the checkout, which saves it through the sale controller.
    std::function<QCoro::Task<>(SellsRequestPtr)> saveSale;
    std::function<void(const QString &text)> showSuccess;
    std::function<bool()> autoPrint;
    std::function<void(const QString &invoiceNo)> offerReceipt;
    std::function<QCoro::Task<>()> playPopup;
    // The current local time as the sale's transaction date.
    std::function<QString()> now;

    // Deletes a local draft through the checkout (which first checks the clock-in).
    std::function<QCoro::Task<>(QString invoiceNo)> deleteSale;
    // Builds the return of a final sale from its earlier returns: the given quantities by line
    // position, or all that remains when none are given. Raises std::invalid_argument with a
    // message key for a sale that cannot be returned or quantities it does not accept.
    using ReturnBuilder = std::function<SellReturnRequestPtr(
        const SellsRequestPtr &sale, const std::optional<ReturnQuantities> &quantities,
        const std::optional<ReturnQuantities> &serverReturned, const std::optional<QString> &customerName)>;
    ReturnBuilder buildReturn;
    std::function<void(bool partial, std::optional<double> total)> recordReturn;
    // Prints the stored return with this model id, or offers to.
    std::function<void(const QString &modelId)> printReturn;
    std::function<void(const QString &modelId)> offerReturnReceipt;
};

// Turns the sales screen's sale events and checkout commands into stored sales: reads the open
// invoice from the cart, checks it, builds the record and hands it to the checkout. Every
// refusal, and any failure while building or saving, reaches the cashier as one refusal
// notice; nothing is stored and the open invoice stays as it was.
class SellManagerImpl final : public SellManager {
public:
    SellManagerImpl(std::shared_ptr<SaleCart> cart, std::shared_ptr<InvoiceManager> invoiceManager,
                    std::shared_ptr<BaseSellRepository> repository, SellManagerOperations services);

    void setFreeReturn(bool enabled) override { freeReturn_ = enabled; }
    bool freeReturn() const { return freeReturn_; }

    QCoro::Task<> onCreateSell(PaymentMethods method) override;
    QCoro::Task<> onDraftSell() override;
    QCoro::Task<> onSellWithMultiplePayment(PaymentSellLines paymentLines) override;
    QCoro::Task<> onDeleteSell(QString invoiceNo) override;
    QCoro::Task<> onEditSell(QString invoiceNo) override;
    QCoro::Task<> onSellCreated(QString invoiceNo) override;
    QCoro::Task<> onCreditSale(QString note) override;
    QCoro::Task<> onSuspendSell(QString note) override;
    QCoro::Task<> onQuotation() override;
    void onResumeSuspended(const std::shared_ptr<const SellsRequest> &sale) override;
    QCoro::Task<std::optional<QString>> onPartialReturn(QString invoiceNo, std::optional<ReturnQuantities> quantities,
                                                        std::optional<ReturnQuantities> serverReturned) override;

    // After a return was stored: banner, the return receipt printed or offered, sound.
    QCoro::Task<> onReturnCreated(QString modelId);
    bool isReturnInProgress(const QString &invoiceNo) const { return returnsInProgress_.count(invoiceNo) > 0; }

private:
    struct Build {
        std::vector<PaymentSellLinePtr> payments;
        QString status;
        Money total;
        std::optional<Money> change;
        bool credit = false;
        std::optional<QString> note;
    };
    // The cart's totals once the branch and the adjustments passed, and the signed total.
    Money checkedTotal(const CartTotals &totals);
    void validateLocation(const std::optional<QString> &location);
    QString contactId();
    std::vector<ProductSellLinePtr> sellLines();
    SellsRequestPtr cartRequest(const Build &build, const CartTotals &totals);
    SellsRequestPtr heldSale(const QString &status, std::optional<QString> note, const char *pointsRefusal);
    // The built sale, or null after its refusal or failure was told as one notice.
    SellsRequestPtr attempt(const std::function<SellsRequestPtr()> &build);
    // Hands the sale to the checkout; a failure there becomes one refusal notice.
    QCoro::Task<> save(SellsRequestPtr sale);
    void refuse(const QString &message, const QString &invoiceNo = QString()) const;
    // The number the open invoice is saved under: the edited sale's, else the current one.
    QString openInvoiceNo() const;
    QCoro::Task<std::optional<QString>> buildAndStoreReturn(QString invoiceNo, std::optional<ReturnQuantities> quantities,
                                                            std::optional<ReturnQuantities> serverReturned);

    std::shared_ptr<SaleCart> cart_;
    std::shared_ptr<InvoiceManager> invoiceManager_;
    std::shared_ptr<BaseSellRepository> repository_;
    SellManagerOperations services_;
    bool freeReturn_ = false;
    std::set<QString> returnsInProgress_;
};

} // namespace quillomar
