#pragma once

#include "features/failure/failure.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ExpenseCategory;
class ExpenseRequest;
class UserModel;

// Where the expense form reads its choices and stores the expenses it records; the push job
// marks them synced through it. Every operation answers an Outcome and none raises.
class BaseExpenseRepository {
public:
    using Categories = std::vector<std::shared_ptr<const ExpenseCategory>>;
    using Users = std::vector<std::shared_ptr<const UserModel>>;

    virtual ~BaseExpenseRepository() = default;

    // Every value of "expense_category", in the box's order.
    virtual Outcome<Categories> getExpenseCategory() const = 0;
    // Every value of "business_users", in the box's order.
    virtual Outcome<Users> getBusinessUsers() const = 0;
    // Stores a new expense in "add_expenses_request" under its modelId. Refused (nothing
    // written) when an expense with the same number is stored already, synced or not.
    virtual QCoro::Task<Outcome<NoValue>> createExpense(std::shared_ptr<const ExpenseRequest> expense) = 0;

    // The next local expense number: the clock's value (microseconds since the epoch) when it
    // is above every number handed out in this run and every number stored when the run first
    // asked, else one more than the highest of those. Strictly increasing, also across a
    // restart with the clock set back.
    virtual std::int64_t nextLocalId(std::int64_t clockMicros) = 0;

    // The acknowledgement of an uploaded expense: replaces the unsynced record stored under its
    // local key ("<id> Expense") by a copy marked synced stored under the bare number, deleting
    // the old key in the same transaction, so the key always equals the record's modelId.
    // Refused (nothing written) when the box no longer holds the very record that was sent.
    // An expense already stored as synced under its number answers NoValue again.
    virtual Outcome<NoValue> markExpenseSynced(const ExpenseRequest &sent) = 0;
};

// Over the local boxes. Holds only the last number it handed out, so that numbers stay
// increasing within the run whatever the clock does; registered once for the whole run.
class ExpenseRepositoryImpl final : public BaseExpenseRepository {
public:
    Outcome<Categories> getExpenseCategory() const override;
    Outcome<Users> getBusinessUsers() const override;
    QCoro::Task<Outcome<NoValue>> createExpense(std::shared_ptr<const ExpenseRequest> expense) override;
    std::int64_t nextLocalId(std::int64_t clockMicros) override;
    Outcome<NoValue> markExpenseSynced(const ExpenseRequest &sent) override;

    // The highest expense number stored in "add_expenses_request" (from the keys: "<n> Expense"
    // or "<n>"), or nothing when none is stored or the box cannot be read.
    static std::optional<std::int64_t> highestStoredId();

private:
    std::optional<std::int64_t> lastLocalId_;
    bool seeded_ = false;
};

// Replaces the stored unsynced expense (key "<id> Expense") by a copy marked synced under the
// bare number, deleting the old key in the same transaction. Refused, writing nothing, when the
// stored record is no longer the one that was sent; success again for a repeated acknowledgement.
Outcome<NoValue> markStoredExpenseSynced(const ExpenseRequest &sent);

} // namespace quillomar
