#pragma once

namespace quillomar {

// The cart lines of the open invoice.
class InvoiceOrdersController {
public:
    virtual ~InvoiceOrdersController() = default;

    // Sums over the cart lines; 0 for an empty cart.
    virtual double itemsSubtotal() const = 0;
    // The sum of the lines' quantities (units, not lines).
    virtual int itemsQuantity() const = 0;
};

} // namespace quillomar
