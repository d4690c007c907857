#pragma once

#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/failure/failure.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace quillomar {

// Where the sales screen reads and changes contacts. Answers from the local boxes, so contacts
// can be listed, created and edited offline. Every operation returns an Outcome whose failure
// side is a translation key ("customer_already_found", "customer_not_found",
// "customer_update_not_acknowledged") or, for an unexpected error, that error's own text.
// Nothing is raised to the caller.
class BaseCustomerRepository {
public:
    using Result = Outcome<NoValue, QString>;
    using Customers = std::vector<std::shared_ptr<const CustomerModel>>;
    using CustomerGroups = std::vector<std::shared_ptr<const CustomerGroupModel>>;

    virtual ~BaseCustomerRepository() = default;

    // Every stored contact / group, in the box's key order.
    virtual Outcome<Customers, QString> getCustomers() const = 0;
    virtual Outcome<CustomerGroups, QString> getCustomerGroup() const = 0;

    // Stores a new contact locally (the batch upload sends it later).
    virtual QCoro::Task<Result> createCustomer(CustomerModel customer) = 0;
    // Edits the stored contact that answers to key; an edit of a contact the back-end knows is
    // also queued and sent.
    virtual QCoro::Task<Result> updateCustomer(QString key, CustomerModel customer) = 0;
    // Sends the queued profile edits of the signed-in business, one PUT each.
    virtual QCoro::Task<Result> replayPendingCustomerUpdates() = 0;
};

} // namespace quillomar
