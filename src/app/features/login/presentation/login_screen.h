#pragma once

#include "runtime/observable.h"

#include <QWidget>

#include <memory>

namespace quillomar {

class LoginController;
class SignInForm;

// The page of "/login": a set-up device signs an account in. It owns its controller (looked
// up in the registry, closed when the page leaves the stack).
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    SignInForm *form() const { return form_; }
    LoginController &controller() const { return *controller_; }

private:
    std::shared_ptr<LoginController> controller_;
    SignInForm *form_ = nullptr;
    ObservableSubscription accountActionsWatch_;
};

} // namespace quillomar
