#pragma once

#include "runtime/observable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillomar {

class CustomerController;
class CustomerRow;
class HomeLeftController;
class InvoiceOrderRows;
class InvoiceOrdersList;
class InvoiceSummary;
class InvoiceSummaryController;

// The order header: the title and order number, and the customer block (the picker over the
// selected customer's account chips). Side by side from 560 wide, stacked below. The picker's
// field follows the selected customer whenever the selection changes elsewhere.
class OrderDetailsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 560;

    OrderDetailsRow(std::shared_ptr<CustomerController> customers, QString orderNo, QWidget *parent = nullptr);

    bool isSideBySide() const;
    void setOrderNo(const QString &orderNo);
    CustomerRow *customerRow() const { return customerRow_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redrawCustomerBlock();

    std::shared_ptr<CustomerController> customers_;
    QBoxLayout *layout_ = nullptr;
    QLabel *orderNo_ = nullptr;
    QWidget *customerBlock_ = nullptr;
    CustomerRow *customerRow_ = nullptr;
    QWidget *account_ = nullptr;
    ObservableSubscription selection_;
};

// The order block of the column layout: the order header over the cart list, bordered with
// corners of 12.
class OrdersContainer : public QWidget {
    Q_OBJECT
public:
    OrdersContainer(std::shared_ptr<CustomerController> customers, QString orderNo, QWidget *parent = nullptr);

    OrderDetailsRow *detailsRow() const { return details_; }
    InvoiceOrdersList *ordersList() const { return list_; }

private:
    OrderDetailsRow *details_ = nullptr;
    InvoiceOrdersList *list_ = nullptr;
};

// The invoice panel of the sales screen. From 500 high the cart list scrolls inside the order
// block with the summary below it (at most half the height); lower, the whole panel scrolls as
// one list.
class HomeLeftView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnFrom = 500;

    explicit HomeLeftView(QWidget *parent = nullptr);

    bool isColumnLayout() const { return column_; }
    InvoiceSummary *summary() const { return summary_; }
    OrderDetailsRow *detailsRow() const { return details_; }
    QWidget *summaryHolder() const { return summaryHolder_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    // The panel built anew on a later turn; asks made meanwhile share it.
    void queueRebuild();
    void redrawSummary();
    void redrawCartLines();
    QString orderNo() const;
    std::shared_ptr<InvoiceSummaryController> summaryController() const;
    std::shared_ptr<CustomerController> customerController() const;

    std::shared_ptr<HomeLeftController> controller_;
    bool column_ = true;
    bool built_ = false;
    bool rebuildQueued_ = false;
    QVBoxLayout *root_ = nullptr;
    QPointer<QWidget> summaryHolder_;
    QPointer<InvoiceSummary> summary_;
    QPointer<OrderDetailsRow> details_;
    QPointer<QWidget> cartBlock_;
    QPointer<QVBoxLayout> cartBlockLayout_;
    QPointer<InvoiceOrdersList> scrollEmpty_;
    QPointer<QWidget> scrollBox_;
    QPointer<InvoiceOrderRows> scrollRows_;
    ObservableSubscription cartWatch_;
    ObservableSubscription configWatch_;
};

} // namespace quillomar
