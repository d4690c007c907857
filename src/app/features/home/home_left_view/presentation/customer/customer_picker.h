#pragma once

#include "runtime/observable.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quillomar {

class CheckoutSettings;
class ClockTimer;
class CustomerAccount;
class CustomerController;
class CustomerModel;

using CustomerPtr = std::shared_ptr<const CustomerModel>;

// The filled button offered when no customer matches the search.
class AddCustomerButton : public QPushButton {
    Q_OBJECT
public:
    explicit AddCustomerButton(std::function<void()> onPressed, QWidget *parent = nullptr);
};

// The customers that pass the controller's filter, one row each (name over mobile), the
// highlighted one in the primary-container colours, each with an edit button except the
// default customer; the add button alone when none passes. Redrawn on every change of the
// contacts or the filter.
class CustomerSearchList : public QWidget {
    Q_OBJECT
public:
    CustomerSearchList(std::function<void(CustomerPtr)> onSelected, std::function<void(CustomerPtr)> onEdit,
                       std::function<void()> onAdd, QWidget *parent = nullptr);

    void setHighlightedIndex(int index);
    int highlightedIndex() const { return highlighted_; }
    int preferredHeight() const;

private:
    void redraw();
    void reveal(QWidget *row);

    std::function<void(CustomerPtr)> onSelected_;
    std::function<void(CustomerPtr)> onEdit_;
    std::function<void()> onAdd_;
    int highlighted_ = -1;
    std::shared_ptr<CustomerController> controller_;
    ObservableSubscription contacts_;
    ObservableSubscription filter_;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *column_ = nullptr;
};

// The customer search field with its floating result list and full keyboard navigation. The
// field shows the selected customer's name; typing searches (at once when the list opens,
// after 300 ms of quiet while it is open); Enter picks the highlighted (or first) customer;
// Escape puts the selected name back.
class CustomerSelectionWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;

    CustomerSelectionWidget(std::function<void(const QString &)> onSearch, std::function<void(CustomerPtr)> onSelected,
                            std::optional<QString> selectedValue, QWidget *parent = nullptr);
    ~CustomerSelectionWidget() override;

    // The selected customer as chosen elsewhere (a restored draft, an edited or resumed sale,
    // the reset at log-out). While the list is closed the field shows it at once, so the sale
    // never goes to a customer other than the one shown; while the cashier is searching the
    // name is kept for when the search is cancelled.
    void setSelectedValue(const std::optional<QString> &selectedValue);

    QLineEdit *field() const { return field_; }
    bool isOpen() const { return results_ != nullptr; }
    int highlightedIndex() const { return highlighted_(); }
    QFrame *results() const { return results_; }

    void _showOverlay(bool showAll = false, bool attachKeyboard = false);
    void _removeOverlay();
    void _cancelSearch();
    bool _selectHighlighted();
    void _moveHighlight(int step);
    QCoro::Task<> _openCustomerDialog(std::optional<CustomerModel> customer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onTextChanged(const QString &text);
    void _search(const QString &text);
    void _flushSearch();
    void _selectCustomer(const CustomerPtr &customer);
    void _setText(const QString &text);
    void _selectAllText();
    void _onFocusChanged();
    void placeResults();
    std::vector<CustomerPtr> _visibleCustomers() const;
    bool containsGlobal(const QWidget *widget, const QPoint &global) const;

    std::function<void(const QString &)> onSearch_;
    std::function<void(CustomerPtr)> onSelected_;
    QLineEdit *field_ = nullptr;
    QPointer<QFrame> results_;
    CustomerSearchList *list_ = nullptr;
    Observable<int> highlighted_{-1};
    ObservableSubscription highlightWatch_;
    std::unique_ptr<ClockTimer> debounce_;
    QString debouncedText_;
    QString lastText_;
    bool suppressTextEvents_ = false;
    std::optional<QString> selectedValueBeforeSearch_;
};

// Lays the picker out by its width: a row from 360 wide, else a column stretched to the width.
class CustomerRow : public QWidget {
    Q_OBJECT
public:
    CustomerRow(std::function<void(const QString &)> onSearch, std::function<void(CustomerPtr)> onSelected,
                std::optional<QString> selectedValue, QWidget *parent = nullptr);

    CustomerSelectionWidget *picker() const { return picker_; }

private:
    CustomerSelectionWidget *picker_ = nullptr;
};

// The selected customer's chips: reward points (when the business uses them), balance due
// (a warning at or above the credit limit) and credit limit. Nothing for no real customer or
// the walk-in customer.
class CustomerAccountSummary : public QWidget {
    Q_OBJECT
public:
    CustomerAccountSummary(const CustomerAccount &account, const CheckoutSettings &settings, QWidget *parent = nullptr);
};

} // namespace quillomar
