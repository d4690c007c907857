/*
 * Builds and paints the catalogue panel: a search row, a row of category and brand chips, and a
 * grid whose tiles are painted instead of being widgets. HomeRightView ties these to the
 * controller: searches, filter picks and taps go to it, and a change of its rows, filter or branch
 * comes back as redraw(). redraw() rebuilds the chips and hands the grid a count and a function
 * that maps an index to a product, which the grid calls when it needs a tile and caches. Geometry,
 * hit testing, painting and the accessibility children share visibleRange() and tileRect(), so a
 * layout change belongs there. Typed text reaches the controller through a timer, while an
 * accepted barcode clears the search at once.
 */
#include "features/home/home_right_view/presentation/catalogue_view.h"

#include "features/core/core.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/home_right_view/presentation/product_image.h"
#include "features/home/home_right_view/variation_list_controller.h"
#include "features/form_fields/form_fields.h"
#include "features/keyboard/keyboard.h"
#include "features/products/products.h"
#include "features/products/products_widgets.h"
#include "runtime/detached_task.h"
#include "localization/localization_service.h"
#include "packages/barcode_scanner/barcode_lookup.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "runtime/clock.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/animation_settings.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/backend_value.h"
#include "utils/image_url.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

// Up to two lines of text in the rectangle, the second cut with an ellipsis.
void drawTwoLines(QPainter &painter, const QRectF &rect, const QString &text, Qt::LayoutDirection direction)
{
    // QTextLayout is used just to find where the first line breaks. The two parts are then drawn
    // separately, so the second can be elided by itself.
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();
    // At the start edge of the tile, with the text's own direction for its bidi order.
    const Qt::Alignment align = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // The painter's direction follows the text, not the tile, so a Latin name in a right-to-left
    // panel keeps its word order. AlignAbsolute stops that direction from flipping the chosen
    // side; restore() gives the caller its own direction back.
    painter.save();
    painter.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    QTextLayout layout(text, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // If the layout yields no line, the whole text counts as the first line and the rest is empty.
    qsizetype firstLength = text.size();
    if (first.isValid()) {
        first.setLineWidth(rect.width());
        firstLength = first.textLength();
    }
    layout.endLayout();
    // Trimming drops the space at the break, which would otherwise shift the text off its edge.
    painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), lineHeight), align, text.left(firstLength).trimmed());
    const QString rest = text.mid(firstLength).trimmed();
    if (!rest.isEmpty())
        painter.drawText(QRectF(rect.left(), rect.top() + lineHeight, rect.width(), lineHeight), align,
                         metrics.elidedText(rest, Qt::ElideRight, rect.width()));
    painter.restore();
}

// A product without a quantity counts as 1, so it is in stock here; 0 and negative quantities are
// out of stock.
bool isOutOfStock(const ProductUIModel &product)
{
    return product.quantity.value_or(1) <= 0;
}

// One tile of the grid as assistive technology sees it: a button with its label.
class ProductTileAccessible final : public QAccessibleInterface {
public:
    // The index is the tile's place in the whole grid, not among the tiles in view.
    ProductTileAccessible(ProductGrid *grid, std::size_t index) : grid_(grid), index_(index) {}
    // An assistive tool may hold this object after the grid is gone or has fewer products. The
    // QPointer covers the first case and the count check the second.
    bool isValid() const override { return grid_ && index_ < grid_->count(); }
    // The tile is painted and has no QObject behind it; it is reached through parent() and the
    // grid's child().
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(grid_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? grid_->accessibleTileText(index_) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // tileRect() already takes off the scroll offset, so mapping from the viewport gives the
        // place on screen.
        const QRect tile = grid_->tileRect(index_);
        return QRect(grid_->viewport()->mapToGlobal(tile.topLeft()), tile.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    std::size_t index() const { return index_; }

private:
    QPointer<ProductGrid> grid_;
    std::size_t index_;
};

// The grid lists the tiles in view as its children.
class ProductGridAccessible final : public QAccessibleWidget {
public:
    explicit ProductGridAccessible(ProductGrid *grid) : QAccessibleWidget(grid, QAccessible::List) {}
    ~ProductGridAccessible() override
    {
        // Registering an interface hands it to Qt's accessibility cache, so the tiles are released
        // through their ids and not with delete.
        for (const QAccessible::Id id : std::as_const(tiles_))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override
    {
        // The number of children changes as the grid scrolls, because it counts the tiles in view
        // and not the whole catalogue.
        const auto [first, last] = grid()->visibleRange();
        return int(last - first);
    }
    QAccessibleInterface *child(int index) const override
    {
        const auto [first, last] = grid()->visibleRange();
        if (index < 0 || first + std::size_t(index) >= last)
            return nullptr;
        // Child numbers start at the first tile in view: with tiles 8 to 19 in view, child 2 is
        // tile 10.
        const std::size_t tile = first + std::size_t(index);
        // A tile asked for before gets the same interface back. It holds just an index and reads
        // the grid when asked, so it also fits a new product list.
        if (const auto known = tiles_.constFind(tile); known != tiles_.cend())
            return QAccessible::accessibleInterface(*known);
        auto *created = new ProductTileAccessible(grid(), tile);
        tiles_.insert(tile, QAccessible::registerAccessibleInterface(created));
        return created;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The reverse of child(): with tiles 8 to 19 in view, tile 10 gives 2. A tile scrolled out
        // of view or a foreign interface gives -1.
        const auto *tile = dynamic_cast<const ProductTileAccessible *>(child);
        const auto [first, last] = grid()->visibleRange();
        return tile && tile->index() >= first && tile->index() < last ? int(tile->index() - first) : -1;
    }

private:
    // The cast holds because the constructor accepts nothing but a ProductGrid.
    ProductGrid *grid() const { return static_cast<ProductGrid *>(widget()); }
    // Mutable because child() is const in Qt's interface and yet fills this map, which goes from
    // tile index to registered id.
    mutable QHash<std::size_t, QAccessible::Id> tiles_;
};

// Factory for Qt's accessibility: it gets the class name with its namespace, as the meta-object
// reports it. Returning null for other classes leaves them to Qt's other factories.
QAccessibleInterface *productGridAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("quillomar::ProductGrid"))
        if (auto *grid = qobject_cast<ProductGrid *>(object))
            return new ProductGridAccessible(grid);
    return nullptr;
}

} // namespace

double tileExtentFor(double textScale)
{
    return 260 + 90 * (std::clamp(textScale, 1.0, 2.0) - 1);
}

// Text that can't be read as an amount is shown as it came, so the tile still carries a price
// text.
QString productPriceText(const QString &sellPriceIncTax)
{
    const std::optional<Money> price = storedMoney(QStringView(sellPriceIncTax));
    return price ? price->text(currencyPlaces(), Money::kPlaces, false) : sellPriceIncTax;
}

// ---- ProductBar

ProductBar::ProductBar(std::function<void(const QString &)> onSearch, const QString &initialText, QWidget *parent)
    : QWidget(parent), onSearch_(std::move(onSearch)), timer_(Clock::current().createTimer())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The initial text goes in before textChanged is connected, so building the bar starts no
    // search.
    field_ = new QLineEdit(initialText, this);
    field_->setObjectName(QStringLiteral("product-search"));
    field_->setPlaceholderText(translate(QStringLiteral("product_name_or_sku")));
    field_->setAccessibleName(translate(QStringLiteral("search_products")));
    field_->setToolTip(translate(QStringLiteral("search_products")));
    field_->setMinimumHeight(44);
    // The search mark stands inside the field at its start edge.
    auto *searchMark = new QLabel(field_);
    searchMark->setPixmap(glyphIcon(Glyph::search, &ColorScheme::onSurfaceVariant).pixmap(20, 20));
    // Clicks on the mark fall through to the field, so they place the cursor there.
    searchMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchMark->setObjectName(QStringLiteral("product-search-icon"));
    // Starting margins; the first resize seen by eventFilter() replaces them with margins that
    // also leave room for the clear button.
    field_->setTextMargins(layoutDirection() == Qt::RightToLeft ? 0 : 30, 0, layoutDirection() == Qt::RightToLeft ? 30 : 0, 0);
    field_->installEventFilter(this);
    searchMark_ = searchMark;
    clear_ = new QToolButton(field_);
    clear_->setObjectName(QStringLiteral("clear-search"));
    clear_->setIcon(glyphIcon(Glyph::close, &ColorScheme::onSurfaceVariant));
    clear_->setToolTip(translate(QStringLiteral("clear_search")));
    clear_->setAutoRaise(true);
    // As a child of the field, the button would otherwise inherit its text cursor.
    clear_->setCursor(Qt::ArrowCursor);
    clear_->setVisible(!initialText.isEmpty());
    // This clear goes through textChanged, so the empty search is reported after the delay like
    // typed text. clearSearchNow() is the way without a delay.
    connect(clear_, &QToolButton::clicked, this, [this] {
        field_->clear();
        field_->setFocus();
    });
    layout->addWidget(field_);
    // Reports the text stored by the last change, so several quick changes can end in a single
    // search.
    timer_->onTimeout([this] {
        if (onSearch_)
            onSearch_(pending_);
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        clear_->setVisible(!text.isEmpty());
        onChanged();
    });
    connect(field_, &QLineEdit::returnPressed, this, &ProductBar::submit);
    field_->installEventFilter(this);

    // The scanner service is optional. Where it is registered, it gets the field and a callback
    // that empties the search at once.
    auto &registry = ServiceRegistry::instance();
    if (registry.isRegistered<BarcodeScannerService>())
        registry.find<BarcodeScannerService>()->registerScanField(field_, [this] { clearSearchNow(); });
}

ProductBar::~ProductBar()
{
    // Runs while field_ still exists, since Qt deletes child widgets after this body. The service
    // would otherwise keep a pointer to a deleted field and a callback into this bar.
    auto &registry = ServiceRegistry::instance();
    if (registry.isRegistered<BarcodeScannerService>())
        registry.find<BarcodeScannerService>()->unregisterScanField(field_);
    // The timeout callback captures this, so the timer must not fire once the bar is gone.
    timer_->stop();
}

void ProductBar::onChanged()
{
    // The text is stored with each change and the timer started; the search itself waits for the
    // timeout.
    pending_ = field_->text();
    timer_->start(kDebounceMs);
}

void ProductBar::clearSearchNow()
{
    {
        // With signals blocked, clearing does not reach onChanged() and so starts no timer.
        const QSignalBlocker blocker(field_);
        field_->clear();
    }
    // The handler that hides this button hangs on the blocked textChanged signal, so it is hidden
    // by hand.
    clear_->setVisible(false);
    // A timer still running from earlier typing would report the old text after the clear and
    // bring the search back.
    timer_->stop();
    if (onSearch_)
        onSearch_(QString());
}

// Enter treats the text as a code. Without a scanner service, or when the code matches no product,
// nothing happens here and the search timer started by typing takes its course.
void ProductBar::submit()
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<BarcodeScannerService>())
        return;
    const auto scanner = registry.find<BarcodeScannerService>();
    const QString text = field_->text();
    if (!scanner->productForCode(text))
        return; // the text stays a search
    // The field is emptied only when the scanner accepts the code; otherwise the text stays for
    // correction.
    if (scanner->processBarcode(text))
        clearSearchNow();
}

// A coroutine that ends when the camera sheet closes, or at once without a scanner service. The
// factory is taken by value, so the coroutine frame owns it. The bar itself must outlive the wait,
// because it is passed on after the first check.
QCoro::Task<> ProductBar::scanWithCamera(CameraScannerFactory makeCamera)
{
    if (!ServiceRegistry::instance().isRegistered<BarcodeScannerService>())
        co_return;
    field_->clearFocus();
    co_await showCameraScannerSheet(
        this,
        [](const QString &code) {
            // The service is looked up anew for each code and not held while the sheet is open. If
            // it is gone by then, the sheet gets an empty lookup result.
            auto *scanner = ServiceRegistry::instance().existing<BarcodeScannerService>();
            return scanner ? scanner->handleCode(code, false) : BarcodeLookup{};
        },
        std::move(makeCamera));
}

bool ProductBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
        const bool rtl = field_->layoutDirection() == Qt::RightToLeft;
        // The mark's side gets 30 px and the clear button's side 36 px, so text runs under
        // neither.
        field_->setTextMargins(rtl ? 36 : 30, 0, rtl ? 30 : 36, 0);
        // Both marks are placed by hand because the field has no layout. In a left-to-right field
        // of 300 by 44, the search mark sits at x 12, y 12 and the clear button at x 266, y 8,
        // which leaves 6 px to the edge.
        searchMark_->setGeometry(rtl ? field_->width() - 32 : 12, (field_->height() - 20) / 2, 20, 20);
        clear_->setGeometry(rtl ? 6 : field_->width() - 34, (field_->height() - 28) / 2, 28, 28);
    }
    if (watched == field_ && event->type() == QEvent::MouseButtonPress) {
        // A tap opens the on-screen keyboard, which types into the search at its cursor. It
        // goes when the field leaves the screen (another tab of the narrow layout, say).
        if (const auto keyboard = ServiceRegistry::instance().tryFind<FieldKeyboard>())
            keyboard->attachToNormalKeyboard(field_);
    }
    // The event is passed on and not swallowed, so the field still handles its own resize and
    // click.
    return QWidget::eventFilter(watched, event);
}

// ---- ProductSearchSection

ProductSearchSection::ProductSearchSection(std::function<void(const QString &)> onSearch, const QString &initialText,
                                           std::function<void()> onAddProduct, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    bar_ = new ProductBar(std::move(onSearch), initialText, this);
    layout->addWidget(bar_, 1);
    // Two buttons stand for the same action, a labelled one for wide panels and an icon for narrow
    // ones; placeButtons() picks which is shown.
    wide_ = new QPushButton(glyphIcon(Glyph::addBox, &ColorScheme::onPrimary), translate(QStringLiteral("add_product")), this);
    wide_->setObjectName(QStringLiteral("add-product"));
    wide_->setMinimumHeight(44);
    compact_ = new QToolButton(this);
    compact_->setObjectName(QStringLiteral("add-product-compact"));
    compact_->setIcon(glyphIcon(Glyph::addBox, &ColorScheme::onSecondaryContainer));
    compact_->setToolTip(translate(QStringLiteral("add_product")));
    compact_->setMinimumSize(44, 44);
    compact_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 12px; }")
                                .arg(currentTheme().colors.secondaryContainer.name()));
    layout->addWidget(wide_);
    layout->addWidget(compact_);
    // The handler is copied into both connections, and an empty one makes the click do nothing.
    auto open = [onAddProduct = std::move(onAddProduct)] {
        if (onAddProduct)
            onAddProduct();
    };
    connect(wide_, &QPushButton::clicked, this, open);
    connect(compact_, &QToolButton::clicked, this, open);
    // No resize has happened yet, so the first choice between the buttons is made here.
    placeButtons();
}

void ProductSearchSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ProductSearchSection::placeButtons()
{
    // A width of exactly kWideFrom counts as wide. The two flags are opposites, so one button is
    // meant to show at a time.
    const bool wide = width() >= kWideFrom;
    wide_->setVisible(wide);
    compact_->setVisible(!wide);
}

// ---- CategoryBrandFilter

namespace {

// A filter chip keeps the size of its styled text: the row scrolls rather than squeezing the
// chips until their texts are cut on both sides (or, under the row's scroll bar, at the bottom).
// The style sheet gives chips a small minimum size whenever it polishes them (at start and after
// a theme or language change), so the size is set again after every polish.
class FilterChip : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    bool event(QEvent *event) override
    {
        // The button handles the event first, so the style sheet's sizes are in place before the
        // chip's own size is worked out.
        const bool handled = QToolButton::event(event);
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            // Put off to the next turn of the event loop, after the polish has finished. With the
            // chip as context, the call is dropped if the row is rebuilt and the chip deleted
            // before then.
            QTimer::singleShot(0, this, [this] { keepTextSize(); });
            break;
        default:
            break;
        }
        return handled;
    }

private:
    void keepTextSize()
    {
        // The width is capped at the maximum width, since a larger minimum would push the chip
        // past its limit.
        const QSize whole(std::min(sizeHint().width(), maximumWidth()), sizeHint().height());
        if (minimumSize() != whole)
            setMinimumSize(whole);
    }
};

} // namespace

CategoryBrandFilter::CategoryBrandFilter(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("catalog-filter-row"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The row stretches to the panel's width, but not below the chips' minimum widths; past that
    // point it scrolls sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row_ = new QWidget(scroll_);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(12, 6, 12, 6);
    layout_->setSpacing(8);
    scroll_->setWidget(row_);
    WidgetStyle::fitHeightToContent(scroll_);
    outer->addWidget(scroll_);
    // The menu lives as long as the filter; show() replaces only its entries.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("catalog-brand-menu-list"));
    // Hidden until show() brings at least one category or brand.
    setVisible(false);
}

// Rebuilds the whole row from the given lists instead of updating it. Brands share one chip with a
// menu, while each category gets a chip of its own. With both lists empty the widget hides and
// takes no room.
void CategoryBrandFilter::show(const std::vector<CatalogFacet> &categories, const std::vector<CatalogFacet> &brands,
                               const std::optional<QString> &categoryId, const std::optional<QString> &brandId)
{
    while (QLayoutItem *item = layout_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the row at once; deleted later, since its own click may be running.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the two are released
        // separately. The closing stretch is an item without a widget.
        delete item;
    }
    menu_->clear();
    const bool any = !categories.empty() || !brands.empty();
    setVisible(any);
    if (!any)
        return;

    // Makes a chip and adds it to the row, so the order of calls is the order on screen. Text is
    // cut at 24 px below the chip's maximum width, 156 px for a limit of 180, and the tooltip
    // keeps it whole.
    auto chip = [this](const QString &key, const QString &text, bool selected, int maxWidth) {
        auto *button = new FilterChip(row_);
        button->setObjectName(key);
        button->setProperty("variant", QStringLiteral("chip"));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, maxWidth - 24));
        button->setToolTip(text);
        button->setMaximumWidth(maxWidth);
        button->setMinimumHeight(36);
        layout_->addWidget(button);
        return button;
    };

    if (!brands.empty()) {
        // A chosen id that is not in the list counts as unknown: the chip then shows the
        // all-brands text and is not marked as selected.
        const auto chosen = std::find_if(brands.begin(), brands.end(),
                                         [&](const CatalogFacet &facet) { return brandId && facet.id == *brandId; });
        const bool known = chosen != brands.end();
        auto *menuChip = chip(QStringLiteral("catalog-brand-menu"),
                              known ? chosen->name : translate(QStringLiteral("filter_all_brands")), known, 160 + 48);
        menuChip->setIcon(glyphIcon(Glyph::tag, &ColorScheme::onSurfaceVariant));
        menuChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        menuChip->setToolTip(translate(QStringLiteral("filter_by_brand")));
        // The arrow is added after the name was elided, so shortening a long name does not remove
        // it.
        menuChip->setText(menuChip->text() + QStringLiteral("  \u25BE"));
        // A click opens the menu and must not toggle the chip, so the chosen state shows through
        // the property and the background instead.
        menuChip->setCheckable(false);
        menuChip->setProperty("selected", known);
        if (known)
            menuChip->setStyleSheet(QStringLiteral("QToolButton { background: %1; }").arg(currentTheme().colors.secondaryContainer.name()));
        // brandId is captured by reference, which holds because add runs only during this call.
        // The triggered handler outlives the call and therefore copies the id.
        auto add = [this, &brandId](const QString &key, const QString &name, std::optional<QString> id) {
            QAction *action = menu_->addAction(menu_->fontMetrics().elidedText(name, Qt::ElideRight, 260));
            action->setObjectName(key);
            action->setCheckable(true);
            // The entry without an id stands for all brands and is checked when no brand is
            // chosen.
            action->setChecked(id ? (brandId && *brandId == *id) : !brandId);
            connect(action, &QAction::triggered, this, [this, id] {
                if (onBrand)
                    onBrand(id);
            });
        };
        add(QStringLiteral("catalog-brand-all"), translate(QStringLiteral("filter_all_brands")), std::nullopt);
        for (const auto &facet : brands)
            add(QStringLiteral("catalog-brand-") + facet.id, facet.name, facet.id);
        // The chip can be captured as a plain pointer, since the connection ends when the chip,
        // its sender, is deleted.
        connect(menuChip, &QToolButton::clicked, this, [this, menuChip] {
            if (menu_->isVisible()) {
                menu_->hide();
                return;
            }
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // The menu hangs from the chip's start corner, which is the bottom right in
            // right-to-left. popup() returns at once, without a nested event loop.
            menu_->popup(menuChip->mapToGlobal(rtl ? menuChip->rect().bottomRight() : menuChip->rect().bottomLeft()));
        });
        // The divider is needed only when category chips follow the brand chip.
        if (!categories.empty()) {
            auto *divider = new QFrame(row_);
            divider->setFrameShape(QFrame::VLine);
            divider->setObjectName(QStringLiteral("catalog-filter-divider"));
            layout_->addWidget(divider);
        }
    }
    if (!categories.empty()) {
        auto *all = chip(QStringLiteral("catalog-category-all"), translate(QStringLiteral("filter_all_categories")),
                         !categoryId, 220);
        connect(all, &QToolButton::clicked, this, [this] {
            if (onCategory)
                onCategory(std::nullopt);
        });
        for (const auto &facet : categories) {
            const bool selected = categoryId && *categoryId == facet.id;
            auto *button = chip(QStringLiteral("catalog-category-") + facet.id, facet.name, selected, 180);
            // A second click on the chosen category clears it by passing no id. The chip keeps the
            // state it had when built, so the row has to be shown again after a selection change
            // for the next click to be right.
            connect(button, &QToolButton::clicked, this, [this, id = facet.id, selected] {
                if (onCategory)
                    onCategory(selected ? std::nullopt : std::optional<QString>(id));
            });
        }
    }
    // The stretch takes the spare width, keeping the chips together at the start edge.
    layout_->addStretch(1);
}

// ---- ProductGrid

ProductGrid::ProductGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    // A static initialiser runs once however many grids are built, so the factory is installed a
    // single time.
    static const bool accessibleTiles = [] {
        QAccessible::installFactory(&productGridAccessible);
        return true;
    }();
    Q_UNUSED(accessibleTiles);
    setObjectName(QStringLiteral("product-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(false);
    // When the shared loader reports a change, the repaint asks it again for the pictures in view.
    // The viewport is the context, so the connection ends with it.
    connect(&ProductImageLoader::shared(), &ProductImageLoader::changed, viewport(), [this] { viewport()->update(); });
    shimmer_ = new QTimer(this);
    // About 20 repaints a second; paintEvent() starts and stops the timer.
    shimmer_->setInterval(50);
    connect(shimmer_, &QTimer::timeout, viewport(), [this] { viewport()->update(); });
}

// Takes a count and a mapping function instead of a list, so products are mapped when a tile is
// needed. The function must work for indexes below count until the next call here.
void ProductGrid::setProducts(std::size_t count, std::function<ProductUIModel(std::size_t)> product)
{
    count_ = count;
    product_ = std::move(product);
    // Cached products are keyed by index, and an index may now mean another product.
    mapped_.clear();
    relayout();
    viewport()->update();
}

void ProductGrid::setTextScale(double scale)
{
    // The cache stays, since the scale changes the tile size and not the products.
    textScale_ = scale;
    relayout();
    viewport()->update();
}

// Rounding up prefers one more, narrower column to stretched tiles. If kMaxTileWidth + kGap were
// 200, a room of 900 px would give 4.5 and so 5 columns. The result is at least 1, so callers can
// divide by it.
int ProductGrid::columns() const
{
    const double available = std::max(1, viewport()->width() - 2 * kInset);
    return std::max(1, int(std::ceil(available / double(kMaxTileWidth + kGap))));
}

QSize ProductGrid::tileSize() const
{
    const int cols = columns();
    const int available = std::max(1, viewport()->width() - 2 * kInset);
    // The gaps are taken off before the width is shared out, and whole-number division leaves a
    // few pixels over. With 900 px, 5 columns and a gap of 12, a tile is 170 wide and 2 px remain.
    // The height depends on the text scale alone.
    return QSize(std::max(1, (available - kGap * (cols - 1)) / cols), int(std::lround(tileExtentFor(textScale_))));
}

// The place of a tile in the viewport, with scrolling taken off, so a tile scrolled past the top
// has a negative y. With 4 columns, index 6 is row 1, column 2, which right-to-left mirrors to
// column 1.
QRect ProductGrid::tileRect(std::size_t index) const
{
    const int cols = columns();
    const QSize tile = tileSize();
    const int row = int(index / std::size_t(cols));
    int column = int(index % std::size_t(cols));
    if (layoutDirection() == Qt::RightToLeft)
        column = cols - 1 - column;
    const int x = kInset + column * (tile.width() + kGap);
    const int y = kInset + row * (tile.height() + kGap) - verticalScrollBar()->value();
    return QRect(QPoint(x, y), tile);
}

// Must run whenever the count, the viewport size or the text scale changes, since the scroll range
// is derived from all three.
void ProductGrid::relayout()
{
    const int cols = columns();
    // Rounds up so that a part-filled last row counts: 10 products in 4 columns make 3 rows.
    const int rows = int((count_ + std::size_t(cols) - 1) / std::size_t(cols));
    const int height = rows == 0 ? 0 : 2 * kInset + rows * tileSize().height() + (rows - 1) * kGap;
    // Setting the range also pulls the scroll position back inside it, so a shorter list does not
    // leave the view below its end.
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(tileSize().height() / 4);
}

void ProductGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A vertical scroll bar that appears or goes can change the viewport's width and with it the
    // columns, which leads back here.
    relayout();
}

void ProductGrid::scrollContentsBy(int, int)
{
    // Nothing is shifted on a scroll; tiles take their places from the scroll bar at paint time,
    // so a repaint is enough.
    viewport()->update();
}

// The tiles in view as a half-open range, made of whole rows and cut at count_. With a row height
// of 272, a top of 600, a view of 500 and 4 columns, rows 2 to 4 are in view, which gives 8 up to
// but not including 20.
std::pair<std::size_t, std::size_t> ProductGrid::visibleRange() const
{
    if (count_ == 0)
        return {0, 0};
    const int cols = columns();
    const int rowHeight = tileSize().height() + kGap;
    // The space above the first row belongs to no row, so it is taken off before dividing.
    const int top = std::max(0, verticalScrollBar()->value() - kInset);
    const int firstRow = top / rowHeight;
    const int lastRow = (top + viewport()->height()) / rowHeight;
    const std::size_t first = std::min(count_, std::size_t(firstRow) * std::size_t(cols));
    const std::size_t last = std::min(count_, std::size_t(lastRow + 1) * std::size_t(cols));
    return {first, last};
}

// Maps a product on first use and then serves it from the cache. The cache owns the object, so the
// reference holds only until setProducts() clears the cache or a later insert drops the entry;
// copy the product to keep it. The index must be below the count.
const ProductUIModel &ProductGrid::productAt(std::size_t index) const
{
    if (const ProductUIModel *cached = mapped_.object(index))
        return *cached;
    auto *mapped = new ProductUIModel(product_(index));
    mapped_.insert(index, mapped);
    return *mapped;
}

QString ProductGrid::accessibleTileText(std::size_t index) const
{
    // The spoken label carries what the painted tile shows a sighted user: the action, the name,
    // the price and, where it applies, the missing stock.
    const ProductUIModel &product = productAt(index);
    QString text = translate(QStringLiteral("add_to_cart")) + QStringLiteral(": ") + product.name + QStringLiteral(", ")
        + productPriceText(product.sellPriceIncTax);
    if (isOutOfStock(product))
        text += QStringLiteral(", ") + translate(QStringLiteral("out_of_stock"));
    return text;
}

QString ProductGrid::tileKey(std::size_t index) const
{
    return QStringLiteral("product-") + productAt(index).variationId;
}

// Tests the same rectangles that are painted, so scrolling and mirroring need no extra care. A
// point in a gap between tiles gives no index, and searching just the tiles in view keeps this
// short.
std::optional<std::size_t> ProductGrid::tileAt(const QPoint &position) const
{
    const auto [first, last] = visibleRange();
    for (std::size_t i = first; i < last; ++i) {
        if (tileRect(i).contains(position))
            return i;
    }
    return std::nullopt;
}

void ProductGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The tile under the pointer at release decides, and a release in a gap does nothing.
        if (const auto index = tileAt(event->position().toPoint()); index && onTap)
            onTap(productAt(*index));
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ProductGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Cleared before the tiles are painted, because paintTile() sets it again for a picture that
    // is loading or fading in.
    loadingInView_ = false;
    const auto [first, last] = visibleRange();
    for (std::size_t i = first; i < last; ++i)
        paintTile(painter, tileRect(i), productAt(i));
    // The shimmer runs while a picture in view loads, and stands still when motion is reduced.
    if (loadingInView_ && !AnimationSettings::disabled())
        shimmer_->start();
    else
        shimmer_->stop();
}

void ProductGrid::paintTile(QPainter &painter, const QRect &rect, const ProductUIModel &product)
{
    const ColorScheme &c = currentTheme().colors;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool outOfStock = isOutOfStock(product);
    // The same clamp as in tileExtentFor(), so the fonts and the tile height grow together.
    const double s = std::clamp(textScale_, 1.0, 2.0);
    painter.save();
    QPainterPath card;
    // Half a pixel inwards, so the one-pixel border fills whole pixels instead of blurring over
    // two.
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawPath(card);

    QFont nameFont = font();
    nameFont.setPixelSize(int(std::lround(14 * s)));
    nameFont.setWeight(QFont::DemiBold);
    QFont smallFont = font();
    smallFont.setPixelSize(int(std::lround(12 * s)));
    QFont priceFont = font();
    priceFont.setPixelSize(int(std::lround(15 * s)));
    priceFont.setWeight(QFont::Black);
    // Room for two name lines at 1.25 times the font size: 35 px at scale 1. It is reserved for
    // short names too, so the rows below line up across tiles.
    const double nameBox = 2 * 1.25 * 14 * s;
    const double skuLine = QFontMetricsF(smallFont).height();
    const double priceRow = std::max(24.0 * s, QFontMetricsF(priceFont).height());
    const double pad = 10;
    // The height kept for the text below the picture. At scale 1, with a code line of 15 and a
    // price row of 24, it is 104, so a 260 px tile leaves 150 for the picture. The steps of y
    // further down use the same parts and must change together with this sum.
    const double lower = pad + nameBox + 4 + skuLine + 6 + priceRow + pad;
    // The picture gives way first when the text needs more room, but keeps at least 20 px.
    const QRectF image(rect.left() + 6, rect.top() + 6, rect.width() - 12, std::max(20.0, rect.height() - lower - 6));

    // The picture, its shimmer, or the lettered tile.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(image, 12, 12);
    painter.setClipPath(clip);
    // Dims only the picture of an out-of-stock product; the restore below brings full opacity back
    // for the texts.
    painter.setOpacity(outOfStock ? 0.6 : 1.0);
    const auto url = ImageUrl::usable(product.imageUrl);
    // Products of one category share a seed for the fallback drawing; without a category the
    // product id is used.
    const QString seed = product.categoryId.value_or(product.productId);
    // Stays false without a usable address, and for loader states other than loaded and loading;
    // the lettered tile is then painted.
    bool drawn = false;
    if (url) {
        auto &loader = ProductImageLoader::shared();
        // The same decode width has to go into request(), image() and fadeIn(), so that all three
        // ask about the same picture.
        const int width = ProductImageLoader::decodeWidthFor(image.width(), devicePixelRatioF());
        const auto state = loader.request(*url, width);
        if (state == ProductImageLoader::State::loaded) {
            const QImage picture = loader.image(*url, width);
            // Scales the picture to cover the area and lets the clip cut the overhang. A 400 by
            // 300 picture in a 150 by 150 area becomes 200 by 150, with 25 px cut on each side.
            const QSizeF scaled = QSizeF(picture.size()).scaled(image.size(), Qt::KeepAspectRatioByExpanding);
            const double fade = AnimationSettings::disabled() ? 1.0 : loader.fadeIn(*url, width);
            if (fade < 1) {
                // The first frame fades in over the shimmer.
                paintProductImageSkeleton(painter, image, c.outlineVariant.lighter(130), palette().color(QPalette::Base), 0.5, rtl);
                // A picture still fading in also needs repaints, so it keeps the shimmer timer
                // running until the fade is done.
                loadingInView_ = true;
            }
            // Multiplied and not set, so an out-of-stock picture stays dimmed while it fades: 0.6
            // at half fade gives 0.3.
            painter.setOpacity(painter.opacity() * fade);
            painter.drawImage(QRectF(image.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), picture);
            drawn = true;
        } else if (state == ProductImageLoader::State::loading) {
            // The shimmer's place in a 1400 ms cycle, so 2100 ms elapsed gives 0.5. It comes from
            // one clock and not from a per-tile start, so the loading tiles move in step.
            const double phase = double(Clock::system().elapsedMs() % 1400) / 1400.0;
            paintProductImageSkeleton(painter, image, c.outlineVariant.lighter(130), palette().color(QPalette::Base),
                                      AnimationSettings::disabled() ? 0.5 : phase, rtl);
            loadingInView_ = true;
            drawn = true;
        }
    }
    if (!drawn)
        ProductImageFallback::paint(painter, image, product.name, seed, currentTheme().isDark(), rtl);
    painter.restore();

    // The stock chip over the picture's top start corner.
    if (product.quantity) {
        // The chip appears only for products that carry a quantity, and at 0 or below it shows the
        // out-of-stock text instead of the number.
        const QString text = outOfStock ? translate(QStringLiteral("out_of_stock"))
                                        : translate(QStringLiteral("stock")) + QStringLiteral(": ") + QString::number(*product.quantity);
        painter.setFont(smallFont);
        const QFontMetricsF metrics(smallFont);
        // The text plus 8 px on either side, capped so that the chip stays 8 px inside the
        // picture's edges; longer text is elided below.
        const double width = std::min(image.width() - 16, metrics.horizontalAdvance(text) + 16);
        const QRectF chip(rtl ? image.right() - 8 - width : image.left() + 8, image.top() + 8, width, metrics.height() + 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(outOfStock ? c.error.lighter(170) : c.secondaryContainer);
        painter.drawRoundedRect(chip, 8, 8);
        painter.setPen(outOfStock ? c.error.darker(140) : c.onSecondaryContainer);
        painter.drawText(chip.adjusted(8, 0, -8, 0), Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, chip.width() - 16));
    }

    // Name, variation code, price and the add or blocked sign.
    const Qt::Alignment start = Qt::AlignLeft; // mirrored by the painter in right-to-left
    // From here y walks down the tile by the same heights and gaps that were summed in lower.
    double y = image.bottom() + pad;
    const QRectF textRect(rect.left() + pad, y, rect.width() - 2 * pad, nameBox);
    painter.setFont(nameFont);
    painter.setPen(c.onSurface);
    drawTwoLines(painter, textRect, product.name, rtl ? Qt::RightToLeft : Qt::LeftToRight);
    y += nameBox + 4;
    painter.setFont(smallFont);
    painter.setPen(c.onSurfaceVariant);
    painter.drawText(QRectF(textRect.left(), y, textRect.width(), skuLine), start | Qt::AlignVCenter,
                     QFontMetricsF(smallFont).elidedText(product.sku, Qt::ElideRight, textRect.width()));
    y += skuLine + 6;
    const double iconSize = 22 * s;
    // The painter mirrors text alignment but not rectangles, so the sign and the price swap sides
    // by hand in right-to-left.
    const QRectF iconRect(rtl ? textRect.left() : textRect.right() - iconSize, y + (priceRow - iconSize) / 2, iconSize, iconSize);
    paintGlyph(painter, iconRect, outOfStock ? Glyph::block : Glyph::addCircle, c.primary);
    const QRectF priceRect(rtl ? textRect.left() + iconSize + 6 : textRect.left(), y, textRect.width() - iconSize - 6, priceRow);
    // The whole price, in a smaller font on a narrow tile: an amount is never cut.
    const QString price = productPriceText(product.sellPriceIncTax);
    painter.setFont(fittingAmountFont(priceFont, price, priceRect.width()));
    painter.setPen(c.onSurface);
    painter.drawText(priceRect, start | Qt::AlignVCenter, price);
    painter.restore();
}

// ---- ProductListView

ProductListView::ProductListView(QWidget *parent) : QWidget(parent)
{
    // The order of the pages matters: setProducts() selects the grid as 0 and the empty page as 1.
    stack_ = new QStackedLayout(this);
    grid_ = new ProductGrid(this);
    // The handler is read at the time of the tap, so the owner may set or replace onTap after
    // construction.
    grid_->onTap = [this](const ProductUIModel &product) {
        if (onTap)
            onTap(product);
    };
    stack_->addWidget(grid_);

    auto *empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("catalog-empty"));
    auto *layout = new QVBoxLayout(empty);
    layout->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(glyphIcon(Glyph::inventory, &ColorScheme::onSurfaceVariant).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    title_ = new QLabel(empty);
    title_->setObjectName(QStringLiteral("catalog-empty-title"));
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title_->setFont(bold);
    layout->addWidget(title_);
    hint_ = new QLabel(empty);
    hint_->setObjectName(QStringLiteral("catalog-empty-hint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    layout->addWidget(hint_);
    clearFilters_ = new QPushButton(glyphIcon(Glyph::filterOff, &ColorScheme::primary),
                                    translate(QStringLiteral("clear_filters")), empty);
    clearFilters_->setObjectName(QStringLiteral("catalog-clear-filters"));
    clearFilters_->setProperty("variant", QStringLiteral("outlined"));
    clearFilters_->setMinimumSize(48, 48);
    connect(clearFilters_, &QPushButton::clicked, this, [this] {
        if (onClearFilters_)
            onClearFilters_();
    });
    layout->addWidget(clearFilters_, 0, Qt::AlignCenter);
    layout->addStretch(1);
    stack_->addWidget(empty);
}

void ProductListView::setProducts(std::size_t count, std::function<ProductUIModel(std::size_t)> product,
                                  std::function<void()> onClearFilters)
{
    // An empty function means that no category or brand filter is on, so it also decides which
    // empty page is shown.
    onClearFilters_ = std::move(onClearFilters);
    // The grid is updated for a count of 0 as well, so it lets go of the previous products and
    // mapping function.
    grid_->setProducts(count, std::move(product));
    if (count > 0) {
        stack_->setCurrentIndex(0);
        return;
    }
    // With a filter on, the empty page says so and offers to clear it; otherwise it suggests
    // searching or adding a product.
    const bool filtered = static_cast<bool>(onClearFilters_);
    title_->setText(translate(filtered ? QStringLiteral("no_products_in_filter") : QStringLiteral("no_products_found")));
    hint_->setText(translate(filtered ? QStringLiteral("no_products_in_filter_hint") : QStringLiteral("search_or_add_product")));
    clearFilters_->setVisible(filtered);
    stack_->setCurrentIndex(1);
}

// ---- HomeRightView

HomeRightView::HomeRightView(std::shared_ptr<HomeRightController> controller, QWidget *parent)
    : QFrame(parent),
      controller_(controller ? std::move(controller) : ServiceRegistry::instance().find<HomeRightController>())
{
    setObjectName(QStringLiteral("home-right-view"));
    setProperty("variant", QStringLiteral("card"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(4);
    // The handlers below use this plain pointer, which holds because controller_ shares ownership
    // of the controller for the life of the view.
    HomeRightController *catalogue = controller_.get();
    // The search row starts with the controller's current query, so a rebuilt view shows the
    // search still in force. onAddProduct is read at click time, which is why it can be assigned
    // further down.
    search_ = new ProductSearchSection([catalogue](const QString &text) { catalogue->onProductSearch(text); },
                                       catalogue->searchQuery(), [this] {
                                           if (onAddProduct)
                                               onAddProduct();
                                       },
                                       this);
    auto *searchBox = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->addWidget(search_);
    layout->addWidget(searchBox);
    filter_ = new CategoryBrandFilter(this);
    filter_->onCategory = [catalogue](std::optional<QString> id) { catalogue->onCategorySelected(std::move(id)); };
    filter_->onBrand = [catalogue](std::optional<QString> id) { catalogue->onBrandSelected(std::move(id)); };
    layout->addWidget(filter_);
    list_ = new ProductListView(this);
    list_->onTap = [catalogue](const ProductUIModel &product) { catalogue->onAddProduct(product); };
    // The default action, which an owner can replace. It opens the dialog only where its
    // controller is registered, and the detached task lets the click return without waiting for
    // the dialog to close.
    onAddProduct = [this] {
        if (ServiceRegistry::instance().isRegistered<AddProductController>())
            startDetached(AddProductDialog::open(window()));
    };
    layout->addWidget(list_, 1);

    auto &rows = catalogue->variationListController();
    // Rows, filter and branch each affect which products are shown, so a change in one of them
    // redraws the whole panel.
    watches_.push_back(rows.variationRows.subscribe([this](const auto &) { redraw(); }));
    watches_.push_back(rows.filter.subscribe([this](const auto &) { redraw(); }));
    watches_.push_back(catalogue->locationId.subscribe([this](const auto &) { redraw(); }));
    // The first fill is done directly and does not depend on one of the observables changing.
    redraw();
}

HomeRightView::~HomeRightView() = default;

void HomeRightView::redraw()
{
    HomeRightController *catalogue = controller_.get();
    // The chips are rebuilt from the controller's present selection, which keeps their marked
    // state and second-click behaviour in step with the filter.
    filter_->show(catalogue->categories(), catalogue->brands(), catalogue->selectedCategoryId(),
                  catalogue->selectedBrandId());
    // The positions are copied: the grid maps its tiles from them until the next redraw.
    const auto positions = std::make_shared<const std::vector<std::uint32_t>>(catalogue->productPositions());
    // The grid's index goes through the copied list to a row position: with positions 3, 8 and 12,
    // tile 1 shows row 8. The shared pointer lets copies of the function use one list. A search
    // without hits but with no category or brand chosen passes no clear function, so the empty
    // page shows no clear button.
    list_->setProducts(
        positions->size(), [catalogue, positions](std::size_t i) { return catalogue->productAt((*positions)[i]); },
        catalogue->hasCategoryOrBrandFilter() ? std::function<void()>([catalogue] { catalogue->clearCategoryAndBrand(); })
                                              : std::function<void()>());
}

} // namespace quillomar
