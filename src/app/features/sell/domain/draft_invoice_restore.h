#pragma once

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/order/order.h"
#include "features/sell/domain/invoice_adjustments.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class SellsRequest;
class VariationModel;

// A stored sale that cannot be put back into the cart exactly. what() is the message key the
// invoice panel shows translated. Nothing was changed.
class DraftRestoreError : public StateError {
public:
    explicit DraftRestoreError(const QString &key) : StateError(key.toStdString()), key_(key) {}
    const QString &key() const { return key_; }

private:
    QString key_;
};

// What a restored sale puts back: its customer and its cart lines, in the order of the sale's
// product lines.
class RestoredDraft {
public:
    CustomerModel customer;
    std::vector<OrderModel> lines;
};

// Rebuilds a stored sale into cart lines. A sale is refused (DraftRestoreError) unless its
// rebuilt cart gives back the stored total; the caller applies the result only on success.
class DraftInvoiceRestore {
public:
    using Customers = std::vector<std::shared_ptr<const CustomerModel>>;
    using Variations = std::vector<std::shared_ptr<const VariationModel>>;

    // A local draft, never synced and without a transaction id.
    static RestoredDraft restore(const SellsRequest &sale, const Customers &customers,
                                 const Variations &variations);
    // A suspended sale from the back-end, with no redeemed points.
    static RestoredDraft restoreSuspended(const SellsRequest &sale, const Customers &customers,
                                          const Variations &variations);
    // The discount, shipping and redeemed points stored in the sale, rounded at `places` (the
    // business currency's).
    static InvoiceAdjustments adjustmentsOf(const SellsRequest &sale, int places);

    // The tax rate of a variation row's tax id: none for an absent or blank value or 0, the
    // whole number above 0 it holds, otherwise DraftRestoreError "draft_tax_identity_invalid".
    static std::optional<std::int64_t> taxRateIdOf(const VariationModel &row);
};

} // namespace quillomar
