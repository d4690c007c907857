#pragma once

#include "features/order/order.h"
#include "features/sell/domain/invoice_adjustments.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class CustomerModel;
class SellsRequest;

// The figures a sale's total is made of: the items subtotal, the invoice-level adjustments
// and, when they do not fit the subtotal, the message key that refuses them.
struct CartTotals {
    Money subtotal;
    InvoiceAdjustments adjustments;
    std::optional<QString> refusal;

    // The amount the sale charges: the subtotal less the adjustments, to the cent.
    Money payable() const { return adjustments.totalFor(subtotal); }
};

// The open invoice as the sale engine reads and resets it. The engine owns this interface; the
// sales screen implements it and the composition root hands it in, so the sale rules see no
// screen type.
class SaleCart {
public:
    using SalePtr = std::shared_ptr<const SellsRequest>;
    using CustomerPtr = std::shared_ptr<const CustomerModel>;

    virtual ~SaleCart() = default;

    // The stored sale open for editing, or null.
    virtual SalePtr editedSale() const = 0;
    // The back-end suspended sale being resumed, or null.
    virtual SalePtr resumedSale() const = 0;
    // The cart lines in cart order.
    virtual std::vector<OrderModel> lines() const = 0;
    virtual CartTotals totals() const = 0;

    // The customer on screen, or null.
    virtual CustomerPtr customer() const = 0;
    // The customer on screen as stored among all contacts, or null when it is no stored contact.
    virtual CustomerPtr storedCustomer() const = 0;
    // Among all stored contacts: the one with that id, storage key or local id, or null.
    virtual CustomerPtr findContact(const QString &contactId) const = 0;

    // After a sale was stored: forgets the edited and the resumed sale, empties the cart,
    // resets the adjustments and shows the payable amount of the empty invoice.
    virtual void clear() = 0;
    // Puts a stored sale into the cart for editing, or a suspended one for paying. False after
    // a refusal the cart already announced; nothing changed then.
    virtual bool beginEditing(const SalePtr &sale) = 0;
    virtual bool resumeSuspended(const SalePtr &sale) = 0;
};

} // namespace quillomar
