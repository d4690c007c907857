#pragma once

#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"
#include "utils/whole_or_real.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BaseCustomerRepository;
class CustomerGroupModel;
class CustomerModel;
class KeyboardController;

// A kind of contact offered in the dialog: its translation key and its wire value.
struct CustomerType {
    QString label;
    QString value;
    bool operator==(const CustomerType &) const = default;
};

// The credit limit as entered, saved in the kind that produced it: a decimal keeps at least one
// decimal (0.0, 100.5), a whole number none (100, 0). Typed text with a point is a decimal,
// otherwise a whole number (digits beyond a whole number's range read as a decimal); unreadable
// or empty text gives the whole number 0.
WholeOrReal<double> parseCreditLimit(const std::optional<QString> &text);

// The values of the add or edit customer dialog, their checks and the save through the
// customer repository. Registered as a factory: every dialog starts from a new controller.
class AddCustomerController : public LifecycleController {
    Q_OBJECT
public:
    using OptionalText = std::optional<QString>;

    // The on-screen keyboard is put away when the dialog closes; without one nothing is.
    explicit AddCustomerController(std::shared_ptr<BaseCustomerRepository> repository,
                                   std::shared_ptr<KeyboardController> keyboard = nullptr, QObject *parent = nullptr);

    const std::vector<CustomerType> customerTypes{{QStringLiteral("customer"), QStringLiteral("customer")},
                                                  {QStringLiteral("supplier"), QStringLiteral("supplier")},
                                                  {QStringLiteral("both"), QStringLiteral("both")}};
    Observable<std::vector<std::shared_ptr<const CustomerGroupModel>>> customerGroups;
    Observable<std::shared_ptr<const CustomerGroupModel>> selectedCustomerGroup;
    Observable<bool> isIndividual{true};
    // A new dialog starts from the decimal 0.0.
    Observable<WholeOrReal<double>> creditLimit{0.0};
    Observable<QString> customerGroupId;
    Observable<OptionalText> type;
    Observable<OptionalText> prefix;
    Observable<OptionalText> firstName;
    Observable<OptionalText> middleName;
    Observable<OptionalText> lastName;
    Observable<OptionalText> businessName;
    Observable<OptionalText> mobile;
    Observable<OptionalText> email;
    Observable<OptionalText> dob;
    Observable<bool> isSaving{false};
    std::shared_ptr<const CustomerModel> editedCustomer;

    // The dialog's form check: validates every field on screen, focuses the first invalid one
    // and answers whether all passed. Without a form on screen saving is refused.
    std::function<bool()> formValidator;

    void onInit() override;
    // Hides the on-screen keyboard, its listeners told after the current frame.
    void onClose() override;
    // Hides the on-screen keyboard.
    void dismissKeyboard();
    void loadForEdit(const CustomerModel &customer);
    void setCustomerIndividualType() { isIndividual.set(true); }
    void setCustomerBusinessType() { isIndividual.set(false); }
    QString customerType() const { return type().value_or(QString()); }

    bool isDirty() const;
    void _markPristine();

    // Form-field validators: the translated message, or nothing.
    std::optional<QString> validateName(const OptionalText &text) const;
    std::optional<QString> validatePhone(const OptionalText &text) const;
    std::optional<QString> validateCustomerType(const std::optional<CustomerType> &kind) const;

    // The whole-form check: a translation key, or nothing.
    std::optional<QString> validateInput() const;
    static std::optional<QString> _nameError(const OptionalText &text);
    std::optional<QString> _typeError(const QString &value) const;
    static std::optional<QString> _phoneError(const OptionalText &text);

    // True after a successful save; every refusal or failure is posted as an error event.
    QCoro::Task<bool> saveCustomer();
    CustomerModel _request() const;

private:
    struct Snapshot {
        bool isIndividual = true;
        OptionalText type;
        QString customerGroupId;
        OptionalText prefix;
        QString firstName;
        OptionalText middleName;
        OptionalText lastName;
        QString businessName;
        OptionalText mobile;
        OptionalText email;
        OptionalText dob;
        double creditLimit = 0;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot _snapshot() const;
    void _reset();

    std::shared_ptr<BaseCustomerRepository> repository_;
    std::shared_ptr<KeyboardController> keyboard_;
    Snapshot pristine_;
};

} // namespace quillomar
