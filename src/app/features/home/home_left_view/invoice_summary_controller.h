#pragma once

namespace quillomar {

// The invoice summary: items count, items subtotal and the invoice-level adjustments.
class InvoiceSummaryController {
public:
    virtual ~InvoiceSummaryController() = default;

    // The current items subtotal, before the invoice-level adjustments.
    virtual double subTotal() const = 0;
    // The current adjustments applied to the items subtotal (0 after a reset of an empty
    // invoice).
    virtual double payableTotal() const = 0;
    // Store the value and notify the summary's screens.
    virtual void setItemsCount(int count) = 0;
    virtual void setSubtotal(double subtotal) = 0;
};

} // namespace quillomar
