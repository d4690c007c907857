/*
 * Signs an account in on a device that is already set up and moves on to the next screen. The
 * controller validates the fields and the state of the device, then hands the credentials to
 * submitSignIn; the response goes to changeSignedInAccount, which decides what happens to local
 * data. Unsent work sets the path: with it the identity must be proven and the data stays, without
 * it the boxes may be cleared for the new account.
 */
#include "features/login/login_controller.h"

#include "features/auth/auth.h"
#include "features/core/core.h"
#include "features/local_account/local_account.h"
#include "localization/localization_service.h"

namespace quillomar {

LoginController::LoginController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services, QObject *parent)
    : LifecycleController(parent), repository_(std::move(repository)), services_(services.withStandardOperations())
{
}

void LoginController::onInit()
{
    // Taken once at start: the account actions are hidden when work is pending, and also when that
    // cannot be determined.
    showAccountActions.set(!services_.pendingWorkOrUnknown());
    appVersion.set(services_.appVersion());
}

std::optional<QString> LoginController::usernameValidator(const std::optional<QString> &text)
{
    return SignInValidators::username(text);
}

std::optional<QString> LoginController::passwordValidator(const std::optional<QString> &text)
{
    return SignInValidators::password(text);
}

QCoro::Task<> LoginController::login()
{
    // The conditions run in order and the first failure ends the attempt: invalid fields, unsent
    // work with no identity to recover, then a missing configuration, which leads to "/entry".
    const auto ready = [this] {
        if (!validateFields || !validateFields())
            return false;
        if (services_.hasPendingWork()) {
            const auto guard = services_.startupSession();
            if (!guard || !guard->pendingRecoveryIdentity()) {
                // The unsent work cannot be tied to an account: no sign-in may replace the session.
                services_.alert(QStringLiteral("pending_contact_support"));
                return false;
            }
        }
        if (!services_.readConfig()) {
            services_.replaceAll(QStringLiteral("/entry"));
            return false;
        }
        return true;
    };
    // The user name is trimmed, but the password goes as typed, since spaces may belong to it.
    auto submitting = submitSignIn(this, busy, ready, repository_, LoginRequest{username().trimmed(), password()},
                                   services_.alert, QStringLiteral("auth_retry"),
                                   [this](LoginResponse response) -> QCoro::Task<> {
                                       auto changing = changeSignedInAccount(repository_, services_, std::move(response));
                                       co_await std::move(changing);
                                   });
    co_await std::move(submitting);
}

// The parameters are taken by value because the coroutine suspends and must not depend on the
// caller's objects.
QCoro::Task<bool> changeSignedInAccount(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services,
                                        LoginResponse response)
{
    const QString token = response.sessionToken();
    const auto writeSession = services.writeSession;
    // Handed on rather than called here, so the session token is written by whichever helper below
    // runs it. It holds its own copies of the writer and the token.
    const std::function<QCoro::Task<>()> store = [writeSession, token]() { return writeSession(token); };
    if (services.hasPendingWork()) {
        // The stored data is not cleared on this path: clearBoxes is not among the operations
        // passed.
        auto recovering = recoverPendingAuthentication(
            [repository, response]() { return repository->authenticatedIdentity(response); },
            services.beginSessionChange, services.endSessionChange, services.startupSession(), store);
        const bool recovered = co_await std::move(recovering);
        if (!recovered) {
            // Records the server refused are named: they are why only their account may sign in.
            const QString kept = LocalAccountBoxes().keptRecordNames();
            services.alert(kept.isEmpty() ? QStringLiteral("pending_identity_unverified")
                                          : translateParams(QStringLiteral("pending_kept_other_account"),
                                                            {{QStringLiteral("names"), kept}}));
            co_return false;
        }
    } else {
        const auto guard = services.startupSession();
        // This path does receive clearBoxes, together with the pending-work check, so work that
        // appears meanwhile can still be noticed.
        auto switching = prepareStartupReauthentication(StartupReauthenticationOperations{
            services.beginSessionChange, services.endSessionChange, services.hasPendingWork,
            [guard]() { return guard->clearAccountProof(); }, services.clearBoxes, store});
        const bool switched = co_await std::move(switching);
        if (!switched) {
            services.alert(QStringLiteral("pending_signin_paused"));
            co_return false;
        }
    }
    // Reached after a successful change alone; both refusals return false above, leaving the user
    // on the log-in screen with an alert.
    services.recordSignIn(QStringLiteral("login"));
    services.replaceAll(QStringLiteral("/splash"));
    co_return true;
}

} // namespace quillomar
