/*
 * Provides the building blocks of the reports screens: an icon lookup, a wrapping tile grid,
 * key-figure tiles, ranked product tiles and a two-way ranking switch. ReportTileGrid works
 * without a QLayout: heightForWidth adds up the row heights and place repeats the same arithmetic
 * to position the tiles, so the two must agree. ReportKpiGrid fills it with KpiTile objects. The
 * key-figure and product tiles take their data once, in the constructor, and set their text
 * colours in followTheme callbacks. TopProductsToggle reports a click through its callback but
 * leaves its own value as it was.
 */
#include "features/reports/presentation/report_parts.h"

#include "features/home/home_widgets.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

constexpr int kKpiTileHeight = 104;

// A thin rounded bar filled to a share, in a colour role of the theme.
class ShareBar final : public QWidget {
public:
    ShareBar(double share, QColor ColorScheme::*role) : share_(share), role_(role) { setFixedHeight(6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const auto &colors = WidgetStyle::colors();
        painter.setBrush(WidgetStyle::withOpacity(colors.outlineVariant, 0.5));
        painter.drawRoundedRect(rect(), 3, 3);
        // A share of 0.375 on a bar 200 wide fills 75 pixels. A share that rounds to 0 pixels
        // leaves just the track.
        const int filled = int(std::round(width() * share_));
        if (filled <= 0)
            return;
        QRect bar(0, 0, filled, height());
        if (layoutDirection() == Qt::RightToLeft)
            bar.moveRight(width() - 1);
        painter.setBrush(colors.*role_);
        painter.drawRoundedRect(bar, 3, 3);
    }

private:
    double share_;
    QColor ColorScheme::*role_;
};

// The circular badge of a rank.
class RankBadge final : public QWidget {
public:
    explicit RankBadge(int rank) : rank_(rank) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto &colors = WidgetStyle::colors();
        // Ranks 1 to 3 get the primary colour. TopProductTile uses the same limit for its share
        // bar, so change both together.
        const bool podium = rank_ <= 3;
        painter.setPen(Qt::NoPen);
        painter.setBrush(podium ? colors.primary : mixColors(colors.surface, colors.outlineVariant, 0.6));
        painter.drawEllipse(rect());
        painter.setPen(podium ? colors.onPrimary : colors.onSurface);
        painter.setFont(WidgetStyle::font(widget_metrics::kBodySmall, widget_metrics::kBoldWeight));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(rank_));
    }

private:
    int rank_;
};

// The height a tile takes at a width, within its own limits.
int tileHeight(const QWidget *tile, int width)
{
    // A tile of fixed height has equal limits, so the clamp gives that height whatever the tile
    // asks for: a KpiTile comes out at 104.
    const int wanted = tile->hasHeightForWidth() ? tile->heightForWidth(width) : tile->sizeHint().height();
    return std::clamp(wanted, tile->minimumHeight(), tile->maximumHeight());
}

// Text from the data (product names, SKUs) can be Latin on an Arabic screen: it stays at the
// start side of the screen instead of following its own direction.
void alignToStart(QLabel *label)
{
    // Without AlignAbsolute, Qt would mirror left and right once more in a right-to-left widget
    // and send the text to the other side. The direction is read once, when the label is set up.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

} // namespace

Glyph reportIconGlyph(const QString &name)
{
    struct Match {
        const char *word;
        Glyph glyph;
    };
    // Matching is by prefix, so "shopping_bag_outlined" finds "shopping_bag". The first hit wins:
    // a new word that begins with an existing one has to stand before it.
    static const Match matches[] = {
        {"receipt", Glyph::receipt},          {"payments", Glyph::banknotes},   {"savings", Glyph::wallet},
        {"point_of_sale", Glyph::posTerminal}, {"shopping_cart", Glyph::cartPlus}, {"remove_shopping", Glyph::deleteOutline},
        {"shopping_bag", Glyph::cartPlus},   {"inventory", Glyph::storefront}, {"warehouse", Glyph::storefront},
        {"warning", Glyph::warning},          {"request_quote", Glyph::quote},  {"groups", Glyph::selectAll},
        {"assignment_return", Glyph::returnItem}, {"local_shipping", Glyph::sync}, {"percent", Glyph::splitPayment},
        {"trending_up", Glyph::insights},     {"hourglass", Glyph::schedule},   {"sell", Glyph::creditCard},
        {"local_offer", Glyph::creditCard},   {"north_east", Glyph::chevronForward}, {"south_west", Glyph::chevronBack},
    };
    for (const Match &match : matches)
        if (name.startsWith(QLatin1String(match.word)))
            return match.glyph;
    return Glyph::insights;
}

// ---- tile grid

ReportTileGrid::ReportTileGrid(Columns columns, int gap, QWidget *parent)
    : QWidget(parent), columns_(std::move(columns)), gap_(gap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets an enclosing layout ask heightForWidth, since the number of rows depends on the width
    // given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReportTileGrid::addTile(QWidget *tile)
{
    // The grid becomes the tile's parent. setParent hides a widget, hence the show(), and with no
    // QLayout at work place() has to be called by hand. tiles_ holds plain pointers, so a tile
    // must not be deleted while the grid is in use.
    tile->setParent(this);
    tiles_.push_back(tile);
    tile->show();
    updateGeometry();
    place();
}

int ReportTileGrid::tileWidth(int width) const
{
    const int columns = columnsFor(width);
    // At 1000 wide with 4 columns and a gap of 12 this is (1000 - 36) / 4 = 241. The division
    // rounds down, so a few pixels can stay free at the end of a row. The max prevents a negative
    // width in a grid narrower than its gaps.
    return std::max(0, (width - (columns - 1) * gap_) / columns);
}

int ReportTileGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    const int tileW = tileWidth(width);
    int height = 0;
    // Five tiles of 104 in 4 columns with a gap of 12 make two rows: 104, then 104 + 12, so 220.
    // The gap counts from the second row on, and an empty grid is 0 high.
    for (std::size_t start = 0; start < tiles_.size(); start += std::size_t(columns)) {
        int row = 0;
        for (std::size_t i = start; i < std::min(tiles_.size(), start + std::size_t(columns)); ++i) {
            row = std::max(row, tileHeight(tiles_[i], tileW));
        }
        height += row + (start > 0 ? gap_ : 0);
    }
    return height;
}

QSize ReportTileGrid::sizeHint() const
{
    // The grid may still be very narrow before its first layout, so the hint is worked out for a
    // width of at least 320.
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

QSize ReportTileGrid::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(width(), 1))); }

void ReportTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ReportTileGrid::place()
{
    const int width = this->width();
    const int columns = columnsFor(width);
    const int tileW = tileWidth(width);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    for (std::size_t start = 0; start < tiles_.size(); start += std::size_t(columns)) {
        const std::size_t end = std::min(tiles_.size(), start + std::size_t(columns));
        int row = 0;
        // The row's height must be known before its first tile is placed, as the tiles are all
        // stretched to it.
        for (std::size_t i = start; i < end; ++i)
            row = std::max(row, tileHeight(tiles_[i], tileW));
        for (std::size_t i = start; i < end; ++i) {
            const int column = int(i - start);
            const int x = column * (tileW + gap_);
            // Right-to-left mirrors the columns: at 1000 wide with tiles of 241 and a gap of 12,
            // the second column moves from 253 to 1000 - 253 - 241 = 506.
            tiles_[i]->setGeometry(rtl ? width - x - tileW : x, y, tileW, row);
        }
        y += row + gap_;
    }
    // Reserves the space even where the parent ignores height for width. Raising the minimum can
    // resize the grid and run place() again; the comparison stops that, because an unchanged width
    // gives the same height.
    const int height = heightForWidth(width);
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

// ---- key figures

KpiTile::KpiTile(KpiValue value, QWidget *parent) : QFrame(parent), value_(std::move(value))
{
    setObjectName(QStringLiteral("kpi-tile"));
    setFixedHeight(kKpiTileHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *icon = new GlyphView(reportIconGlyph(value_.icon),
                               value_.emphasised ? &ColorScheme::onPrimaryContainer : &ColorScheme::primary, 20);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *label = WidgetStyle::label(value_.label, widget_metrics::kBodySmall, 500);
    label->setObjectName(QStringLiteral("kpi-label"));
    label->setWordWrap(true);
    // The label wraps but is held to about two lines, so it cannot crowd the value out of the
    // fixed tile height.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
    top->addWidget(label, 1);
    column->addLayout(top);
    column->addStretch(1);
    valueSize_ = value_.emphasised ? 26 : 20;
    valueLabel_ = WidgetStyle::label(value_.value, valueSize_, widget_metrics::kBoldWeight);
    valueLabel_->setObjectName(QStringLiteral("kpi-value"));
    valueLabel_->setTextFormat(Qt::PlainText);
    valueLabel_->setMinimumWidth(0);
    // Ignored keeps the text's length out of the layout, so the tile's width is decided from
    // outside and fitValue adapts the font to it.
    valueLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    alignToStart(valueLabel_);
    column->addWidget(valueLabel_);
    setAccessibleName(value_.label);
    setAccessibleDescription(value_.value);
    followTheme(this, [this, label] {
        const auto &colors = WidgetStyle::colors();
        const QColor text = value_.emphasised ? colors.onPrimaryContainer : colors.onSurface;
        // The selector uses the object name set in the constructor, which keeps the background and
        // border off the labels inside. Rename both together.
        setStyleSheet(value_.emphasised
                          ? QStringLiteral("QFrame#kpi-tile { background: %1; border-radius: 16px; }")
                                .arg(WidgetStyle::css(colors.primaryContainer))
                          : QStringLiteral("QFrame#kpi-tile { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                .arg(WidgetStyle::css(mixColors(colors.surface, colors.primary, 0.03)),
                                     WidgetStyle::css(colors.outlineVariant)));
        WidgetStyle::setTextPalette(label, value_.emphasised ? colors.onPrimaryContainer : colors.onSurfaceVariant);
        WidgetStyle::setTextPalette(valueLabel_, text);
    });
}

QSize KpiTile::sizeHint() const { return QSize(200, kKpiTileHeight); }

void KpiTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitValue();
}

void KpiTile::fitValue()
{
    // Scaled down, never cut: the largest size up to the tile's own at which the value fits.
    const int room = std::max(1, contentsRect().width() - 28);
    // Starts from the full size on each resize, so the value grows back when the tile widens. The
    // 28 above is the column's two side margins of 14: a contents width of 200 leaves 172.
    // Shrinking stops at size 9.
    int size = valueSize_;
    QFont font = WidgetStyle::font(size, widget_metrics::kBoldWeight);
    while (size > 9 && QFontMetrics(font).horizontalAdvance(value_.value) > room)
        font = WidgetStyle::font(--size, widget_metrics::kBoldWeight);
    valueLabel_->setFont(font);
}

ReportKpiGrid::ReportKpiGrid(const std::vector<KpiValue> &values, QWidget *parent)
    : ReportTileGrid(&ReportKpiGrid::columnsFor, 12, parent)
{
    setObjectName(QStringLiteral("report-kpi-grid"));
    for (const KpiValue &value : values)
        addTile(new KpiTile(value));
}

// ---- top products

double topProductShare(double metric, double largest)
{
    // Written as a negation so that a NaN largest also gives 0. Otherwise 30 of 120 gives 0.25, a
    // negative metric 0 and one above the largest 1.
    if (!(largest > 0) || !std::isfinite(metric))
        return 0;
    return std::clamp(metric / largest, 0.0, 1.0);
}

TopProductTile::TopProductTile(int rank, const TopProduct &product, bool byRevenue, double share,
                               const ReportFormatter &formatter, QWidget *parent)
    : QFrame(parent), share_(share)
{
    setObjectName(QStringLiteral("top-product-tile"));
    const QString sold = translate(QStringLiteral("reports_sold_count"))
                             .replace(QStringLiteral("@count"), formatter.quantity(product.quantity));
    const QString money = formatter.money(product.revenue);
    // The metric ranked by becomes the main figure. The accessible description further down keeps
    // the order sold, then money, in both cases.
    main_ = byRevenue ? money : sold;
    second_ = byRevenue ? sold : money;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(new RankBadge(rank), 0, Qt::AlignVCenter);
    auto *picture = new ProductImage(product.imageUrl, product.name, product.category, 10);
    picture->setFixedSize(48, 48);
    row->addWidget(picture, 0, Qt::AlignVCenter);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto *name = WidgetStyle::label(product.name, widget_metrics::kBody, widget_metrics::kBoldWeight);
    name->setObjectName(QStringLiteral("top-product-name"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    alignToStart(name);
    middle->addWidget(name);
    QStringList details;
    // Category and SKU may each be missing or empty. With neither, no label is made and
    // detailLabel stays null, which the theme callback checks.
    if (product.category && !product.category->isEmpty())
        details << *product.category;
    if (product.sku && !product.sku->isEmpty())
        details << *product.sku;
    QLabel *detailLabel = nullptr;
    if (!details.isEmpty()) {
        detailLabel = WidgetStyle::label(details.join(QStringLiteral(" · ")), widget_metrics::kBodySmall, 400);
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        alignToStart(detailLabel);
        middle->addWidget(detailLabel);
    }
    middle->addWidget(new ShareBar(share, rank <= 3 ? &ColorScheme::primary : &ColorScheme::secondary));
    row->addLayout(middle, 1);

    auto *figures = new QVBoxLayout;
    figures->setSpacing(2);
    auto *mainLabel = WidgetStyle::label(main_, widget_metrics::kBody, widget_metrics::kBoldWeight);
    mainLabel->setObjectName(QStringLiteral("top-product-main"));
    auto *secondLabel = WidgetStyle::label(second_, widget_metrics::kBodySmall, 400);
    secondLabel->setObjectName(QStringLiteral("top-product-second"));
    for (QLabel *label : {mainLabel, secondLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // At most 140 wide: the figure is drawn smaller rather than cut.
        QFont font = label->font();
        // Each label shrinks on its own, down to 9 pixels. The font must be set in pixels:
        // pixelSize() is -1 for one set in points, and the loop would not run.
        while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(label->text()) > 140)
            font.setPixelSize(font.pixelSize() - 1);
        label->setFont(font);
        label->setMaximumWidth(140);
        figures->addWidget(label);
    }
    row->addLayout(figures);

    // The name goes in last, so a "%1" inside it stays plain text and is not taken for a
    // placeholder.
    setAccessibleName(QStringLiteral("#%1 %2").arg(rank).arg(product.name));
    setAccessibleDescription(sold + QStringLiteral(", ") + money);
    // The labels' colours are their palettes': a style sheet of their own for each of the
    // dashboard's thirty labels was a large part of the work of showing the top products.
    followTheme(this, [detailLabel, secondLabel, mainLabel] {
        const auto &colors = WidgetStyle::colors();
        if (detailLabel)
            WidgetStyle::setTextPalette(detailLabel, colors.onSurfaceVariant);
        WidgetStyle::setTextPalette(secondLabel, colors.onSurfaceVariant);
        WidgetStyle::setTextPalette(mainLabel, colors.onSurface);
    });
}

// value_ is not assigned after construction and the class has no setter, so an owner shows a new
// choice by creating another toggle.
TopProductsToggle::TopProductsToggle(bool byRevenue, std::function<void(bool)> onChange, QWidget *parent)
    : QWidget(parent), value_(byRevenue), onChange_(std::move(onChange))
{
    setObjectName(QStringLiteral("top-products-toggle"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto make = [this, row](bool revenue) {
        auto *button = new QPushButton(translate(revenue ? QStringLiteral("reports_by_revenue")
                                                         : QStringLiteral("reports_by_quantity")));
        button->setObjectName(revenue ? QStringLiteral("top-products-by-revenue")
                                      : QStringLiteral("top-products-by-quantity"));
        button->setCheckable(true);
        button->setMinimumHeight(40);
        button->setIconSize(QSize(18, 18));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, revenue] {
            // Qt has already flipped the clicked button's checked state here, and show() puts it
            // back. setChecked does not emit clicked, so this handler does not run itself again.
            show(value_);  // the segments follow the owner's value, not the click
            if (revenue != value_ && onChange_)
                onChange_(revenue);
        });
        return button;
    };
    quantity_ = make(false);
    revenue_ = make(true);
    // Comes after both buttons exist, because show() reaches them through segment().
    followTheme(this, [this] { show(value_); });
}

// This overload hides QWidget::show() for calls made on a TopProductsToggle; through a QWidget
// pointer the usual show() is still found.
void TopProductsToggle::show(bool byRevenue)
{
    const auto &colors = WidgetStyle::colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (bool revenue : {false, true}) {
        QPushButton *button = segment(revenue);
        const bool selected = revenue == byRevenue;
        button->setChecked(selected);
        button->setIcon(glyphIcon(revenue ? Glyph::banknotes : Glyph::cartPlus,
                                  selected ? &ColorScheme::onSecondaryContainer : &ColorScheme::onSurface));
        // The first segment is rounded on the start side, the second on the end side.
        const bool leftRounded = revenue == rtl;
        // Left to right, rtl is false, so the quantity segment (false) is rounded on the left;
        // right to left, the revenue segment is. The first arg call fills %1 to %3 and the next
        // two fill %4 and %5, both places of each. The radius of 20 is half the minimum height of
        // 40.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 0 14px;"
                           " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px; }")
                .arg(WidgetStyle::css(selected ? colors.secondaryContainer : QColor(Qt::transparent)),
                     WidgetStyle::css(selected ? colors.onSecondaryContainer : colors.onSurface),
                     WidgetStyle::css(colors.outline))
                .arg(leftRounded ? 20 : 0)
                .arg(leftRounded ? 0 : 20));
    }
}

} // namespace quillomar
