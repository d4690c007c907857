#pragma once

#include "runtime/observable.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quillomar {

class InvoiceOrderHeader;
class InvoiceOrderRow;
class InvoiceOrdersController;

// Builds the rows of the cart in a column, one per line in cart order with a divider between
// them, reusing the row of a line that is still there (so a stepper being typed in keeps its
// text). Shared by the bordered cart list and the scrolling panel.
class InvoiceOrderRows : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceOrderRows(QWidget *parent = nullptr);

    // Lays out the lines; the header row and a divider first when wide.
    void showLines(const std::vector<class OrderModel> &lines, bool wide);
    InvoiceOrderRow *rowOf(const QString &uuid) const { return rows_.value(uuid); }
    bool showsHeader() const;

private:
    QVBoxLayout *column_ = nullptr;
    InvoiceOrderHeader *header_ = nullptr;
    QMap<QString, InvoiceOrderRow *> rows_;
    QStringList order_;
    bool wide_ = false;
    bool laidOut_ = false;
};

// The bordered cart list of the invoice panel: the empty-cart message, or (from 680 wide) the
// column titles and then the rows, scrolling by itself. Redrawn at every change of the cart.
class InvoiceOrdersList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 680;

    explicit InvoiceOrdersList(QWidget *parent = nullptr);

    bool showsHeader() const;
    bool isEmptyState() const;
    InvoiceOrderRow *rowOf(const QString &uuid) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();

    std::shared_ptr<InvoiceOrdersController> controller_;
    ObservableSubscription subscription_;
    QStackedLayout *stack_ = nullptr;
    QWidget *empty_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    InvoiceOrderRows *rows_ = nullptr;
};

// The centred empty-cart message: a cart icon, "no_items" and "no_products".
QWidget *buildEmptyCartMessage(QWidget *parent);

} // namespace quillomar
