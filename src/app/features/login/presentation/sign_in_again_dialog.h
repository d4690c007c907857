#pragma once

#include "runtime/observable.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace quillomar {

class SignInAgainController;
class SignInForm;

// The sign-in offered where the cashier stands once the back-end ended the session
// ("sign-in-again-dialog"): why, and the sign-in form with the signed-in user's name. It closes
// once the session is renewed (everything on the till stays) or another account's sign-in took
// the till to its start-up download; the cashier may also close it and go on selling.
class SignInAgainDialog : public OverlayDialog {
    Q_OBJECT
public:
    SignInAgainDialog(std::shared_ptr<SignInAgainController> controller, QWidget *context);
    ~SignInAgainDialog() override;

    SignInForm *form() const { return form_; }

    // Opens the dialog over the context's window (one at a time) and completes when it closes;
    // each opening has a controller of its own.
    static QCoro::Task<> show(QWidget *context);

private:
    std::shared_ptr<SignInAgainController> controller_;
    SignInForm *form_ = nullptr;
    ObservableSubscription doneWatch_;
};

// The band under the sales screen's header while the back-end has ended the session: what
// happened, that everything stays on the till, and "Sign in again". Takes no space otherwise.
class SessionEndedBanner final : public QWidget {
    Q_OBJECT
public:
    explicit SessionEndedBanner(QWidget *parent = nullptr);

private:
    void follow(bool ended);

    QLabel *message_ = nullptr;
    QPushButton *signIn_ = nullptr;
    ObservableSubscription endedWatch_;
};

// The one offer to sign in again where the cashier stands, whatever the screen: the dialog over
// the context's window (the shown window without one). The session renewed, every screen that
// watches its ended state hears of it.
void offerSignInAgain(QWidget *context);

// A button that makes that offer over its window (object name given).
QPushButton *signInAgainButton(const QString &objectName, QWidget *parent);

} // namespace quillomar
