/*
 * Reads the contacts from the repository, keeps one of them selected and offers the picker a
 * filtered view. Selections go through _select, which compares identities and runs
 * onCustomerChanged when the customer really became another one. A reload remembers the selected
 * identity, replaces the list and then selects the matching new record, or the default customer
 * when there is none. The changed signal comes from selectContact and setIsSellReturnValue, not
 * from resetContact.
 */
#include "features/home/home_left_view/customer/customer_controller.h"

#include "features/customer/customer.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/detached_task.h"
#include "utils/error_text.h"
#include "utils/text_flags.h"

#include <QPointer>

#include <exception>

namespace quillomar {

namespace {

bool hasText(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

} // namespace

const QString CustomerController::walkInCustomerName = QStringLiteral("Walk-In Customer");

CustomerController::CustomerController(std::shared_ptr<BaseCustomerRepository> repository, QObject *parent)
    : LifecycleController(parent),
      selectedCustomer(std::make_shared<const CustomerModel>()),
      filter(std::make_shared<const CustomerFilter>()),
      repository_(std::move(repository))
{
}

void CustomerController::onInit()
{
    LifecycleController::onInit();
    // The contacts are read at once so that the screen has a customer, then read again when the
    // detached refresh has replayed the queued edits.
    _getContacts();
    startDetached(refreshCustomers());
}

CustomerController::Customers CustomerController::customers() const
{
    const auto &current = filter();
    Customers result;
    for (const auto &contact : contacts()) {
        // A null filter lets every contact through.
        if (!current || current->apply(*contact))
            result.push_back(contact);
    }
    return result;
}

CustomerController::CustomerPtr CustomerController::findContact(const QString &contactId) const
{
    for (const auto &contact : contacts()) {
        // Three forms are accepted because _selectedIdentity may answer with any of them. A
        // contact remembered by its local id is thus still found after a reload in which it has
        // gained a numeric id.
        if ((contact->id && QString::number(*contact->id) == contactId) || contact->modelId() == contactId
            || (contact->modelUuid && *contact->modelUuid == contactId))
            return contact;
    }
    return nullptr;
}

CustomerController::CustomerPtr CustomerController::selectedContact() const
{
    return findContact(_identityOf(*customer()));
}

void CustomerController::selectContact(CustomerPtr customer)
{
    _select(std::move(customer));
    Q_EMIT changed();
}

void CustomerController::resetContact()
{
    // Two passes are needed: a contact marked default wins even when the walk-in contact stands
    // earlier in the list.
    const auto &all = contacts();
    for (const auto &contact : all) {
        if (fields::flagOfText(contact->isDefault, fields::FlagRule::OneOrTrue)) {
            _select(contact);
            return;
        }
    }
    for (const auto &contact : all) {
        if (contact->name && *contact->name == walkInCustomerName) {
            _select(contact);
            return;
        }
    }
    _select(std::make_shared<const CustomerModel>());
}

void CustomerController::onSearchForCustomer(const QString &text)
{
    filter.set(std::make_shared<const CustomerFilter>(text));
}

QCoro::Task<> CustomerController::refreshCustomers()
{
    QPointer<CustomerController> self(this);
    if (const auto repository = repository_) {
        try {
            co_await repository->replayPendingCustomerUpdates();
        } catch (...) {
            // The queued edits wait for the next replay; the contacts are reloaded all the same.
            warnCurrentError(u"Customers: the queued edits could not be replayed");
        }
    }
    // The controller may have been destroyed during the replay, so it is checked before the
    // reload.
    if (self)
        self->_getContacts();
}

void CustomerController::setIsSellReturnValue()
{
    isSellReturn.set(false);
    Q_EMIT changed();
    _onSellReturnChanged();
}

void CustomerController::_onSellReturnChanged()
{
    EventBusDispatcher::fire(PosEventState(pos_event::OnFreeReturnEnabled{false}));
}

QString CustomerController::_identityOf(const CustomerModel &customer)
{
    return customer.id ? QString::number(*customer.id) : customer.modelId();
}

// Unlike _identityOf, this answers nothing for a customer without id, local id or any identifying
// text. That is how a reload tells the empty customer from a real choice and goes on to the
// default one.
std::optional<QString> CustomerController::_selectedIdentity() const
{
    const CustomerModel &current = *customer();
    if (current.id)
        return QString::number(*current.id);
    if (current.modelUuid && !current.modelUuid->trimmed().isEmpty())
        return current.modelUuid->trimmed();
    if (hasText(current.firstName) || hasText(current.businessId) || hasText(current.mobile))
        return current.modelId();
    return std::nullopt;
}

void CustomerController::_getContacts()
{
    const auto remembered = _selectedIdentity();
    if (!repository_)
        return;
    auto loaded = repository_->getCustomers();
    // A failed read changes neither the list nor the selection.
    if (!loaded.isValue())
        return;
    contacts.set(std::move(loaded.value()), true);
    if (remembered) {
        if (auto found = findContact(*remembered)) {
            selectContact(std::move(found));
            return;
        }
    }
    resetContact();
}

void CustomerController::_select(CustomerPtr customer)
{
    if (!customer)
        customer = std::make_shared<const CustomerModel>();
    // The comparison has to precede the set, which replaces the old customer. A newer copy of the
    // same contact is stored without running the hook, and when the hook does run, customer()
    // already gives the new one.
    const bool changedIdentity = _identityOf(*selectedCustomer()) != _identityOf(*customer);
    selectedCustomer.set(std::move(customer));
    if (changedIdentity && onCustomerChanged)
        onCustomerChanged();
}

} // namespace quillomar
