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

// Signing in again where the cashier stands, once the back-end ended the session of a till that
// is in use: the form offers the signed-in user's name. The same user and business get the new
// session in place and keep everything on the device (the cart, the open register, what waits
// to be sent, which then goes at once); another account follows the log-in screen's rules for
// a change of account.
class SignInAgainController final : public LifecycleController {
    Q_OBJECT
public:
    SignInAgainController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services,
                          QObject *parent = nullptr);

    Observable<QString> username;
    // The account signed in on this device (read at onInit): the one whose unsent work waits
    // here.
    QString signedInAs;
    Observable<QString> password;
    Observable<bool> busy{false};
    Observable<QString> appVersion;
    // The sign-in is done: the session was renewed in place, or another account's sign-in left
    // the sales screen. The form closes.
    Observable<bool> done{false};

    // Validates both fields (each shows its own message); set by the form.
    std::function<bool()> validateFields;
    // How long the sign-in waits for a push under way before it gives up the switch.
    qint64 lockWaitMs = 20'000;

    void onInit() override;

    // The user name of the account signed in on this device, or empty.
    static QString signedInUsername();

    // Run by the submit button and the password field's done action.
    QCoro::Task<> login();

private:
    QCoro::Task<> onLoginSuccess(LoginResponse response);

    std::shared_ptr<BaseAuthRepo> repository_;
    SignInOperations services_;
};

} // namespace quillomar
