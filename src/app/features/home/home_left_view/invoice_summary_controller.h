#pragma once

#include "features/home/home_left_view/invoice_panel_parts.h"
#include "features/sell/sell.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillomar {

// The totals of the invoice open on the sales screen: the items count and subtotal pushed by
// the invoice panel, and the invoice-level adjustments the cashier entered. Only the entered
// values are kept; every money figure is recomputed from them and the current subtotal when it
// is read, so a percentage discount follows the subtotal and a fixed one keeps its amount.
// Validation answers with a translation key and never raises.
class InvoiceSummaryController : public LifecycleController, public InvoiceAdjustmentsEditor {
    Q_OBJECT
public:
    // Where the checkout facts come from. They are called afresh at every use, so new business
    // details, another user or another customer take effect at the next read.
    struct Operations {
        std::function<CheckoutSettings()> settings;
        std::function<std::optional<double>()> maxDiscountPercent;
        std::function<RewardCustomer()> rewardCustomer;
        std::function<bool()> hasTaxRates;
    };

    // Empty readers fall back to the checkout context's.
    explicit InvoiceSummaryController(Operations readers = {}, QObject *parent = nullptr);

    int itemsCount() const { return itemsCount_; }
    Observable<Money> subTotalValue;
    // The amount when fixed, the percent figure when percentage (InvoiceAdjustments).
    Observable<Money> discountValue;
    Observable<DiscountType> discountType{DiscountType::fixed};
    Observable<Money> shipping;
    Observable<std::int64_t> rewardPoints;

    virtual Money subTotal() const { return subTotalValue(); }
    virtual void setItemsCount(int count);
    virtual void setSubtotal(Money subtotal);

    // Validates first; on a key nothing changes. Omitted points store 0.
    std::optional<QString> setAdjustments(DiscountType type, Money value, Money shippingCharge,
                                          std::int64_t points = 0) override;
    void resetAdjustments() override;
    // Drops the redeemed points (the customer changed); announces a change in every case.
    void clearRewardPoints() override;

    InvoiceAdjustments adjustments() const;
    // Not clamped: adjustments that became invalid may give a negative total.
    virtual Money payableTotal() const;
    Money discount() const;
    Money totalBeforeTax() const;
    RewardPointsPolicy rewardPolicy() const;
    // The money value of the redeemed points.
    Money rewardAmount() const;
    // The money value of that many points under the business's settings.
    Money rewardAmountFor(std::int64_t points) const;
    bool isPercentageDiscount() const { return discountType() == DiscountType::percentage; }
    QString discountTypeString() const;
    bool showOrderTax() const;
    bool showPacking() const;
    std::optional<QString> validationError() const;
    // The most points that may be redeemed with that discount; minimums are left to validation.
    std::int64_t maxRedeemablePoints(DiscountType type, Money value) const;

    // The checkout facts the validation reads, afresh at each call (the adjustments dialog
    // previews with the same ones).
    CheckoutSettings checkoutSettings() const { return readers_.settings(); }
    RewardCustomer rewardCustomer() const { return readers_.rewardCustomer(); }
    std::optional<double> maxDiscountPercent() const { return readers_.maxDiscountPercent(); }

    std::optional<QString> _validate(const InvoiceAdjustments &candidate) const;
    InvoiceAdjustments _adjustments(DiscountType type, std::int64_t points, Money value,
                                    Money shippingCharge) const;

Q_SIGNALS:
    // The controller as a whole changed; the summary views redraw on it.
    void changed();

private:
    Operations readers_;
    int itemsCount_ = 0;
};

} // namespace quillomar
