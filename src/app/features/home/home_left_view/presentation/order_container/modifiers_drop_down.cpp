/*
 * Draws a field with the names of the chosen modifiers and opens a list of checkable rows over the
 * window. The list takes no focus, so keys keep arriving at the field, which moves the highlight,
 * toggles options and closes the list. A toggle tells the owner through onSelect_ and flips the id
 * in selectedModifiers_; setInputs() brings the owner's own selection, which wins where the two
 * differ. buildOverlay() makes the rows from _options(), the same filtered list that highlighted_
 * counts in. While the list is open an application-wide event filter watches for presses
 * elsewhere.
 */
#include "features/home/home_left_view/presentation/order_container/modifiers_drop_down.h"

#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/order/order.h"
#include "widgets/soft_shadow.h"
#include "widgets/widget_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

namespace {

// placeOverlay() takes the gap off the room on both sides, so a list of full height ends 8 pixels
// short of the window's edge. Opening upwards is considered only with less than 160 left below.
constexpr int kListGap = 8;
constexpr int kOpenUpBelow = 160;
constexpr int kListMaxHeight = 320;

bool isActivatingKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

ModifiersDropDown::ModifiersDropDown(ProductUIModelList modifiers, ProductUIModelList selected,
                                     std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , modifiers_(std::move(modifiers))
    , selected_(std::move(selected))
    , onSelect_(std::move(onSelect))
{
    setObjectName(QStringLiteral("modifiers_field"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(52);
    // Needed before redrawField() at the end, which takes the names from these ids.
    selectedModifiers_ = initialIds();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 8, 4);
    column->setSpacing(0);
    label_ = new QLabel(this);
    WidgetStyle::setFont(label_, widget_metrics::kBodySmall);
    column->addWidget(label_);
    auto *row = new QHBoxLayout;
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("modifiers_field_value"));
    value_->setAlignment(Qt::AlignCenter);
    // The width of the text is ignored in the layout, so a long list of names is elided instead of
    // widening the cart's column.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(value_, 1);
    arrow_ = new QLabel(this);
    arrow_->setFixedWidth(16);
    row->addWidget(arrow_);
    column->addLayout(row);
    setAccessibleName(invoice_view::tr("modifiers_field_label"));
    redrawField();
}

ModifiersDropDown::~ModifiersDropDown()
{
    // The list is a child of the window and would outlive the field, and the application would
    // keep its filter. The labels redrawn on the way still exist, as child widgets are deleted
    // later, in the base destructor.
    _removeOverlay();
}

QStringList ModifiersDropDown::initialIds() const
{
    QStringList ids;
    if (selected_) {
        for (const auto &modifier : *selected_)
            ids << modifier.variationId;
    }
    return ids;
}

std::vector<ProductUIModel> ModifiersDropDown::_options() const
{
    std::vector<ProductUIModel> options;
    if (modifiers_) {
        for (const auto &modifier : *modifiers_) {
            // A modifier whose stored price cannot be read is not offered. Rows, highlight and key
            // handling all count in this filtered list, so an index into modifiers_ itself would
            // be wrong.
            if (storedMoney(modifier.sellPriceIncTax))
                options.push_back(modifier);
        }
    }
    return options;
}

QString ModifiersDropDown::_selectedNames() const
{
    QStringList names;
    for (const QString &id : selectedModifiers_) {
        const ProductUIModel *found = nullptr;
        // Searches the offered modifiers unfiltered and then the selected ones, so a chosen
        // modifier that is no longer offered still gets its name. An id found in neither is left
        // out.
        for (const auto *list : {modifiers_.get(), selected_.get()}) {
            if (!list || found)
                continue;
            for (const auto &modifier : *list) {
                if (modifier.variationId == id) {
                    found = &modifier;
                    break;
                }
            }
        }
        if (found)
            names << found->name;
    }
    return names.join(QStringLiteral(", "));
}

void ModifiersDropDown::setInputs(ProductUIModelList modifiers, ProductUIModelList selected)
{
    modifiers_ = std::move(modifiers);
    selected_ = std::move(selected);
    const QStringList fresh = initialIds();
    // Compares the two as sets: with a, b chosen here, b, a changes nothing and keeps the order of
    // choosing, while b alone replaces the selection.
    bool replace = fresh.size() != selectedModifiers_.size();
    for (const QString &id : fresh)
        replace = replace || !selectedModifiers_.contains(id);
    if (replace)
        selectedModifiers_ = fresh;
    const int count = static_cast<int>(_options().size());
    // The list may have become shorter: a highlight at 4 with three options left moves to 2, and
    // with none left to 0.
    if (highlighted_ >= count)
        highlighted_ = std::max(0, count - 1);
    if (isOpen())
        buildOverlay();
    redrawField();
}

void ModifiersDropDown::redrawField()
{
    label_->setText(invoice_view::tr("modifiers_field_label"));
    const QString names = _selectedNames();
    const QString shown = names.isEmpty() ? invoice_view::tr("select_modifiers") : names;
    // Elided to the label's present width, but to no less than 40. The tool tip and the accessible
    // description carry the names in full.
    value_->setText(value_->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(40, value_->width())));
    value_->setToolTip(names);
    arrow_->setText(isOpen() ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
    setAccessibleDescription(names);
    update();
}

void ModifiersDropDown::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        redrawField();
    QWidget::changeEvent(event);
}

void ModifiersDropDown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &colors = WidgetStyle::colors();
    const bool focused = hasFocus();
    QPen pen(focused ? colors.primary : colors.outline, focused ? 2 : 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the inset of 1 keeps the 2-pixel focus border inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

void ModifiersDropDown::_select(const ProductUIModel &modifier)
{
    if (onSelect_)
        onSelect_(modifier.variationId);
    _toggleModifierSelection(modifier.variationId);
}

void ModifiersDropDown::_toggleModifierSelection(const QString &variationId)
{
    // An added id goes to the end, so the names appear in the order in which they were chosen.
    if (selectedModifiers_.contains(variationId))
        selectedModifiers_.removeAll(variationId);
    else
        selectedModifiers_.append(variationId);
    redrawField();
    if (isOpen())
        buildOverlay();
}

void ModifiersDropDown::_moveHighlight(int step)
{
    const int count = static_cast<int>(_options().size());
    if (count == 0)
        return;
    // Wraps at both ends. C++ keeps the sign in a remainder, hence the added count: up from 0
    // among three gives -1 % 3 = -1, then 2, the last row.
    highlighted_ = ((highlighted_ + step) % count + count) % count;
    // Set before the rebuild, which uses the direction to decide at which edge the row is brought
    // into view.
    lastStep_ = step;
    buildOverlay();
}

void ModifiersDropDown::_showOverlay()
{
    if (isOpen())
        return;
    const int count = static_cast<int>(_options().size());
    // The highlight is remembered from the last time the list was open and brought back into
    // range.
    highlighted_ = count == 0 ? 0 : std::clamp(highlighted_, 0, count - 1);
    // Parented to the window, so the list can cover the widgets around the field and is not
    // clipped by a scroll area the field sits in.
    QWidget *screen = window();
    overlay_ = new QFrame(screen);
    overlay_->setObjectName(QStringLiteral("modifiers_overlay"));
    // If the list took the focus, focusOutEvent() would close it at once.
    overlay_->setFocusPolicy(Qt::NoFocus);
    new CardShadow(overlay_, 12, {8, QPoint(0, 2), WidgetStyle::withOpacity(WidgetStyle::colors().shadow, 0.3)});
    // The selector names this one frame, so the background and rounding do not spread to the rows
    // inside.
    overlay_->setStyleSheet(QStringLiteral("#modifiers_overlay { background: %1; border-radius: 12px; }")
                                .arg(WidgetStyle::css(WidgetStyle::colors().surface)));
    auto *layout = new QVBoxLayout(overlay_);
    layout->setContentsMargins(0, 6, 0, 6);
    scroll_ = new QScrollArea(overlay_);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    // A press anywhere outside the list and the field closes it; the press still goes on.
    qApp->installEventFilter(this);
    // Needs scroll_ to exist, and comes before show() so that the list first appears filled and in
    // its place.
    buildOverlay();
    overlay_->show();
    overlay_->raise();
    redrawField();
}

void ModifiersDropDown::_removeOverlay()
{
    // Does nothing when the list is closed, so focusOutEvent() and the destructor can call it
    // without asking.
    if (!overlay_)
        return;
    qApp->removeEventFilter(this);
    overlay_->hide();
    overlay_->deleteLater();
    // Cleared before redrawField(), which asks isOpen() for the direction of the arrow.
    overlay_ = nullptr;
    scroll_ = nullptr;
    redrawField();
}

void ModifiersDropDown::buildOverlay()
{
    if (!overlay_ || !scroll_)
        return;
    const auto options = _options();
    auto *content = new QWidget;
    content->setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto &colors = WidgetStyle::colors();
    QWidget *highlightedRow = nullptr;
    for (int index = 0; index < static_cast<int>(options.size()); ++index) {
        const ProductUIModel modifier = options[static_cast<std::size_t>(index)];
        auto *row = new QWidget(content);
        const bool highlighted = index == highlighted_;
        // The highlighted row trades its own object name for the one the style sheet below
        // matches, so the property set next is what identifies a row in either state.
        row->setObjectName(highlighted ? QStringLiteral("modifiers_highlight")
                                       : QStringLiteral("modifier_") + modifier.variationId);
        row->setProperty("variationId", modifier.variationId);
        // Lets the row paint the background that its style sheet sets.
        row->setAttribute(Qt::WA_StyledBackground);
        if (highlighted) {
            row->setStyleSheet(QStringLiteral("#modifiers_highlight { background: %1; color: %2; }")
                                   .arg(WidgetStyle::css(colors.secondaryContainer),
                                        WidgetStyle::css(colors.onSecondaryContainer)));
            highlightedRow = row;
        }
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 16, 6);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("modifier_check"));
        box->setFocusPolicy(Qt::NoFocus);
        box->setChecked(isSelected(modifier.variationId));
        line->addWidget(box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new QLabel(modifier.name, row);
        auto *price = new QLabel(invoice_view::money(storedMoney(modifier.sellPriceIncTax).value_or(Money())), row);
        WidgetStyle::setFont(price, widget_metrics::kBodySmall);
        title->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
        price->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
        texts->addWidget(title);
        texts->addWidget(price);
        line->addLayout(texts, 1);
        connect(box, &QCheckBox::clicked, this, [this, index, modifier] {
            highlighted_ = index;
            _select(modifier);
        });
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll_->setWidget(content);
    // Comes after setWidget(), because the height of the list is taken from the new content's size
    // hint.
    placeOverlay();
    if (highlightedRow) {
        // Up keeps the row at the list's start edge, down at its end edge.
        QPointer<QWidget> target = highlightedRow;
        // The new rows have no final geometry yet, so scrolling waits for the event loop. Another
        // rebuild or a close may come first, which the guarded pointers detect.
        QPointer<QScrollArea> area = scroll_;
        const int step = lastStep_;
        QTimer::singleShot(0, this, [target, area, step] {
            if (!target || !area)
                return;
            const int top = target->y();
            const int bottom = top + target->height();
            QScrollBar *bar = area->verticalScrollBar();
            const int viewport = area->viewport()->height();
            // A fully visible row leaves the scroll bar alone. With a viewport of 200 scrolled to
            // 0 and a row from 190 to 240, a step down scrolls to 240 - 200 = 40, a step up to 190
            // or as far as the bar goes.
            if (top < bar->value() || (step < 0 && bottom > bar->value() + viewport))
                bar->setValue(top);
            else if (bottom > bar->value() + viewport)
                bar->setValue(bottom - viewport);
        });
    }
}

void ModifiersDropDown::placeOverlay()
{
    if (!overlay_)
        return;
    QWidget *screen = overlay_->parentWidget();
    // Without a size there is no position to work out; a later resize of the field comes back here
    // through event().
    if (width() <= 0 || height() <= 0 || !screen || screen->height() <= 0)
        return;
    const QPoint topLeft = mapTo(screen, QPoint(0, 0));
    // In a window 800 high, a field 52 high at y 600 has 800 - 600 - 52 - 8 = 140 below and 592
    // above. As 140 is under 160 and less than 592, the list opens upwards, up to 320 high.
    const int spaceBelow = screen->height() - topLeft.y() - height() - kListGap;
    const int spaceAbove = topLeft.y() - kListGap;
    const bool upwards = spaceBelow < kOpenUpBelow && spaceAbove > spaceBelow;
    // The room is negative when the field reaches past the window's edge, so it is held at 0 or
    // more.
    const int limit = std::clamp(upwards ? spaceAbove : spaceBelow, 0, kListMaxHeight);
    const int listWidth = width() + 32;
    // Starts with the layout's top and bottom margins of 6 each. A short list ends up only as tall
    // as its rows.
    int contentHeight = 12;
    if (scroll_ && scroll_->widget())
        contentHeight += scroll_->widget()->sizeHint().height();
    const int listHeight = std::min(limit, contentHeight);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The list is 32 wider than the field and sticks out 4 on the reading side and 28 on the
    // other. From right to left its right edge is therefore 4 beyond the field's.
    const int x = rtl ? topLeft.x() + width() + 4 - listWidth : topLeft.x() - 4;
    const int y = upwards ? topLeft.y() - listHeight : topLeft.y() + height();
    overlay_->setProperty("opensUpwards", upwards);
    overlay_->setProperty("heightLimit", limit);
    overlay_->setGeometry(x, y, listWidth, listHeight);
}

bool ModifiersDropDown::event(QEvent *event)
{
    // Handled here because QWidget::event() uses Tab to move the focus before keyPressEvent()
    // would see it.
    if (event->type() == QEvent::KeyPress && isOpen()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            _removeOverlay(); // not consumed: the focus moves on
    }
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Resize
        || event->type() == QEvent::Move)
        placeOverlay();
    return QWidget::event(event);
}

void ModifiersDropDown::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (!isOpen()) {
        // A key held down does not open the list, so the press that moved the focus here cannot
        // open it by repeating.
        if (!event->isAutoRepeat() && (isActivatingKey(key) || key == Qt::Key_Down)) {
            _showOverlay();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted, so Escape closes just the list and does not go on to a surrounding dialog.
    if (key == Qt::Key_Escape) {
        _removeOverlay();
        event->accept();
        return;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        _moveHighlight(key == Qt::Key_Down ? 1 : -1);
        event->accept();
        return;
    }
    if (isActivatingKey(key)) {
        const auto options = _options();
        // A held Return or Space would otherwise switch the option on and off. The repeat is still
        // accepted, to keep it from the parent widgets; the arrow keys may repeat.
        if (event->isAutoRepeat()) {
            event->accept();
            return;
        }
        // Fails when there are no options, and the key then goes to the base class. The options
        // here are copies, so the chosen one stays valid while _select() rebuilds the rows.
        if (highlighted_ >= 0 && highlighted_ < static_cast<int>(options.size())) {
            _select(options[static_cast<std::size_t>(highlighted_)]);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ModifiersDropDown::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // eventFilter() leaves presses on the field and its labels alone. If it closed the list for
    // them, this branch would find it closed and open it again.
    if (isOpen())
        _removeOverlay();
    else
        _showOverlay();
    event->accept();
}

void ModifiersDropDown::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    redrawField();
}

void ModifiersDropDown::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _removeOverlay();
    // Needed even with the list closed, when the call above returns early: the border has to lose
    // its focus colour.
    update();
}

bool ModifiersDropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && overlay_) {
        // The application filter also sees events of objects that are not widgets, such as
        // windows; the cast gives null for them and they are passed over.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget) && widget != overlay_ && !overlay_->isAncestorOf(widget))
            _removeOverlay();
    }
    // The press is not consumed, so one click can close the list and work the button under it.
    return false;
}

} // namespace quillomar
