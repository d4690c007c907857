#pragma once

#include "runtime/observable.h"
#include "utils/money.h"

#include <QFrame>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quillomar {

class InvoiceSideViewController;
class PaymentActionPanel;
class SellsRequest;
struct PaymentActionInputs;

// The checkout side panel of the sales screen: the cashier, a place for the recent-transactions
// button and the payment panel, whose buttons it turns into events, checkout commands or the
// checkout dialogs. Bound to the registered InvoiceSideViewController.
class InvoiceControlSideView : public QFrame {
    Q_OBJECT
public:
    explicit InvoiceControlSideView(QWidget *parent = nullptr);
    ~InvoiceControlSideView() override;

    PaymentActionPanel *paymentPanel() const { return panel_; }
    // Puts the recent-transactions button under the cashier header.
    void setRecentTransactionsButton(QWidget *button);

    // The actions of the buttons.
    void payCash(Money payable);
    void confirmCancel();
    void creditSale(Money payable);
    void suspend();
    void openSuspended();

    QString money(Money amount) const;
    static QString customerName(const SellsRequest &sale);
    static void showError(const QString &key);
    static bool isResumedSale();

private:
    void rebuild();
    PaymentActionInputs inputsNow();
    void updateCashier();

    std::shared_ptr<InvoiceSideViewController> controller_;
    PaymentActionPanel *panel_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QLabel *avatar_ = nullptr;
    QLabel *cashierName_ = nullptr;
    std::vector<ObservableSubscription> watching_;
};

} // namespace quillomar
