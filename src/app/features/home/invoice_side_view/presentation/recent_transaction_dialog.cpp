/*
 * Draws the browser for past sales as an overlay dialog: a debounced search field, a row of kind
 * chips and a paged list whose rows carry their own actions. Input goes to a shared controller,
 * whose observables trigger a rebuild of the list from a freshly read page; rows are not patched
 * in place. Row actions leave the list as events on the bus, as a print job, or through two
 * callbacks that the dialog fills with coroutines. Those coroutines wait on further dialogs, so
 * they check a guarded pointer to their widget before using it again. Closing the browser drops
 * the controller and its state.
 */
#include "features/home/invoice_side_view/presentation/recent_transaction_dialog.h"

#include "features/pagination/pagination_widgets.h"
#include "features/sell_return/sell_return_widgets.h"
#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/printing/application/return_receipt_printer.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/dialog_header.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/progress_spinner.h"
#include "widgets/centred_icon_button.h"
#include "widgets/widget_style.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Makes a square icon-only button. It carries no text, so one translation key supplies both the
// tooltip and the name a screen reader announces, while the object name stays independent of the
// language.
QPushButton *iconButton(Glyph glyph, GlyphColour colour, int iconSize, const QString &tooltipKey, const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, colour));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolTip(translate(tooltipKey));
    button->setAccessibleName(translate(tooltipKey));
    button->setProperty("variant", QStringLiteral("text"));
    button->setFixedSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter in the search
    // field could press a row action.
    button->setAutoDefault(false);
    return button;
}

// A 48 by 48 box with a small progress ring: the row's action is under way.
QWidget *rowBusyIndicator()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("recent-row-busy"));
    // Matches the size of an icon button, so the other actions of a draft row do not shift when
    // the delete button gives way to this mark.
    box->setFixedSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProgressSpinner(20, &ColorScheme::primary, box), 0, Qt::AlignCenter);
    return box;
}

// The start edge of the reading direction, whatever the direction of the text itself (invoice
// numbers and Latin names would otherwise stick to the left in Arabic).
Qt::Alignment startEdge()
{
    // AlignAbsolute stops Qt from mirroring the side chosen here. Without it, the right edge
    // picked for a right-to-left layout would be flipped back to the left for an Arabic customer
    // name.
    return (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
        | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// The amount a row shows (the controller writes it at the currency's places, or "—").
std::optional<Money> rowAmount(const QString &text)
{
    return storedMoney(QStringView(text));
}

// The kinds the browser offers; suspended sales and quotations are not browsed here.
constexpr SellRequestType kTabs[] = {SellRequestType::finalInvoice, SellRequestType::draftInvoice,
                                     SellRequestType::creditSaleInvoice, SellRequestType::returnInvoice};

} // namespace

// ---- search

RecentTransactionSearch::RecentTransactionSearch(std::function<void(const QString &)> onSearch, QWidget *parent)
    : QLineEdit(parent), onSearch_(std::move(onSearch)), debounce_(Clock::current().createTimer())
{
    setObjectName(QStringLiteral("recent-transaction-search"));
    setPlaceholderText(translate(QStringLiteral("search_recent_transaction")));
    setAccessibleName(placeholderText());
    setClearButtonEnabled(true);
    setMinimumHeight(widget_metrics::kMinTapTarget);
    // The search icon sits inside the field, before the text.
    icon_ = new GlyphView(Glyph::search, &ColorScheme::onSurfaceVariant, 20, this);
    // The icon lies on top of the line edit, so clicks on it must fall through to place the cursor
    // in the field.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The callback reads last_ when the wait ends, not when it began, so a burst of typing reports
    // the newest text. Without a callback the timeout does nothing.
    debounce_->onTimeout([this] {
        if (onSearch_)
            onSearch_(last_);
    });
    // textChanged also fires when the clear button empties the field, so dropping a search takes
    // the same delayed path as typing one.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        last_ = text;
        restart();
    });
    // Return does not search at once. It takes the current text and starts the wait again, which
    // also lets the user repeat a search whose text has not changed.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        last_ = text();
        restart();
    });
}

RecentTransactionSearch::~RecentTransactionSearch() = default;

// The icon is placed by hand and not by a layout, so it has to be moved after each change of size.
void RecentTransactionSearch::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeIcon();
}

// Puts the icon 14 pixels from the start edge, centred vertically, and reserves 28 pixels of text
// margin on that same side. With a 20 pixel icon in a field 300 wide and 48 high, x is 14 from
// left to right, or 300 - 14 - 20 = 266 from right to left, and y is (48 - 20) / 2 = 14. The
// opposite margin is set back to 0, so a changed direction leaves no gap behind.
void RecentTransactionSearch::placeIcon()
{
    const int y = (height() - icon_->height()) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    icon_->move(rtl ? width() - 14 - icon_->width() : 14, y);
    setTextMargins(rtl ? 0 : 28, 0, rtl ? 28 : 0, 0);
}

void RecentTransactionSearch::restart()
{
    debounce_->start(kDebounceMs);
}

// ---- list

RecentTransactionView::RecentTransactionView(std::shared_ptr<RecentTransactionController> controller, QWidget *parent)
    : QFrame(parent), controller_(std::move(controller))
{
    setObjectName(QStringLiteral("recent-transactions-view"));
    followTheme(this, [this] {
        const WidgetColors &colors = WidgetStyle::colors();
        // The rule names this one object because style sheets reach child widgets too. Scroll
        // areas and labels are also QFrames, and a plain QFrame rule would draw the border and
        // background around them as well.
        setStyleSheet(QStringLiteral("QFrame#recent-transactions-view { background-color: %1; border: 1px solid %2;"
                                     " border-radius: 12px; }")
                          .arg(WidgetStyle::css(currentTheme().screenBackground), WidgetStyle::css(colors.outlineVariant)));
    });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(space::all(space::kHairline));
    column_->setSpacing(0);
    pageBar_ = new PaginationBar(this);
    pageBar_->setOnPageChanged([this](int page) { controller_->onPageChanged(page); });
    column_->addWidget(pageBar_);

    // The changed value is ignored on purpose: redraw() asks the controller for its whole state,
    // so all five observables can share one handler.
    const auto later = [this](const auto &) { scheduleRedraw(); };
    subscriptions_.push_back(controller_->filter.subscribe(later));
    subscriptions_.push_back(controller_->pagination.subscribe(later));
    subscriptions_.push_back(controller_->transactionType.subscribe(later));
    subscriptions_.push_back(controller_->busyInvoices.subscribe(later));
    subscriptions_.push_back(controller_->isLookingUp.subscribe(later));
    // The first drawing is direct, not scheduled, so the view has content as soon as it is
    // constructed. The owner's callbacks are not set yet at this point, which is why the row
    // handlers test them at click time.
    redraw();
}

RecentTransactionView::~RecentTransactionView() = default;

void RecentTransactionView::scheduleRedraw()
{
    // One redraw for a burst of changes (a new search sets the page and then the filter).
    if (redrawPending_)
        return;
    // The zero timer runs when control is back in the event loop, after the controller has
    // finished its series of changes. A direct redraw() in between clears the flag, and the
    // waiting timer then does nothing. Passing this as the context cancels the timer if the view
    // is destroyed first.
    redrawPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (redrawPending_)
            redraw();
    });
}

void RecentTransactionView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Resizing redraws just when the width crosses kWideWidth, because that switches between the
    // table and the stacked layout. Within one layout the stretches adapt without new widgets and
    // without another read of the store.
    const bool wide = event->size().width() >= kWideWidth;
    if (wide != wide_) {
        wide_ = wide;
        scheduleRedraw();
    }
}

// Rebuilds everything above the page bar: reads the current page, discards the old content and
// builds either the empty state or the rows. Pointers to row widgets therefore do not stay valid
// across a redraw, and scroll position and text selection are lost with them.
void RecentTransactionView::redraw()
{
    redrawPending_ = false;
    wide_ = width() >= kWideWidth;
    page_ = controller_->transactions();
    if (content_) {
        // Out of the tree at once (nothing finds the old rows), deleted once its events end.
        content_->hide();
        // Losing its parent also takes the old content out of the column's layout, which leaves
        // the page bar as the first item until the new content is inserted above it.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    if (page_.items().isEmpty()) {
        content_ = buildEmpty();
        // An empty result puts the bar back to 1 and 1, so it does not keep showing the numbers of
        // the previous list.
        pageBar_->setPages(1, 1);
    } else {
        content_ = new QWidget;
        content_->setObjectName(QStringLiteral("recent-rows"));
        auto *rows = new QVBoxLayout(content_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        if (wide_) {
            auto *header = new QWidget;
            header->setObjectName(QStringLiteral("recent-header"));
            auto *line = new QHBoxLayout(header);
            line->setContentsMargins(space::kNotePadding);
            line->setSpacing(space::kMd);
            // The stretches 3, 3, 2 and 4 must match those in the wide branch of buildRow(), or
            // the headings no longer stand over their columns. Of the 12 shares, the actions get
            // 4, a third of the spare width, since they hold several buttons.
            const struct {
                const char *key;
                int stretch;
                Qt::Alignment align;
            } columns[] = {{"invoice_no", 3, Qt::AlignLeading}, {"customer_name", 3, Qt::AlignLeading},
                           {"amount", 2, Qt::AlignCenter}, {"actions", 4, Qt::AlignLeading}};
            for (const auto &c : columns) {
                auto *label = WidgetStyle::label(translate(QString::fromLatin1(c.key)), widget_metrics::kBody,
                                        widget_metrics::kBoldWeight);
                label->setAlignment(c.align | Qt::AlignVCenter);
                label->setForegroundRole(QPalette::PlaceholderText);
                followTheme(label, [label] {
                    WidgetStyle::setTextColour(label, WidgetStyle::colors().onSurfaceVariant);
                });
                line->addWidget(label, c.stretch);
            }
            rows->addWidget(header);
        }
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("recent-scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        WidgetStyle::makeTransparent(scroll);
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("recent-list"));
            auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        bool first = true;
        for (const auto &row : page_.items()) {
            if (!first) {
                listColumn->addWidget(WidgetStyle::divider());
            }
            first = false;
            listColumn->addWidget(buildRow(row, wide_));
        }
        // The trailing stretch takes the spare height, so a page with two rows keeps them at the
        // top instead of spreading them out.
        listColumn->addStretch(1);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        // This has to come after setWidget(), because QScrollArea turns background filling on for
        // the widget it is given. Set earlier, it would be undone and the list would cover the
        // themed frame.
        list->setAutoFillBackground(false);
        rows->addWidget(scroll, 1);
        pageBar_->setData(page_);
    }
    // Index 0 keeps the content above the page bar, and the stretch of 1 gives it the height the
    // bar does not need.
    column_->insertWidget(0, content_, 1);
}

// Builds one of two messages for a page without rows. A search on the final-invoice tab offers to
// look the invoice up on the server; an empty search, or another tab, just says there are no
// items. The scroll area keeps the text and button reachable when the panel is small.
QWidget *RecentTransactionView::buildEmpty()
{
    auto *empty = new QScrollArea;
    empty->setObjectName(QStringLiteral("recent-empty"));
    empty->setWidgetResizable(true);
    empty->setFrameShape(QFrame::NoFrame);
    WidgetStyle::makeTransparent(empty);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(space::all(space::kXxl));
    column->setSpacing(space::kMd);
    column->addStretch(1);
    const QString query = controller_->query();
    if (!query.isEmpty() && controller_->transactionType() == SellRequestType::finalInvoice) {
        auto *text = WidgetStyle::label(translateParams(QStringLiteral("invoice_not_on_device"), {{QStringLiteral("invoice"), query}}),
                               widget_metrics::kBodyLarge, 400);
        text->setObjectName(QStringLiteral("recent-not-on-device"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *lookup = new QPushButton(translate(QStringLiteral("find_invoice_on_server")));
        lookup->setObjectName(QStringLiteral("recent-server-lookup"));
        lookup->setProperty("variant", QStringLiteral("raised"));
        lookup->setMinimumHeight(widget_metrics::kMinTapTarget);
        lookup->setAutoDefault(false);
        const bool busy = controller_->isLookingUp();
        // The button is not updated in place. A change of isLookingUp triggers a redraw, which
        // builds a new button in the right state, so a second look-up cannot be started from here
        // while one runs.
        lookup->setEnabled(!busy);
        auto *buttonRow = new QHBoxLayout;
        if (busy) {
            // The icon's place holds a small progress ring while the look-up runs.
            QPixmap blank(18, 18);
            blank.fill(Qt::transparent);
            lookup->setIcon(QIcon(blank));
            lookup->setIconSize(QSize(18, 18));
            auto *ring = new ProgressSpinner(18, &ColorScheme::primary, lookup);
            ring->setObjectName(QStringLiteral("recent-server-lookup-busy"));
            auto *inside = new QHBoxLayout(lookup);
            inside->setContentsMargins(space::sides(space::kLg, 0));
            inside->addWidget(ring, 0, Qt::AlignVCenter);
            inside->addStretch(1);
        } else {
            lookup->setIcon(glyphIcon(Glyph::cloudDownload, &ColorScheme::primary));
            lookup->setIconSize(QSize(18, 18));
        }
        buttonRow->addStretch(1);
        buttonRow->addWidget(lookup);
        buttonRow->addStretch(1);
        // The query is captured when the button is built, so the look-up uses the number named in
        // the message above it, even if the user has typed on and the debounce has not yet passed.
        connect(lookup, &QPushButton::clicked, this, [this, query] {
            startDetached(controller_->findOnServer(query));
        });
        column->addLayout(buttonRow);
    } else {
        auto *text = WidgetStyle::label(translate(QStringLiteral("no_items")), widget_metrics::kBodyLarge, 400);
        text->setObjectName(QStringLiteral("recent-no-items"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    column->addStretch(1);
    empty->setWidget(inner);
    empty->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    return empty;
}

// Lays the same four parts out either as a table line or as a stacked card. Both shapes give the
// parts the same object names, and buildActions() does not depend on the shape, so a change to the
// actions applies to both.
QWidget *RecentTransactionView::buildRow(const TransactionModel &row, bool wide)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("recent-row-") + row.invoiceNo);
    // Text that does not parse as money is replaced by a dash, so a malformed stored amount is not
    // shown as if it were a figure.
    const QString amount = rowAmount(row.amount) ? row.amount : QStringLiteral("—");
    auto *invoice = WidgetStyle::label(row.invoiceNo, widget_metrics::kBody, wide ? 400 : 600);
    invoice->setObjectName(QStringLiteral("recent-invoice"));
    invoice->setAlignment(startEdge());
    invoice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *customer = WidgetStyle::label(row.customerName, widget_metrics::kBody, 400);
    customer->setObjectName(QStringLiteral("recent-customer"));
    customer->setAlignment(startEdge());
    customer->setWordWrap(true);
    QWidget *actions = buildActions(row);
    if (wide) {
        auto *line = new QHBoxLayout(tile);
        line->setContentsMargins(space::all(space::kMd));
        line->setSpacing(space::kMd);
        invoice->setWordWrap(true);
        // The whole figure, in a smaller font when the column is narrow.
        auto *amountLabel = new AmountLabel(amount);
        WidgetStyle::setFont(amountLabel, widget_metrics::kBody, 400);
        // Ignoring the width hint leaves the column's width to its stretch alone. Otherwise a long
        // amount would push the neighbouring columns out of line with the header.
        amountLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        amountLabel->setObjectName(QStringLiteral("recent-amount"));
        amountLabel->setAlignment(Qt::AlignCenter);
        line->addWidget(invoice, 3);
        line->addWidget(customer, 3);
        line->addWidget(amountLabel, 2);
        line->addWidget(actions, 4);
    } else {
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(space::all(space::kMd));
        column->setSpacing(space::kXs);
        auto *amountLabel =
            WidgetStyle::label(translate(QStringLiteral("amount")) + QStringLiteral(": ") + amount, widget_metrics::kBody, 400);
        amountLabel->setObjectName(QStringLiteral("recent-amount"));
        amountLabel->setAlignment(startEdge());
        column->addWidget(invoice);
        column->addWidget(customer);
        column->addWidget(amountLabel);
        column->addWidget(actions);
    }
    return tile;
}

// Chooses the buttons by the current tab, not by the row's own type. Returns get printing; final
// and credit sales get the return state or a return button, then printing; drafts get editing,
// deleting and printing. The busy mark is read once here, and a later change reaches the row
// through a redraw.
QWidget *RecentTransactionView::buildActions(const TransactionModel &row)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("recent-actions"));
    const SellRequestType tab = controller_->transactionType();
    const QString invoiceNo = row.invoiceNo;
    const bool busy = controller_->busyInvoices().contains(invoiceNo);
    // Created before the branches because all three need it. It has no parent until a branch adds
    // it to a layout, so a new branch must do the same or the button leaks.
    auto *print = iconButton(Glyph::print, &ColorScheme::primary, 28, QStringLiteral("print"),
                             QStringLiteral("recent-print-") + invoiceNo);

    if (tab == SellRequestType::returnInvoice) {
        auto *layout = new QHBoxLayout(bar);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(print);
        layout->addStretch(1);
        // The handler copies the whole row, since the parameter is a reference into the page that
        // the next redraw replaces. Printing a return needs its storage key as well as the invoice
        // number.
        connect(print, &QPushButton::clicked, this, [this, row] { printReturn(row); });
        return bar;
    }
    connect(print, &QPushButton::clicked, this,
            [invoiceNo] { EventBusDispatcher::fire(PosEventState(pos_event::OnPrintSell{invoiceNo})); });

    if (tab == SellRequestType::finalInvoice || tab == SellRequestType::creditSaleInvoice) {
        auto *flow = new FlowLayout(8, 4, bar);
        flow->setContentsMargins(0, 0, 0, 0);
        const std::optional<Money> value = rowAmount(row.amount);
        // A return is offered for a final sale whose amount parses and is not below Money(). A row
        // without a readable amount gets no return button, and neither does a credit sale whatever
        // its amount.
        const bool offersReturn = tab == SellRequestType::finalInvoice && value && *value >= Money();
        const bool rowBusy = tab == SellRequestType::finalInvoice && busy;
        // A full return outranks the rest. A fully returned sale shows the label and print; a
        // partly returned final sale with a valid amount shows the chip, return and print; a
        // credit sale that is not fully returned shows print alone.
        if (row.isFullyReturned) {
            auto *returned = WidgetStyle::label(translate(QStringLiteral("Returned")), widget_metrics::kBody,
                                       widget_metrics::kBoldWeight);
            returned->setObjectName(QStringLiteral("recent-returned"));
            returned->setMinimumHeight(widget_metrics::kMinTapTarget);
            followTheme(returned, [returned] {
                WidgetStyle::setTextColour(returned, WidgetStyle::colors().onSurfaceVariant);
            });
            flow->addWidget(returned);
        } else if (offersReturn) {
            if (row.isPartiallyReturned) {
                auto *chip = WidgetStyle::label(translate(QStringLiteral("partially_returned")), widget_metrics::kBodySmall, 600);
                chip->setObjectName(QStringLiteral("partially-returned"));
                chip->setContentsMargins(space::sides(space::kSm, space::kXs));
                followTheme(chip, [chip] {
                    const WidgetColors &colors = WidgetStyle::colors();
                    chip->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 8px;")
                                            .arg(WidgetStyle::css(colors.tertiaryContainer),
                                                 WidgetStyle::css(colors.onTertiaryContainer)));
                });
                // The holder is as tall as the buttons and centres the chip inside it, so the chip
                // keeps its small height yet lines up with the return button beside it.
                auto *holder = new QWidget;
                holder->setMinimumHeight(widget_metrics::kMinTapTarget);
                auto *centre = new QVBoxLayout(holder);
                centre->setContentsMargins(0, 0, 0, 0);
                centre->addWidget(chip, 0, Qt::AlignVCenter);
                flow->addWidget(holder);
            }
            auto *ret = new QPushButton(translate(QStringLiteral("return_sell")));
            ret->setObjectName(QStringLiteral("recent-return-") + invoiceNo);
            ret->setMinimumHeight(widget_metrics::kMinTapTarget);
            ret->setAutoDefault(false);
            ret->setEnabled(!rowBusy);
            // The callback is tested at click time, not when the row is built, because the first
            // rows are drawn in the constructor, before the dialog has assigned it.
            connect(ret, &QPushButton::clicked, this, [this, invoiceNo] {
                if (onReturn)
                    onReturn(invoiceNo);
            });
            flow->addWidget(ret);
            if (rowBusy)
                flow->addWidget(rowBusyIndicator());
        }
        flow->addWidget(print);
        return bar;
    }

    // Drafts: edit, delete (or the busy mark), print.
    auto *flow = new FlowLayout(4, 4, bar);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *edit = iconButton(Glyph::edit, &ColorScheme::primary, widget_metrics::kIconSize, QStringLiteral("edit"),
                            QStringLiteral("recent-edit-") + invoiceNo);
    // A busy draft keeps its edit button in place but disabled, so it cannot be opened for editing
    // while its deletion is under way.
    edit->setEnabled(!busy);
    connect(edit, &QPushButton::clicked, this, [this, invoiceNo] {
        if (onEdit)
            onEdit(invoiceNo);
    });
    flow->addWidget(edit);
    if (busy) {
        flow->addWidget(rowBusyIndicator());
    } else {
        auto *remove = iconButton(Glyph::deleteOutline, &ColorScheme::error, 26, QStringLiteral("delete"),
                                  QStringLiteral("recent-delete-") + invoiceNo);
        connect(remove, &QPushButton::clicked, this, [this, invoiceNo] { startDetached(confirmDelete(invoiceNo)); });
        flow->addWidget(remove);
    }
    flow->addWidget(print);
    return bar;
}

// Asks before deleting a draft, then hands the deletion to the event bus. The invoice number is
// taken by value because the coroutine outlives the click that started it, and a reference could
// dangle after the wait.
QCoro::Task<> RecentTransactionView::confirmDelete(QString invoiceNo)
{
    AlertDialogContent content;
    content.objectName = QStringLiteral("delete-draft-dialog");
    content.icon = Glyph::deleteOutline;
    content.iconColour = &ColorScheme::error;
    content.title = translate(QStringLiteral("delete_draft_title"));
    content.message = translate(QStringLiteral("delete_draft_message"));
    DialogAction keep{translate(QStringLiteral("keep_draft")), QStringLiteral("delete-draft-keep")};
    DialogAction confirm{translate(QStringLiteral("delete_draft")), QStringLiteral("delete-draft-confirm"),
                         DialogAction::Kind::filled, true, QDialog::Accepted};
    content.actions = {keep, confirm};
    QPointer<RecentTransactionView> self(this);
    const int answer = co_await showAlert(content, window());
    // The view may have been destroyed while the question was open, so the guarded pointer is
    // tested before any member is used. An answer other than the confirm button's leaves the draft
    // alone.
    if (!self || answer != QDialog::Accepted)
        co_return;
    // The mark goes on before the event is fired. In the reverse order, a handler that finished at
    // once and cleared the mark would be followed by a new one. This coroutine does not remove the
    // mark itself.
    controller_->markBusy(invoiceNo);
    EventBusDispatcher::fire(PosEventState(pos_event::OnDeleteSell{invoiceNo}));
}

void RecentTransactionView::printReturn(const TransactionModel &row)
{
    // A return is identified by its storage key; the invoice number stands in for a row that
    // carries none.
    const QString id = row.returnModelId.value_or(row.invoiceNo);
    // A registered printer is preferred. When there is none, a printer is made for this one job
    // and reports its messages as error alerts.
    std::shared_ptr<ReturnReceiptPrinter> printer = ServiceRegistry::instance().tryFind<ReturnReceiptPrinter>();
    if (!printer)
        printer = std::make_shared<ReturnReceiptPrinter>(
            [](const QString &message) { AlertController::show(message, TypeAlert::error); });
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // closure itself is handed over rather than a task already started from it.
    startDetached([printer, id]() -> QCoro::Task<> { co_await printer->printReturn(id); });
}

// ---- dialog

RecentTransactionDialog::RecentTransactionDialog(std::shared_ptr<RecentTransactionController> controller,
                                                 QWidget *context)
    : OverlayDialog(context), controller_(std::move(controller))
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("recent-transactions-dialog"));
    setDismissible(true);
    panel()->setObjectName(QStringLiteral("recent-transactions-panel"));
    followTheme(panel(), [this] {
        panel()->setStyleSheet(QStringLiteral("QFrame#recent-transactions-panel { border-radius: 16px; }"));
    });

    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(0, space::kMd, 0, space::kSm);
    column->setSpacing(space::kMd);

    DialogHeaderContent header;
    header.icon = Glyph::history;
    header.iconSize = kIconSize;
    header.title = translate(QStringLiteral("recent_transaction"));
    header.titleName = QStringLiteral("recent-title");
    header.titleSize = 20;
    header.titleShrinks = true;
    header.closeName = QStringLiteral("recent-transactions-close");
    header.margins = QMargins(kInset + space::kXs, 0, kInset, 0);
    header.spacing = space::kMd;
    const DialogHeader built = buildDialogHeader(header, panel());
    built.title->setMinimumWidth(40);
    connect(built.close, &QAbstractButton::clicked, this, &QDialog::reject);
    column->addLayout(built.row);

    // The field holds the controller weakly, so it does not prolong the controller's life, and
    // text that arrives after the controller has gone is dropped.
    auto *search = new RecentTransactionSearch(
        [weak = std::weak_ptr(controller_)](const QString &text) {
            if (auto controller = weak.lock())
                controller->onSearch(text);
        },
        panel());
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(space::sides(kInset, 0));
    searchRow->addWidget(search);
    column->addLayout(searchRow);
    setInitialFocus(search);

    auto *chipsArea = new QScrollArea(panel());
    chipsArea->setObjectName(QStringLiteral("recent-type-selector"));
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setWidgetResizable(true);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetStyle::makeTransparent(chipsArea);
    auto *chipsInner = new QWidget;
    auto *chipsRow = new QHBoxLayout(chipsInner);
    chipsRow->setContentsMargins(space::sides(kInset, 0));
    chipsRow->setSpacing(space::kSm);
    for (SellRequestType type : kTabs) {
        const QString label = sellRequestStatusText(type);
        auto *chip = new QPushButton(translate(label), chipsInner);
        // The untranslated status text serves as the name, so it stays the same in all languages
        // while the visible label changes.
        chip->setObjectName(QStringLiteral("recent-type-") + label);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setMinimumHeight(kMinTapTarget);
        chip->setAccessibleName(translate(label));
        WidgetStyle::setFont(chip, kBody, kBoldWeight);
        // Qt has already toggled a checkable button when clicked arrives, so clicking the selected
        // chip would leave it unchecked. Restyling here puts the check back even if selecting the
        // same type again brings no notification.
        connect(chip, &QPushButton::clicked, this, [this, type] {
            controller_->onSelect(type);
            restyleChips();
        });
        chipsRow->addWidget(chip);
        chips_.emplace_back(type, chip);
    }
    chipsRow->addStretch(1);
    chipsArea->setWidget(chipsInner);
    chipsArea->viewport()->setAutoFillBackground(false);
    chipsInner->setAutoFillBackground(false);
    // The strip is 8 pixels taller than the chips and its vertical bar is off, so chips that do
    // not fit the width are reached by scrolling sideways.
    chipsArea->setFixedHeight(kMinTapTarget + 8);
    column->addWidget(chipsArea);
    // This comes after the loop because restyleChips() works on chips_, which must be filled by
    // then.
    followTheme(chipsInner, [this] { restyleChips(); });
    // Covers a tab that changes without a click on a chip, such as one set through the controller.
    subscriptions_.push_back(controller_->transactionType.subscribe([this](const auto &) { restyleChips(); }));

    view_ = new RecentTransactionView(controller_, panel());
    // The view's callbacks are plain functions that cannot be awaited, so the coroutines run
    // detached and have to guard against the dialog closing on their own.
    view_->onEdit = [this](const QString &invoiceNo) { startDetached(openDraft(invoiceNo)); };
    view_->onReturn = [this](const QString &invoiceNo) { startDetached(startReturn(invoiceNo)); };
    auto *viewRow = new QHBoxLayout;
    viewRow->setContentsMargins(space::sides(kInset, 0));
    viewRow->addWidget(view_);
    column->addLayout(viewRow, 1);
    fitPanel();
}

RecentTransactionDialog::~RecentTransactionDialog() = default;

void RecentTransactionDialog::restyleChips()
{
    const WidgetColors &colors = WidgetStyle::colors();
    for (auto &[type, chip] : chips_) {
        const bool selected = type == controller_->transactionType();
        // setChecked() emits toggled but not clicked, so bringing the chips in line does not call
        // onSelect() again.
        chip->setChecked(selected);
        // Both styles come to the same height: the selected chip has 46 pixels plus a 2 pixel
        // underline, the others 48 without a border. A change to one figure needs the matching
        // change to the other, or the row jumps on selection.
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                      " border-bottom: 2px solid %3; border-radius: 10px; padding: 0 16px; min-height: 46px; }")
                           .arg(WidgetStyle::css(colors.primaryContainer), WidgetStyle::css(colors.onPrimaryContainer),
                                WidgetStyle::css(colors.primary))
                     : QStringLiteral("QPushButton { background-color: transparent; color: %1; border: none;"
                                      " border-radius: 10px; padding: 0 16px; min-height: 48px; }")
                           .arg(WidgetStyle::css(colors.onSurfaceVariant)));
    }
}

void RecentTransactionDialog::resizeEvent(QResizeEvent *event)
{
    // The panel gets its new size first, so the base class handles the resize with the panel
    // already fitted.
    fitPanel();
    OverlayDialog::resizeEvent(event);
}

void RecentTransactionDialog::fitPanel()
{
    // Inset 12 from the window edges, at most 1100 wide and 90 per cent of the height.
    const QSize room = isEmbedded() ? size() : QSize(kMaxWidth, 720);
    // An embedded dialog 1000 wide gives 1000 - 24 = 976; one 1400 wide is held at 1100. When not
    // embedded, the assumed room of 1100 by 720 gives 1076. The floor of 240 wins over the inset
    // in a very narrow window.
    const int width = qMax(240, qMin(kMaxWidth, room.width() - 2 * kInset));
    // At a height of 700 the 90 per cent rule gives 630, below the 676 left by the insets, so it
    // decides. At 200 the inset limit of 176 is the smaller one, and the floor raises it to 240.
    const int height = qMax(240, qMin(int(room.height() * 0.9), room.height() - 2 * kInset));
    panel()->setFixedSize(width, height);
}

// Opens a draft in the cart, asking first when the cart would be replaced. With an empty cart
// there is no question and no wait, and the draft opens straight away.
QCoro::Task<> RecentTransactionDialog::openDraft(QString invoiceNo)
{
    QPointer<RecentTransactionDialog> self(this);
    if (controller_->cartHasItems()) {
        AlertDialogContent content;
        content.objectName = QStringLiteral("open-draft-dialog");
        content.icon = Glyph::editNote;
        content.title = translate(QStringLiteral("open_draft_replace_title"));
        content.message = translate(QStringLiteral("open_draft_replace_message"));
        DialogAction no{translate(QStringLiteral("cancel")), QStringLiteral("open-draft-cancel")};
        DialogAction yes{translate(QStringLiteral("open_draft")), QStringLiteral("open-draft-confirm"),
                         DialogAction::Kind::filled, false, QDialog::Accepted};
        content.actions = {no, yes};
        // The alert is attached to this dialog's parent, not to the dialog. If the browser is
        // closed while the question is open, even a yes is dropped by the test below.
        const int answer = co_await showAlert(content, parentWidget());
        if (answer != QDialog::Accepted || !self || !self->isVisible())
            co_return;
        // The current cart is cancelled before the draft is requested, so that the cancellation
        // cannot hit the draft just opened. It is fired just when the cart had items and the user
        // agreed.
        EventBusDispatcher::fire(PosEventState(pos_event::CancelInvoice{}));
    }
    EventBusDispatcher::fire(PosEventState(pos_event::OnEditSell{invoiceNo}));
    // Handlers of the events above may themselves have closed or destroyed the dialog, so it is
    // tested once more before being accepted.
    if (self && self->isVisible())
        self->accept();
}

// Prepares a return, then asks for its lines. The row is busy during the preparation but not while
// the lines dialog is open. The browser itself stays open behind that dialog.
QCoro::Task<> RecentTransactionDialog::startReturn(QString invoiceNo)
{
    QPointer<RecentTransactionDialog> self(this);
    // A local shared pointer keeps the controller usable after the wait, when this dialog and its
    // member may be gone.
    const std::shared_ptr<RecentTransactionController> controller = controller_;
    controller->markBusy(invoiceNo);
    std::optional<ReturnDialogData> data;
    try {
        data = co_await controller->prepareReturn(invoiceNo);
    } catch (...) {
        // The mark has to come off on failure too, or the return button would stay disabled; the
        // error then travels on to whoever runs the task.
        controller->unmarkBusy(invoiceNo);
        throw;
    }
    controller->unmarkBusy(invoiceNo);
    // Without data there is nothing to ask about, and if the user closed the browser in the
    // meantime, no lines dialog should appear on its own.
    if (!data || !self || !self->isVisible())
        co_return;
    const std::optional<ReturnSelection> serverReturned = data->serverReturned;
    // The submitter holds the controller and its own copies, not this dialog, so submitting works
    // even if the browser has gone. It reduces the answer to a yes or no: a storage key gives
    // true, nothing gives false.
    auto submit = [controller, invoiceNo, serverReturned](ReturnSelection quantities) -> QCoro::Task<bool> {
        const auto key = co_await controller->submitReturn(invoiceNo, std::move(quantities), serverReturned);
        co_return key.has_value();
    };
    co_await ReturnLinesDialog::ask(std::move(data->sale), std::move(data->lineNames), controller->currency(),
                                    std::move(submit), parentWidget());
}

// Runs the browser from opening to closing, with the controller held locally throughout. The
// pointer comparison at the end removes the registered controller just when it is still this one,
// so an instance registered in the meantime is left alone.
QCoro::Task<> openRecentTransactions(QWidget *context)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    auto controller = registry.find<RecentTransactionController>();
    auto *dialog = new RecentTransactionDialog(controller, context);
    co_await execDialog(dialog);
    // The next opening starts afresh: final tab, page 1, no search, no busy marks.
    if (registry.existing<RecentTransactionController>() == controller.get())
        registry.remove<RecentTransactionController>();
}

QPushButton *RecentTransactionDialog::makeOpenButton(QWidget *parent)
{
    auto *button = new CentredIconButton(translate(QStringLiteral("recent_transaction")), parent);
    button->setObjectName(QStringLiteral("recent-transaction-button"));
    button->setIcon(glyphIcon(Glyph::history, &ColorScheme::onPrimary));
    button->setIconSize(QSize(widget_metrics::kIconSize, widget_metrics::kIconSize));
    // The style sheet gives buttons their own minimum height when it polishes them; the panel's
    // button is taller, so its height is set after every polish.
    button->ensurePolished();
    button->setFixedHeight(52);
    followTheme(button, [button] { button->setFixedHeight(52); });
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoDefault(false);
    // The window is looked up at the click, not at creation, since the button may be placed in
    // another window's tree after it is made.
    QObject::connect(button, &QPushButton::clicked, button, [button] { startDetached(openRecentTransactions(button->window())); });
    return button;
}

} // namespace quillomar
