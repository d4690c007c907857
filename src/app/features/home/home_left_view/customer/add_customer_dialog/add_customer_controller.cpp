/*
 * Keeps the values of the customer form in observables, checks them and turns them into the
 * CustomerModel that the repository stores. The form starts from its defaults or from loadForEdit,
 * and a snapshot taken at that point is what isDirty compares against. The field validators and
 * validateInput share the same checks, which answer with translation keys; the field validators
 * translate them, while validateInput hands the key on. A save passes the dialog's own check, then
 * validateInput, then _request, and reports its outcome on the event bus. Groups should be loaded
 * by onInit before loadForEdit looks one up.
 */
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"

#include "features/customer/customer.h"
#include "features/keyboard/keyboard.h"
#include "utils/backend_value.h"
#include "localization/localization_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace quillomar {

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

void postCustomerError(const QString &message)
{
    EventBusDispatcher::fire(PosEventState(pos_event::OnError{PosError(pos_error::Message{message, {}})}));
}

} // namespace

// A point in the text decides the kind first, so "100.5" is read as a decimal and "100" as a whole
// number. Text such as "1e3" has no point and fails as a whole number, then reads as the number
// 1000 in the last step. "1,000" fails both conversions, because they accept no group separators,
// and gives 0.
WholeOrReal<double> parseCreditLimit(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    bool ok = false;
    if (trimmed.contains(QLatin1Char('.'))) {
        const double value = trimmed.toDouble(&ok);
        return ok ? WholeOrReal<double>(value) : WholeOrReal<double>();
    }
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok)
        return std::int64_t(whole);
    // Digits beyond a whole number's range still read as a (possibly infinite) number.
    const double value = trimmed.toDouble(&ok);
    return ok ? WholeOrReal<double>(value) : WholeOrReal<double>();
}

AddCustomerController::AddCustomerController(std::shared_ptr<BaseCustomerRepository> repository,
                                             std::shared_ptr<KeyboardController> keyboard, QObject *parent)
    : LifecycleController(parent)
    , repository_(std::move(repository))
    , keyboard_(std::move(keyboard))
{
    pristine_ = _snapshot();
}

void AddCustomerController::onClose()
{
    if (keyboard_)
        keyboard_->onKeyboardDismissed(true);
}

void AddCustomerController::dismissKeyboard()
{
    if (keyboard_)
        keyboard_->onKeyboardDismissed();
}

void AddCustomerController::onInit()
{
    // Without a repository, or when the read fails, the group list stays as it was and no error is
    // posted.
    if (!repository_)
        return;
    auto groups = repository_->getCustomerGroup();
    if (groups.isValue())
        customerGroups.set(groups.takeValue());
}

// Fills the form from a stored contact. The group is looked up in customerGroups by its id as
// text; when it isn't there, selectedCustomerGroup becomes null but customerGroupId keeps the
// stored id, so a save still sends it.
void AddCustomerController::loadForEdit(const CustomerModel &customer)
{
    editedCustomer = std::make_shared<const CustomerModel>(customer);
    const QString business = customer.supplierBusinessName.value_or(QString()).trimmed();
    // The stored business name alone decides the kind: a missing or blank one makes the contact an
    // individual.
    isIndividual.set(business.isEmpty());
    type.set(customer.type);
    customerGroupId.set(customer.customerGroupId.value_or(QString()));
    std::shared_ptr<const CustomerGroupModel> group;
    for (const auto &candidate : customerGroups()) {
        if (customer.customerGroupId && QString::number(candidate->id) == *customer.customerGroupId) {
            group = candidate;
            break;
        }
    }
    selectedCustomerGroup.set(group);
    prefix.set(customer.prefix);
    // A contact without a first name shows its full name here, so that the required name field is
    // not empty.
    firstName.set(customer.firstName ? customer.firstName : customer.name);
    middleName.set(customer.middleName);
    lastName.set(customer.lastName);
    businessName.set(business.isEmpty() ? std::nullopt : std::optional<QString>(business));
    mobile.set(customer.mobile);
    email.set(customer.email);
    dob.set(customer.dob);
    creditLimit.set(parseCreditLimit(customer.creditLimit));
    // Must come after the last field is set, or the freshly loaded form would already count as
    // edited.
    _markPristine();
}

AddCustomerController::Snapshot AddCustomerController::_snapshot() const
{
    // A missing first or business name is stored as empty text, so typing a name and deleting it
    // again is no edit. The other optional texts keep the difference between missing and empty.
    // The credit limit is compared by its number, not by its kind or text.
    return Snapshot{isIndividual(),         type(),      customerGroupId(),
                    prefix(),               firstName().value_or(QString()),
                    middleName(),           lastName(),  businessName().value_or(QString()),
                    mobile(),               email(),     dob(),
                    creditLimit().toDouble()};
}

bool AddCustomerController::isDirty() const
{
    return !(_snapshot() == pristine_);
}

void AddCustomerController::_markPristine()
{
    pristine_ = _snapshot();
}

std::optional<QString> AddCustomerController::_nameError(const OptionalText &text)
{
    if (isBlank(text))
        return QStringLiteral("customer_name_required");
    return std::nullopt;
}

// The value must equal one of the wire values in customerTypes exactly. No selection arrives here
// as empty text, matches none of them and is reported as a missing type.
std::optional<QString> AddCustomerController::_typeError(const QString &value) const
{
    bool known = false;
    for (const auto &kind : customerTypes)
        known = known || kind.value == value;
    if (!known)
        return QStringLiteral("customer_type_required");
    if (value == QStringLiteral("supplier") && isIndividual() && isBlank(businessName()))
        return QStringLiteral("supplier_business_name_required");
    return std::nullopt;
}

// Spaces, hyphens, brackets and dots are removed before counting, so "(555) 123-4567" is tested as
// 5551234567 and passes with ten digits. An optional leading plus is allowed, and 4 to 15 digits
// must remain: "123" is refused. The removal serves the check alone; _request sends the number
// trimmed but otherwise as typed.
std::optional<QString> AddCustomerController::_phoneError(const OptionalText &text)
{
    if (isBlank(text))
        return QStringLiteral("phone_number_required");
    static const QRegularExpression separators(QStringLiteral("[\\s\\-().]"));
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{4,15}$"));
    QString rest = text->trimmed();
    rest.remove(separators);
    if (!digits.match(rest).hasMatch())
        return QStringLiteral("invalid_phone_number");
    return std::nullopt;
}

std::optional<QString> AddCustomerController::validateName(const OptionalText &text) const
{
    const auto key = _nameError(text);
    return key ? std::optional<QString>(translate(*key)) : std::nullopt;
}

std::optional<QString> AddCustomerController::validatePhone(const OptionalText &text) const
{
    const auto key = _phoneError(text);
    return key ? std::optional<QString>(translate(*key)) : std::nullopt;
}

std::optional<QString> AddCustomerController::validateCustomerType(const std::optional<CustomerType> &kind) const
{
    const auto key = _typeError(kind ? kind->value : QString());
    return key ? std::optional<QString>(translate(*key)) : std::nullopt;
}

// Stops at the first failing check, so the order here decides which single error the user sees.
// The name checked is the first name for an individual and the business name otherwise.
std::optional<QString> AddCustomerController::validateInput() const
{
    if (const auto key = _nameError(isIndividual() ? firstName() : businessName()))
        return key;
    if (const auto key = _typeError(customerType()))
        return key;
    if (const auto key = _phoneError(mobile()))
        return key;
    if (customerType() == QStringLiteral("supplier") && isBlank(businessName()))
        return QStringLiteral("supplier_business_name_required");
    const double limit = creditLimit().toDouble();
    // Typed "inf" or "nan" can be read as a number, and a NaN is not below 0, so the finite test
    // is needed beside the sign test.
    if (!std::isfinite(limit) || limit < 0)
        return QStringLiteral("invalid_credit_limit");
    return std::nullopt;
}

CustomerModel AddCustomerController::_request() const
{
    CustomerModel contact;
    // A business contact carries its business name twice, as the first name and as the supplier
    // business name, whatever the first name field still holds.
    const QString first = isIndividual() ? firstName().value_or(QString()).trimmed()
                                         : businessName().value_or(QString()).trimmed();
    contact.firstName = first;
    if (!isIndividual())
        contact.supplierBusinessName = first;
    contact.prefix = prefix();
    contact.middleName = middleName();
    contact.lastName = lastName();
    if (!customerGroupId().isEmpty())
        contact.customerGroupId = customerGroupId();
    if (mobile() && !mobile()->trimmed().isEmpty())
        contact.mobile = mobile()->trimmed();
    contact.email = email();
    // Keeps the part before the first space, which drops a time of day: "1990-05-01 00:00:00"
    // becomes "1990-05-01".
    if (dob() && !dob()->isEmpty())
        contact.dob = dob()->section(QLatin1Char(' '), 0, 0);
    contact.type = customerType();
    contact.creditLimit = creditLimit().text();
    return contact;
}

// Returns the form to the state of a new dialog. Dropping editedCustomer matters most: otherwise
// the next save would update the old contact instead of creating one. The loaded groups stay, and
// isSaving is left to saveCustomer.
void AddCustomerController::_reset()
{
    editedCustomer.reset();
    isIndividual.set(true);
    customerGroupId.set(QString());
    creditLimit.set(WholeOrReal<double>(0.0));
    type.set(std::nullopt);
    prefix.set(std::nullopt);
    firstName.set(std::nullopt);
    middleName.set(std::nullopt);
    lastName.set(std::nullopt);
    businessName.set(std::nullopt);
    mobile.set(std::nullopt);
    email.set(std::nullopt);
    dob.set(std::nullopt);
    selectedCustomerGroup.set(nullptr);
    _markPristine();
}

QCoro::Task<bool> AddCustomerController::saveCustomer()
{
    // A second call during a running save is turned away, which keeps one tap too many from
    // storing the contact twice. This refusal and the next one return false without posting an
    // error event.
    if (isSaving())
        co_return false;
    if (!formValidator || !formValidator())
        co_return false;
    if (const auto key = validateInput()) {
        postCustomerError(*key);
        co_return false;
    }
    isSaving.set(true);
    // The dialog may close and destroy the controller while the repository is awaited. What is
    // needed afterwards is therefore copied into locals, and the controller itself is reached only
    // through this pointer once the wait is over.
    QPointer<AddCustomerController> self(this);
    const auto repository = repository_;
    const CustomerModel contact = _request();
    const auto edited = editedCustomer;
    bool saved = false;
    try {
        if (!repository)
            throw std::runtime_error("no customer repository");
        // The contact remembered by loadForEdit selects an update under its storage key; without
        // one a new contact is created.
        const auto outcome = edited ? co_await repository->updateCustomer(edited->modelId(), contact)
                                    : co_await repository->createCustomer(contact);
        if (outcome.isFailure()) {
            postCustomerError(outcome.errorMessage());
        } else {
            // The form is emptied only after a success. After a failure the entered values stay
            // for another try.
            if (self)
                self->_reset();
            EventBusDispatcher::fire(PosEventState(pos_event::OnCustomerCreated{}));
            saved = true;
        }
    } catch (...) {
        postCustomerError(QStringLiteral("unable_to_save_customer"));
    }
    // Reached after success, failure and exception alike, so the form can't stay locked.
    if (self)
        self->isSaving.set(false);
    co_return saved;
}

} // namespace quillomar
