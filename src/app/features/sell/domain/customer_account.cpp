/*
 * Combines a customer's stored figures with the sales not yet synced, and moves a sale's effect
 * into the stored figures once it is accepted. Both sides use redeemedBy and dueOf, so a sale
 * weighs the same while pending and when applied. Pending sales are matched by the customer's ids
 * each time a figure is asked for. The contact id index serves applySyncedSale, which falls back
 * to walking the whole box when the index is absent.
 */
#include "features/sell/domain/customer_account.h"

#include "features/customer/customer.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/typed_walks.h"
#include "utils/text_flags.h"
#include "utils/money.h"

#include <algorithm>

namespace quillomar {

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Points stored as a number, rounded down to a whole number; 0 when unreadable. Every amount
// is below 10^18, so the whole part fits.
std::int64_t wholePoints(const std::optional<Money> &points)
{
    if (!points)
        return 0;
    const Money::Rep units = points->units();
    Money::Rep whole = units / Money::kOne;
    // Division cuts towards zero, so a negative amount with a fraction needs one less to be
    // rounded down: -2.5 gives -2, then -3.
    if (units % Money::kOne < 0)
        --whole;
    return std::int64_t(whole);
}

const std::shared_ptr<const CustomerModel> &emptyCustomer()
{
    static const std::shared_ptr<const CustomerModel> customer = std::make_shared<CustomerModel>();
    return customer;
}

} // namespace

// A null customer is replaced here, so customer_ is never null after construction and the methods
// use it without checking.
CustomerAccount::CustomerAccount(std::shared_ptr<const CustomerModel> customer, SalesSource sales)
    : customer_(customer ? std::move(customer) : emptyCustomer()), sales_(std::move(sales))
{
}

std::optional<Money> CustomerAccount::_number(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return storedMoney(QStringView(*text));
}

std::int64_t CustomerAccount::redeemedBy(const SellsRequest &sale)
{
    if (sale.status == QStringLiteral("draft"))
        return 0;
    return sale.rpRedeemed.value_or(0);
}

Money CustomerAccount::dueOf(const SellsRequest &sale)
{
    if (sale.status != QStringLiteral("final"))
        return Money();
    const std::optional<Money> total = sale.finalTotal;
    if (!total || !(*total > Money()))
        return Money();
    // Payments recorded on a credit sale are not subtracted.
    if (sale.isCreditSale == 1)
        return *total;
    Money paid;
    for (const auto &payment : sale.payments) {
        if (payment)
            paid += payment->amount;
    }
    // Change handed back is not payment kept: a total of 100 with 120 paid and 20 change owes 0,
    // and with 60 paid and no change owes 40.
    const Money due = *total - (paid - sale.changeReturn.value_or(Money()));
    // An overpaid sale counts as 0, so it cannot reduce what other sales owe.
    return due > Money() ? due : Money();
}

std::vector<std::shared_ptr<const SellsRequest>> CustomerAccount::pendingSales() const
{
    std::vector<std::shared_ptr<const SellsRequest>> pending;
    if (!sales_)
        return pending;
    const CustomerModel &c = *customer_;
    const std::optional<QString> idText = c.id ? std::optional<QString>(QString::number(*c.id)) : std::nullopt;
    const QString modelId = c.modelId();
    for (auto &sale : sales_()) {
        if (!sale || sale->isSync)
            continue;
        const QString &contact = sale->contactId;
        // Any one of the ids is enough, so a sale that names the customer by the local id still
        // counts when the customer also has a server id.
        if ((idText && contact == *idText) || contact == modelId || (c.modelUuid && contact == *c.modelUuid))
            pending.push_back(std::move(sale));
    }
    return pending;
}

std::int64_t CustomerAccount::serverPoints() const
{
    return wholePoints(_number(customer_->totalRp));
}

std::int64_t CustomerAccount::pendingRedeemedPoints() const
{
    std::int64_t points = 0;
    for (const auto &sale : pendingSales())
        points += redeemedBy(*sale);
    return points;
}

std::int64_t CustomerAccount::availablePoints() const
{
    // With 50 points stored and 80 redeemed by pending sales this gives 0, not -30.
    return std::max<std::int64_t>(0, serverPoints() - pendingRedeemedPoints());
}

Money CustomerAccount::balanceDue() const
{
    Money due = _number(customer_->balanceDue).value_or(Money());
    for (const auto &sale : pendingSales())
        due += dueOf(*sale);
    return due;
}

std::optional<Money> CustomerAccount::creditLimit() const
{
    return _number(customer_->creditLimit);
}

bool CustomerAccount::isWalkInCustomer(const CustomerModel &customer)
{
    // The flag decides first; the name, compared exactly, matters only when the flag is not set.
    if (fields::flagOfText(customer.isDefault, fields::FlagRule::OneOrTrue))
        return true;
    return customer.name == QStringLiteral("Walk-In Customer");
}

bool CustomerAccount::isWalkIn() const
{
    return isWalkInCustomer(*customer_);
}

bool CustomerAccount::isSelected() const
{
    // Any server id counts, whatever its value, but a local id or first name made up of blanks
    // does not.
    return customer_->id.has_value() || !isBlank(customer_->modelUuid) || !isBlank(customer_->firstName);
}

RewardCustomer CustomerAccount::rewardCustomer() const
{
    return RewardCustomer{availablePoints(), isWalkIn()};
}

BoxIndex CustomerAccount::contactIdIndex()
{
    return typedIndex<CustomerModel>(QString::fromLatin1(kContactIdIndex),
                                       [](const BoxKey &, const CustomerModel &customer) {
                                           // These values must cover the ids that applySyncedSale
                                           // compares, or the indexed lookup would miss customers
                                           // that the full walk finds. A customer with neither id
                                           // gives no values.
                                           BoxIndex::Values values;
                                           if (customer.id)
                                               values.push_back(QString::number(*customer.id));
                                           if (customer.modelUuid)
                                               values.push_back(*customer.modelUuid);
                                           return values;
                                       });
}

// Nothing here marks the sale as applied, and isSync is not looked at, so call it once per
// accepted sale; a second call would lower the points and raise the balance again.
QCoro::Task<bool> CustomerAccount::applySyncedSale(std::shared_ptr<const SellsRequest> sale, Box &contacts)
{
    if (!sale)
        co_return false;
    const std::int64_t points = redeemedBy(*sale);
    const Money due = dueOf(*sale);
    if (points <= 0 && !(due > Money()))
        co_return false;

    // The first customer in key order whose server id or local id is the sale's contact id.
    const auto names = [&sale](const CustomerModel &customer) {
        return (customer.id && QString::number(*customer.id) == sale->contactId)
            || (customer.modelUuid && *customer.modelUuid == sale->contactId);
    };
    std::optional<BoxKey> key;
    std::shared_ptr<const CustomerModel> stored;
    const QString index = QString::fromLatin1(kContactIdIndex);
    if (contacts.hasIndex(index)) {
        for (const BoxKey &candidate : contacts.indexKeys(index, sale->contactId)) {
            auto customer = contacts.get<CustomerModel>(candidate);
            // The record read from the box is compared again, so an index entry alone never
            // decides which customer is changed.
            if (customer && names(*customer)) {
                key = candidate;
                stored = std::move(customer);
                break;
            }
        }
    } else {
        forEachSharedOf<CustomerModel>(contacts, [&](const BoxKey &entryKey,
                                                     std::shared_ptr<const CustomerModel> customer) {
            // The walk goes on after a match, so later customers are passed over to keep the first
            // one.
            if (stored)
                return;
            if (names(*customer)) {
                key = entryKey;
                stored = std::move(customer);
            }
        });
    }
    if (!stored)
        co_return false;

    // Changes a copy, because the stored record is shared and const, and others may still hold it.
    auto updated = std::make_shared<CustomerModel>(*stored);
    if (points > 0) {
        const std::int64_t current = wholePoints(_number(stored->totalRp));
        // The stored points are rounded down before subtracting: "12.7" less 2 is written back as
        // "10", and 30 less 50 as "0".
        const std::int64_t remaining = current > points ? current - points : 0;
        updated->totalRp = QString::number(remaining);
    }
    if (due > Money()) {
        // An unreadable balance counts as 0, so the new balance is then just what this sale owes.
        const Money balance = _number(stored->balanceDue).value_or(Money()) + due;
        updated->balanceDue = balance.text(Money::kPlaces);
    }
    contacts.put(*key, std::move(updated));
    co_return true;
}

} // namespace quillomar
