#pragma once

#include "features/auth/auth.h"
#include "runtime/lifecycle_controller.h"

#include <QCoroTask>

#include <memory>

namespace quillomar {

// Decides after the splash's first frame where the application goes: a signed-in device runs
// the start-up download and then opens "/home"; a set-up device without a session goes to
// "/login"; any other device to "/entry". Every navigation replaces the whole stack.
class SplashController final : public LifecycleController {
    Q_OBJECT
public:
    explicit SplashController(SignInOperations services, QObject *parent = nullptr);

    // Starts the decision without waiting for it.
    void onReady() override;

    // The decision; public so that a test can wait for it.
    QCoro::Task<> redirect();

    bool deviceConfigured() const;
    bool isAuthenticated() const;

private:
    QCoro::Task<> syncFromServer();
    QCoro::Task<bool> prepareReauthentication();
    void routeHome();

    SignInOperations services_;
    std::shared_ptr<StartupSession> cacheGuard_;
};

} // namespace quillomar
