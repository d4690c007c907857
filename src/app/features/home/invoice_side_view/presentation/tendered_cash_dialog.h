#pragma once

#include "features/home/invoice_side_view/sale_outcome_wait.h"
#include "utils/money.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace quillomar {

class AmountLabel;
class ReservedMessage;
class ProgressSpinner;

// The cash payment dialog: the tendered amount on its own keypad, by typing or with one tap on
// a suggested amount; the change due or the amount still missing; "complete_sale" hands the
// amount to the submit action and closes on a stored sale. A failed sale leaves it open to try
// again; a sale whose outcome is unknown leaves it open without offering a second sale.
class TenderedCashDialog : public OverlayDialog {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<SaleOutcome>(Money tendered)>;

    TenderedCashDialog(Money payable, QString currency, Submit onSubmit, QWidget *context);

    // The cash submit action: posts the sale with one cash line of the tendered amount and
    // waits for the outcome of the open invoice's sale.
    static QCoro::Task<SaleOutcome> submitCash(Money tendered);

    QLineEdit *entry() const { return entry_; }
    bool isBusy() const { return busy_; }
    // The message key shown under the change box; none when none.
    const std::optional<QString> &errorKey() const { return error_; }
    // Runs a keypad key: a digit, ".", "back" or "clear".
    void press(const QString &key);

public Q_SLOTS:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The dialog's parts, in the order the constructor builds them.
    QHBoxLayout *buildTitleRow();
    QWidget *buildSummary();
    void addEntry(QWidget *summary, QVBoxLayout *summaryColumn);
    void addQuickAmounts(QWidget *summary, QVBoxLayout *summaryColumn);
    void addChangeBox(QWidget *summary, QVBoxLayout *summaryColumn);
    void buildKeypad();
    QWidget *buildScrollingBody(QWidget *summary);
    QHBoxLayout *buildActions();

    std::optional<Money> amount() const;
    std::optional<QString> validation() const;
    QString money(Money amount) const;
    void changed();
    void setText(const QString &text);
    void redraw();
    QCoro::Task<> submit();
    void startSubmit();

    Money payable_;
    QString currency_;
    Submit onSubmit_;
    bool busy_ = false;
    bool outcomeUnknown_ = false;
    std::optional<QString> error_;
    // The amount the cashier was asked to confirm as far beyond the total.
    std::optional<Money> confirmAsked_;

    QBoxLayout *content_ = nullptr;
    QLineEdit *entry_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *confirm_ = nullptr;
    ProgressSpinner *confirmSpinner_ = nullptr;
    QFrame *changeBox_ = nullptr;
    QLabel *changeLabel_ = nullptr;
    AmountLabel *changeAmount_ = nullptr;
    ReservedMessage *errorLabel_ = nullptr;
    QWidget *keypad_ = nullptr;
    // The currency's places, read once when the dialog opens: the decimals the entry and the
    // keypad take (none, and no point key, in a currency without decimals).
    int places_ = 2;
    std::vector<QPushButton *> quickButtons_;
};

} // namespace quillomar
