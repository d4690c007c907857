/*
 * Assembles the left panel of the sale screen from an order header with the customer picker, the
 * cart lines and the invoice summary. HomeLeftView chooses by height between a column with the
 * summary pinned under the orders and one scroll area holding everything. rebuild() discards and
 * recreates the children, while redrawCartLines() and redrawSummary() refresh what is already
 * there. Signals from the panel controller and language or direction changes go through
 * queueRebuild(); crossing the height limit rebuilds at once. The child pointers double as state:
 * the redraw methods and watchers test them for null to learn which layout is up.
 */
#include "features/home/home_left_view/presentation/home_left_view.h"

#include "features/customer/customer.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_left_view/presentation/customer/customer_picker.h"
#include "features/home/home_left_view/presentation/invoice_summary/invoice_adjustments_dialog.h"
#include "features/home/home_left_view/presentation/invoice_summary/invoice_summary_view.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/home/home_left_view/presentation/order_container/invoice_orders_list.h"
#include "features/sell/sell.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>

namespace quillomar {

namespace {

// A bordered block with rounded corners.
QFrame *borderedBlock(const QString &name, int radius, QWidget *parent = nullptr)
{
    auto *block = new QFrame(parent);
    block->setObjectName(name);
    block->setAttribute(Qt::WA_StyledBackground);
    // Colours are read inside the callback, so each run picks up the current theme. The #name
    // selector keeps the border and background to this frame; without it they would cascade to the
    // widgets inside.
    followTheme(block, [block, name, radius] {
        const auto &c = WidgetStyle::colors();
        block->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: %3px; background: %4; }")
                                 .arg(name, WidgetStyle::css(c.outlineVariant))
                                 .arg(radius)
                                 .arg(WidgetStyle::css(c.surface)));
    });
    return block;
}

} // namespace

// Works without a customer controller too: the picker is still built, with no selected name and
// callbacks that do nothing, and no account chips are added.
OrderDetailsRow::OrderDetailsRow(std::shared_ptr<CustomerController> customers, QString orderNo, QWidget *parent)
    : QWidget(parent)
    , customers_(std::move(customers))
{
    setObjectName(QStringLiteral("order_details_row"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(16, 12, 16, 8);
    layout_->setSpacing(16);

    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("order_title_block"));
    auto *titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    auto *heading = new QLabel(invoice_view::tr("new_order"), title);
    heading->setObjectName(QStringLiteral("order_title"));
    WidgetStyle::setFont(heading, 22, widget_metrics::kBoldWeight);
    titleColumn->addWidget(heading);
    orderNo_ = new QLabel(title);
    orderNo_->setObjectName(QStringLiteral("order_number"));
    titleColumn->addWidget(orderNo_);
    titleColumn->addStretch(1);
    layout_->addWidget(title, 0, Qt::AlignTop);
    setOrderNo(orderNo);

    customerBlock_ = new QWidget(this);
    customerBlock_->setObjectName(QStringLiteral("order_customer_block"));
    auto *customerColumn = new QVBoxLayout(customerBlock_);
    customerColumn->setContentsMargins(0, 0, 0, 0);
    customerColumn->setSpacing(6);
    std::optional<QString> selectedName;
    if (customers_)
        selectedName = customers_->customer()->name;
    // The picker's callbacks hold the controller weakly, so they do not keep it alive, and a
    // search or choice made after it has gone is dropped. The row has to exist before the
    // subscription below, whose callback reaches into it.
    customerRow_ = new CustomerRow(
        [weak = std::weak_ptr<CustomerController>(customers_)](const QString &text) {
            if (auto controller = weak.lock())
                controller->onSearchForCustomer(text);
        },
        [weak = std::weak_ptr<CustomerController>(customers_)](CustomerPtr customer) {
            if (auto controller = weak.lock())
                controller->selectContact(std::move(customer));
        },
        selectedName, customerBlock_);
    customerColumn->addWidget(customerRow_);
    layout_->addWidget(customerBlock_, 1);
    if (customers_) {
        // This signal redraws the chips alone; the name in the field is set only through the
        // selection subscription below.
        connect(customers_.get(), &CustomerController::changed, this, [this] { redrawCustomerBlock(); });
        // Every change of the selection, announced or not (the reset at log-out is silent).
        selection_ = customers_->selectedCustomer.subscribe([this](const CustomerController::CustomerPtr &customer) {
            customerRow_->picker()->setSelectedValue(customer ? customer->name : std::nullopt);
            redrawCustomerBlock();
        });
    }
    redrawCustomerBlock();
}

void OrderDetailsRow::setOrderNo(const QString &orderNo)
{
    orderNo_->setText(invoice_view::tr("order_number") + QStringLiteral(": ") + orderNo);
}

// Read from the layout itself, so no separate flag can drift from it. Qt mirrors a LeftToRight
// layout for right-to-left reading without changing direction(), so the answer holds for both.
bool OrderDetailsRow::isSideBySide() const
{
    return layout_->direction() == QBoxLayout::LeftToRight;
}

void OrderDetailsRow::resizeEvent(QResizeEvent *event)
{
    // The limit is inclusive: a width of exactly kSideBySideFrom still puts the title and the
    // customer next to each other.
    const bool side = event->size().width() >= kSideBySideFrom;
    layout_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(side ? 16 : 8);
    QWidget::resizeEvent(event);
}

// Replaces only the account chips. The picker above them is left alone, so text being typed and an
// open result list survive a redraw.
void OrderDetailsRow::redrawCustomerBlock()
{
    // Deleting a widget also takes it out of its layout. The pointer is cleared before the early
    // return so that it never dangles when there is no controller.
    delete account_;
    account_ = nullptr;
    if (!customers_)
        return;
    account_ = new CustomerAccountSummary(CheckoutContext::account(customers_->customer()), CheckoutContext::settings(),
                                          customerBlock_);
    customerBlock_->layout()->addWidget(account_);
}

OrdersContainer::OrdersContainer(std::shared_ptr<CustomerController> customers, QString orderNo, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *block = borderedBlock(QStringLiteral("orders_container"), 12, this);
    outer->addWidget(block);
    auto *column = new QVBoxLayout(block);
    // One pixel on each side keeps the children from painting over the block's 1px border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    details_ = new OrderDetailsRow(std::move(customers), std::move(orderNo), block);
    column->addWidget(details_);
    list_ = new InvoiceOrdersList(block);
    // The list takes all spare height, and the header above keeps the height it needs.
    column->addWidget(list_, 1);
}

HomeLeftView::HomeLeftView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home_left_view"));
    controller_ = ServiceRegistry::instance().tryFind<HomeLeftController>();
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // A change of the summary redraws the summary alone, leaving the customer field and the cart
    // rows untouched.
    if (auto summary = summaryController())
        connect(summary.get(), &InvoiceSummaryController::changed, this, [this] { redrawSummary(); });
    if (controller_)
        // A stored sale asks for the panel anew just before its cart is cleared and its number
        // moves on: built once, after those, in a turn of its own, not once for the old cart
        // inside the sale's turn.
        connect(controller_.get(), &HomeLeftController::changed, this, [this] { queueRebuild(); });
    // Only the scrolling layout has cart lines drawn by this view; in the column layout
    // cartBlockLayout_ is null and there would be nothing to refill.
    if (auto cart = ServiceRegistry::instance().tryFind<InvoiceOrdersController>())
        cartWatch_ = cart->orders.subscribe([this](const auto &) {
            if (!column_)
                redrawCartLines();
        });
    // The order number moves on once a sale is stored, after the panel has already redrawn
    // for the empty cart: it follows the stored numbering record.
    if (PosBoxManager::isInitialized())
        configWatch_ = PosBoxManager::configBox().watch([this] {
            if (details_)
                details_->setOrderNo(orderNo());
        });
    // The height before the first layout pass is provisional. resizeEvent() rebuilds if the real
    // height falls on the other side of kColumnFrom.
    column_ = height() >= kColumnFrom;
    rebuild();
}

// A registered summary controller wins over the one inside the panel controller. The result is
// null when neither exists, and callers test for that.
std::shared_ptr<InvoiceSummaryController> HomeLeftView::summaryController() const
{
    if (auto registered = ServiceRegistry::instance().tryFind<InvoiceSummaryController>())
        return registered;
    if (!controller_)
        return nullptr;
    // Owned by the panel controller, which outlives this view.
    return std::shared_ptr<InvoiceSummaryController>(controller_, &controller_->invoiceSummaryController());
}

// Here the panel controller comes first and the registry is only the fallback, the reverse of
// summaryController().
std::shared_ptr<CustomerController> HomeLeftView::customerController() const
{
    if (!controller_)
        return ServiceRegistry::instance().tryFind<CustomerController>();
    // An aliasing pointer: it points at the member but shares ownership of the whole panel
    // controller, so holding it keeps that controller alive and never deletes the member on its
    // own.
    return std::shared_ptr<CustomerController>(controller_, &controller_->customerController());
}

// The source depends on the layout, so column_ must be set before rebuild() asks for the number.
// The column layout asks the panel controller; the scrolling layout, or a missing controller, asks
// InvoiceManager, and without that the number is empty.
QString HomeLeftView::orderNo() const
{
    if (controller_ && column_)
        return controller_->orderNo();
    if (auto manager = ServiceRegistry::instance().tryFind<InvoiceManager>())
        return manager->orderNo();
    return QString();
}

void HomeLeftView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool column = event->size().height() >= kColumnFrom;
    // Rebuilding only when the limit is crossed keeps ordinary resizing from destroying a field or
    // row in use.
    if (column != column_) {
        column_ = column;
        rebuild();
    } else if (summaryHolder_ && column_) {
        // The summary may take at most half the panel: in the column layout a height of 901 gives
        // a cap of 450.
        summaryHolder_->setMaximumHeight(height() / 2);
    } else if (!column_ && details_ && event->size().width() != event->oldSize().width()) {
        // The form of the rows depends on the width, so a change of height alone needs no redraw
        // here.
        redrawCartLines();
    }
}

void HomeLeftView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another language or reading direction: everything is drawn again with its texts and
    // sides, after the event has reached the current children.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        queueRebuild();
}

// Folds several requests made in one turn of the event loop into a single rebuild. With this as
// the context object, Qt drops the pending call if the view is destroyed first.
void HomeLeftView::queueRebuild()
{
    if (rebuildQueued_)
        return;
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before rebuilding, so a request raised during the rebuild queues another one
        // instead of being lost.
        rebuildQueued_ = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void HomeLeftView::rebuild()
{
    // The old children go first, then every pointer to them is cleared. A pointer left set would
    // pass the null tests in the watchers and redraw methods and lead to a deleted widget.
    invoice_view::clearLayout(root_);
    summaryHolder_ = nullptr;
    summary_ = nullptr;
    details_ = nullptr;
    cartBlock_ = nullptr;
    cartBlockLayout_ = nullptr;
    scrollEmpty_ = nullptr;
    scrollBox_ = nullptr;
    scrollRows_ = nullptr;
    // Made without a parent because its place depends on the layout; addWidget() in either branch
    // below gives it one.
    summaryHolder_ = new QWidget;
    summaryHolder_->setObjectName(QStringLiteral("home_left_summary"));
    auto *summaryLayout = new QVBoxLayout(summaryHolder_);
    summaryLayout->setContentsMargins(0, 0, 0, 0);

    if (column_) {
        root_->addSpacing(8);
        auto *orders = new OrdersContainer(customerController(), orderNo(), this);
        orders->setObjectName(QStringLiteral("orders_container_block"));
        details_ = orders->detailsRow();
        root_->addWidget(orders, 1);
        summaryHolder_->setMaximumHeight(std::max(0, height() / 2));
        root_->addWidget(summaryHolder_);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("home_left_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With the bar always shown, the viewport keeps its width as lines come and go, so the
        // bar's appearance cannot switch the rows between their wide and narrow forms.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Made in the viewport it will fill: moved there once built, every widget of it would
        // be styled again.
        auto *content = new QWidget(scroll->viewport());
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addSpacing(8);
        QFrame *block = borderedBlock(QStringLiteral("home_left_order_block"), 12, content);
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(1, 1, 1, 1);
        details_ = new OrderDetailsRow(customerController(), orderNo(), block);
        blockLayout->addWidget(details_);
        cartBlock_ = new QWidget(block);
        cartBlock_->setObjectName(QStringLiteral("home_left_cart_lines"));
        cartBlockLayout_ = new QVBoxLayout(cartBlock_);
        cartBlockLayout_->setContentsMargins(8, 0, 8, 8);
        blockLayout->addWidget(cartBlock_);
        column->addWidget(block);
        column->addWidget(summaryHolder_);
        column->addSpacing(8);
        // Takes up the spare height when the content is shorter than the viewport, keeping the
        // blocks at the top.
        column->addStretch(1);
        scroll->setWidget(content);
        root_->addWidget(scroll);
        // Has to follow the creation of cartBlock_ and cartBlockLayout_, which it fills.
        redrawCartLines();
    }
    // summary_ is null at this point, so this builds a new summary in the new holder instead of
    // updating one in place.
    redrawSummary();
}

void HomeLeftView::redrawCartLines()
{
    // Null in the column layout, where OrdersContainer holds the list instead.
    if (!cartBlockLayout_)
        return;
    // Built once per layout, then only shown, hidden and refilled, so that a row being worked
    // on (a stepper being typed in, an open drop-down) keeps its state.
    if (!scrollEmpty_) {
        scrollEmpty_ = new InvoiceOrdersList(cartBlock_);
        scrollEmpty_->setMinimumHeight(200);
        cartBlockLayout_->addWidget(scrollEmpty_);
        QFrame *box = borderedBlock(QStringLiteral("home_left_cart_box"), 10, cartBlock_);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(1, 1, 1, 1);
        scrollRows_ = new InvoiceOrderRows(box);
        boxLayout->addWidget(scrollRows_);
        scrollBox_ = box;
        cartBlockLayout_->addWidget(box);
    }
    const auto cart = ServiceRegistry::instance().tryFind<InvoiceOrdersController>();
    // A missing cart controller counts as an empty cart, so the empty view is shown.
    const std::vector<OrderModel> lines = cart ? cart->orders() : std::vector<OrderModel>{};
    scrollEmpty_->setVisible(lines.empty());
    scrollBox_->setVisible(!lines.empty());
    // The 16 is the block's left and right margins of 8 each. A block 696 wide leaves 680 and gets
    // the wide rows; at 695 it leaves 679 and does not. The lower bound of 0 covers blocks
    // narrower than their margins.
    const int available = std::max(0, cartBlock_->width() - 16);
    scrollRows_->showLines(lines, !lines.empty() && available >= 680);
}

void HomeLeftView::redrawSummary()
{
    if (!summaryHolder_)
        return;
    const auto controller = summaryController();
    // Without a controller the holder is emptied, and summary_ is cleared along with the widget it
    // pointed to.
    if (!controller) {
        invoice_view::clearLayout(summaryHolder_->layout());
        summary_ = nullptr;
        return;
    }
    // The adjustments are worked out once per redraw (their reward value reads the stored
    // settings), and every figure comes from them.
    const InvoiceAdjustments adjustments = controller->adjustments();
    const Money subtotal = controller->subTotal();
    InvoiceSummaryFigures figures;
    figures.itemsCount = controller->itemsCount();
    figures.subtotal = subtotal;
    // The discount, the total before tax and the payable amount are all derived from the same
    // subtotal and adjustments, so they agree with each other even if the cart changes later.
    figures.discount = adjustments.discountAmountFor(subtotal);
    figures.totalBeforeTax = adjustments.redeemBaseFor(subtotal);
    figures.totalAfterTax = figures.totalBeforeTax;
    figures.shipping = controller->shipping();
    figures.payable = adjustments.totalFor(subtotal);
    // The edit callback can outlive this view, so it checks a guarded pointer before asking for
    // the window. It holds the controller by shared pointer, which keeps that alive for as long as
    // the callback exists.
    QPointer<HomeLeftView> self(this);
    figures.edit = [self, controller] {
        if (self)
            startDetached(openInvoiceAdjustments(controller, self->window()));
    };
    figures.validationError = controller->validationError();
    figures.rewardAmount = adjustments.rewardAmount;
    // Set only for a percentage discount; for a fixed one the field keeps its default, as the
    // value is then not a percentage.
    if (controller->isPercentageDiscount())
        figures.discountPercent = controller->discountValue();
    figures.showOrderTax = controller->showOrderTax();
    figures.showPacking = controller->showPacking();
    // A sale clears the cart, its adjustments and its figures one after another: a figure that
    // changed is shown in place, and the summary is built anew only when its tiles change.
    if (summary_ && summary_->showFigures(figures))
        return;
    invoice_view::clearLayout(summaryHolder_->layout());
    summary_ = nullptr;
    // The figures are moved only here, after showFigures() has read them and declined to update in
    // place.
    summary_ = new InvoiceSummary(std::move(figures), summaryHolder_);
    summaryHolder_->layout()->addWidget(summary_);
}

} // namespace quillomar
