#pragma once

#include "runtime/observable.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <memory>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillomar {

class MultiplePayController;
class AmountLabel;
class ProgressSpinner;
class ReservedMessage;

// Settles the open invoice with several payment lines: one editor per line, the totals and the
// finalise button. Closes itself once the sale is stored; with edits, closing asks first;
// while the sale's outcome is awaited it cannot be closed, and the wait is bounded.
class MultiplePayDialog : public OverlayDialog {
    Q_OBJECT
public:
    MultiplePayDialog(std::shared_ptr<MultiplePayController> controller, QWidget *context);
    ~MultiplePayDialog() override;

    MultiplePayController &controller() const { return *controller_; }

    // Opens the dialog with a new controller from the registry and waits until it closes.
    static QCoro::Task<> open(QWidget *context);

    // The due-balance question; answers no without a window to ask in.
    static QCoro::Task<bool> askDueBalance(QWidget *context, QString due, QString paid, QString total);

public Q_SLOTS:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> guardPop();
    QCoro::Task<> finalize();
    void rebuildLines();
    void refreshFigures();

    std::shared_ptr<MultiplePayController> controller_;
    QBoxLayout *body_ = nullptr;
    QWidget *linesColumn_ = nullptr;
    QVBoxLayout *linesLayout_ = nullptr;
    QWidget *details_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QPushButton *finalize_ = nullptr;
    ProgressSpinner *finalizeSpinner_ = nullptr;
    ReservedMessage *error_ = nullptr;
    std::vector<AmountLabel *> figures_;
    std::vector<ObservableSubscription> watching_;
    bool guarding_ = false;
};

} // namespace quillomar
