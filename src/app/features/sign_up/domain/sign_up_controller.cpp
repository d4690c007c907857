/*
 * Holds the sign-up form's inputs, checks them and sends them as one registration request. A
 * message for a field comes from its local rule first and from the stored back-end errors second;
 * the same lookup serves the translated validators, the raw message key and the check of the whole
 * form. Editing a field drops its stored back-end error. Submitting clears old messages, runs the
 * form's validation, refuses while unsent work exists, then awaits the repository and hands a
 * successful login to the sign-in completion. The form has to set validateForm first, because
 * submit stops without it.
 */
#include "features/sign_up/domain/sign_up_controller.h"

#include "features/sign_up/domain/sign_up_validators.h"
#include "localization/localization_service.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"
#include "utils/error_text.h"

#include <QPointer>

namespace quillomar {

namespace {

// Falls through three sources in order: the interface locale, the current locale of a registered
// localisation service, then "en". The service is looked up without being required, so this also
// works before it is registered.
QString interfaceLanguage()
{
    if (const auto locale = LocalizationService::interfaceLocale())
        return locale->languageCode();
    if (const auto service = ServiceRegistry::instance().tryFind<LocalizationService>())
        return service->currentLocale().languageCode();
    return QStringLiteral("en");
}

} // namespace

// An empty languageOfInterface is replaced by interfaceLanguage here, so languageCode can call the
// member without testing it.
SignUpController::SignUpController(std::shared_ptr<BaseAuthRepo> repository, CompleteSignIn completeSignIn,
                                   std::function<bool()> hasPendingWork,
                                   std::function<QString()> languageOfInterface, QObject *parent)
    : LifecycleController(parent),
      repository_(std::move(repository)),
      completeSignIn_(std::move(completeSignIn)),
      hasPendingWork_(std::move(hasPendingWork)),
      languageOfInterface_(languageOfInterface ? std::move(languageOfInterface) : std::function<QString()>(&interfaceLanguage))
{
}

void SignUpController::onClose()
{
    // Drops the callback into the form; a later submit finds it empty and returns before anything
    // is sent.
    validateForm = nullptr;
}

// Errs towards pending: a missing callback and a throwing one both give true, which makes submit
// stop before registering.
bool SignUpController::safeHasPending() const
{
    try {
        return !hasPendingWork_ || hasPendingWork_();
    } catch (...) {
        warnCurrentError(u"Signing up: unsent work could not be counted; it counts as pending");
        return true;
    }
}

QString SignUpController::languageCode() const
{
    QString code;
    try {
        code = languageOfInterface_();
    } catch (...) {
        // The form is still sent, in English.
        warnCurrentError(u"Signing up: the interface language could not be read");
    }
    // The comparison is exact, so another language such as "fr", or the empty code left by a
    // failed read, is sent as "en".
    return code == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en");
}

RegisterRequest SignUpController::buildRequest() const
{
    // byCode gives an entry for unknown codes too, so currency, country and time zone come from
    // the same table row.
    const SignUpCurrency &currency = SignUpCurrency::byCode(currencyCode());
    RegisterRequest request;
    request.businessName = businessNameInput().trimmed();
    request.ownerName = ownerNameInput().trimmed();
    request.username = usernameInput().trimmed();
    request.email = emailInput().trimmed();
    // Both passwords go out untrimmed, matching their rules, which count and compare spaces as
    // typed.
    request.password = passwordInput();
    request.passwordConfirmation = confirmationInput();
    request.mobile = SignUpValidators::normalizeMobile(mobileInput());
    request.currencyCode = currency.code;
    request.country = currency.country;
    request.timeZone = currency.timeZone;
    request.language = languageCode();
    return request;
}

// Called after an edit: the back-end's verdict was about the old text, so it is removed along with
// the form message.
void SignUpController::onFieldChanged(const QString &field)
{
    FieldErrors errors = fieldErrors();
    bool removed = errors.erase(field) > 0;
    // A new password also makes the stored error of the confirmation stale. The erase stands left
    // of ||, so it runs even when removed is already true; swapped, it would be skipped.
    if (field == passwordField)
        removed = errors.erase(confirmationField) > 0 || removed;
    if (removed)
        fieldErrors.set(std::move(errors));
    formMessage.set(std::nullopt);
}

void SignUpController::selectCurrency(const std::optional<QString> &code)
{
    if (!code)
        return;
    // Stores the code of the entry found, not the one passed in, so an unknown code selects the
    // first entry, EGP.
    currencyCode.set(SignUpCurrency::byCode(*code).code);
    onFieldChanged(currencyField);
}

std::optional<QString> SignUpController::localRule(const QString &field, const QString &text) const
{
    if (field == businessNameField)
        return SignUpValidators::businessName(text);
    if (field == ownerNameField)
        return SignUpValidators::ownerName(text);
    if (field == emailField)
        return SignUpValidators::email(text);
    if (field == usernameField)
        return SignUpValidators::username(text);
    if (field == mobileField)
        return SignUpValidators::mobile(text);
    if (field == passwordField)
        return SignUpValidators::password(text);
    if (field == confirmationField)
        return SignUpValidators::confirmation(text, passwordInput());
    return std::nullopt; // the currency has no local rule
}

// The local rule wins; a back-end error shows once the text passes locally, and stays until the
// field is edited or the form is submitted again.
std::optional<QString> SignUpController::show(const QString &field, const std::optional<QString> &localKey) const
{
    if (localKey)
        return localKey;
    const auto found = fieldErrors().find(field);
    if (found != fieldErrors().end())
        return found->second;
    return std::nullopt;
}

// Works on the stored inputs, whereas the validators below judge the text they are given. An
// unknown field name has no local rule and can yield just a stored error.
std::optional<QString> SignUpController::fieldMessageKey(const QString &field) const
{
    QString text;
    if (field == businessNameField)
        text = businessNameInput();
    else if (field == ownerNameField)
        text = ownerNameInput();
    else if (field == emailField)
        text = emailInput();
    else if (field == usernameField)
        text = usernameInput();
    else if (field == mobileField)
        text = mobileInput();
    else if (field == passwordField)
        text = passwordInput();
    else if (field == confirmationField)
        text = confirmationInput();
    else if (field == currencyField)
        text = currencyCode();
    return show(field, localRule(field, text));
}

// Stored back-end errors count here too, so a refused field keeps this false even if its local
// rule passes.
bool SignUpController::allRulesPass() const
{
    for (const QString &field : {businessNameField, ownerNameField, emailField, usernameField, mobileField,
                                 currencyField, passwordField, confirmationField})
        if (fieldMessageKey(field))
            return false;
    return true;
}

namespace {
std::optional<QString> translated(const std::optional<QString> &key)
{
    return key ? std::optional<QString>(translate(*key)) : std::nullopt;
}
} // namespace

std::optional<QString> SignUpController::businessNameValidator(const QString &text) const
{
    return translated(show(businessNameField, SignUpValidators::businessName(text)));
}
std::optional<QString> SignUpController::ownerNameValidator(const QString &text) const
{
    return translated(show(ownerNameField, SignUpValidators::ownerName(text)));
}
std::optional<QString> SignUpController::emailValidator(const QString &text) const
{
    return translated(show(emailField, SignUpValidators::email(text)));
}
std::optional<QString> SignUpController::usernameValidator(const QString &text) const
{
    return translated(show(usernameField, SignUpValidators::username(text)));
}
std::optional<QString> SignUpController::mobileValidator(const QString &text) const
{
    return translated(show(mobileField, SignUpValidators::mobile(text)));
}
// The text is ignored, since a currency can have no message but one from the back-end.
std::optional<QString> SignUpController::currencyValidator(const QString &) const
{
    return translated(show(currencyField, std::nullopt));
}
std::optional<QString> SignUpController::passwordValidator(const QString &text) const
{
    return translated(show(passwordField, SignUpValidators::password(text)));
}
// Compares against passwordInput, so that input must hold the current password before this runs.
std::optional<QString> SignUpController::confirmationValidator(const QString &text) const
{
    return translated(show(confirmationField, SignUpValidators::confirmation(text, passwordInput())));
}

QCoro::Task<> SignUpController::submit()
{
    if (busy())
        co_return;
    submitted.set(true);
    // Cleared before validateForm runs; otherwise the validators would still report the previous
    // attempt's back-end errors.
    fieldErrors.set({});
    formMessageParams.clear();
    formMessage.set(std::nullopt);
    if (!validateForm || !validateForm())
        co_return;
    if (safeHasPending()) {
        formMessage.set(QStringLiteral("pending_setup_unchanged"));
        co_return;
    }
    QPointer<SignUpController> self(this);
    // Nothing suspends between the busy test above and this line, so a second call made during the
    // await returns at once.
    busy.set(true);
    try {
        auto sending = repository_->registerAccount(buildRequest());
        auto outcome = co_await std::move(sending);
        // The controller may be destroyed during the await. self is tested first because isClosed
        // would otherwise be called on a dead object.
        if (!self || isClosed())
            co_return;
        if (outcome.isFailure()) {
            // The cast gives null for other failures and for a missing error; those show just the
            // form message.
            const auto *validation = dynamic_cast<const SignUpValidationFailure *>(outcome.error().get());
            if (validation) {
                FieldErrors errors;
                for (const auto &[field, key] : validation->fieldErrors())
                    errors.emplace(field, key);
                fieldErrors.set(std::move(errors));
                // Runs the form's validators again so that they pick up the errors just stored.
                if (validateForm)
                    validateForm();
            }
            formMessageParams = outcome.error() ? outcome.error()->params() : FailureParams{};
            formMessage.set(outcome.errorMessage());
        } else {
            AppTelemetry::signUp();
            if (completeSignIn_) {
                auto completing = completeSignIn_(outcome.takeValue());
                co_await std::move(completing);
            }
        }
    } catch (...) {
        // Also reached when the sign-in completion throws. self is tested again because that
        // await, too, can outlive the controller.
        if (self)
            formMessage.set(QStringLiteral("signup_failed"));
    }
    if (self)
        busy.set(false);
}

} // namespace quillomar
