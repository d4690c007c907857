/*
 * Lets the user search for a customer in a text field and choose one from a floating list, and
 * shows the chosen customer's account as chips. Typing goes to the search callback, at once when
 * the list opens and delayed after that, while the list redraws itself from the CustomerController
 * it observes. The picker remembers the last selected name and restores it when a search is
 * cancelled. A choice, a cancel or an opened customer dialog removes the list. The callbacks may
 * destroy the picker, so several paths check a QPointer after calling them.
 */
#include "features/home/home_left_view/presentation/customer/customer_picker.h"

#include "features/customer/customer.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/presentation/customer/add_customer_dialog.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/sell/sell.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/text_flags.h"
#include "widgets/flow_layout.h"
#include "widgets/soft_shadow.h"
#include "widgets/widget_style.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace quillomar {

namespace {

constexpr int kResultsGap = 8;
// With less room than this under the field, the list opens upwards, provided there is more room
// above.
constexpr int kOpenUpBelow = 200;
constexpr int kResultsMaxHeight = 360;
constexpr int kRowFrom = 360;

// The flag is stored as text and read by the OneOrTrue rule. Default contacts get no edit button
// in the list.
bool isDefaultContact(const CustomerModel &customer)
{
    return fields::flagOfText(customer.isDefault, fields::FlagRule::OneOrTrue);
}

// One result: a tappable row with the name over the mobile.
class CustomerResultRow : public QFrame {
public:
    CustomerResultRow(CustomerPtr customer, bool highlighted, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("customer-result-") + customer->modelId());
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(customer->name.value_or(QString()));
        setProperty("selected", highlighted);
        if (highlighted) {
            const auto &c = WidgetStyle::colors();
            // The selector names this row's id, so the highlight's background and rounding do not
            // spread to the labels and the button inside it.
            setStyleSheet(QStringLiteral("#%1 { background: %2; color: %3; border-radius: 8px; }")
                              .arg(objectName(), WidgetStyle::css(c.primaryContainer), WidgetStyle::css(c.onPrimaryContainer)));
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release and only inside the row, so pressing, dragging away and letting
        // go chooses nothing. The handler returns right after onTap_, since the tap may take the
        // whole list away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
            onTap_();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

} // namespace

AddCustomerButton::AddCustomerButton(std::function<void()> onPressed, QWidget *parent)
    : QPushButton(QStringLiteral("+  ") + invoice_view::tr("new_customer"), parent)
{
    setObjectName(QStringLiteral("customer-add-button"));
    setMinimumSize(160, 52);
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

// Redraws itself whenever the controller's contacts or filter change, so its owner only has to run
// the search. Without a registered controller it shows just the add button.
CustomerSearchList::CustomerSearchList(std::function<void(CustomerPtr)> onSelected,
                                       std::function<void(CustomerPtr)> onEdit, std::function<void()> onAdd,
                                       QWidget *parent)
    : QWidget(parent)
    , onSelected_(std::move(onSelected))
    , onEdit_(std::move(onEdit))
    , onAdd_(std::move(onAdd))
{
    setObjectName(QStringLiteral("customer-search-list"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    controller_ = ServiceRegistry::instance().tryFind<CustomerController>();
    if (controller_) {
        contacts_ = controller_->contacts.subscribe([this](const auto &) { redraw(); });
        filter_ = controller_->filter.subscribe([this](const auto &) { redraw(); });
    }
    // Drawn once by hand, as without a controller no subscription would ever do it.
    redraw();
}

void CustomerSearchList::setHighlightedIndex(int index)
{
    // A change of highlight rebuilds all the rows, so an unchanged index is dropped here.
    if (highlighted_ == index)
        return;
    highlighted_ = index;
    redraw();
}

int CustomerSearchList::preferredHeight() const
{
    // Content with a hint of 300 asks for 304. placeResults may still give the list less room, and
    // then it scrolls.
    return scroll_->widget() ? scroll_->widget()->sizeHint().height() + 4 : 60;
}

// Builds a complete new content widget from the controller's current customers and swaps it in,
// rather than updating rows. Pointers to old rows are therefore invalid after each call.
void CustomerSearchList::redraw()
{
    const auto customers = controller_ ? controller_->customers() : CustomerController::Customers{};
    // Read before the swap and put back after it, so a redraw does not throw the user to the top
    // of the list.
    const int keepScroll = scroll_->verticalScrollBar()->value();
    auto *content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(4, 4, 4, 4);
    column_->setSpacing(0);
    QWidget *highlightedRow = nullptr;
    if (customers.empty()) {
        // Equal stretches above and below centre the button when there are no results.
        column_->addStretch(1);
        column_->addWidget(new AddCustomerButton(onAdd_, content), 0, Qt::AlignCenter);
        column_->addStretch(1);
    }
    for (int index = 0; index < static_cast<int>(customers.size()); ++index) {
        const CustomerPtr customer = customers[static_cast<std::size_t>(index)];
        if (index > 0) {
            auto *line = new QFrame(content);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                    .arg(WidgetStyle::css(WidgetStyle::colors().outlineVariant)));
            column_->addWidget(line);
        }
        // The customer is captured by value, because the local vector is gone by the time the row
        // is tapped.
        auto *row = new CustomerResultRow(customer, index == highlighted_, [this, customer] {
            if (onSelected_)
                onSelected_(customer);
        }, content);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 6, 4, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new QLabel(customer->name.value_or(QString()), row);
        name->setObjectName(QStringLiteral("customer-result-name"));
        WidgetStyle::setFont(name, widget_metrics::kBody, 600);
        auto *mobile = new QLabel(customer->mobile.value_or(QString()), row);
        WidgetStyle::setFont(mobile, widget_metrics::kBodySmall);
        name->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
        mobile->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
        texts->addWidget(name);
        texts->addWidget(mobile);
        layout->addLayout(texts, 1);
        if (!isDefaultContact(*customer)) {
            auto *edit = new QToolButton(row);
            edit->setObjectName(QStringLiteral("edit-customer-") + customer->modelId());
            edit->setText(QStringLiteral("\u270E"));
            edit->setToolTip(invoice_view::tr("edit_customer"));
            edit->setFixedSize(48, 48);
            edit->setAutoRaise(true);
            connect(edit, &QToolButton::clicked, this, [this, customer] {
                if (onEdit_)
                    onEdit_(customer);
            });
            layout->addWidget(edit);
        }
        column_->addWidget(row);
        if (index == highlighted_)
            highlightedRow = row;
    }
    // The stretch takes the spare height, so a few rows stay together at the top instead of
    // spreading out.
    if (!customers.empty())
        column_->addStretch(1);
    // QScrollArea deletes the widget it held before, along with the old rows and their buttons.
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(keepScroll);
    if (highlightedRow)
        reveal(highlightedRow);
}

void CustomerSearchList::reveal(QWidget *row)
{
    // After the row's first frame: the least scroll that shows its end, then its start.
    QPointer<QWidget> target = row;
    // With a viewport of 300 at scroll value 0, a row from 280 to 340 scrolls to 40. For a row
    // taller than the viewport the second test wins, so its start is shown. The QPointer covers a
    // redraw that deletes the row before the timer fires.
    QTimer::singleShot(0, this, [this, target] {
        if (!target)
            return;
        QScrollBar *bar = scroll_->verticalScrollBar();
        const int viewport = scroll_->viewport()->height();
        const int top = target->y();
        const int bottom = top + target->height();
        if (bottom > bar->value() + viewport)
            bar->setValue(bottom - viewport);
        if (top < bar->value())
            bar->setValue(top);
    });
}

CustomerSelectionWidget::CustomerSelectionWidget(std::function<void(const QString &)> onSearch,
                                                 std::function<void(CustomerPtr)> onSelected,
                                                 std::optional<QString> selectedValue, QWidget *parent)
    : QWidget(parent)
    , onSearch_(std::move(onSearch))
    , onSelected_(std::move(onSelected))
    , selectedValueBeforeSearch_(selectedValue)
{
    setObjectName(QStringLiteral("customer-picker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("customer-search-field"));
    field_->setPlaceholderText(invoice_view::tr("customer"));
    field_->setAccessibleName(invoice_view::tr("customer"));
    field_->setFixedHeight(60);
    field_->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
    field_->setClearButtonEnabled(false);
    layout->addWidget(field_);
    // The initial text is set before textChanged is connected, so showing the selected customer
    // does not start a search.
    lastText_ = selectedValue.value_or(QString());
    field_->setText(lastText_);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) { _onTextChanged(text); });
    // Enter presses that the event filter consumes never get this far, so one press does not
    // choose twice.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (isOpen())
            _selectHighlighted();
    });
    connect(qApp, &QApplication::focusChanged, this, [this] { _onFocusChanged(); });
    debounce_ = Clock::current().createTimer();
    debounce_->onTimeout([this] { _search(debouncedText_); });
    // The highlight is kept in the picker and passed on to whichever list exists, so the index can
    // be reset while none is open.
    highlightWatch_ = highlighted_.subscribe([this](int index) {
        if (list_)
            list_->setHighlightedIndex(index);
    });
}

CustomerSelectionWidget::~CustomerSelectionWidget()
{
    // The results frame is a child of the window, not of the picker, so it has to be deleted here.
    // That happens at once, because the list's callbacks point to this picker.
    debounce_->stop();
    if (results_) {
        qApp->removeEventFilter(this);
        delete results_.data();
    }
}

// While the list is open only the remembered value changes and the typed text stays; cancelling
// the search then shows the new value.
void CustomerSelectionWidget::setSelectedValue(const std::optional<QString> &selectedValue)
{
    selectedValueBeforeSearch_ = selectedValue;
    if (!isOpen())
        _setText(selectedValue.value_or(QString()));
}

std::vector<CustomerPtr> CustomerSelectionWidget::_visibleCustomers() const
{
    const auto controller = ServiceRegistry::instance().tryFind<CustomerController>();
    return controller ? controller->customers() : std::vector<CustomerPtr>{};
}

// The first change opens the list and searches at once; later ones restart the delay. Typing "a",
// "an", "ann" quickly searches for "a" immediately and then once for "ann".
void CustomerSelectionWidget::_onTextChanged(const QString &text)
{
    if (text == lastText_)
        return;
    // Updated even while events are suppressed, so text set by the program counts as already seen.
    lastText_ = text;
    if (suppressTextEvents_)
        return;
    highlighted_.set(-1);
    if (!isOpen()) {
        // The list opens before the search, so that _search finds a frame to place for the new
        // results.
        _showOverlay();
        _search(text);
    } else {
        debounce_->stop();
        debouncedText_ = text;
        debounce_->start(kDebounceMs);
    }
}

void CustomerSelectionWidget::_search(const QString &text)
{
    // Stopping the timer first keeps a flushed search from running a second time when the delay
    // ends.
    debounce_->stop();
    if (onSearch_)
        onSearch_(text);
    // The number of results decides the height of the list, so it is placed again after each
    // search.
    placeResults();
}

// A running delay means the list still belongs to an older text. Arrow keys and Enter call this
// first, so they act on results for what is in the field now.
void CustomerSelectionWidget::_flushSearch()
{
    if (debounce_->isActive())
        _search(field_->text());
}

void CustomerSelectionWidget::_showOverlay(bool showAll, bool)
{
    if (isOpen())
        return;
    highlighted_.set(-1);
    // The empty search drops the previous filter before the list is built, so the list starts with
    // the unfiltered customers.
    if (showAll)
        _search(QString());
    QWidget *screen = window();
    // Parented to the window so that the list can lie over other widgets and reach beyond the
    // picker's own bounds.
    results_ = new QFrame(screen);
    results_->setObjectName(QStringLiteral("customer-search-results"));
    results_->setAttribute(Qt::WA_StyledBackground);
    results_->setStyleSheet(QStringLiteral("#customer-search-results { background: %1; border-radius: 12px; }")
                                .arg(WidgetStyle::css(WidgetStyle::colors().surface)));
    new CardShadow(results_, 12, {20, QPoint(0, 4), WidgetStyle::withOpacity(WidgetStyle::colors().shadow, 0.35)});
    auto *layout = new QVBoxLayout(results_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The three callbacks choose a customer, edit an existing one and add a new one; the last two
    // differ only in whether a customer is passed to the dialog.
    list_ = new CustomerSearchList([this](CustomerPtr customer) { _selectCustomer(customer); },
                                   [this](CustomerPtr customer) { startDetached(_openCustomerDialog(*customer)); },
                                   [this] { startDetached(_openCustomerDialog(std::nullopt)); }, results_);
    list_->setHighlightedIndex(highlighted_());
    layout->addWidget(list_);
    // The background layer: a press outside the picker and the list cancels the search.
    qApp->installEventFilter(this);
    placeResults();
    results_->show();
    results_->raise();
}

// Places the list under the field or above it, at the picker's width. In a window 700 high, a
// picker 60 high at y 400 has 232 below, so the list opens at 468 with at most 232. At y 500 only
// 132 remain below against 492 above, so a list of 300 opens upwards from 192.
void CustomerSelectionWidget::placeResults()
{
    if (!results_)
        return;
    QWidget *screen = results_->parentWidget();
    if (!isVisible() || width() <= 0 || !screen)
        return;
    const QPoint top = mapTo(screen, QPoint(0, 0));
    const int below = std::max(0, screen->height() - top.y() - height() - kResultsGap);
    const int above = std::max(0, top.y() - kResultsGap);
    const bool upwards = below < kOpenUpBelow && above > below;
    const int limit = std::min(upwards ? above : below, kResultsMaxHeight);
    const int listHeight = std::min(limit, list_ ? list_->preferredHeight() : limit);
    const int y = upwards ? top.y() - kResultsGap - listHeight : top.y() + height() + kResultsGap;
    results_->setProperty("opensUpwards", upwards);
    results_->setProperty("heightLimit", limit);
    results_->setGeometry(top.x(), y, width(), listHeight);
}

void CustomerSelectionWidget::_removeOverlay()
{
    if (results_) {
        qApp->removeEventFilter(this);
        // Hidden now but deleted later, because this can run inside the tap handler of a row
        // belonging to that very list.
        results_->hide();
        results_->deleteLater();
        results_ = nullptr;
        list_ = nullptr;
    }
    // Reset only after list_ is cleared. Otherwise the highlight watch would redraw the old list
    // and delete its rows at once, including one whose tap is still being handled.
    highlighted_.set(-1);
}

// Changes the field without starting a search: textChanged arrives inside setText, while the flag
// is set. lastText_ is read back from the field, in case the field altered the text.
void CustomerSelectionWidget::_setText(const QString &text)
{
    suppressTextEvents_ = true;
    field_->setText(text);
    field_->setCursorPosition(static_cast<int>(text.size()));
    lastText_ = field_->text();
    suppressTextEvents_ = false;
}

void CustomerSelectionWidget::_selectAllText()
{
    suppressTextEvents_ = true;
    field_->selectAll();
    suppressTextEvents_ = false;
}

void CustomerSelectionWidget::_cancelSearch()
{
    // A waiting search must not run after the old text is back and the list is gone.
    debounce_->stop();
    _setText(selectedValueBeforeSearch_.value_or(QString()));
    _removeOverlay();
}

void CustomerSelectionWidget::_selectCustomer(const CustomerPtr &customer)
{
    QPointer<CustomerSelectionWidget> self(this);
    // Copied before the callback, since customer is only a reference and the callback may change
    // what it refers to.
    const std::optional<QString> name = customer->name;
    if (onSelected_)
        onSelected_(customer);
    if (!self)
        return;
    // The choice becomes the value that a later cancelled search returns to.
    selectedValueBeforeSearch_ = name;
    _setText(name.value_or(QString()));
    _removeOverlay();
}

// Moves the highlight by one without wrapping round. With three customers, -1 goes to 0 for either
// key, 2 stays at 2 on Down and 0 stays at 0 on Up.
void CustomerSelectionWidget::_moveHighlight(int step)
{
    _flushSearch();
    const auto customers = _visibleCustomers();
    if (customers.empty()) {
        highlighted_.set(-1);
        return;
    }
    int index = highlighted_();
    index = (index == -1 && step == -1) ? 0 : index + step;
    highlighted_.set(std::clamp(index, 0, static_cast<int>(customers.size()) - 1));
}

// Chooses the highlighted customer, or the first one when nothing is highlighted: index -1 with
// three results takes customers[0]. False means the list was empty and nothing was chosen.
bool CustomerSelectionWidget::_selectHighlighted()
{
    _flushSearch();
    const auto customers = _visibleCustomers();
    if (customers.empty())
        return false;
    const int index = highlighted_();
    const bool inside = index >= 0 && index < static_cast<int>(customers.size());
    _selectCustomer(customers[inside ? static_cast<std::size_t>(index) : 0]);
    return true;
}

// Cancels the search when the focus moves to a widget outside both the field and the list. The
// check is repeated on the next turn of the event loop, so a focus that only passes through
// another widget does not close the list.
void CustomerSelectionWidget::_onFocusChanged()
{
    const auto holdsFocus = [this] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == field_ || (results_ && results_->isAncestorOf(focus)));
    };
    if (holdsFocus())
        return;
    QPointer<CustomerSelectionWidget> self(this);
    QTimer::singleShot(0, this, [self, holdsFocus] {
        // self is tested first, because holdsFocus uses the raw this and must not run once the
        // picker is gone.
        if (!self || !self->isVisible() || !self->isOpen() || holdsFocus())
            return;
        // Losing the focus to nothing leaves the list open.
        if (QApplication::focusWidget() != nullptr)
            self->_cancelSearch();
    });
}

bool CustomerSelectionWidget::containsGlobal(const QWidget *widget, const QPoint &global) const
{
    // A null widget gives false, so this can be asked about the results frame even when it does
    // not exist.
    return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
}

// Serves two roles: it handles keys and presses on the field, and, while the list is open and the
// filter sits on the application, it watches for presses elsewhere. Returning true consumes the
// event, so one key press moves the highlight only once.
bool CustomerSelectionWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool repeat = key->isAutoRepeat();
            switch (key->key()) {
            case Qt::Key_Down:
                // The first Down only opens the list, with an empty search; the next one moves the
                // highlight to the first row.
                if (!isOpen()) {
                    _showOverlay(true, false);
                } else {
                    _moveHighlight(1);
                }
                return true;
            case Qt::Key_Up:
                if (!isOpen())
                    return false;
                _moveHighlight(-1);
                return true;
            case Qt::Key_Escape:
                // With the list closed the key is left alone, so it can still reach whatever
                // surrounds the picker, such as a dialog that closes on Escape.
                if (!isOpen())
                    return false;
                // A held key is swallowed without cancelling again, so it does not go on to act on
                // the surroundings.
                if (!repeat)
                    _cancelSearch();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (!isOpen())
                    return false;
                // Auto-repeat of a held Enter is consumed here, so that it chooses no customer.
                if (repeat)
                    return true;
                // Unhandled when nothing could be chosen: the list stays open.
                return _selectHighlighted();
            default:
                return false;
            }
        }
        if (event->type() == QEvent::MouseButtonPress && !isOpen()) {
            _showOverlay(true, true);
            // Selecting waits until the press has been delivered, because the line edit places its
            // cursor on that press and would clear the selection.
            QTimer::singleShot(0, this, [self = QPointer<CustomerSelectionWidget>(this)] {
                if (self)
                    self->_selectAllText();
            });
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && isOpen()) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only the press as it reaches its widget; the window sees it too.
        if (widget && widget->isWindow() && widget != window())
            return false;
        if (!isVisible())
            return false;
        // The position decides, not the watched object, so presses on any child of the picker or
        // the list count as inside.
        if (containsGlobal(this, global) || containsGlobal(results_, global))
            return false;
        // Cancelled on the next turn so that the press first reaches its own target, and it is not
        // consumed. The same press can be seen more than once; isOpen() makes the later calls do
        // nothing.
        QTimer::singleShot(0, this, [self = QPointer<CustomerSelectionWidget>(this)] {
            if (self && self->isOpen())
                self->_cancelSearch();
        });
    }
    return false;
}

// Closes the list, runs the dialog and, after a successful save, reloads the customers. The
// customer is taken by value, so it survives both the removal of the list and the waiting.
QCoro::Task<> CustomerSelectionWidget::_openCustomerDialog(std::optional<CustomerModel> customer)
{
    QPointer<CustomerSelectionWidget> self(this);
    _removeOverlay();
    // Only an edited customer has an id to look for afterwards; adding a new one refreshes the
    // customers but selects nobody.
    const std::optional<QString> editedId = customer ? std::optional<QString>(customer->modelId()) : std::nullopt;
    const bool saved = co_await openAddCustomerDialog(window(), customer);
    if (!self)
        co_return;
    // The list is closed now: the field shows the selected customer again rather than the
    // text that was being searched, so it never names anyone but the customer of the sale.
    if (!self->isOpen())
        self->_setText(self->selectedValueBeforeSearch_.value_or(QString()));
    if (!saved)
        co_return;
    const auto controller = ServiceRegistry::instance().tryFind<CustomerController>();
    if (!controller)
        co_return;
    co_await controller->refreshCustomers();
    if (!self || !editedId)
        co_return;
    // Looked up again after the refresh, so that the selection gets the saved data and not the
    // copy from before the edit.
    const CustomerPtr fresh = controller->findContact(*editedId);
    if (!fresh || !self)
        co_return;
    // An edited customer is also selected, even if another one was selected before. The callback
    // may destroy the picker, hence the test that follows.
    if (self->onSelected_)
        self->onSelected_(fresh);
    if (!self)
        co_return;
    self->_setText(fresh->name.value_or(QString()));
    self->selectedValueBeforeSearch_ = fresh->name;
}

CustomerRow::CustomerRow(std::function<void(const QString &)> onSearch, std::function<void(CustomerPtr)> onSelected,
                         std::optional<QString> selectedValue, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customer-row"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    picker_ = new CustomerSelectionWidget(std::move(onSearch), std::move(onSelected), std::move(selectedValue), this);
    layout->addWidget(picker_);
    setMinimumWidth(0);
    (void)kRowFrom;
}

// Shows chips for points, amount due and credit limit as they are at construction; it observes
// nothing, so a changed account needs a new summary.
CustomerAccountSummary::CustomerAccountSummary(const CustomerAccount &account, const CheckoutSettings &settings,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customer-account-summary"));
    auto *flow = new FlowLayout(6, 6, this);
    flow->setContentsMargins(0, 0, 0, 0);
    // With no customer or a walk-in customer the widget stays empty.
    if (!account.isSelected() || CustomerAccount::isWalkInCustomer(account.customer()))
        return;
    auto chip = [&](const QString &key, const QString &mark, const QString &text, bool warning) {
        auto *label = new QLabel(mark + QStringLiteral("  ") + text, this);
        label->setObjectName(key);
        label->setProperty("warning", warning);
        // key and warning are copied, since the callback can run again after the constructor has
        // returned. The colours are fetched inside it for the same reason.
        followTheme(label, [label, key, warning] {
            const auto &c = WidgetStyle::colors();
            label->setStyleSheet(
                QStringLiteral("#%1 { background: %2; color: %3; border-radius: 8px; padding: 4px 10px; }")
                    .arg(key, WidgetStyle::css(warning ? WidgetStyle::withOpacity(c.error, 0.16) : c.secondaryContainer),
                         WidgetStyle::css(warning ? c.error : c.onSecondaryContainer)));
        });
        flow->addWidget(label);
    };
    if (settings.enableRp) {
        // The shop's own name for the points is used when it is set, otherwise the translated
        // default.
        const QString name = settings.rpName.value_or(invoice_view::tr("reward_points"));
        chip(QStringLiteral("customer-points"), QStringLiteral("\u2605"),
             invoice_view::trp("customer_points", {{QStringLiteral("name"), name},
                                                   {QStringLiteral("points"), QString::number(account.availablePoints())}}),
             false);
    }
    const Money due = account.balanceDue();
    const std::optional<Money> limit = account.creditLimit();
    // The chip appears only for an amount above zero. It turns to the warning colours once the
    // limit is reached, not just passed: with a limit of 100, 99 is normal and 100 warns. Without
    // a limit it never warns.
    if (due > Money())
        chip(QStringLiteral("customer-due"), QStringLiteral("\u25A4"),
             invoice_view::trp("customer_due", {{QStringLiteral("amount"), invoice_view::money(due)}}),
             limit.has_value() && due >= *limit);
    // Shown whenever a limit is set, even if nothing is due.
    if (limit)
        chip(QStringLiteral("customer-credit-limit"), QStringLiteral("\u25CE"),
             invoice_view::trp("customer_limit", {{QStringLiteral("amount"), invoice_view::money(*limit)}}), false);
}

} // namespace quillomar
