#pragma once

#include "utils/money.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace quillomar {

class ProductUIModel;

// The sales screen as the event-bus manager drives it. The screen's controllers implement these
// interfaces and the composition root hands them in; the manager reaches the screen through
// nothing else.

// The header bar: the session, the clock-in and the cash register.
class SessionHeaderPort {
public:
    virtual ~SessionHeaderPort() = default;

    // True while the open invoice has lines or a stored sale is open for editing.
    virtual bool hasActiveInvoice() const = 0;
    virtual QCoro::Task<> clockIn() = 0;
    // Asks the back-end again whether the register is open; true when it is.
    virtual QCoro::Task<bool> recheckRegisterBeforePrompt(std::chrono::milliseconds timeout) = 0;
    // Re-reads the session after a sync.
    virtual QCoro::Task<> refreshSession() = 0;
    // Whether this run's header bar holds the cash register (a clock-in then needs it open).
    virtual bool holdsCashRegister() const = 0;
};

// The catalogue of the sales screen.
class CataloguePort {
public:
    virtual ~CataloguePort() = default;

    // Re-reads the stored products.
    virtual void reload() = 0;
};

// The invoice panel: the cart, its summary and its customer.
class InvoicePanelPort {
public:
    virtual ~InvoicePanelPort() = default;

    // Merges the catalogue row into the cart or appends a line. A row whose prices the panel
    // refuses is announced by the panel and changes nothing.
    virtual void addProductToInvoice(const std::shared_ptr<const ProductUIModel> &product) = 0;
    // Forgets the edited and the resumed sale, empties the cart and resets the adjustments.
    virtual void onCancelInvoice() = 0;
    // Recomputes the items count and subtotal from the cart lines.
    virtual void setItemsQuantityAndSubTotal() = 0;
    // Recomputes the items subtotal after a modifier change.
    virtual void onProductModifierChanged() = 0;
    // Redraws the invoice panel's screens.
    virtual void refreshScreens() = 0;

    // The amount the open invoice charges: its items less its adjustments, to the cent.
    virtual Money payableTotal() = 0;
    // Reads the items count and subtotal from the cart as it is now into the summary.
    virtual void recountFromCart() = 0;
    // Selects the default customer again.
    virtual void resetCustomer() = 0;
    // Re-reads the stored customers.
    virtual void reloadCustomers() = 0;
    // A sale was stored: the customer picker leaves the return mode it may be in.
    virtual void endSellReturn() = 0;
    // Re-reads the cart, the customers and the invoice number.
    virtual void reload() = 0;
};

// The checkout panel.
class CheckoutPanelPort {
public:
    virtual ~CheckoutPanelPort() = default;

    virtual void setPayableAmount(Money amount) = 0;
    virtual void onConnectionChanged(bool isConnected) = 0;
    virtual void onUserClockStatusChanged(bool isClockedIn) = 0;
    // Re-reads the signed-in user and the clock records.
    virtual void reload() = 0;
};

} // namespace quillomar
