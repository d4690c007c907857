#pragma once

#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillomar {

class AddCustomerController;
class BaseForm;
class CustomerModel;

// The modal dialog that adds a customer or supplier, or edits one: kind and group, individual
// or business, names, date of birth, phone, e-mail and credit limit. It closes at once only
// while nothing was changed and no save is running; otherwise it asks before discarding.
class AddCustomerDialog : public OverlayDialog {
    Q_OBJECT
public:
    AddCustomerDialog(std::shared_ptr<AddCustomerController> controller, QWidget *context);
    ~AddCustomerDialog() override;

    // Asks to close (close button, cancel, Escape): at once when clean and idle, after the
    // discard question when changed, never while saving.
    void reject() override;
    bool _validateForm();
    QCoro::Task<> _save();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> _onPopBlocked();
    QCoro::Task<bool> _confirmDiscard();
    void buildBody(QVBoxLayout *layout);
    void rebuildNames();
    void refreshFooter();

    std::shared_ptr<AddCustomerController> controller_;
    QWidget *namesHost_ = nullptr;
    QVBoxLayout *namesLayout_ = nullptr;
    QPushButton *individual_ = nullptr;
    QPushButton *business_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *save_ = nullptr;
    bool asking_ = false;
    bool closing_ = false;
    std::vector<std::shared_ptr<void>> subscriptions_;
};

// Looks the dialog's controller up (created by its factory), loads the customer to edit when
// one is given, shows the dialog and removes the controller once it has closed. True only
// after a successful save.
QCoro::Task<bool> openAddCustomerDialog(QWidget *context, std::optional<CustomerModel> customer);

} // namespace quillomar
