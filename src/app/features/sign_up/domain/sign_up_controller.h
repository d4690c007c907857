#pragma once

#include "features/auth/auth.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillomar {

// The sign-up form: a new business and its owner account are registered on the back-end, and
// the device signs in as that owner through the first sign-in completion.
class SignUpController final : public LifecycleController {
    Q_OBJECT
public:
    using CompleteSignIn = std::function<QCoro::Task<>(LoginResponse)>;
    using FieldErrors = std::map<QString, QString>;

    // The form's field names, as the rules, the field errors and the back-end name them.
    static inline const QString businessNameField = QStringLiteral("business_name");
    static inline const QString ownerNameField = QStringLiteral("owner_name");
    static inline const QString emailField = QStringLiteral("email");
    static inline const QString usernameField = QStringLiteral("username");
    static inline const QString mobileField = QStringLiteral("mobile");
    static inline const QString currencyField = QStringLiteral("currency_code");
    static inline const QString passwordField = QStringLiteral("password");
    static inline const QString confirmationField = QStringLiteral("password_confirmation");

    // hasPendingWork: unsent local work exists (a throw counts as pending). languageOfInterface:
    // the interface's language code; empty: the interface locale, else the localisation
    // service's, else "en".
    SignUpController(std::shared_ptr<BaseAuthRepo> repository, CompleteSignIn completeSignIn,
                     std::function<bool()> hasPendingWork, std::function<QString()> languageOfInterface = {},
                     QObject *parent = nullptr);

    Observable<QString> businessNameInput;
    Observable<QString> ownerNameInput;
    Observable<QString> usernameInput;
    Observable<QString> emailInput;
    Observable<QString> mobileInput;
    Observable<QString> passwordInput;
    Observable<QString> confirmationInput;
    Observable<QString> currencyCode{QStringLiteral("EGP")};
    Observable<bool> busy{false};
    Observable<bool> submitted{false};
    Observable<std::optional<QString>> formMessage;
    // The values of the form message's placeholders (a deleted business's erasure date); set
    // before formMessage, so that its watchers read them with it.
    FailureParams formMessageParams;
    Observable<FieldErrors> fieldErrors;

    // The form on screen: shows every field's message and answers whether all pass. None: the
    // form is not on screen, and nothing is submitted.
    std::function<bool()> validateForm;

    void onClose() override;

    QCoro::Task<> submit();
    RegisterRequest buildRequest() const;
    // "ar" or "en".
    QString languageCode() const;
    void onFieldChanged(const QString &field);
    void selectCurrency(const std::optional<QString> &code);

    // The message key of a field (the local rule's, else the back-end's), untranslated.
    std::optional<QString> fieldMessageKey(const QString &field) const;
    // Every field's rule passes.
    bool allRulesPass() const;

    // The eight field rules of the form: the translated message, or nothing.
    std::optional<QString> businessNameValidator(const QString &text) const;
    std::optional<QString> ownerNameValidator(const QString &text) const;
    std::optional<QString> emailValidator(const QString &text) const;
    std::optional<QString> usernameValidator(const QString &text) const;
    std::optional<QString> mobileValidator(const QString &text) const;
    std::optional<QString> currencyValidator(const QString &text) const;
    std::optional<QString> passwordValidator(const QString &text) const;
    std::optional<QString> confirmationValidator(const QString &text) const;

private:
    std::optional<QString> show(const QString &field, const std::optional<QString> &localKey) const;
    std::optional<QString> localRule(const QString &field, const QString &text) const;
    bool safeHasPending() const;

    std::shared_ptr<BaseAuthRepo> repository_;
    CompleteSignIn completeSignIn_;
    std::function<bool()> hasPendingWork_;
    std::function<QString()> languageOfInterface_;
};

} // namespace quillomar
