#pragma once

// What the log-in and entry screens share between their sign-in form and their controller.

#include "features/auth/auth_widgets.h"
#include "features/pos_entry/presentation/account_entry_actions.h"
#include "runtime/detached_task.h"
#include "runtime/observable.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace quillomar {

// Typing goes to the controller (what it holds is shown again when the page is redrawn), the
// submit runs its sign-in with the controller kept alive, and the form follows its busy flag
// and version text. Without a controller only the validators are bound.
template <typename Controller>
void bindSignInController(SignInFormBinding &binding, const std::shared_ptr<Controller> &controller)
{
    Controller *c = controller.get();
    if (!c)
        return;
    binding.initialUsername = c->username();
    binding.initialPassword = c->password();
    binding.onUsernameChanged = [c](const QString &text) { c->username.set(text); };
    binding.onPasswordChanged = [c](const QString &text) { c->password.set(text); };
    binding.onSubmit = [weak = std::weak_ptr<Controller>(controller)] {
        if (auto kept = weak.lock())
            startDetached(signInKeepingAlive(std::move(kept)));
    };
    binding.busy = &c->busy;
    binding.appVersion = &c->appVersion;
}

// The account actions (create an account, try the demonstration) under the form while the
// controller offers them (no unsent work on the device), and the controller's check of both
// fields through the form (both run, so both messages can show at once). The returned watch
// keeps the footer following the controller.
template <typename Controller>
ObservableSubscription attachSignInForm(SignInForm *form, Controller &controller,
                                        std::function<bool()> Controller::*validate)
{
    QPointer<SignInForm> guarded(form);
    auto showActions = [guarded](bool shown) {
        if (guarded)
            guarded->setFooter(shown ? new AccountEntryActions : nullptr);
    };
    showActions(controller.showAccountActions());
    controller.*validate = [guarded] {
        if (!guarded)
            return false;
        const bool user = guarded->validateUsername();
        const bool pass = guarded->validatePassword();
        return user && pass;
    };
    return controller.showAccountActions.subscribe(showActions);
}

} // namespace quillomar
