/*
 * Shows one cart line either as a table row of seven columns or as a stacked card, and the header
 * whose titles use the same column widths. When the form or the offer of modifiers changes,
 * rebuild makes the frame anew; otherwise fillCells only replaces what stands in the frame's
 * slots, or the columns are merely resized. The quantity stepper and the modifier drop-down move
 * from frame to frame, so they keep their state. User changes go to the orders controller, looked
 * up in the service registry when needed and told the line by its uuid; edits and removals wait
 * for a dialog first.
 */
#include "features/home/home_left_view/presentation/order_container/invoice_order_row.h"

#include "features/core/core.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/home/home_left_view/presentation/order_container/line_edit_sheet.h"
#include "features/home/home_left_view/presentation/order_container/modifiers_drop_down.h"
#include "features/home/home_left_view/presentation/order_container/quantity_modifier.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/amount_label.h"
#include "widgets/alert_dialog.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

namespace {

constexpr int kThumbnailSize = 44;
constexpr int kGapColumn = 12;
constexpr int kQuantityColumn = 152;
constexpr int kActionColumn = 48;
// The widest the stepper may grow in the card form; buildWide lifts this limit again.
constexpr int kCompactStepperMax = 240;

// The product picture's stand-in: the name's first letter on a colour chosen by the product.
class LineThumbnail : public QWidget {
public:
    LineThumbnail(QString name, QString seed, QWidget *parent)
        : QWidget(parent), name_(std::move(name)), seed_(std::move(seed))
    {
        setObjectName(QStringLiteral("cart_line_image"));
        setFixedSize(kThumbnailSize, kThumbnailSize);
        setAccessibleName(name_);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The remainder picks a whole degree and the division makes it a fraction below 1: a hash
        // of 450 gives 90 and so 0.25. The hue hangs on the seed alone, so renaming a product
        // leaves its colour. The brightness is read at each paint, so a repaint picks up a changed
        // theme.
        const HueTones tones = hueTones((qHash(seed_) % 360) / 360.0, 0.5, currentTheme().brightness);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tones.container);
        painter.drawRoundedRect(rect(), 10, 10);
        painter.setPen(tones.onContainer);
        painter.setFont(WidgetStyle::font(18, 700));
        // An empty name leaves the coloured square without a letter.
        painter.drawText(rect(), Qt::AlignCenter, name_.left(1).toUpper());
    }

private:
    QString name_;
    QString seed_;
};

QLabel *cellLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // Names and notes are free text: without this, QLabel could take one that looks like markup
    // for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
    return label;
}

// An amount of a cell: the whole figure, in a smaller font when the column is narrow.
AmountLabel *amountCell(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new AmountLabel(text, parent);
    label->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
    // Ignored keeps the figure's own width out of the layout's reckoning, so a long amount cannot
    // push its column wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

} // namespace

namespace DataTableModifierExtension {

QString lineDiscountLabel(const OrderModel &line)
{
    // A percentage reads as a plain number, 10 as 10 and 12.5 as 12.50, while a fixed discount
    // reads as money at the currency's places.
    if (namesPercentage(line.discountType))
        return invoice_view::trp("cart_line_discount_percent_label",
                                 {{QStringLiteral("value"), invoice_view::wholeOrTwoDecimals(line.discountAmount)}});
    return invoice_view::trp("cart_line_discount_fixed_label",
                             {{QStringLiteral("value"), invoice_view::money(line.discountAmount)}});
}

// Stacks the name, the chosen modifiers, the discount and the note, leaving out those the line
// lacks. The cell is returned without a parent: the slot it is added to takes it over, and
// clearing that slot deletes it.
QWidget *buildProductNameCell(const OrderModel &line)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("cart_line_name_cell"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The name goes in last, so a product name that itself holds "%1" or "%2" is not filled in by
    // a later arg call.
    auto *name = cellLabel(QStringLiteral("x%1  %2").arg(line.quantity).arg(line.productName), cell);
    name->setObjectName(QStringLiteral("cart_line_name"));
    name->setWordWrap(true);
    WidgetStyle::setFont(name, widget_metrics::kBody, 600);
    column->addWidget(name);
    if (line.selectedModifier) {
        for (const auto &modifier : *line.selectedModifier) {
            // The line's quantity is repeated before each modifier: three of a product with one
            // modifier read x3 on both labels.
            auto *chosen = cellLabel(QStringLiteral("x%1 %2").arg(line.quantity).arg(modifier.name), cell);
            chosen->setObjectName(QStringLiteral("cart_line_modifier"));
            chosen->setContentsMargins(8, 0, 8, 0);
            WidgetStyle::setFont(chosen, widget_metrics::kBodySmall);
            column->addWidget(chosen);
        }
    }
    // A discount of zero counts as none, whatever discount type the line carries.
    if (line.discountAmount != Money()) {
        auto *discount = cellLabel(lineDiscountLabel(line), cell);
        discount->setObjectName(QStringLiteral("cart_line_discount_label"));
        // One line where the name column has the room; in a narrower one it breaks between
        // words rather than losing its end ("per unit").
        discount->setWordWrap(true);
        WidgetStyle::setFont(discount, widget_metrics::kBodySmall, 500);
        followTheme(discount, [discount] {
            WidgetStyle::setTextColour(discount, WidgetStyle::colors().tertiary);
        });
        column->addWidget(discount);
    }
    if (line.note) {
        auto *note = cellLabel(*line.note, cell);
        note->setObjectName(QStringLiteral("cart_line_note_label"));
        note->setWordWrap(true);
        QFont font = WidgetStyle::font(widget_metrics::kBodySmall);
        font.setItalic(true);
        note->setFont(font);
        // Its first two lines, whole: from the top, so that no line shows cut in half.
        note->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignTop));
        // Measured after the font is set, since the metrics follow it. With a line spacing of 16
        // the label ends at 34: two lines and 2 spare pixels.
        note->setMaximumHeight(note->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(note);
    }
    return cell;
}

// A discounted line shows two prices, both including tax: the one before the discount, struck
// through, above the net one. The struck price is at the currency's places, whereas the net price
// keeps further places it carries, so a net 1.125 is not shown rounded.
QWidget *buildProductUnitPriceCell(const OrderModel &line, Qt::Alignment alignment)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("cart_line_unit_price_cell"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (line.discountAmount != Money()) {
        auto *original = cellLabel(invoice_view::money(line.unitPriceIncTax), cell);
        original->setObjectName(QStringLiteral("cart_line_original_price"));
        QFont font = WidgetStyle::font(widget_metrics::kBodySmall);
        font.setStrikeOut(true);
        original->setFont(font);
        original->setAlignment(invoice_view::visualAlignment(alignment | Qt::AlignVCenter));
        column->addWidget(original);
    }
    auto *price = amountCell(invoice_view::unitPrice(line.netUnitPriceIncTax()), cell);
    price->setObjectName(QStringLiteral("cart_line_unit_price"));
    price->setAlignment(invoice_view::visualAlignment(alignment | Qt::AlignVCenter));
    column->addWidget(price);
    return cell;
}

Money lineSubtotalWithModifiers(const OrderModel &line)
{
    // The cell shows one sum for product and modifiers: a subTotal of 9.00 with modifiers of 1.50
    // shows 10.50.
    return line.subTotal + line.modifiersTotal(currencyPlaces());
}

QWidget *buildProductLineSubtotalCell(const OrderModel &line, Qt::Alignment alignment)
{
    auto *label = amountCell(invoice_view::money(lineSubtotalWithModifiers(line)));
    label->setObjectName(QStringLiteral("cart_line_subtotal"));
    label->setAlignment(invoice_view::visualAlignment(alignment | Qt::AlignVCenter));
    WidgetStyle::setFont(label, widget_metrics::kBody, widget_metrics::kBoldWeight);
    return label;
}

// Returns null when there is nothing to choose from, the same test rebuild makes before calling.
// The drop-down comes without a parent, so the caller has to give it one.
ModifiersDropDown *buildModifiersDropDown(const OrderModel &line, std::function<void(const QString &)> onSelect)
{
    if (!line.modifiers || line.modifiers->empty())
        return nullptr;
    return new ModifiersDropDown(line.modifiers, line.selectedModifier, std::move(onSelect));
}

} // namespace DataTableModifierExtension

// Splits the width over the seven columns in the order both the header and the wide row place
// them. The gap, quantity and action columns take a fixed 212 together; the rest is shared 4:3:2:2
// among name, modifiers, unit price and subtotal. Below 212 the shared columns are all 0 and the
// fixed ones keep their size, so the sum then exceeds the width.
std::vector<int> invoiceOrderColumnWidths(int width)
{
    const int fixed = kGapColumn + kQuantityColumn + kActionColumn;
    const double part = std::max(0, width - fixed) / 11.0;
    const int name = static_cast<int>(part * 4);
    const int modifiers = static_cast<int>(part * 3);
    const int unit = static_cast<int>(part * 2);
    // The subtotal takes what rounding down left over, so the columns fill the width exactly. At
    // 720, 508 is shared: 184, 138 and 92 leave 94 here, where a plain share would be 92.
    const int subtotal = std::max(0, width - fixed - name - modifiers - unit);
    return {name, modifiers, kGapColumn, kQuantityColumn, unit, subtotal, kActionColumn};
}

InvoiceOrderHeader::InvoiceOrderHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoice_order_header"));
    setFixedHeight(48);
    // Keys and alignments follow the order of invoiceOrderColumnWidths. The null key is the gap,
    // whose label stays empty; the seventh column has no title and is served by action_.
    const char *keys[] = {"name", "extras", nullptr, "quantity", "unit_price", "subtotal"};
    const Qt::Alignment aligns[] = {Qt::AlignLeading, Qt::AlignHCenter, Qt::AlignLeading,
                                    Qt::AlignHCenter, Qt::AlignTrailing, Qt::AlignTrailing};
    for (int i = 0; i < 6; ++i) {
        auto *title = new QLabel(keys[i] ? invoice_view::tr(keys[i]) : QString(), this);
        title->setObjectName(keys[i] ? QStringLiteral("header_") + QString::fromLatin1(keys[i]) : QString());
        title->setAlignment(invoice_view::visualAlignment(aligns[i] | Qt::AlignVCenter));
        WidgetStyle::setFont(title, widget_metrics::kBody, widget_metrics::kBoldWeight);
        titles_.push_back(title);
    }
    action_ = new QWidget(this);
    action_->setObjectName(QStringLiteral("invoice_order_action_header"));
    action_->setAccessibleName(invoice_view::tr("invoice_order_action"));
}

void InvoiceOrderHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto widths = invoiceOrderColumnWidths(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        QWidget *cell = i < titles_.size() ? static_cast<QWidget *>(titles_[i]) : action_;
        // The header has no layout, so it mirrors the columns itself: right to left at a width of
        // 720, a first column of 184 starts at 536.
        const int left = rtl ? width() - x - widths[i] : x;
        cell->setGeometry(left, 0, widths[i], height());
        // The full title is translated again from the key behind the 7 characters of "header_" in
        // the object name. Eliding the label's present text instead would leave a title shortened
        // for good once the header had been narrow. A renamed label must therefore keep that
        // prefix and key.
        if (auto *label = qobject_cast<QLabel *>(cell))
            label->setText(label->fontMetrics().elidedText(
                label->objectName().isEmpty() ? QString() : invoice_view::tr(label->objectName().mid(7).toLatin1().constData()),
                Qt::ElideRight, std::max(0, widths[i] - 4)));
        x += widths[i];
    }
}

InvoiceOrderRow::InvoiceOrderRow(OrderModel line, QWidget *parent)
    : QWidget(parent)
    , line_(std::move(line))
{
    setObjectName(QStringLiteral("cart_line_") + line_.uuid);
    // The row takes the width the cart gives it and sizes its columns from that: the widths
    // it fixed for the last width must not keep it from narrowing when the cart's scroll bar
    // appears, or its end would hide under the scroll bar.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    const QString uuid = line_.uuid;
    // Made once and kept for the life of the row. Its callback holds the uuid from construction,
    // as does the row's object name, so setLine is meant for newer data of the same line.
    stepper_ = new QuantityModifier(
        line_.quantity,
        [this, uuid](std::int64_t quantity) {
            if (auto cart = controller())
                cart->onUpdateQuantity(uuid, quantity);
        },
        [this] { startDetached(_confirmRemoval()); }, this);
    // Needs the root layout and the stepper, both made above.
    rebuild();
}

std::shared_ptr<InvoiceOrdersController> InvoiceOrderRow::controller() const
{
    return ServiceRegistry::instance().tryFind<InvoiceOrdersController>();
}

void InvoiceOrderRow::setLine(OrderModel line)
{
    // Has to be read before line_ is replaced. When modifiers appear or vanish, the drop-down
    // itself must be made or deleted, which only rebuild does.
    const bool offered = line_.modifiers && !line_.modifiers->empty();
    line_ = std::move(line);
    const bool offers = line_.modifiers && !line_.modifiers->empty();
    // The form stays: only the cells are drawn again, so the stepper and an open drop-down
    // keep their focus and state.
    if (built_ && offered == offers && wantsWide() == wide_)
        fillCells();
    else
        rebuild();
}

// Crossing the width limit changes the form and so needs a new frame. Within the table form the
// fixed column widths are worked out again; the card has none and leaves the resizing to its
// layouts.
void InvoiceOrderRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (wantsWide() != wide_)
        rebuild();
    else if (wide_)
        applyColumnWidths();
}

bool InvoiceOrderRow::wantsWide() const
{
    // A pinned form wins over the width; without one, the row is wide from kWideFrom upwards, that
    // width included.
    return pinnedWide_.value_or(width() >= kWideFrom);
}

void InvoiceOrderRow::pinWide(bool wide)
{
    // An empty pin differs from both true and false, so the first call counts as a change. The
    // frame is still rebuilt only if the form on show is not the pinned one.
    const bool changed = pinnedWide_ != wide;
    pinnedWide_ = wide;
    if (changed && wantsWide() != wide_)
        rebuild();
}

QWidget *InvoiceOrderRow::thumbnail()
{
    return new LineThumbnail(line_.productName, line_.productId, this);
}

// Returns null when the user may edit neither price nor discount. As fillCells asks for the button
// each time, changed permissions show at the next fill.
QToolButton *InvoiceOrderRow::editButton()
{
    const CartLinePermissions rights = CartLinePermissions::current();
    if (!rights.canEditPrice && !rights.canEditDiscount)
        return nullptr;
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("cart_line_edit"));
    button->setToolTip(invoice_view::tr("cart_line_edit_title"));
    button->setAccessibleName(button->toolTip());
    button->setText(QStringLiteral("\u270E"));
    button->setAutoRaise(true);
    button->setMinimumSize(48, 48);
    connect(button, &QToolButton::clicked, this, [this] { startDetached(_editLine()); });
    return button;
}

QToolButton *InvoiceOrderRow::deleteButton()
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("cart_line_delete"));
    button->setToolTip(invoice_view::tr("delete_product"));
    button->setAccessibleName(button->toolTip());
    button->setIcon(glyphIcon(Glyph::clear, &ColorScheme::error));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setMinimumSize(48, 48);
    connect(button, &QToolButton::clicked, this, [this] { startDetached(_confirmRemoval()); });
    return button;
}

namespace {

// Makes an empty holder widget and returns its layout. The form places the holder, reached through
// parentWidget(), once; fillCells can then clear and refill the layout without disturbing the
// columns around it.
QVBoxLayout *cellSlot(QWidget *parent, const QString &name)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(name);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// Replaces the whole frame. The order matters: the kept widgets are moved out, the old frame is
// deleted, the new one is built and sets all four slots, and only then are the cells filled.
void InvoiceOrderRow::rebuild()
{
    auto *root = static_cast<QBoxLayout *>(layout());
    // The stepper and the drop-down live on across forms; everything else is drawn anew.
    stepper_->setParent(this);
    const bool offersModifiers = line_.modifiers && !line_.modifiers->empty();
    if (offersModifiers && !modifiers_) {
        const QString uuid = line_.uuid;
        modifiers_ = DataTableModifierExtension::buildModifiersDropDown(line_, [this, uuid](const QString &id) {
            if (auto cart = controller())
                cart->onSelectModifier(uuid, id);
        });
    } else if (!offersModifiers && modifiers_) {
        delete modifiers_;
    }
    if (modifiers_)
        modifiers_->setParent(this);
    // Deletes the old frame with everything still inside it, which is why the stepper and the
    // drop-down were given to the row first. The slot pointers are stale from here until the new
    // form sets them.
    invoice_view::clearLayout(root);
    // The old columns are gone. The list stays empty in the card form, which makes
    // applyColumnWidths do nothing there.
    columns_.clear();

    wide_ = wantsWide();
    if (wide_)
        buildWide(root);
    else
        buildCompact(root);
    built_ = true;
    fillCells();
}

// Brings the present frame up to date with line_. The stepper and the drop-down take their new
// values in place, while the name, edit, unit price and subtotal cells are deleted and made again.
// It may run only after a form has set the slots.
void InvoiceOrderRow::fillCells()
{
    stepper_->setGivenQuantity(line_.quantity);
    if (modifiers_)
        modifiers_->setInputs(line_.modifiers, line_.selectedModifier);
    // In the table the figures stand at the end side, under the header's titles; in the card they
    // stand at the start, under titles of their own.
    const Qt::Alignment side = wide_ ? Qt::AlignTrailing : Qt::AlignLeading;
    invoice_view::clearLayout(nameSlot_);
    nameSlot_->addWidget(DataTableModifierExtension::buildProductNameCell(line_));
    invoice_view::clearLayout(editSlot_);
    if (QToolButton *edit = editButton())
        editSlot_->addWidget(edit);
    invoice_view::clearLayout(unitSlot_);
    unitSlot_->addWidget(DataTableModifierExtension::buildProductUnitPriceCell(line_, side));
    invoice_view::clearLayout(subtotalSlot_);
    subtotalSlot_->addWidget(DataTableModifierExtension::buildProductLineSubtotalCell(line_, side));
}

void InvoiceOrderRow::applyColumnWidths()
{
    // Only buildWide fills the list, with one widget for each width, so the two can be walked by
    // the same index.
    if (columns_.size() != 7)
        return;
    const auto widths = invoiceOrderColumnWidths(width());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i])
            columns_[i]->setFixedWidth(widths[i]);
    }
}

// Builds the table form. The row leaves no spacing between cells and no margin at the sides,
// because the column widths already add up to the full width; padding goes inside the cells.
void InvoiceOrderRow::buildWide(QBoxLayout *root)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("cart_line_wide"));
    root->addWidget(row);
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 6, 0, 6);
    cells->setSpacing(0);

    auto *nameColumn = new QWidget(row);
    auto *name = new QHBoxLayout(nameColumn);
    name->setContentsMargins(8, 0, 4, 0);
    name->setSpacing(8);
    name->addWidget(thumbnail(), 0, Qt::AlignTop);
    nameSlot_ = cellSlot(nameColumn, QStringLiteral("cart_line_name_slot"));
    name->addWidget(nameSlot_->parentWidget(), 1);
    editSlot_ = cellSlot(nameColumn, QStringLiteral("cart_line_edit_slot"));
    name->addWidget(editSlot_->parentWidget(), 0, Qt::AlignTop);
    cells->addWidget(nameColumn);

    auto *modifierColumn = new QWidget(row);
    modifierColumn->setObjectName(QStringLiteral("cart_line_modifiers_column"));
    auto *modifierLayout = new QHBoxLayout(modifierColumn);
    modifierLayout->setContentsMargins(4, 0, 4, 0);
    if (modifiers_) {
        modifierLayout->addWidget(modifiers_);
        modifiers_->show();
    }
    cells->addWidget(modifierColumn);
    auto *gap = new QWidget(row);
    cells->addWidget(gap);

    // Undoes the limits of the former frame, here the card's maximum of 240, before
    // applyColumnWidths fixes the width at 152.
    stepper_->setMinimumWidth(0);
    stepper_->setMaximumWidth(QWIDGETSIZE_MAX);
    cells->addWidget(stepper_, 0, Qt::AlignVCenter);
    // Changing a widget's parent hides it in Qt, so after a move between frames it has to be shown
    // again.
    stepper_->show();

    unitSlot_ = cellSlot(row, QStringLiteral("cart_line_unit_slot"));
    cells->addWidget(unitSlot_->parentWidget());
    subtotalSlot_ = cellSlot(row, QStringLiteral("cart_line_subtotal_slot"));
    cells->addWidget(subtotalSlot_->parentWidget());
    QToolButton *remove = deleteButton();
    cells->addWidget(remove, 0, Qt::AlignVCenter);
    // Must match the order of invoiceOrderColumnWidths, the gap included, or cells take each
    // other's widths and no longer stand under their titles.
    columns_ = {nameColumn, modifierColumn, gap, stepper_.data(), unitSlot_->parentWidget(),
                subtotalSlot_->parentWidget(), remove};
    applyColumnWidths();
}

// Builds the card form: picture, name and buttons on top, then the drop-down if there is one, the
// stepper, and the two figures side by side with their own titles, as no column header describes
// them here.
void InvoiceOrderRow::buildCompact(QBoxLayout *root)
{
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("cart_line_compact"));
    root->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(thumbnail(), 0, Qt::AlignTop);
    nameSlot_ = cellSlot(card, QStringLiteral("cart_line_name_slot"));
    top->addWidget(nameSlot_->parentWidget(), 1, Qt::AlignTop);
    editSlot_ = cellSlot(card, QStringLiteral("cart_line_edit_slot"));
    top->addWidget(editSlot_->parentWidget(), 0, Qt::AlignTop);
    top->addWidget(deleteButton(), 0, Qt::AlignTop);
    column->addLayout(top);

    if (modifiers_) {
        column->addWidget(modifiers_);
        modifiers_->show();
    }
    // Lifts the fixed width the table form may have left, whose minimum of 152 would otherwise
    // stay in force.
    stepper_->setMinimumWidth(0);
    stepper_->setMaximumWidth(kCompactStepperMax);
    column->addWidget(stepper_, 0, Qt::AlignLeading);
    stepper_->show();

    auto *figures = new QHBoxLayout;
    for (const char *key : {"unit_price", "subtotal"}) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto *title = cellLabel(invoice_view::tr(key), card);
        WidgetStyle::setFont(title, widget_metrics::kBodySmall);
        cell->addWidget(title);
        // The key becomes part of the object name, giving cart_line_unit_price_slot, while the
        // table form calls its slot cart_line_unit_slot. The key also decides below which slot
        // pointer is set.
        QVBoxLayout *slot = cellSlot(card, QStringLiteral("cart_line_%1_slot").arg(QString::fromLatin1(key)));
        cell->addWidget(slot->parentWidget());
        (QString::fromLatin1(key) == QStringLiteral("unit_price") ? unitSlot_ : subtotalSlot_) = slot;
        figures->addLayout(cell, 1);
    }
    column->addLayout(figures);
}

// Opens the edit sheet on the line as the cart holds it now and sends the result back under its
// uuid. Nothing is changed when the permissions, the controller or the line are missing, or when
// the sheet gives no result.
QCoro::Task<> InvoiceOrderRow::_editLine()
{
    QPointer<InvoiceOrderRow> self(this);
    // Asked again at the click, since the permissions may have changed after the button was drawn.
    const CartLinePermissions rights = CartLinePermissions::current();
    if (!rights.canEditPrice && !rights.canEditDiscount)
        co_return;
    const auto cart = controller();
    if (!cart)
        co_return;
    const QString uuid = line_.uuid;
    std::optional<OrderModel> current;
    // Takes a copy, so the sheet does not depend on the cart's list staying unchanged while it is
    // open.
    for (const auto &line : cart->orders())
        if (line.uuid == uuid)
            current = line;
    if (!current)
        co_return;
    const auto edit = co_await showLineEditSheet(window(), *current, rights);
    if (!edit)
        co_return;
    // After the wait only locals are used, the uuid and the shared pointer to the controller, so
    // this step does not read the row, which may have been replaced meanwhile.
    cart->applyLineEdit(uuid, edit->discountType, edit->note, edit->discountAmount, edit->unitPrice,
                        edit->unitPriceIncTax);
}

// Asks before removing the line, for both the delete button and the stepper's removal request. The
// line goes only on an answer of 1 and with a controller at hand.
QCoro::Task<> InvoiceOrderRow::_confirmRemoval()
{
    AlertDialogContent content;
    content.objectName = QStringLiteral("cart_line_delete_dialog");
    content.icon = Glyph::clear;
    content.iconColour = &ColorScheme::error;
    content.title = invoice_view::tr("delete_product");
    content.message = line_.productName;
    DialogAction cancel;
    cancel.text = invoice_view::tr("cancel");
    cancel.objectName = QStringLiteral("cart_line_delete_cancel");
    cancel.result = 0;
    DialogAction confirm;
    confirm.text = invoice_view::tr("delete");
    confirm.objectName = QStringLiteral("cart_line_delete_confirm");
    confirm.kind = DialogAction::Kind::filled;
    confirm.destructive = true;
    confirm.result = 1;
    content.actions = {cancel, confirm};
    // Taken before the wait, so that nothing after it needs the row's members.
    const QString uuid = line_.uuid;
    const auto cart = controller();
    // Dismissing answers Rejected (0), the same as cancel: the line stays.
    const int answer = co_await showAlert(content, window());
    if (answer != 1 || !cart)
        co_return;
    const auto &lines = cart->orders();
    // removeOrder wants a position, and positions can shift while the dialog is open, so it is
    // looked up by uuid only now. If the line has already left the cart, no match is found and
    // nothing is removed. The loop ends with the removal, as the list it walks has then changed.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].uuid == uuid) {
            cart->removeOrder(static_cast<int>(i));
            co_return;
        }
    }
}

} // namespace quillomar
