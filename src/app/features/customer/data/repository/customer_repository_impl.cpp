/*
 * Lists, creates and edits contacts in the local boxes and pushes queued profile edits to the
 * back-end. A save is normalized first (display name, trimmed mobile), then compared with the
 * other stored contacts, then written under its modelId. An edit of a contact with an id goes on
 * through updatePayload into the pending box; replayPendingCustomerUpdates reads it back, applies
 * it to the local contact, sends the result of updateBody and deletes the entry once acknowledged.
 * A contact is read and written back without an await in between, so no other task on the same
 * thread can slip in.
 */
#include "features/customer/data/repository/customer_repository_impl.h"

#include "features/core/core.h"
#include "networking/networking_app_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/uuid.h"

#include <nlohmann/json.hpp>

#include <array>
#include <exception>

namespace quillomar {

namespace {

using Result = BaseCustomerRepository::Result;

const QString customerAlreadyFound = QStringLiteral("customer_already_found");
const QString customerNotFound = QStringLiteral("customer_not_found");
const QString customerUpdateNotAcknowledged = QStringLiteral("customer_update_not_acknowledged");

using TextMember = std::optional<QString> CustomerModel::*;
// Ties a JSON key to the CustomerModel member behind it, so that updatePayload, applyPending and
// updateBody walk the same table and cannot disagree on a key. A new row reaches all three, but
// updateCustomer copies its fields one by one and needs the new field as well.
struct ProfileKey {
    const char *key;
    TextMember member;
};

// The profile fields a pending edit carries, in the order they are sent.
const std::array<ProfileKey, 11> &profileKeys()
{
    using M = CustomerModel;
    static const std::array<ProfileKey, 11> keys = {{
        {"type", &M::type},
        {"supplier_business_name", &M::supplierBusinessName},
        {"prefix", &M::prefix},
        {"first_name", &M::firstName},
        {"middle_name", &M::middleName},
        {"last_name", &M::lastName},
        {"mobile", &M::mobile},
        {"email", &M::email},
        {"dob", &M::dob},
        {"customer_group_id", &M::customerGroupId},
        {"credit_limit", &M::creditLimit},
    }};
    return keys;
}

// Keeps absent apart from blank: an absent mobile stays absent, which makes copyWith keep the
// current one, while a mobile of blanks becomes an empty text that replaces it.
std::optional<QString> trimmed(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return value->trimmed();
}

Result failed(const QString &text)
{
    return Result::failure(text);
}

Box &contactsBox()
{
    return PosBoxManager::customerBox();
}

// A contact's modelId changes from its modelUuid to its id once it has one, so a caller may still
// hold the older key. A contact with id 42 and modelUuid "a1" answers to both "42" and "a1".
bool answersToKey(const CustomerModel &contact, const QString &key)
{
    return contact.modelId() == key || (contact.modelUuid && *contact.modelUuid == key)
        || (contact.id && QString::number(*contact.id) == key);
}

// The contact with the name recomputed from its parts.
std::shared_ptr<CustomerModel> withDisplayName(std::shared_ptr<CustomerModel> contact)
{
    // The object is changed in place, so callers hand over a fresh copy and not a contact the box
    // gave out. The name becomes an empty text when no part has any.
    contact->name = CustomerRepositoryImpl::generateCustomerName(*contact);
    return contact;
}

// The stored contact with a pending edit applied: each profile key that is present and not
// null replaces the field with its text form. The synced flag is not touched.
std::shared_ptr<CustomerModel> applyPending(const CustomerModel &contact,
                                            const nlohmann::json &entry)
{
    auto applied = std::make_shared<CustomerModel>(contact);
    for (const auto &profile : profileKeys()) {
        if (auto value = backendText(entry, profile.key))
            (*applied).*(profile.member) = std::move(value);
    }
    return withDisplayName(std::move(applied));
}

// The PUT body: the entry's profile keys in their fixed order (neither its id nor the
// business it was queued under).
nlohmann::ordered_json updateBody(const nlohmann::json &entry)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    for (const auto &profile : profileKeys()) {
        const auto it = entry.find(profile.key);
        // A key missing from the entry is left out, but one queued as null is sent as null,
        // although applyPending ignores that null locally.
        if (it != entry.end())
            body[profile.key] = nlohmann::ordered_json(*it);
    }
    return body;
}

// Whether a queued edit may be sent for the signed-in business. An edit queued by an earlier
// version names no business: it goes only when its contact belongs to the signed-in business.
bool queuedForBusiness(const nlohmann::json &entry, const CustomerModel &contact,
                       const QString &businessId)
{
    // With nobody signed in nothing may go out, not even an edit that was queued while no business
    // was known.
    if (businessId.isEmpty())
        return false;
    const auto it = entry.find(CustomerRepositoryImpl::queuedBusinessKey);
    if (it != entry.end() && !it->is_null())
        return backendText(*it) == businessId;
    return contact.businessId == businessId;
}

} // namespace

CustomerRepositoryImpl::CustomerRepositoryImpl(std::shared_ptr<NetworkingAppService> network,
                                               BusinessIdSource businessId)
    : network_(std::move(network)), businessId_(std::move(businessId))
{
}

QString CustomerRepositoryImpl::currentBusinessId() const
{
    return businessId_ ? businessId_() : QString();
}

Box &CustomerRepositoryImpl::pendingUpdatesBox()
{
    BoxDatabase &database = PosBoxManager::database();
    // An open box is looked up first, so repeated calls share it. It is opened untyped because its
    // entries are plain JSON objects and not records with an adapter.
    if (Box *open = database.findBox(pendingUpdatesBoxName))
        return *open;
    return database.openUntypedBox(pendingUpdatesBoxName);
}

QString CustomerRepositoryImpl::generateCustomerName(const CustomerModel &customer)
{
    const QString business = customer.supplierBusinessName.value_or(QString()).trimmed();
    if (!business.isEmpty())
        return business;
    // Absent parts and parts of blanks only are both skipped, so no double blank appears: "Ms", "
    // Ann ", a blank middle name and "Lee" give "Ms Ann Lee".
    QStringList parts;
    for (const auto *part : {&customer.prefix, &customer.firstName, &customer.middleName,
                             &customer.lastName}) {
        if (!*part)
            continue;
        const QString text = (*part)->trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

bool CustomerRepositoryImpl::matchesCustomer(const CustomerModel &stored,
                                             const CustomerModel &candidate)
{
    // A different name does not settle the question, the mobile is still compared. A candidate
    // "Ann Lee" with mobile "555" clashes with a stored "ann lee " by name and with a stored "Bob"
    // whose mobile is " 555 " by number. An empty candidate name or mobile matches nothing, so a
    // candidate lacking both never clashes.
    const QString name = candidate.name.value_or(QString()).trimmed().toLower();
    const QString mobile = candidate.mobile.value_or(QString()).trimmed();
    if (!name.isEmpty() && stored.name.value_or(QString()).trimmed().toLower() == name)
        return true;
    if (mobile.isEmpty())
        return false;
    return stored.mobile.value_or(QString()).trimmed() == mobile;
}

// Carries the whole profile and not just the changed fields, so a later edit put under the same
// key can replace an earlier one without losing what that one changed.
nlohmann::json CustomerRepositoryImpl::updatePayload(const CustomerModel &customer,
                                                     const QString &businessId)
{
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = customer.id ? nlohmann::json(*customer.id) : nlohmann::json(nullptr);
    for (const auto &profile : profileKeys()) {
        const auto &value = customer.*(profile.member);
        entry[profile.key] = value ? nlohmann::json(value->toStdString()) : nlohmann::json(nullptr);
    }
    entry[queuedBusinessKey] = businessId.toStdString();
    return entry;
}

bool CustomerRepositoryImpl::isExactUpdateAcknowledgement(const HttpResponse &response,
                                                          std::int64_t id)
{
    if (response.statusCode < 200 || response.statusCode >= 300)
        return false;
    const nlohmann::json &body = response.data;
    if (!body.is_object())
        return false;
    const auto success = body.find("success");
    // The type is tested before the value is read, because get<bool> throws on anything but a
    // boolean. A "success" of "true" as text or of 1 is no acknowledgement.
    if (success == body.end() || !success->is_boolean() || !success->get<bool>())
        return false;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        return false;
    // Compared as text, so a reply with the id 42 or "42" acknowledges contact 42, while a reply
    // that names another contact does not.
    return backendText(*data, "id") == QString::number(id);
}

Outcome<BaseCustomerRepository::Customers, QString> CustomerRepositoryImpl::getCustomers() const
{
    try {
        return contactsBox().values<CustomerModel>();
    } catch (const std::exception &error) {
        return Outcome<Customers, QString>::failure(errorText(error));
    }
}

Outcome<BaseCustomerRepository::CustomerGroups, QString>
CustomerRepositoryImpl::getCustomerGroup() const
{
    try {
        return PosBoxManager::customerGroupBox().values<CustomerGroupModel>();
    } catch (const std::exception &error) {
        return Outcome<CustomerGroups, QString>::failure(errorText(error));
    }
}

QCoro::Task<Result> CustomerRepositoryImpl::createCustomer(CustomerModel customer)
{
    // The clash test and the write follow each other without yielding, so two saves cannot
    // both pass the test.
    try {
        CustomerChanges changes;
        changes.name = generateCustomerName(customer);
        // A contact without an id is stored under its modelUuid, so a missing or empty one is
        // replaced here; otherwise two such contacts could land on the same key.
        changes.modelUuid = customer.modelUuid && !customer.modelUuid->isEmpty()
                                ? *customer.modelUuid
                                : uuidV4();
        changes.mobile = trimmed(customer.mobile);
        // Whatever business the caller filled in is replaced by the signed-in one.
        changes.businessId = currentBusinessId();
        const auto candidate = customer.copyWith(changes);

        Box &contacts = contactsBox();
        for (const auto &stored : contacts.values<CustomerModel>()) {
            if (matchesCustomer(*stored, *candidate))
                co_return failed(customerAlreadyFound);
        }
        contacts.put(candidate->modelId(), candidate);
        co_return NoValue{};
    } catch (const std::exception &error) {
        co_return failed(errorText(error));
    }
}

QCoro::Task<Result> CustomerRepositoryImpl::updateCustomer(QString key, CustomerModel customer)
{
    try {
        Box &contacts = contactsBox();
        // One snapshot serves both the search for the contact and the clash test further down.
        const auto all = contacts.values<CustomerModel>();
        std::shared_ptr<const CustomerModel> current;
        for (const auto &stored : all) {
            if (answersToKey(*stored, key)) {
                current = stored;
                break;
            }
        }
        if (!current)
            co_return failed(customerNotFound);

        // The name is not copied because withDisplayName rebuilds it from the new parts.
        // businessId and modelUuid are not copied either, so the contact keeps its identity
        // whatever the caller's object holds.
        CustomerChanges changes;
        changes.type = customer.type;
        changes.supplierBusinessName = customer.supplierBusinessName;
        changes.prefix = customer.prefix;
        changes.firstName = customer.firstName;
        changes.middleName = customer.middleName;
        changes.lastName = customer.lastName;
        changes.mobile = trimmed(customer.mobile);
        changes.email = customer.email;
        changes.dob = customer.dob;
        changes.customerGroupId = customer.customerGroupId;
        changes.creditLimit = customer.creditLimit;
        // A contact without an id is marked unsynced, as it still has to be uploaded whole. One
        // with an id keeps its flag, since its edit travels through the pending box.
        changes.synced = current->id ? current->synced : false;
        const auto updated = withDisplayName(current->copyWith(changes));

        // Taken from the contact as it was before the edit: without id and modelUuid the modelId
        // is built from firstName, businessId and mobile, so the edited contact could give another
        // key. Writing under the old key replaces the record, and the test below does not compare
        // the contact with itself.
        const QString currentKey = current->modelId();
        for (const auto &stored : all) {
            if (stored->modelId() != currentKey && matchesCustomer(*stored, *updated))
                co_return failed(customerAlreadyFound);
        }
        contacts.put(currentKey, updated);

        // Not known to the back-end yet: the batch upload sends the whole contact.
        if (!current->id)
            co_return NoValue{};
        // Queued before anything is sent, so an edit whose request fails is still in the box for
        // the next replay.
        pendingUpdatesBox().putValue(currentKey, updatePayload(*updated, currentBusinessId()));
    } catch (const std::exception &error) {
        co_return failed(errorText(error));
    }
    // Sends the whole queue, so a failure returned here may belong to an earlier entry, while this
    // contact is already changed and its edit queued.
    co_return co_await replayPendingCustomerUpdates();
}

QCoro::Task<Result> CustomerRepositoryImpl::replayPendingCustomerUpdates()
{
    // The keys are copied up front because the loop deletes entries and other tasks may change the
    // box during the awaits. Each entry is then read afresh, and one that has gone in the meantime
    // is skipped.
    std::vector<BoxKey> keys;
    try {
        keys = pendingUpdatesBox().keys();
    } catch (const std::exception &error) {
        co_return failed(errorText(error));
    }

    for (const BoxKey &key : keys) {
        std::int64_t id = 0;
        nlohmann::ordered_json body;
        try {
            const auto entry = pendingUpdatesBox().value(key);
            if (!entry || !entry->is_object())
                continue; // stays queued
            // An entry that cannot be sent is passed over and does not hold up those behind it,
            // unlike a failed request, which ends the run.
            const auto idText = backendText(*entry, "id");
            const auto parsedId = idText ? parseWholeNumber(*idText) : std::nullopt;
            if (!parsedId)
                continue;
            id = *parsedId;

            const QString entryKey = key.toDisplayString();
            std::shared_ptr<const CustomerModel> contact;
            for (const auto &stored : contactsBox().values<CustomerModel>()) {
                // The id counts too, because the contact may have moved to another key since the
                // edit was queued.
                if (stored->modelId() == entryKey || stored->id == id) {
                    contact = stored;
                    break;
                }
            }
            if (!contact || !queuedForBusiness(*entry, *contact, currentBusinessId()))
                continue;

            // The local contact shows the edit before anything is sent.
            contactsBox().put(contact->modelId(), applyPending(*contact, *entry));
            body = updateBody(*entry);
        } catch (const std::exception &error) {
            co_return failed(errorText(error));
        }

        HttpResponse response;
        try {
            response = co_await network_->updateCustomer(QString::number(id), std::move(body));
        } catch (const std::exception &error) {
            co_return failed(errorText(error));
        }
        // The first failure ends the run: this entry and those after it wait for a later call,
        // while the ones already acknowledged are gone from the box.
        if (!isExactUpdateAcknowledgement(response, id))
            co_return failed(customerUpdateNotAcknowledged);

        // Deleted only after the acknowledgement. If the deletion fails, the next replay sends the
        // same values once more.
        try {
            pendingUpdatesBox().deleteKeys({key});
        } catch (const std::exception &error) {
            co_return failed(errorText(error));
        }
    }
    co_return NoValue{};
}

} // namespace quillomar
