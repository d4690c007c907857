#pragma once

#include "runtime/observable.h"

#include <QCoroTask>
#include <QIcon>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace quillomar {

class BusySpinner;
class TextForm;

// The eye of a password field's visibility toggle, crossed out while the text shows.
QIcon passwordEyeIcon(bool crossed);

// The wide submit button of the sign-in and sign-up forms, with a spinner at its start that
// stays hidden until the owner shows it while busy.
QPushButton *submitButtonWithSpinner(const QString &objectName, BusySpinner *&spinner, QWidget *parent);

// User names, e-mail addresses and passwords read left to right in every language.
void readLeftToRight(TextForm *field);

// Runs a controller's sign-in, keeping the controller alive until it ends (the page that owns it
// may leave the stack meanwhile).
template <typename Controller>
QCoro::Task<> signInKeepingAlive(std::shared_ptr<Controller> controller)
{
    co_await controller->login();
}

// What a sign-in screen binds the form to.
struct SignInFormBinding {
    QString initialUsername;
    QString initialPassword;
    std::function<void(const QString &)> onUsernameChanged;
    std::function<void(const QString &)> onPasswordChanged;
    std::function<std::optional<QString>(const std::optional<QString> &)> usernameValidator;
    std::function<std::optional<QString>(const std::optional<QString> &)> passwordValidator;
    std::function<void()> onSubmit;
    Observable<bool> *busy = nullptr;
    Observable<QString> *appVersion = nullptr;
};

// The sign-in form both sign-in screens show: user name, password with a visibility toggle,
// the submit button (a spinner while busy), a footer, the version and the copyright line.
// Fields are validated only when the screen asks (validateUsername, validatePassword).
class SignInForm : public QWidget {
    Q_OBJECT
public:
    explicit SignInForm(SignInFormBinding binding, QWidget *parent = nullptr);
    ~SignInForm() override;

    // The view right under the submit button (the account actions), or null.
    void setFooter(QWidget *footer);

    bool validateUsername();
    bool validatePassword();

    TextForm *usernameField() const { return username_; }
    TextForm *passwordField() const { return password_; }
    QPushButton *submitButton() const { return submit_; }
    bool passwordObscured() const { return obscured_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void showBusy(bool busy);
    void setObscured(bool obscured);

    SignInFormBinding binding_;
    TextForm *username_ = nullptr;
    TextForm *password_ = nullptr;
    QToolButton *toggle_ = nullptr;
    QPushButton *submit_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QWidget *footerSlot_ = nullptr;
    QLabel *version_ = nullptr;
    QLabel *copyright_ = nullptr;
    bool obscured_ = true;
    Observable<bool>::Subscription busySubscription_;
    Observable<QString>::Subscription versionSubscription_;
};

// A small turning arc: work is under way.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    BusySpinner(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int size_;
    int angle_ = 0;
    int timer_ = 0;
};

} // namespace quillomar
