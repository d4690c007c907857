#pragma once

#include "features/customer/data/repository/base_customer_repository.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>

namespace quillomar {

class Box;
class NetworkingAppService;
struct HttpResponse;

// The customer repository over the boxes "contacts", "customer_group" and
// "pending_customer_profile_updates". It holds only the back-end service; all state lives in
// boxes.
//
// A new contact, or an edit of a contact the back-end does not know yet, only changes the
// local record (the batch upload sends it). An edit of a known contact changes the local
// record at once and is queued as a pending profile edit under the contact's key; the replay
// sends each one as a PUT and drops it only on an exact acknowledgement. Each queued edit
// remembers the business it was made under, and a replay sends only the signed-in business's
// edits: after an account change, another account's edits stay queued untouched instead of
// being applied to this account's contacts and sent with its session.
class CustomerRepositoryImpl final : public BaseCustomerRepository {
public:
    static inline const QString pendingUpdatesBoxName =
        QStringLiteral("pending_customer_profile_updates");
    // Key of a queued edit that names the business it was made under; never sent.
    static constexpr const char *queuedBusinessKey = "queued_business_id";

    // The id of the signed-in business as decimal text, empty when no account is signed in;
    // stamped on records created offline and on queued edits.
    using BusinessIdSource = std::function<QString()>;

    // Without a business-id source, no business is known (edits are queued under none).
    explicit CustomerRepositoryImpl(std::shared_ptr<NetworkingAppService> network,
                                    BusinessIdSource businessId = {});

    Outcome<Customers, QString> getCustomers() const override;
    Outcome<CustomerGroups, QString> getCustomerGroup() const override;
    QCoro::Task<Result> createCustomer(CustomerModel customer) override;
    QCoro::Task<Result> updateCustomer(QString key, CustomerModel customer) override;
    QCoro::Task<Result> replayPendingCustomerUpdates() override;

    // The display name: the trimmed supplier business name when not empty, else the trimmed,
    // non-empty prefix, first, middle and last names joined by one blank.
    static QString generateCustomerName(const CustomerModel &customer);
    // Whether a stored contact clashes with a candidate: the same name (trimmed, ignoring
    // case) when the candidate has one, else the same trimmed mobile when it has one.
    static bool matchesCustomer(const CustomerModel &stored, const CustomerModel &candidate);
    // The pending profile edit of a contact: its id, the eleven profile keys (absent as null)
    // and the business it is queued under.
    static nlohmann::json updatePayload(const CustomerModel &customer, const QString &businessId);
    // A 2xx reply whose body has "success" the flag true and "data" an object whose "id" reads
    // as id.
    static bool isExactUpdateAcknowledgement(const HttpResponse &response, std::int64_t id);

    // The open pending box, opened now when it is not yet.
    static Box &pendingUpdatesBox();

private:
    QString currentBusinessId() const;

    std::shared_ptr<NetworkingAppService> network_;
    BusinessIdSource businessId_;
};

} // namespace quillomar
