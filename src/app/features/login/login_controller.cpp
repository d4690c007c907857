#include "features/login/login_controller.h"

#include "features/auth/auth.h"
#include "features/core/core.h"

namespace quillomar {

LoginController::LoginController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services, QObject *parent)
    : LifecycleController(parent), repository_(std::move(repository)), services_(services.withStandardOperations())
{
}

void LoginController::onInit()
{
    bool pending = true;
    try {
        pending = services_.hasPendingWork();
    } catch (...) {
    }
    showAccountActions.set(!pending);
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
    auto submitting = submitSignIn(this, busy, ready, repository_, LoginRequest{username().trimmed(), password()},
                                   services_.alert, QStringLiteral("auth_retry"),
                                   [this](LoginResponse response) { return onLoginSuccess(std::move(response)); });
    co_await std::move(submitting);
}

QCoro::Task<> LoginController::onLoginSuccess(LoginResponse response)
{
    const QString token = response.sessionToken();
    const auto writeSession = services_.writeSession;
    const std::function<QCoro::Task<>()> store = [writeSession, token]() { return writeSession(token); };
    if (services_.hasPendingWork()) {
        auto repository = repository_;
        auto recovering = recoverPendingAuthentication(
            [repository, response]() { return repository->authenticatedIdentity(response); },
            services_.beginSessionChange, services_.endSessionChange, services_.startupSession(), store);
        const bool recovered = co_await std::move(recovering);
        if (!recovered) {
            services_.alert(QStringLiteral("pending_identity_unverified"));
            co_return;
        }
    } else {
        const auto guard = services_.startupSession();
        auto switching = prepareStartupReauthentication(StartupReauthenticationOperations{
            services_.beginSessionChange, services_.endSessionChange, services_.hasPendingWork,
            [guard]() { return guard->clearAccountProof(); }, services_.clearBoxes, store});
        const bool switched = co_await std::move(switching);
        if (!switched) {
            services_.alert(QStringLiteral("pending_signin_paused"));
            co_return;
        }
    }
    services_.recordSignIn(QStringLiteral("login"));
    services_.replaceAll(QStringLiteral("/splash"));
}

} // namespace quillomar
