#pragma once

#include "features/auth/auth.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

// Stores the session of an account that signed in on a set-up device and opens "/splash": with
// unsent work only when the very user and business that own it signed in (nothing local
// changes otherwise); without it, after clearing the previous account's data. Refusals are
// posted through the services' alert; true when the session was stored.
QCoro::Task<bool> changeSignedInAccount(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services,
                                        LoginResponse response);

// The log-in of a device that is already set up: the same or another account signs in, and
// unsent work is kept only when the very user and business that own it sign in again.
class LoginController final : public LifecycleController {
    Q_OBJECT
public:
    LoginController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services, QObject *parent = nullptr);

    Observable<QString> username;
    Observable<QString> password;
    Observable<bool> busy{false};
    Observable<QString> appVersion;
    Observable<bool> showAccountActions{true};

    // Validates both fields (each shows its own message) and answers whether both are valid.
    // The screen sets it when it binds its form; without one the fields count as invalid.
    std::function<bool()> validateFields;

    void onInit() override;

    static std::optional<QString> usernameValidator(const std::optional<QString> &text);
    static std::optional<QString> passwordValidator(const std::optional<QString> &text);

    // The sign-in: run by the submit button and the password field's done action.
    QCoro::Task<> login();

private:
    std::shared_ptr<BaseAuthRepo> repository_;
    SignInOperations services_;
};

} // namespace quillomar
