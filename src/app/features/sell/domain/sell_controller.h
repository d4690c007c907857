#pragma once

#include "features/sell/domain/base_sell_repository.h"
#include "features/sell/domain/discount_type.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ClockModel;

// Where the sale controller reports the outcome of a save or a draft deletion. Each missing hook
// does nothing.
struct SellControllerNotices {
    // A save or deletion was refused or failed: a message key (or the store's own text) and the
    // invoice it concerns.
    std::function<void(const QString &message, const QString &invoiceNo)> refuse;
    // The sale with this number is stored.
    std::function<void(const QString &invoiceNo)> saleStored;
};

// The one place where a finished sale is saved: one sale at a time, given the shipping and
// discount values it lacks, stored through the sale repository, reported as a usage event and
// announced through its notices. Also deletes local drafts.
class SellController : public LifecycleController {
public:
    SellController(std::shared_ptr<BaseSellRepository> repository, SellControllerNotices notices);

    Observable<bool> isConnected{false};
    // An amount, or a percent figure when the default type is a percentage.
    Observable<Money> defaultDiscount;
    Observable<DiscountType> defaultDiscountType{DiscountType::fixed};
    Observable<QString> shippingDetails;
    Observable<QString> shippingStatus;
    Observable<QString> shippingAddress;
    Observable<QString> shippingDeliveredTo;
    Observable<QString> shippingBill;
    Observable<QString> shippingPackageQuantity;
    Observable<QString> shippingCharges;
    // True exactly while one createSell runs.
    Observable<bool> isSaving{false};

    void setIsConnected(bool value) { isConnected.set(value); }
    void setShippingDetails(const QString &text) { shippingDetails.set(text); }
    void setShippingStatus(const QString &text) { shippingStatus.set(text); }
    void setShippingAddress(const QString &text) { shippingAddress.set(text); }
    void setShippingDeliveredTo(const QString &text) { shippingDeliveredTo.set(text); }
    void setShippingBill(const QString &text) { shippingBill.set(text); }
    void setShippingPackageQuantity(const QString &text) { shippingPackageQuantity.set(text); }
    void setShippingCharges(const QString &text) { shippingCharges.set(text); }
    void clearShippingData();

    // Saves the sale unless a save is running (then nothing is stored and the request is
    // answered with the refusal "sale_already_saving").
    // A refusal ends as one refusal notice; success gives the stored notice. A shipping-charges
    // text that is no number raises std::invalid_argument after the guard is reset.
    QCoro::Task<> createSell(SellsRequestPtr sale);
    // Deletes a local draft; a refusal ends as one refusal notice.
    QCoro::Task<> deleteDraftSell(QString invoiceNo);

    // The usage event a stored sale makes: a held sale of a kind, or a completed sale.
    struct SaleReport {
        QString heldKind; // "suspend", "quotation" or "draft"; empty for a completed sale
        bool isCredit = false;
        QStringList paymentMethods;
        bool offline = false;
        std::optional<double> amount;
        bool operator==(const SaleReport &) const = default;
    };
    static SaleReport reportFor(const SellsRequest &sale, bool isConnected);

private:
    // The sale with the controller's shipping and discount values where it has none.
    SellsRequestPtr completed(const SellsRequest &sale) const;

    void refuse(const QString &message, const QString &invoiceNo) const;

    std::shared_ptr<BaseSellRepository> repository_;
    SellControllerNotices notices_;
};

namespace LocalSessionState {
// Whether the signed-in cashier is clocked in, from the clock records of the device; the
// stored flag ("clocked_in") decides only while no successful clock record exists at all.
bool isOpen(const std::optional<QString> &businessId, bool storedClockedIn,
            const std::vector<std::shared_ptr<const ClockModel>> &records, const QString &userId);
} // namespace LocalSessionState

} // namespace quillomar
