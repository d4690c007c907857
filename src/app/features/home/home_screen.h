#pragma once

#include "features/home/control_app_bar/presentation/control_app_bar.h"
// The product picture, which other features show wherever a product appears.
#include "features/home/home_right_view/presentation/product_image.h"
#include "styles/pos_breakpoints.h"

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QAbstractAnimation;
class QButtonGroup;
class QKeyEvent;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace quillomar {

class AmountLabel;

class ControlAppbarController;
class InvoiceOrdersController;
class InvoiceSummaryController;

// The parts of the sales screen that other features build, one function per panel; the
// composition root points them at the real widgets. A missing function gives a placeholder.
// Each is made as a child of the widget it is given: a finished panel moved under another
// parent would have every one of its widgets styled again.
struct SalesPanels {
    using Make = std::function<QWidget *(QWidget *parent)>;
    Make catalogue; // HomeRightView
    Make invoice;   // HomeLeftView
    Make checkout;  // InvoiceControlSideView
    Make demoBanner;
    // The band that offers the sign-in again once the back-end ended the session.
    Make sessionBanner;
    // The checkout panel's currency text (empty: none).
    std::function<QString()> currency;
};

// What the screen hands to the hardware scanner and the on-screen keyboard.
struct SalesScreenInputs {
    // The scanner's swallow check: true for the Enter that ended a recognised scan.
    std::function<bool(const QKeyEvent &)> takeHandledScanKey;
    // Installs the scanner's test of whether the sales screen is showing and current.
    std::function<void(std::function<bool()>)> setScannerActiveTest;
    // A tap that no control took: hides the on-screen keyboard.
    std::function<void()> onKeyboardDismissed;
};

// The till ("/home"): the header bar over the catalogue, the invoice panel and the checkout
// panel, side by side from 1180 of usable width, else in three tabs with a compact checkout
// bar under them.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(std::shared_ptr<ControlAppbarController> header, ControlAppBar::Screens headerScreens,
               SalesPanels panels, SalesScreenInputs inputs, QWidget *parent = nullptr);
    ~HomeScreen() override;

    PosLayout layoutKind() const { return layout_; }
    ControlAppBar *header() const { return header_; }
    // The selected tab of the tabbed layout (during a switch, the tab being moved to); -1 in
    // the desktop layout.
    int currentTab() const;
    // Moves the tabbed layout to a tab; the new page slides in from the side it lies on.
    void showTab(int index);
    // Whether a tab switch is still sliding.
    bool isSwitchingTab() const;
    // The left and right safe padding (display cut-outs); none on the desktop.
    void setSafePadding(int left, int right);
    // Whether a system soft keyboard is shown (the tabbed layout hides its checkout bar).
    void setSoftKeyboardShown(bool shown);
    // Whether the screen is showing and the current route (no dialog over it).
    bool isActiveScreen() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildDesktop();
    void buildTabbed();
    void refreshCompactBar();
    void finishTabSwitch();
    bool trackSwipe(QWidget *widget, QEvent *event);
    QWidget *panel(const SalesPanels::Make &make, const QString &name, QWidget *parent);
    // An empty place for a panel made on a later turn (see fillNextPlace); fit sizes the place
    // and then the panel in it.
    QWidget *placeFor(SalesPanels::Make SalesPanels::*make, const QString &name, QWidget *parent,
                      std::function<void(QWidget *)> fit = {});
    void fillNextPlace();
    int headerHeight() const;

    std::shared_ptr<ControlAppbarController> controller_;
    ControlAppBar::Screens headerScreens_;
    SalesPanels panels_;
    SalesScreenInputs inputs_;
    PosLayout layout_ = PosLayout::desktop;
    bool built_ = false;
    int safeLeft_ = 0;
    int safeRight_ = 0;
    bool softKeyboard_ = false;
    QPointer<ControlAppBar> header_;
    QWidget *body_ = nullptr;
    // The panels still to be made, one a turn, in the order they are made.
    struct LaterPanel {
        QPointer<QWidget> place;
        // Made, not yet shown in the place.
        QPointer<QWidget> made;
        SalesPanels::Make SalesPanels::*make = nullptr;
        QString name;
        std::function<void(QWidget *)> fit;
    };
    std::deque<LaterPanel> later_;
    QTimer fillTimer_;
    QPointer<QTabBar> tabs_;
    QPointer<QStackedWidget> pages_;
    QPointer<QButtonGroup> tabButtons_;
    int selectedTab_ = 0;
    QPointer<QAbstractAnimation> tabSlide_;
    // A press on a page that may become a sideways swipe between the tabs.
    struct Swipe {
        bool tracking = false;
        bool swiping = false;
        bool cancelling = false;
        QPointF start;
        quint64 pressedAt = 0;
        QPointer<QWidget> target;
    } swipe_;
    QPointer<QWidget> compactBar_;
    QPointer<QLabel> badge_;
    QPointer<AmountLabel> total_;
    QPointer<QPushButton> pay_;
    std::vector<ObservableSubscription> watches_;
};

} // namespace quillomar
