/*
 * Shows the cart's lines as a column of row widgets, or a centred message when there are none. A
 * change of the controller's orders, or a resize across the width threshold, runs redraw(), which
 * picks the page of the stack and passes the whole list to showLines(). That method compares the
 * uuids with those it laid out last: an unchanged or extended list is patched in place, anything
 * else is laid out again around the surviving rows. The map of rows, the stored order and the
 * stored form have to match what the column holds, since the next comparison relies on them.
 */
#include "features/home/home_left_view/presentation/order_container/invoice_orders_list.h"

#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/home/home_left_view/presentation/order_container/invoice_order_row.h"
#include "runtime/service_registry.h"
#include "widgets/glyph_icons.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <set>

namespace quillomar {

namespace {

// A one-pixel line in the theme's outline colour, read as it paints (no style sheet of its own,
// which would cost a style recomputation for each of a long cart's dividers).
class CartDivider : public QWidget {
public:
    explicit CartDivider(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("cart_divider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), WidgetStyle::colors().outlineVariant);
    }
};

QWidget *rowDivider(QWidget *parent)
{
    return new CartDivider(parent);
}

} // namespace

QWidget *buildEmptyCartMessage(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("cart_empty_state"));
    auto *column = new QVBoxLayout(box);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the vertical middle.
    column->addStretch(1);
    auto *icon = new GlyphView(Glyph::cartPlus, &ColorScheme::onSurfaceVariant, 48, box);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(invoice_view::tr("no_items"), box);
    title->setObjectName(QStringLiteral("cart_empty_title"));
    WidgetStyle::setFont(title, widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = new QLabel(invoice_view::tr("no_products"), box);
    text->setObjectName(QStringLiteral("cart_empty_text"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

InvoiceOrderRows::InvoiceOrderRows(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cart_rows"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

bool InvoiceOrderRows::showsHeader() const
{
    return header_ != nullptr && !header_->isHidden();
}

void InvoiceOrderRows::showLines(const std::vector<OrderModel> &lines, bool wide)
{
    QStringList order;
    for (const auto &line : lines)
        order << line.uuid;
    // The form has to match too, because the header and the form of existing rows are only set in
    // the full layout below. laidOut_ sends the first call that way as well.
    const bool sameForm = laidOut_ && wide == wide_;
    // The usual changes keep the column as it is: lines changed in place, or lines appended.
    if (sameForm && order.size() >= order_.size() && order.mid(0, order_.size()) == order_) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(order_.size()); ++i) {
            // The prefix test above means lines[i] has the uuid of order_[i], and a row is stored
            // for each uuid in order_, so the lookup finds one.
            InvoiceOrderRow *row = rows_.value(lines[i].uuid);
            if (!(row->line() == lines[i]))
                row->setLine(lines[i]);
        }
        // With a, b laid out and a, b, c wanted, the loop above handles a and b, and this one adds
        // a divider and c.
        for (std::size_t i = static_cast<std::size_t>(order_.size()); i < lines.size(); ++i) {
            // The first line gets no divider here: in the wide form the one under the header is
            // already in the column.
            if (i > 0)
                column_->addWidget(rowDivider(this));
            auto *row = new InvoiceOrderRow(lines[i], this);
            rows_.insert(lines[i].uuid, row);
            row->pinWide(wide);
            column_->addWidget(row);
            row->show();
        }
        order_ = order;
        return;
    }

    std::set<QString> kept(order.begin(), order.end());
    // Take everything out of the column; rows of lines that stay keep their parent (and so
    // their focus and any open drop-down), the rest goes.
    std::set<QWidget *> keptRows;
    // deleteLater() keeps a dropped row alive until the event loop runs again, which matters when
    // the change began in a handler of that same row. Hiding it takes it off the screen at once.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (kept.count(it.key())) {
            keptRows.insert(it.value());
            ++it;
        } else {
            it.value()->hide();
            it.value()->deleteLater();
            it = rows_.erase(it);
        }
    }
    // Taking an item out of the layout leaves its widget a child of this one. Dividers are
    // discarded and made anew; a dropped row is still in the column and gets a second
    // deleteLater(), which Qt allows.
    while (QLayoutItem *item = column_->takeAt(0)) {
        QWidget *widget = item->widget();
        if (widget && !keptRows.count(widget) && widget != header_) {
            widget->hide();
            widget->deleteLater();
        }
        // Frees the layout item alone, not the widget it held.
        delete item;
    }
    if (wide && !header_) {
        header_ = new InvoiceOrderHeader(this);
    } else if (!wide && header_) {
        header_->hide();
        header_->deleteLater();
        header_ = nullptr;
    }
    if (header_) {
        column_->addWidget(header_);
        column_->addWidget(rowDivider(this));
    }
    bool first = true;
    for (const auto &line : lines) {
        if (!first)
            column_->addWidget(rowDivider(this));
        first = false;
        InvoiceOrderRow *row = rows_.value(line.uuid);
        if (row) {
            if (!(row->line() == line))
                row->setLine(line);
        } else {
            row = new InvoiceOrderRow(line, this);
            rows_.insert(line.uuid, row);
        }
        // Reused rows are pinned as well, since a change of form is one of the reasons to get
        // here.
        row->pinWide(wide);
        column_->addWidget(row);
        row->show();
    }
    order_ = order;
    wide_ = wide;
    laidOut_ = true;
}

InvoiceOrdersList::InvoiceOrdersList(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoice_orders_list"));
    controller_ = ServiceRegistry::instance().tryFind<InvoiceOrdersController>();
    stack_ = new QStackedLayout(this);
    empty_ = buildEmptyCartMessage(this);
    stack_->addWidget(empty_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("cart_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: the holder's layout and then the scroll area take ownership.
    rows_ = new InvoiceOrderRows;
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(rows_);
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    holderLayout->addStretch(1);
    scroll_->setWidget(holder);
    stack_->addWidget(scroll_);
    if (controller_)
        subscription_ = controller_->orders.subscribe([this](const auto &) { redraw(); });
    // Draws the first state directly, without relying on subscribe() to call back at once. Without
    // a controller this leaves the empty message.
    redraw();
}

bool InvoiceOrdersList::showsHeader() const
{
    return !isEmptyState() && rows_->showsHeader();
}

bool InvoiceOrdersList::isEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

InvoiceOrderRow *InvoiceOrdersList::rowOf(const QString &uuid) const
{
    return rows_->rowOf(uuid);
}

void InvoiceOrdersList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Going from 700 to 690 does nothing, from 700 to 600 redraws. An invalid old size has width
    // -1 and counts as narrow, so a first resize to a wide form redraws too.
    if ((event->size().width() >= kWideFrom) != (event->oldSize().width() >= kWideFrom))
        redraw();
}

void InvoiceOrdersList::redraw()
{
    const std::vector<OrderModel> lines = controller_ ? controller_->orders() : std::vector<OrderModel>{};
    if (lines.empty()) {
        stack_->setCurrentWidget(empty_);
        // Clears the hidden page as well, so no row or header of the old cart is left, and stores
        // the narrow form.
        rows_->showLines({}, false);
        return;
    }
    stack_->setCurrentWidget(scroll_);
    // Measured on this widget and not on the scroll viewport, so a vertical scroll bar appearing
    // does not flip the form.
    rows_->showLines(lines, width() >= kWideFrom);
}

} // namespace quillomar
