#pragma once

#include "features/home/home_left_view/customer/customer_filter.h"
#include "features/home/home_left_view/invoice_panel_parts.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BaseCustomerRepository;
class CustomerModel;

// The customers of the sales screen: the contacts as last read from the box, the customer of
// the open invoice, the picker's search and the sell-return flag. When nothing else was chosen
// it selects the default customer; across reloads it keeps the selection by its identity. It
// stores nothing itself.
class CustomerController : public LifecycleController, public CustomerSelection {
    Q_OBJECT
public:
    using CustomerPtr = std::shared_ptr<const CustomerModel>;
    using Customers = std::vector<CustomerPtr>;

    // The name of the walk-in contact, compared exactly and never translated.
    static const QString walkInCustomerName;

    // Without a repository nothing is ever loaded.
    explicit CustomerController(std::shared_ptr<BaseCustomerRepository> repository = nullptr,
                                QObject *parent = nullptr);

    Observable<Customers> contacts;
    // Never null: the empty customer when nothing is selected.
    Observable<CustomerPtr> selectedCustomer;
    Observable<std::shared_ptr<const CustomerFilter>> filter;
    Observable<bool> isSellReturn{false};
    // Runs after the selected customer became another one (by identity).
    std::function<void()> onCustomerChanged;

    // Loads the contacts now and starts a refresh that nobody waits for. May run many times.
    void onInit() override;

    CustomerPtr customer() const { return selectedCustomer(); }
    // The contacts that pass the current filter, in box order.
    Customers customers() const;
    // Among all contacts, not only the filtered ones: the first whose id, storage key or local
    // id is that text.
    CustomerPtr findContact(const QString &contactId) const;
    // The selected customer as stored among all contacts (whatever the picker's last search),
    // or null when it is not a stored contact. What a new sale is checked against.
    CustomerPtr selectedContact() const;

    void selectContact(CustomerPtr customer);
    // The invoice panel's side of the selection.
    void selectContact(const CustomerModel &customer) override
    {
        selectContact(std::make_shared<const CustomerModel>(customer));
    }
    void setOnCustomerChanged(std::function<void()> hook) override { onCustomerChanged = std::move(hook); }
    // The first contact marked default ("1" or "true"), else the walk-in contact, else an
    // empty customer. Does not announce a change of the controller.
    virtual void resetContact();
    void onSearchForCustomer(const QString &text);
    // Replays the queued profile edits, then reloads. Never fails.
    QCoro::Task<> refreshCustomers();
    // Turns the sell-return flag off, announces a change and posts onFreeReturnEnabled(false).
    virtual void setIsSellReturnValue();

    static QString _identityOf(const CustomerModel &customer);
    std::optional<QString> _selectedIdentity() const;
    void _getContacts();

Q_SIGNALS:
    // The controller as a whole changed; the customer block of the order header redraws.
    void changed();

private:
    void _select(CustomerPtr customer);
    void _onSellReturnChanged();

    std::shared_ptr<BaseCustomerRepository> repository_;
};

} // namespace quillomar
