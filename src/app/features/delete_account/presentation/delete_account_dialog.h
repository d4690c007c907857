#pragma once

#include "features/delete_account/domain/delete_account_controller.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillomar {

class BusySpinner;

// The confirmation of an account deletion: what goes and what stays for the account's kind,
// the password (except for a demo) and a tick box; the delete button runs the controller.
class DeleteAccountDialog : public OverlayDialog {
    Q_OBJECT
public:
    DeleteAccountDialog(std::shared_ptr<DeleteAccountController> controller, QWidget *context);
    ~DeleteAccountDialog() override;

    // Finds (or registers, with makeStandard) the controller, resets it and shows the dialog
    // over the context's window; completes when it closes. After a deletion whose clearing
    // was incomplete, offers to run the clearing again.
    static QCoro::Task<> openFor(QWidget *context,
                              std::function<std::shared_ptr<DeleteAccountController>()> makeStandard);

    AccountKind kind() const { return kind_; }
    QLineEdit *passwordInput() const { return password_; }
    QCheckBox *confirmBox() const { return confirm_; }
    QPushButton *submitButton() const { return submit_; }
    QLabel *errorLabel() const { return error_; }
    // Answers whether the account was deleted (the dialog then closes with Accepted).
    QCoro::Task<bool> submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void build();
    void showBusy(bool busy);
    void showError(const std::optional<QString> &key);
    void setObscured(bool obscured);

    std::shared_ptr<DeleteAccountController> controller_;
    AccountKind kind_ = AccountKind::staff;
    std::optional<QString> blocked_;
    QLineEdit *password_ = nullptr;
    QToolButton *toggle_ = nullptr;
    QCheckBox *confirm_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *submit_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    bool obscured_ = true;
    ObservableSubscription busyWatch_;
    ObservableSubscription errorWatch_;
};

} // namespace quillomar
