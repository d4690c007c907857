#include "features/expenses/data/repository/expense_repository.h"

#include "features/core/core.h"
#include "features/expenses/data/model/expense_request.h"
#include "packages/pos_caching/box_database.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"

#include <algorithm>

namespace quillomar {

namespace {

const QString kLocalSuffix = QStringLiteral(" Expense");

// The expense number a key of "add_expenses_request" stands for: "<n> Expense" while unsynced,
// "<n>" once synced.
std::optional<std::int64_t> idOfKey(const BoxKey &key)
{
    if (!key.isText())
        return std::nullopt;
    QStringView text = key.text();
    if (text.endsWith(kLocalSuffix))
        text.chop(kLocalSuffix.size());
    return parseWholeNumber(text);
}

QString syncedKey(std::int64_t id)
{
    return QString::number(id);
}

QString unsyncedKey(std::int64_t id)
{
    return QString::number(id) + kLocalSuffix;
}

} // namespace

Outcome<BaseExpenseRepository::Categories> ExpenseRepositoryImpl::getExpenseCategory() const
{
    return box_reads::readAll<ExpenseCategory>(&PosBoxGetter::expensesCategoryBox);
}

Outcome<BaseExpenseRepository::Users> ExpenseRepositoryImpl::getBusinessUsers() const
{
    return box_reads::readAll<UserModel>(&PosBoxGetter::businessUsersBox);
}

QCoro::Task<Outcome<NoValue>> ExpenseRepositoryImpl::createExpense(std::shared_ptr<const ExpenseRequest> expense)
{
    using Result = Outcome<NoValue>;
    if (!expense)
        co_return Result::failure(businessFailure(QStringLiteral("No expense to store")));
    try {
        Box &box = PosBoxManager::expensesBox();
        // A number already stored (under either form of its key) is another expense: writing
        // over it would lose that one, and an unsent one for good.
        if (box.containsKey(unsyncedKey(expense->id)) || box.containsKey(syncedKey(expense->id)))
            co_return Result::failure(businessFailure(
                QStringLiteral("An expense numbered %1 is stored already").arg(expense->id)));
        box.put(expense->modelId(), expense);
    } catch (...) {
        co_return Result::failure(businessFailure(currentErrorText()));
    }
    co_return NoValue{};
}

std::optional<std::int64_t> ExpenseRepositoryImpl::highestStoredId()
{
    try {
        std::optional<std::int64_t> highest;
        for (const BoxKey &key : PosBoxManager::expensesBox().keys()) {
            if (const auto id = idOfKey(key); id && (!highest || *id > *highest))
                highest = id;
        }
        return highest;
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t ExpenseRepositoryImpl::nextLocalId(std::int64_t clockMicros)
{
    // Seeded once from the store: this repository is the only writer of the box, so from then
    // on the last number it handed out is the highest one (and a number taken anyway is refused
    // by createExpense, never written over).
    if (!seeded_) {
        lastLocalId_ = highestStoredId();
        seeded_ = true;
    }
    const std::int64_t next = (lastLocalId_ && clockMicros <= *lastLocalId_) ? *lastLocalId_ + 1 : clockMicros;
    lastLocalId_ = next;
    return next;
}

Outcome<NoValue> ExpenseRepositoryImpl::markExpenseSynced(const ExpenseRequest &sent)
{
    return markStoredExpenseSynced(sent);
}

Outcome<NoValue> markStoredExpenseSynced(const ExpenseRequest &sent)
{
    using Result = Outcome<NoValue>;
    try {
        Box &box = PosBoxManager::expensesBox();
        const QString from = unsyncedKey(sent.id);
        const QString to = syncedKey(sent.id);
        const auto stored = box.get<ExpenseRequest>(from);
        if (!stored) {
            const auto synced = box.get<ExpenseRequest>(to);
            if (synced && synced->synced && synced->id == sent.id)
                return NoValue{};
            return Result::failure(businessFailure(QStringLiteral("Expense %1 is not stored").arg(from)));
        }
        ExpenseRequest sentUnsynced = sent;
        sentUnsynced.synced = false;
        if (!(*stored == sentUnsynced))
            return Result::failure(businessFailure(QStringLiteral("Expense %1 changed since it was sent").arg(from)));
        auto copy = std::make_shared<ExpenseRequest>(*stored);
        copy->synced = true;
        PosBoxManager::database().transaction([&] {
            box.put(to, copy);
            box.deleteKey(from);
        });
    } catch (...) {
        return Result::failure(businessFailure(currentErrorText()));
    }
    return NoValue{};
}

} // namespace quillomar
