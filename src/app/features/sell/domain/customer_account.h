#pragma once

#include "features/sell/domain/reward_points_policy.h"
#include "packages/pos_caching/box_index.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class Box;
class CustomerModel;
class SellsRequest;

// A stored customer together with the customer's sales that are not yet synced. Every figure
// reads the sales afresh when it is asked for: the stored figures only catch up once the
// back-end has accepted a sale, so until then the pending sales make up the difference.
class CustomerAccount {
public:
    // The stored sales at the moment of asking (sales and returns alike are fine; only sales
    // count).
    using SalesSource = std::function<std::vector<std::shared_ptr<const SellsRequest>>()>;

    // A null customer counts as an empty one; no source means no sales.
    CustomerAccount(std::shared_ptr<const CustomerModel> customer, SalesSource sales = {});

    const CustomerModel &customer() const { return *customer_; }

    // The stored balance due (0 when unreadable) plus what the pending sales still owe.
    Money balanceDue() const;
    // Nothing when the customer has no readable credit limit (no limit).
    std::optional<Money> creditLimit() const;
    // serverPoints less the points the pending sales redeem, never below 0.
    std::int64_t availablePoints() const;
    std::int64_t pendingRedeemedPoints() const;
    // The stored total points, rounded down; 0 when unreadable.
    std::int64_t serverPoints() const;
    bool isWalkIn() const;
    // Whether a real customer is chosen: a server id, a local id or a first name.
    bool isSelected() const;
    RewardCustomer rewardCustomer() const;

    // The stored sales that are not synced and belong to this customer.
    std::vector<std::shared_ptr<const SellsRequest>> pendingSales() const;

    // The default customer ("1" or "true") or the one named "Walk-In Customer".
    static bool isWalkInCustomer(const CustomerModel &customer);
    // What a final sale still owes: a credit sale its whole total, any other its total less
    // what was paid net of change; 0 for other statuses and for nothing owed.
    static Money dueOf(const SellsRequest &sale);
    // The points a sale redeems; a draft redeems nothing yet.
    static std::int64_t redeemedBy(const SellsRequest &sale);
    // The stored text read as an amount (storedMoney, blanks around it ignored); nothing otherwise.
    static std::optional<Money> _number(const std::optional<QString> &text);

    // Once the back-end accepted the sale: lowers the stored points of its customer by the
    // points it redeemed (not below 0) and raises the stored balance due by what it owes, and
    // puts the customer back under the same key. Completes with false when there is nothing
    // to apply or no stored customer matches; a failed write is passed on.
    static QCoro::Task<bool> applySyncedSale(std::shared_ptr<const SellsRequest> sale, Box &contacts);

    // The customers box's index of the ids a sale names its customer by: a customer gives its
    // server id as text and its local id (modelUuid), so that the customer of an acknowledged
    // sale is looked up, not searched for among every customer.
    static constexpr const char *kContactIdIndex = "contact_id";
    static BoxIndex contactIdIndex();

private:
    std::shared_ptr<const CustomerModel> customer_;
    SalesSource sales_;
};

} // namespace quillomar
