#pragma once

#include "features/home/home_right_view/product_filter.h"
#include "features/order/order.h"
#include "packages/barcode_scanner/presentation/camera_scanner_sheet.h"
#include "runtime/observable.h"

#include <QCoroTask>

#include <QAbstractScrollArea>
#include <QCache>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QToolButton;

namespace quillomar {

class ClockTimer;
class HomeRightController;

// The height of a catalogue tile for a text scale factor: 260 at normal size, growing with the
// text up to 350 at double size.
double tileExtentFor(double textScale);
// A price as the tile shows it: two decimals, or the stored text when it is no number.
QString productPriceText(const QString &sellPriceIncTax);

// The catalogue's search field. It waits 250 ms after the last change before it searches;
// Enter with a product's code adds the product and empties the search; it hands the focus of
// the field to the barcode scanner as a scan field, so a scanner's burst ends with an empty
// search.
class ProductBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 250;

    ProductBar(std::function<void(const QString &)> onSearch, const QString &initialText, QWidget *parent = nullptr);
    ~ProductBar() override;

    QLineEdit *field() const { return field_; }
    // Empties the field and searches for nothing at once.
    void clearSearchNow();
    // The field's camera action, which no control of the sales screen offers: the field gives
    // up the focus and the camera sheet opens; each code it reads goes to the barcode scanner
    // with its messages off, so a found product is added and the sheet's status line says
    // the rest. Nothing happens without the scanner. Completes when the sheet has closed.
    QCoro::Task<> scanWithCamera(CameraScannerFactory makeCamera = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onChanged();
    void submit();

    std::function<void(const QString &)> onSearch_;
    QLineEdit *field_ = nullptr;
    QToolButton *clear_ = nullptr;
    QLabel *searchMark_ = nullptr;
    std::unique_ptr<ClockTimer> timer_;
    QString pending_;
};

// The search bar with the add-product control: a labelled button from 560 pixels of width on,
// an icon button below.
class ProductSearchSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 560;

    ProductSearchSection(std::function<void(const QString &)> onSearch, const QString &initialText,
                         std::function<void()> onAddProduct, QWidget *parent = nullptr);
    ProductBar *bar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();
    ProductBar *bar_ = nullptr;
    QPushButton *wide_ = nullptr;
    QToolButton *compact_ = nullptr;
};

// The row of category chips and the brand menu; takes no space without facets.
class CategoryBrandFilter : public QWidget {
    Q_OBJECT
public:
    explicit CategoryBrandFilter(QWidget *parent = nullptr);

    void show(const std::vector<CatalogFacet> &categories, const std::vector<CatalogFacet> &brands,
              const std::optional<QString> &categoryId, const std::optional<QString> &brandId);
    std::function<void(std::optional<QString>)> onCategory;
    std::function<void(std::optional<QString>)> onBrand;
    QMenu *brandMenu() const { return menu_; }

private:
    QScrollArea *scroll_ = nullptr;
    QWidget *row_ = nullptr;
    QHBoxLayout *layout_ = nullptr;
    QMenu *menu_ = nullptr;
};

// The grid of product tiles. Only the tiles in view are drawn, and only their products are
// mapped, so a catalogue of any size costs the same per frame.
class ProductGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kInset = 12;
    static constexpr int kGap = 12;
    static constexpr int kMaxTileWidth = 220;

    explicit ProductGrid(QWidget *parent = nullptr);

    // count products; product(i) maps the i-th (called only for tiles in view).
    void setProducts(std::size_t count, std::function<ProductUIModel(std::size_t)> product);
    void setTextScale(double scale);
    double textScale() const { return textScale_; }
    std::size_t count() const { return count_; }
    int columns() const;
    QSize tileSize() const;
    // The tile's rectangle in the viewport (at the current scroll position).
    QRect tileRect(std::size_t index) const;
    // The product of a tile (mapped on demand, kept for the tiles recently drawn).
    const ProductUIModel &productAt(std::size_t index) const;
    // The tile's key: "product-" and the variation id.
    QString tileKey(std::size_t index) const;
    // The indexes of the tiles in view.
    std::pair<std::size_t, std::size_t> visibleRange() const;
    // What assistive technology reads for the tile, a button: "add_to_cart", the name, the
    // price and, when out of stock, "out_of_stock".
    QString accessibleTileText(std::size_t index) const;

    std::function<void(const ProductUIModel &)> onTap;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    void paintTile(QPainter &painter, const QRect &rect, const ProductUIModel &product);
    std::optional<std::size_t> tileAt(const QPoint &position) const;

    std::size_t count_ = 0;
    std::function<ProductUIModel(std::size_t)> product_;
    mutable QCache<std::size_t, ProductUIModel> mapped_{512};
    double textScale_ = 1.0;
    bool loadingInView_ = false;
    // Moves the shimmer of the pictures still loading in view.
    QTimer *shimmer_ = nullptr;
};

// The grid, or its empty state.
class ProductListView : public QWidget {
    Q_OBJECT
public:
    explicit ProductListView(QWidget *parent = nullptr);

    void setProducts(std::size_t count, std::function<ProductUIModel(std::size_t)> product,
                     std::function<void()> onClearFilters);
    ProductGrid *grid() const { return grid_; }

    std::function<void(const ProductUIModel &)> onTap;

private:
    QStackedLayout *stack_ = nullptr;
    ProductGrid *grid_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *hint_ = nullptr;
    QPushButton *clearFilters_ = nullptr;
    std::function<void()> onClearFilters_;
};

// The catalogue panel: search, filters and the grid, over the registered HomeRightController.
class HomeRightView : public QFrame {
    Q_OBJECT
public:
    // The controller is taken from the registry when none is given.
    explicit HomeRightView(std::shared_ptr<HomeRightController> controller = nullptr, QWidget *parent = nullptr);
    ~HomeRightView() override;

    ProductSearchSection *searchSection() const { return search_; }
    CategoryBrandFilter *filterRow() const { return filter_; }
    ProductListView *listView() const { return list_; }
    // Opens the add-product dialog (set by the sales screen; by default the dialog itself).
    std::function<void()> onAddProduct;

private:
    void redraw();

    std::shared_ptr<HomeRightController> controller_;
    ProductSearchSection *search_ = nullptr;
    CategoryBrandFilter *filter_ = nullptr;
    ProductListView *list_ = nullptr;
    std::vector<ObservableSubscription> watches_;
    bool redrawQueued_ = false;
};

} // namespace quillomar
