#pragma once

#include "packages/event_handler/core/pos_event_state.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillomar {

class SellsRequest;

// Quantities by position of the line in the sale.
using ReturnQuantities = std::map<int, double>;

// The sale engine's entry points, as the event-bus manager hands it the sale events and the
// checkout commands. Refusals reach the cashier through the notice the engine was given.
class SellManager {
public:
    virtual ~SellManager() = default;

    // The free-return flag of the sales screen, set from onFreeReturnEnabled.
    virtual void setFreeReturn(bool enabled) = 0;

    // The sale of the open invoice paid in full with one method.
    virtual QCoro::Task<> onCreateSell(PaymentMethods method) = 0;
    virtual QCoro::Task<> onDraftSell() = 0;
    virtual QCoro::Task<> onSellWithMultiplePayment(PaymentSellLines paymentLines) = 0;
    // Deletes this stored local draft.
    virtual QCoro::Task<> onDeleteSell(QString invoiceNo) = 0;
    // Loads this stored sale into the cart for editing.
    virtual QCoro::Task<> onEditSell(QString invoiceNo) = 0;
    // After a sale was stored: resets the open invoice, shows the status banner, prints or
    // offers to print, plays the pop-up sound.
    virtual QCoro::Task<> onSellCreated(QString invoiceNo) = 0;

    virtual QCoro::Task<> onCreditSale(QString note) = 0;
    virtual QCoro::Task<> onSuspendSell(QString note) = 0;
    virtual QCoro::Task<> onQuotation() = 0;
    virtual void onResumeSuspended(const std::shared_ptr<const SellsRequest> &sale) = 0;

    // Builds, stores and announces a return of a final sale (all remaining quantities when
    // none are given); answers the model id of the stored return, or nothing when refused.
    virtual QCoro::Task<std::optional<QString>> onPartialReturn(QString invoiceNo,
                                                                std::optional<ReturnQuantities> quantities,
                                                                std::optional<ReturnQuantities> serverReturned) = 0;
};

// Builds the one sale manager of the run; the composition root hands it the cart, the invoice
// numbering and the sale store.
using SellManagerFactory = std::function<std::unique_ptr<SellManager>()>;

} // namespace quillomar
