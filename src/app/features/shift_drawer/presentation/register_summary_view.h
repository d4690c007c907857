#pragma once

#include "features/local_account/local_account.h"
#include "features/shift_drawer/domain/register_summary.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "runtime/observable.h"

#include <QWidget>

#include <optional>
#include <vector>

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

// The sales kept on the device (the server refused them) that the register's figures leave out:
// what they add to cash and to card, and the line that names them ("register-kept-sales"); no
// line without such sales.
struct KeptSalesNote {
    Money cash;
    Money card;
    int cardSlips = 0;
    std::optional<QString> text;
};
KeptSalesNote keptSalesNote(const std::vector<KeptSaleFigures> &kept);
// The kept sales of the register session the state stands for: at its branch, since its opening.
std::vector<KeptSaleFigures> keptSalesOf(const std::optional<ShiftDrawerState> &state);

// The line that names them, under the register's figures.
QLabel *keptSalesLine(const QString &text, QWidget *parent);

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
