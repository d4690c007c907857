#pragma once

#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/local_account/local_account.h"
#include "features/shift_drawer/domain/register_summary.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quillomar {

class NumericForm;
class TextForm;

// The field validators of the register dialogs: a translated message, or nothing when valid.
// An amount: a typed amount (any digits) of 0 or more. A count: a whole number of 0 or more.
std::optional<QString> registerAmountError(const QString &text);
std::optional<QString> registerCountError(const QString &text);

// Asks for the opening cash ("open-register-dialog"). Accepted, openingAmount holds it.
class OpenRegisterDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit OpenRegisterDialog(QWidget *context);

    NumericForm *amountField() const { return amount_; }
    QPushButton *confirmButton() const { return confirm_; }
    // Validates; when valid, closes with the amount.
    void submit();
    // At the business currency's places.
    std::optional<Money> openingAmount() const { return result_; }

private:
    NumericForm *amount_ = nullptr;
    QPushButton *confirm_ = nullptr;
    std::optional<Money> result_;
};

// Asks for the count at closing ("close-register-dialog"), starting from the summary's expected
// cash and slip counts (or the state's expected cash without a summary).
class CloseRegisterDialog : public OverlayDialog {
    Q_OBJECT
public:
    // Closes the register with the count; gives nothing when the dialog may close, or the text
    // of the back-end's refusal, which the dialog then shows over the count kept to correct.
    using Submit = std::function<QCoro::Task<std::optional<QString>>(CloseRegisterInput)>;

    // `kept`: the sales of this register kept on the device after the server refused them, which
    // its figures leave out: the count starts with them, and the dialog names them.
    CloseRegisterDialog(const std::optional<RegisterSummary> &summary, std::optional<Money> expectedCash,
                        QWidget *context, const std::vector<KeptSaleFigures> &kept = {});

    // Without a handler a valid submit just closes the dialog with its input.
    void setSubmitHandler(Submit submit) { submit_ = std::move(submit); }
    // The count the back-end refused, put back in its field, and why ("close-register-refusal").
    void showRefusal(const QString &text);
    void startFromRefused(Money countedCash, const QString &refusal);
    QLabel *refusalLabel() const { return refusal_; }
    bool isSubmitting() const { return submitting_; }

    NumericForm *countedField() const { return counted_; }
    NumericForm *cardSlipsField() const { return cardSlips_; }
    NumericForm *chequesField() const { return cheques_; }
    TextForm *noteField() const { return note_; }
    QPushButton *confirmButton() const { return confirm_; }
    // The two count fields stand side by side (true) or one above the other.
    bool countsSideBySide() const { return sideBySide_; }
    void submit();
    const std::optional<CloseRegisterInput> &input() const { return result_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeCounts(int screenWidth);
    void fitHeight();

    NumericForm *counted_ = nullptr;
    NumericForm *cardSlips_ = nullptr;
    NumericForm *cheques_ = nullptr;
    TextForm *note_ = nullptr;
    QPushButton *confirm_ = nullptr;
    QBoxLayout *counts_ = nullptr;
    QWidget *content_ = nullptr;
    QLabel *refusal_ = nullptr;
    QPushButton *cancel_ = nullptr;
    bool sideBySide_ = true;
    bool submitting_ = false;
    Submit submit_;
    std::optional<CloseRegisterInput> result_;
};

// Shows the open dialog (a tap outside dismisses it) and opens the register with the amount
// given; nothing when cancelled.
QCoro::Task<> showOpenRegisterDialog(QWidget *context, ShiftDrawerController &controller);
// Refuses with "active_invoice_blocks_shift_change" while an invoice is in progress; otherwise
// shows the close dialog (only its buttons close it) and closes the register with the count.
// The dialog stays open while the closing runs; when the back-end refuses it, the dialog stays
// with the count as typed and the refusal over it. After a refusal that came with a later
// replay, the dialog starts from the count refused.
QCoro::Task<> showCloseRegisterDialog(QWidget *context, ShiftDrawerController &controller);

} // namespace quillomar
