/*
 * Runs the entry screen's sign-in, from the typed fields to the completed first sign-in. Start-up
 * decides whether the account actions show, and login hands its checks, the alert and a completion
 * callback to the shared submit routine.
 */
#include "features/pos_entry/pos_entry_controller.h"

namespace quillomar {

PosEntryController::PosEntryController(std::shared_ptr<BaseAuthRepo> repository, SignInOperations services,
                                       CompleteSignIn completeSignIn, QObject *parent)
    : LifecycleController(parent),
      repository_(std::move(repository)),
      services_(services.withStandardOperations()),
      completeSignIn_(std::move(completeSignIn))
{
    // This runs after services_ has its standard operations, so the default completion works with
    // the same filled-in set as login.
    if (!completeSignIn_) {
        completeSignIn_ = [services = services_](LoginResponse response) {
            return completeFirstSignIn(services, std::move(response));
        };
    }
}

void PosEntryController::onInit()
{
    showAccountActions.set(!services_.pendingWorkOrUnknown());
    appVersion.set(services_.appVersion());
}

bool PosEntryController::validate() const
{
    return !username().trimmed().isEmpty() && !password().isEmpty();
}

QCoro::Task<> PosEntryController::login()
{
    // Order matters here: the field checks come first, so the pending-work alert appears only for
    // a form that is otherwise valid.
    const auto ready = [this] {
        if (!validateForm || !validateForm() || !validate())
            return false;
        const bool pending = services_.pendingWorkOrUnknown();
        if (pending)
            services_.alert(QStringLiteral("pending_config_locked"));
        return !pending;
    };
    // Copied to locals so that the completion callback does not reach through this controller.
    const auto recordSignIn = services_.recordSignIn;
    const auto completeSignIn = completeSignIn_;
    auto submitting = submitSignIn(this, busy, ready, repository_, LoginRequest{username().trimmed(), password()},
                                   services_.alert, QStringLiteral("auth_failed"),
                                   [recordSignIn, completeSignIn](LoginResponse response) {
                                       recordSignIn(QStringLiteral("entry"));
                                       return completeSignIn(std::move(response));
                                   });
    co_await std::move(submitting);
}

} // namespace quillomar
