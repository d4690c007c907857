#pragma once

#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QLayout>

#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quillomar {

class ExpenseDialogController;
class ProgressSpinner;

// The add-expense form's grid: two fields side by side (each half the width less 8) when the
// width is at least 700, otherwise one per row; 16 pixels between rows.
class ExpenseFieldsLayout : public QLayout {
public:
    static constexpr int kTwoColumnWidth = 700;
    static constexpr int kColumnGap = 16;
    static constexpr int kRowGap = 16;

    explicit ExpenseFieldsLayout(QWidget *parent = nullptr) : QLayout(parent) {}
    ~ExpenseFieldsLayout() override;

    static int columnsFor(int width) { return width >= kTwoColumnWidth ? 2 : 1; }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return QSize(kTwoColumnWidth, heightForWidth(kTwoColumnWidth)); }
    QSize minimumSize() const override { return QSize(200, 0); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> items_;
};

// The modal form in which the cashier records one expense. Everything it shows comes from the
// ExpenseDialogController (found in the registry, or given), which it closes when it ends.
// A close request (the cross, the cancel button, Escape) asks before dropping typed input.
class AddExpenseDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 920;
    static constexpr int kMargin = 16;

    explicit AddExpenseDialog(QWidget *context, std::shared_ptr<ExpenseDialogController> controller = nullptr);
    ~AddExpenseDialog() override;

    // Opens the dialog over the window of context and waits until it closes.
    static QCoro::Task<> openOver(QWidget *context);

    ExpenseDialogController &controller() const { return *controller_; }
    QWidget *fields() const { return fields_; }
    // The close request of the cross, the cancel button and Escape.
    QCoro::Task<> requestClose();

public Q_SLOTS:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The form's parts: the grid's two groups of fields, then the notes under it.
    void buildFields(QWidget *form);
    void addExpenseFields(ExpenseFieldsLayout *grid);
    void addPaymentFields(ExpenseFieldsLayout *grid);
    void addDateField(ExpenseFieldsLayout *grid, const QString &key, const QString &label, bool payment);
    void addNotes(QVBoxLayout *formColumn);
    void redrawFooter();

    std::shared_ptr<ExpenseDialogController> controller_;
    QWidget *fields_ = nullptr;
    QLabel *paymentDue_ = nullptr;
    QLabel *message_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *save_ = nullptr;
    ProgressSpinner *spinner_ = nullptr;
    bool asking_ = false;
};

} // namespace quillomar
