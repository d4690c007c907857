#pragma once

#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "widgets/glyph_icons.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace quillomar {

// The glyph standing for a key figure's icon name ("shopping_bag_outlined", ...).
Glyph reportIconGlyph(const QString &iconName);

// Lays its children out as tiles of equal width in rows, the number of columns chosen from
// its own width; rows are as high as their tallest tile. Tiles wrap in the order added.
class ReportTileGrid : public QWidget {
    Q_OBJECT
public:
    // The columns for a width.
    using Columns = std::function<int(int width)>;

    ReportTileGrid(Columns columns, int gap = 12, QWidget *parent = nullptr);

    void addTile(QWidget *tile);
    const std::vector<QWidget *> &tiles() const { return tiles_; }
    int columnsFor(int width) const { return std::max(1, columns_(width)); }
    // (width − (columns − 1) × gap) ÷ columns.
    int tileWidth(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Columns columns_;
    int gap_;
    std::vector<QWidget *> tiles_;
};

// One key figure: the icon and the label (at most two lines), then the value on one line,
// drawn smaller when it would not fit. The emphasised tile is filled and shows a larger value.
class KpiTile : public QFrame {
    Q_OBJECT
public:
    explicit KpiTile(KpiValue value, QWidget *parent = nullptr);
    const KpiValue &value() const { return value_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitValue();

    KpiValue value_;
    QLabel *valueLabel_ = nullptr;
    int valueSize_ = 0;
};

// The key figures in 4 columns from 960 wide, 3 from 600, else 2; 12 apart both ways.
class ReportKpiGrid : public ReportTileGrid {
    Q_OBJECT
public:
    explicit ReportKpiGrid(const std::vector<KpiValue> &values, QWidget *parent = nullptr);
    static int columnsFor(int width) { return width >= 960 ? 4 : width >= 600 ? 3 : 2; }
};

// One ranked product: rank badge, picture, name with category and SKU and a bar filled to
// its share, and at the end the main figure over the second one.
class TopProductTile : public QFrame {
    Q_OBJECT
public:
    TopProductTile(int rank, const TopProduct &product, bool byRevenue, double share,
                   const ReportFormatter &formatter, QWidget *parent = nullptr);
    // The main and the second figure, in order.
    QString mainFigure() const { return main_; }
    QString secondFigure() const { return second_; }
    double share() const { return share_; }

private:
    QString main_;
    QString second_;
    double share_ = 0;
};

// The share of a product's metric in the largest, clamped to 0..1; 0 when the largest is 0 or
// less.
double topProductShare(double metric, double largest);

// The two-segment choice between ranking by quantity (false) and by revenue (true).
class TopProductsToggle : public QWidget {
    Q_OBJECT
public:
    TopProductsToggle(bool byRevenue, std::function<void(bool)> onChange, QWidget *parent = nullptr);
    bool value() const { return value_; }
    QPushButton *segment(bool byRevenue) const { return byRevenue ? revenue_ : quantity_; }

private:
    void show(bool byRevenue);

    bool value_;
    std::function<void(bool)> onChange_;
    QPushButton *quantity_ = nullptr;
    QPushButton *revenue_ = nullptr;
};

} // namespace quillomar
