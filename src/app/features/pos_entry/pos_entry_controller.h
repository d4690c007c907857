#pragma once

#include "features/auth/auth.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace quillomar {

// The entry screen's sign-in: a device that is not set up signs in with an existing account,
// which is completed as the first sign-in of this device.
class PosEntryController final : public LifecycleController {
    Q_OBJECT
public:
    using CompleteSignIn = std::function<QCoro::Task<>(LoginResponse)>;

    // completeSignIn empty: completeFirstSignIn with the same services.
    PosEntryController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services,
                       CompleteSignIn completeSignIn = {}, QObject *parent = nullptr);

    Observable<QString> username;
    Observable<QString> password;
    Observable<QString> appVersion;
    Observable<bool> busy{false};
    Observable<bool> showAccountActions{true};

    // Validates the whole form (the screen's, set when it binds it); none counts as invalid.
    std::function<bool()> validateForm;

    void onInit() override;

    // The username is not blank and the password is not empty.
    bool validate() const;
    QCoro::Task<> login();

private:
    std::shared_ptr<BaseAuthRepo> repository_;
    SignInOperations services_;
    CompleteSignIn completeSignIn_;
};

} // namespace quillomar
