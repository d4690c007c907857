#pragma once

#include "features/failure/failure.h"
#include "utils/money.h"
#include "runtime/observable.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quillomar {

class SellsRequest;

// The suspended sales of the branch, loaded when the dialog opens; "resume" closes it with that
// sale. A failed load shows its message with "retry". The sales this device holds and has not
// sent yet are listed too, after the back-end's (also when the back-end cannot be reached),
// marked as such: they can be resumed once they are sent.
class SuspendedSalesDialog : public OverlayDialog {
    Q_OBJECT
public:
    using Sales = std::vector<std::shared_ptr<const SellsRequest>>;
    using Loader = std::function<QCoro::Task<Outcome<Sales, QString>>()>;
    using NameOf = std::function<QString(const SellsRequest &)>;
    // The suspended sales this device holds and has not sent yet.
    using LocalSales = std::function<Sales()>;

    SuspendedSalesDialog(Loader loader, NameOf customerName, QString currency, QWidget *context,
                         LocalSales localSales = {});

    bool isLoading() const { return loading_; }
    const std::optional<QString> &errorKey() const { return error_; }
    std::shared_ptr<const SellsRequest> chosen() const { return chosen_; }

    // The texts of a row, as shown.
    static QString titleOf(const SellsRequest &sale, const QString &customerName);
    static QString moneyOf(const std::optional<Money> &finalTotal, const QString &currency);
    static QString dateOf(const std::optional<QString> &transactionDate);

    // Opens the dialog and gives the chosen sale, or nothing.
    static QCoro::Task<std::shared_ptr<const SellsRequest>> pick(Loader loader, NameOf customerName, QString currency,
                                                                 QWidget *context, LocalSales localSales = {});

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> reload();
    void redraw();
    QWidget *failureNotice(QWidget *parent, bool compact);
    QWidget *saleRow(const std::shared_ptr<const SellsRequest> &sale);

    Loader loader_;
    LocalSales localSales_;
    NameOf customerName_;
    QString currency_;
    bool loading_ = true;
    std::optional<QString> error_;
    Sales sales_;
    std::shared_ptr<const SellsRequest> chosen_;
    QWidget *body_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
    ObservableSubscription sessionWatch_;
};

} // namespace quillomar
