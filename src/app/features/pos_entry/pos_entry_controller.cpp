#include "features/pos_entry/pos_entry_controller.h"

#include <QPointer>

namespace quillomar {

PosEntryController::PosEntryController(std::shared_ptr<BaseAuthRepo> repository, SignInServices services,
                                       CompleteSignIn completeSignIn, QObject *parent)
    : LifecycleController(parent),
      repository_(std::move(repository)),
      services_(services.withStandardOperations()),
      completeSignIn_(std::move(completeSignIn))
{
    if (!completeSignIn_) {
        completeSignIn_ = [services = services_](LoginResponse response) {
            return completeFirstSignIn(services, std::move(response));
        };
    }
}

void PosEntryController::onInit()
{
    bool pending = true;
    try {
        pending = services_.hasPendingWork();
    } catch (...) {
    }
    showAccountActions.set(!pending);
    appVersion.set(services_.appVersion());
}

bool PosEntryController::validate() const
{
    return !username().trimmed().isEmpty() && !password().isEmpty();
}

QCoro::Task<> PosEntryController::login()
{
    if (busy())
        co_return;
    if (!validateForm || !validateForm())
        co_return;
    if (!validate())
        co_return;
    bool pending = true;
    try {
        pending = services_.hasPendingWork();
    } catch (...) {
    }
    if (pending) {
        services_.alert(QStringLiteral("pending_config_locked"));
        busy.set(false);
        co_return;
    }
    QPointer<PosEntryController> self(this);
    busy.set(true);
    try {
        auto sending = repository_->login(LoginRequest{username().trimmed(), password()});
        auto outcome = co_await std::move(sending);
        if (!self || isClosed())
            co_return;
        if (outcome.isFailure()) {
            services_.alert(outcome.errorMessage());
        } else {
            services_.recordSignIn(QStringLiteral("entry"));
            auto completing = completeSignIn_(outcome.takeValue());
            co_await std::move(completing);
        }
    } catch (...) {
        try {
            services_.alert(QStringLiteral("auth_failed"));
        } catch (...) {
        }
    }
    if (self)
        busy.set(false);
}

} // namespace quillomar
