#pragma once

#include "features/sell/sell.h"

#include <memory>

namespace quillomar {

class CheckoutPanelPort;
class HomeLeftController;

// The sales screen's open invoice as the sale engine's cart: the invoice panel holds the lines,
// the summary and the customer; the checkout panel shows the payable amount after a reset.
class InvoicePanelCart final : public SaleCart {
public:
    // The panel is required (std::invalid_argument otherwise); without a checkout panel no
    // payable amount is shown.
    InvoicePanelCart(std::shared_ptr<HomeLeftController> panel, std::shared_ptr<CheckoutPanelPort> checkout);

    SalePtr editedSale() const override;
    SalePtr resumedSale() const override;
    std::vector<OrderModel> lines() const override;
    CartTotals totals() const override;
    CustomerPtr customer() const override;
    CustomerPtr storedCustomer() const override;
    CustomerPtr findContact(const QString &contactId) const override;
    void clear() override;
    bool beginEditing(const SalePtr &sale) override;
    bool resumeSuspended(const SalePtr &sale) override;

private:
    std::shared_ptr<HomeLeftController> panel_;
    std::shared_ptr<CheckoutPanelPort> checkout_;
};

} // namespace quillomar
