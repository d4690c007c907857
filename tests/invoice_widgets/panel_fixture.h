/*
 * Sets up the invoice panel for widget tests: a summary controller, a customer controller and a
 * panel controller go into the service registry on top of what the base fixture prepares. The
 * summary controller asks for its checkout facts through lambdas that read this fixture's fields,
 * so a test steers it by assigning settings, maxPercent, reward or hasTaxes.
 */
#pragma once

#include "invoice_widget_fixture.h"

#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/core/data/model/checkout_settings.h"
#include "features/sell/domain/invoice_manager.h"

namespace quillomar::test {

// The invoice panel's controllers as the binding registers them, with the checkout facts the
// summary reads set by the test.
class PanelTest : public InvoiceWidgetTest {
protected:
    void SetUp() override
    {
        InvoiceWidgetTest::SetUp();
        auto &registry = ServiceRegistry::instance();
        // The lambdas capture this and return the field's value at the moment of the call, so a
        // test may change a fact after SetUp.
        summary = registry.putPermanent<InvoiceSummaryController>(std::make_shared<InvoiceSummaryController>(
            InvoiceSummaryController::Operations{[this] { return settings; }, [this] { return maxPercent; },
                                              [this] { return reward; }, [this] { return hasTaxes; }}));
        customers = registry.putPermanent<CustomerController>(std::make_shared<CustomerController>());
        registry.put<InvoiceManager>(std::make_shared<InvoiceManager>());
        // Built last: it takes the summary, the customers and the registered InvoiceManager, which
        // must exist by now.
        panel = registry.putPermanent<HomeLeftController>(std::make_shared<HomeLeftControllerImpl>(
            summary, customers, cart, registry.find<InvoiceManager>(),
            std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); })));
    }

    // An empty mobile leaves that field unset, and isDefault stays nullopt unless given; tests
    // pass "1" for the customer that a reset should select.
    static std::shared_ptr<const CustomerModel> contact(const QString &key, const QString &name,
                                                        const QString &mobile = QString(),
                                                        std::optional<QString> isDefault = std::nullopt)
    {
        auto customer = std::make_shared<CustomerModel>();
        customer->modelUuid = key;
        customer->firstName = name;
        customer->name = name;
        if (!mobile.isEmpty())
            customer->mobile = mobile;
        customer->isDefault = std::move(isDefault);
        return customer;
    }

    CheckoutSettings settings;
    std::optional<double> maxPercent;
    RewardCustomer reward;
    bool hasTaxes = false;
    std::shared_ptr<InvoiceSummaryController> summary;
    std::shared_ptr<CustomerController> customers;
    std::shared_ptr<HomeLeftController> panel;
};

} // namespace quillomar::test
