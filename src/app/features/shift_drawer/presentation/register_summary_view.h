#pragma once

#include "features/shift_drawer/domain/register_summary.h"
#include "runtime/observable.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quillomar {

class ShiftDrawerController;

// The visible label of a payment method in the register summary.
QString registerMethodLabel(const QString &method);

// One summary as rows of a label and an amount with two decimals.
class RegisterSummaryTable : public QWidget {
    Q_OBJECT
public:
    explicit RegisterSummaryTable(const RegisterSummary &summary, QWidget *parent = nullptr);
};

// The register details card ("register-details"): loading, the table, or why it cannot be shown
// with what helps: the offer to try again, or to sign in again when the back-end ended the
// session (loaded anew once the cashier did).
class RegisterDetailsView : public QWidget {
    Q_OBJECT
public:
    explicit RegisterDetailsView(ShiftDrawerController &controller, QWidget *parent = nullptr);

private:
    void redraw();

    ShiftDrawerController &controller_;
    QVBoxLayout *body_ = nullptr;
    std::vector<ObservableSubscription> watches_;
};

} // namespace quillomar
