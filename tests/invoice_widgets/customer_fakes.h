/*
 * Stands in for the customer store in widget tests, answering reads from a vector and saving
 * through coroutines that can be kept waiting. A save first passes the gate, then records what it
 * was given, then changes the contacts, so a later read sees the result.
 */
#pragma once

#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/customer/data/repository/base_customer_repository.h"

#include <QCoroTimer>
#include <QPointer>

namespace quillomar::test {

// Contacts kept in memory; records what was created and updated. A save can be held open
// until the test lets it go.
class MemoryCustomerRepository : public BaseCustomerRepository {
public:
    std::vector<std::shared_ptr<const CustomerModel>> stored;
    std::vector<CustomerModel> created;
    std::vector<std::pair<QString, CustomerModel>> updated;
    // A save waits while this is true and released is false; released stays true once set, so
    // later saves pass too.
    bool holdSaves = false;
    bool released = false;

    Outcome<Customers, QString> getCustomers() const override { return stored; }
    Outcome<CustomerGroups, QString> getCustomerGroup() const override
    {
        auto group = std::make_shared<CustomerGroupModel>();
        group->id = 4;
        group->name = QStringLiteral("Regulars");
        return CustomerGroups{group};
    }
    QCoro::Task<Result> createCustomer(CustomerModel customer) override
    {
        co_await waitForRelease();
        created.push_back(customer);
        customer.name = customer.firstName;
        // Counted after the push, so the first contact created gets new-1.
        customer.modelUuid = QStringLiteral("new-%1").arg(created.size());
        stored.push_back(std::make_shared<const CustomerModel>(customer));
        co_return Result(NoValue{});
    }
    QCoro::Task<Result> updateCustomer(QString key, CustomerModel customer) override
    {
        co_await waitForRelease();
        updated.emplace_back(key, customer);
        // Contacts are shared as const, so a match is replaced, not edited; an unknown key is
        // recorded and still succeeds.
        for (auto &contact : stored) {
            if (contact->modelId() == key) {
                auto fresh = std::make_shared<CustomerModel>(customer);
                fresh->modelUuid = key;
                fresh->name = customer.firstName;
                contact = fresh;
            }
        }
        co_return Result(NoValue{});
    }
    QCoro::Task<Result> replayPendingCustomerUpdates() override { co_return Result(NoValue{}); }

private:
    QCoro::Task<> waitForRelease()
    {
        while (holdSaves && !released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
};

} // namespace quillomar::test
