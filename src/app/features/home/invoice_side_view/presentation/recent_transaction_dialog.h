#pragma once

#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quillomar {

class ClockTimer;
class PaginationBar;

// The search field of the browser: a plain text field (no on-screen keyboard) whose changes
// and search key reach onSearch 300 milliseconds after the last of them.
class RecentTransactionSearch : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;

    explicit RecentTransactionSearch(std::function<void(const QString &)> onSearch, QWidget *parent = nullptr);
    ~RecentTransactionSearch() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restart();
    void placeIcon();

    std::function<void(const QString &)> onSearch_;
    std::unique_ptr<ClockTimer> debounce_;
    QString last_;
    QWidget *icon_ = nullptr;
};

// The list of the browser: the rows of the current page with their actions, the empty state
// and the page bar. Reads everything from the controller and redraws when its state changes.
class RecentTransactionView : public QFrame {
    Q_OBJECT
public:
    // At this width and more the rows are laid out as a table with a header.
    static constexpr int kWideWidth = 760;

    RecentTransactionView(std::shared_ptr<RecentTransactionController> controller, QWidget *parent = nullptr);
    ~RecentTransactionView() override;

    // Redraws now (it also redraws on its own after every change of the controller).
    void redraw();
    const PaginationDataModel<TransactionModel> &shownPage() const { return page_; }

    // What the row actions do, for the dialog to fill.
    std::function<void(const QString &invoiceNo)> onEdit;
    std::function<void(const QString &invoiceNo)> onReturn;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRedraw();
    QWidget *buildEmpty();
    QWidget *buildRow(const TransactionModel &row, bool wide);
    QWidget *buildActions(const TransactionModel &row);
    QCoro::Task<> confirmDelete(QString invoiceNo);
    void printReturn(const TransactionModel &row);

    std::shared_ptr<RecentTransactionController> controller_;
    std::vector<ObservableSubscription> subscriptions_;
    PaginationDataModel<TransactionModel> page_;
    bool redrawPending_ = false;
    bool wide_ = true;
    QVBoxLayout *column_ = nullptr;
    QWidget *content_ = nullptr;
    PaginationBar *pageBar_ = nullptr;
};

// The recent-transactions browser: header, search, the kind chips and the list. Closing it
// closes its controller, so every opening starts on the final tab, page 1, no search.
class RecentTransactionDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1100;
    static constexpr int kInset = 12;

    RecentTransactionDialog(std::shared_ptr<RecentTransactionController> controller, QWidget *context);
    ~RecentTransactionDialog() override;

    RecentTransactionController &controller() const { return *controller_; }
    RecentTransactionView *view() const { return view_; }

    // The checkout panel's full-width "recent_transaction" button (52 high, clock icon) that
    // opens the browser.
    static QPushButton *makeOpenButton(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> openDraft(QString invoiceNo);
    QCoro::Task<> startReturn(QString invoiceNo);
    void fitPanel();
    void restyleChips();

    std::shared_ptr<RecentTransactionController> controller_;
    RecentTransactionView *view_ = nullptr;
    std::vector<std::pair<SellRequestType, QPushButton *>> chips_;
    std::vector<ObservableSubscription> subscriptions_;
};

// Opens the browser over the window of context with a controller from the registry, and
// closes that controller once the browser is gone, so the next opening starts afresh. What
// the checkout panel's button and the menus call.
QCoro::Task<> openRecentTransactions(QWidget *context);

} // namespace quillomar
