/*
 * Runs the sign-in of a till whose session ended. onInit fills in the stored user's name; login
 * hands the request to submitSignIn together with onLoginSuccess, which tries to renew the session
 * in place and then acts on the result. Setting done is the only signal of success; the other
 * outcomes raise an alert or leave done as it is.
 */
#include "features/login/sign_in_again_controller.h"

#include "features/core/core.h"
#include "features/login/login_controller.h"
#include "localization/localization_service.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <QPointer>

namespace quillomar {

SignInAgainController::SignInAgainController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services,
                                             QObject *parent)
    : LifecycleController(parent), repository_(std::move(repository)), services_(services.withStandardOperations())
{
}

void SignInAgainController::onInit()
{
    signedInAs = signedInUsername();
    username.set(signedInAs);
    appVersion.set(services_.appVersion());
}

QString SignInAgainController::signedInUsername()
{
    // No stored user and a user without a name both give an empty string.
    const auto user = box_reads::storedSoleRecord<UserModel>(&PosBoxManager::userBox);
    return user ? user->username.value_or(QString()) : QString();
}

QCoro::Task<> SignInAgainController::login()
{
    // An unset validateFields counts as not ready, so a form that cleared the callback on closing
    // also stops a later submit.
    const auto ready = [this] { return validateFields && validateFields(); };
    auto submitting = submitSignIn(this, busy, ready, repository_, LoginRequest{username().trimmed(), password()},
                                   services_.alert, QStringLiteral("auth_retry"),
                                   [this](LoginResponse response) { return onLoginSuccess(std::move(response)); });
    co_await std::move(submitting);
}

QCoro::Task<> SignInAgainController::onLoginSuccess(LoginResponse response)
{
    // This object may be destroyed while the renewal is awaited, so self has to be tested after
    // each co_await before a member is used.
    QPointer<SignInAgainController> self(this);
    auto repository = repository_;
    // The lambda owns copies of the repository pointer and the response: it does not depend on
    // this object, and the response itself stays intact for the move into changeSignedInAccount
    // below.
    std::function<QCoro::Task<std::optional<AuthenticatedIdentity>>()> identity = [repository, response]() {
        return repository->authenticatedIdentity(response);
    };
    auto renewing = renewSessionInPlace(services_, std::move(identity), response.sessionToken(), lockWaitMs);
    const SessionRenewal renewal = co_await std::move(renewing);
    if (!self)
        co_return;
    switch (renewal) {
    case SessionRenewal::renewed:
        done.set(true);
        break;
    case SessionRenewal::otherAccount: {
        // Unsent work keeps the device for the account it belongs to, the one signed in here:
        // the cashier is told whose it is and that signing in as that account sends it.
        if (services_.hasPendingWork() && !signedInAs.isEmpty()) {
            services_.alert(translateParams(QStringLiteral("sign_in_again_work_waits"), {{QStringLiteral("name"), signedInAs}}));
            break;
        }
        // Another account signs in as at the log-in screen: without unsent work, the device is
        // cleared for the new one.
        auto switching = changeSignedInAccount(repository_, services_, std::move(response));
        const bool switched = co_await std::move(switching);
        // self comes first: if the controller is gone, done must not be touched. A switch that did
        // not go through leaves the dialog open.
        if (self && switched)
            done.set(true);
        break;
    }
    case SessionRenewal::unverified:
        services_.alert(QStringLiteral("pending_identity_unverified"));
        break;
    case SessionRenewal::paused:
        services_.alert(QStringLiteral("pending_signin_paused"));
        break;
    }
}

} // namespace quillomar
