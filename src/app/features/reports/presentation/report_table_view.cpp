/*
 * Draws a report's table in two forms: a header with rows in fixed column widths, or one card per
 * row with a sort menu. The widgets take their content in their constructors and have no setters
 * for it, so a changed sort or row needs new widgets. A click on a header cell or menu entry works
 * out the wanted sort and passes it to the handler; nothing here reorders rows. Header and rows
 * get their cell widths from the same rounding function, which keeps the columns aligned. Text
 * cells are ReportText children, while backgrounds, stripes and outlines are painted by the parent
 * from the theme colours current at that moment.
 */
#include "features/reports/presentation/report_table_view.h"

#include "features/reports/domain/report_formatter.h"
#include "features/reports/presentation/report_text.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

namespace quillomar {

namespace {

constexpr int kCellPadH = 12;
constexpr int kCellPadV = 10;
constexpr int kTableRadius = 12;

// Walks clockwise from the top left. A side that is not rounded gets radius 0, so its lines run
// right into the corner and the curve is skipped; a rounded corner is a quadratic curve with the
// corner itself as its control point.
QPainterPath roundedPath(const QRectF &r, bool topRounded, bool bottomRounded, double radius)
{
    QPainterPath path;
    const double tr = topRounded ? radius : 0;
    const double br = bottomRounded ? radius : 0;
    path.moveTo(r.left() + tr, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + tr));
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + br, r.bottom());
    if (br > 0)
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - br));
    path.lineTo(r.left(), r.top() + tr);
    if (tr > 0)
        path.quadTo(r.topLeft(), QPointF(r.left() + tr, r.top()));
    path.closeSubpath();
    return path;
}

// Leading and trailing are logical sides, which ReportText turns into left or right when it
// paints, so numbers sit at the far end in either layout direction. Top alignment keeps the first
// lines of neighbouring cells level when one of them wraps.
Qt::Alignment cellAlignment(const ReportColumn &column)
{
    return (isNumericReportValue(column.type) ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignTop;
}

// The text of a cell in the table or on a card, in the error colour when negative.
ReportText *cellView(const ReportRow &row, const ReportColumn &column, const ReportFormatter &formatter,
                     int pixelSize, int weight, int maxLines, QWidget *parent)
{
    auto *text = new ReportText(cellText(row, column, formatter), pixelSize, weight, maxLines,
                                cellAlignment(column), parent);
    text->setObjectName(QStringLiteral("report-cell-") + column.key);
    // The colour is read inside the callback, not captured, so that each run of it takes the
    // scheme then in force.
    if (isNegativeCell(row, column))
        followTheme(text, [text] { text->setColour(WidgetStyle::colors().error); });
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------

StockLevelBadge::StockLevelBadge(StockLevel level, QWidget *parent) : QWidget(parent), level_(level)
{
    setFont(WidgetStyle::font(widget_metrics::kBodySmall, 600));
    // An ok badge is collapsed to nothing and hidden, and gets neither an object name nor an
    // accessible name. The size hints and paintEvent repeat the test so that it claims no space
    // and draws nothing.
    if (level_ == StockLevel::ok) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    setObjectName(level_ == StockLevel::out ? QStringLiteral("stock-level-out") : QStringLiteral("stock-level-low"));
    setAccessibleName(text());
    // Maximum makes the hinted width an upper limit: the badge may be squeezed towards its minimum
    // width, and paintEvent then elides the text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString StockLevelBadge::text() const
{
    switch (level_) {
    case StockLevel::ok: return {};
    case StockLevel::low: return translate(QStringLiteral("reports_low_stock"));
    case StockLevel::out: return translate(QStringLiteral("reports_out_of_stock"));
    }
    return {};
}

QSize StockLevelBadge::sizeHint() const
{
    if (level_ == StockLevel::ok)
        return {0, 0};
    const QFontMetricsF metrics(font());
    // Padding 8, icon 14, gap 4, the text, padding 8: a text 60.2 wide gives 94.2, rounded up to
    // 95. paintEvent uses the same numbers, so a change to one must be made in the other.
    return {int(std::ceil(8 + 14 + 4 + metrics.horizontalAdvance(text()) + 8)), int(std::ceil(metrics.lineSpacing())) + 6};
}

QSize StockLevelBadge::minimumSizeHint() const
{
    return level_ == StockLevel::ok ? QSize(0, 0) : QSize(40, sizeHint().height());
}

void StockLevelBadge::paintEvent(QPaintEvent *)
{
    if (level_ == StockLevel::ok)
        return;
    const WidgetColors &c = WidgetStyle::colors();
    const QColor background = level_ == StockLevel::out ? mixColors(c.surface, c.error, 0.14) : c.tertiaryContainer;
    const QColor foreground = level_ == StockLevel::out ? c.error : c.onTertiaryContainer;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double iconSide = 14;
    // Positions are mirrored by hand for right-to-left. In a badge 100 wide the icon starts at 8
    // and the text runs from 26 to 92; mirrored, the icon starts at 78 and the text runs from 8 to
    // 74.
    const QRectF iconRect(rtl ? width() - 8 - iconSide : 8, (height() - iconSide) / 2, iconSide, iconSide);
    paintGlyph(painter, iconRect, level_ == StockLevel::out ? Glyph::cartRemove : Glyph::warning, foreground, rtl);
    const QRectF textRect = rtl ? QRectF(8, 0, width() - 8 - iconSide - 4 - 8, height())
                                : QRectF(8 + iconSide + 4, 0, width() - 8 - iconSide - 4 - 8, height());
    painter.setPen(foreground);
    painter.setFont(font());
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// ---------------------------------------------------------------------------------------------

ReportHeaderCell::ReportHeaderCell(const ReportColumn &column, int width, std::optional<bool> sortedAscending,
                                   QWidget *parent)
    : QAbstractButton(parent), label_(translate(column.label)), numeric_(isNumericReportValue(column.type)),
      sorted_(sortedAscending)
{
    setObjectName(QStringLiteral("report-header-") + column.key);
    setText(label_);
    setAccessibleName(label_);
    setToolTip(label_);
    setCursor(Qt::PointingHandCursor);
    // The width is fixed first because sizeHint reads width() to find how high the wrapped label
    // must be.
    setFixedWidth(width);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kCellPadH, kCellPadV, kCellPadH, kCellPadV);
    layout->setSpacing(4);
    auto *text = new ReportText(label_, widget_metrics::kBody, widget_metrics::kBoldWeight, 2,
                                Qt::AlignLeading | Qt::AlignVCenter, this);
    text->setObjectName(QStringLiteral("report-header-label"));
    // Label and icon let mouse events through, so a press on either of them reaches the button.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty optional means the table is not sorted by this column, which is different from a
    // contained false, meaning sorted descending. Hence the test for a value before the
    // dereference.
    const Glyph glyph = !sorted_ ? Glyph::unfoldMore : (*sorted_ ? Glyph::arrowUpward : Glyph::arrowDownward);
    auto *icon = new GlyphView(glyph, sorted_ ? GlyphColour(&ColorScheme::primary) : GlyphColour(&ColorScheme::onSurfaceVariant),
                               16, this);
    icon->setObjectName(QStringLiteral("report-sort-icon"));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stretch goes before the label of a numeric column and after that of the others, which
    // puts the heading on the same side as the cell texts below it.
    if (numeric_)
        layout->addStretch(1);
    layout->addWidget(text);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    if (!numeric_)
        layout->addStretch(1);
}

QSize ReportHeaderCell::sizeHint() const
{
    // The label may wrap to two lines, so the height is asked of the layout for the fixed width.
    return {width(), layout() ? layout()->heightForWidth(width()) : 0};
}

void ReportHeaderCell::paintEvent(QPaintEvent *)
{
    // At rest nothing is painted, and the surface drawn by ReportTableHeader shows through.
    // Hovering lays a 5% tint over it, pressing 10%.
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), WidgetStyle::withOpacity(WidgetStyle::colors().onSurface, isDown() ? 0.10 : 0.05));
}

namespace {

// The whole pixels of column i: the columns' ends are rounded rather than each width, so the
// cells add up to the table's width instead of running past it by a pixel per column.
int pixelWidth(const ReportTableSpec &spec, const std::vector<double> &widths, std::size_t i)
{
    // With three widths of 33.4 the ends fall at 33.4, 66.8 and 100.2, rounded to 33, 67 and 100,
    // so the cells are 33, 34 and 33 wide. Rounding each width would give 99 in all.
    double start = 0;
    for (std::size_t j = 0; j < i; ++j)
        start += j < widths.size() ? widths[j] : minWidthOf(spec.columns[j]);
    const double width = i < widths.size() ? widths[i] : minWidthOf(spec.columns[i]);
    return int(std::round(start + width)) - int(std::round(start));
}

} // namespace

ReportTableHeader::ReportTableHeader(const ReportTableSpec &spec, const std::vector<double> &widths,
                                     std::optional<ReportSort> sort, ReportSortHandler onSort, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("report-table-header"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < spec.columns.size(); ++i) {
        const ReportColumn &column = spec.columns[i];
        // Stays empty for each column but the one the table is sorted by, and for all of them when
        // there is no sort.
        std::optional<bool> sorted;
        if (sort && sort->column == column.key)
            sorted = sort->ascending;
        auto *cell = new ReportHeaderCell(column, pixelWidth(spec, widths, i), sorted, this);
        layout->addWidget(cell);
        // Handler, column and sort are copied into the slot, since the constructor's references
        // may be gone by the time of a click. The next sort is worked out from the sort this
        // header was built with.
        connect(cell, &QAbstractButton::clicked, this, [onSort, column, sort] {
            // Calling an empty std::function throws, so a header without a handler simply ignores
            // clicks.
            if (onSort)
                onSort(nextSort(column, sort));
        });
    }
    // Takes up the width left over when the header is wider than its columns; the cells stay
    // packed at the leading edge.
    layout->addStretch(1);
}

void ReportTableHeader::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(c.surface, c.primary, 0.08));
    // The bottom corners stay square so that the header meets the first row without a gap.
    painter.drawPath(roundedPath(QRectF(rect()), true, false, kTableRadius));
}

// ---------------------------------------------------------------------------------------------

ReportTableRow::ReportTableRow(ReportKey report, const ReportTableSpec &spec, const ReportRow &row,
                               const std::vector<double> &widths, const ReportFormatter &formatter, bool striped,
                               bool last, QWidget *parent)
    : QWidget(parent), striped_(striped), last_(last)
{
    setObjectName(QStringLiteral("report-row"));
    auto *layout = new QHBoxLayout(this);
    // The bottom pixel is kept free of cells for the separator line that paintEvent draws there.
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < spec.columns.size(); ++i) {
        const ReportColumn &column = spec.columns[i];
        const int width = pixelWidth(spec, widths, i);
        const bool isLabel = column.key == spec.labelColumn;
        ReportText *text = cellView(row, column, formatter, widget_metrics::kBody,
                                    isLabel ? widget_metrics::kBoldWeight : 400, 2, this);
        // Only the label cell of the stock report can carry a badge. Other cells count as ok and
        // take the simple path below.
        const StockLevel level = report == ReportKey::stock && isLabel ? stockLevelOf(row) : StockLevel::ok;
        if (level == StockLevel::ok) {
            // Here the text carries the cell padding itself. In the badge case the wrapper's
            // margins provide it, so the text's own padding is left alone and not added a second
            // time.
            text->setPadding(kCellPadH, kCellPadV);
            text->setFixedWidth(width);
            layout->addWidget(text, 0, Qt::AlignTop);
            continue;
        }
        auto *cell = new QWidget(this);
        cell->setFixedWidth(width);
        auto *column_ = new QVBoxLayout(cell);
        column_->setContentsMargins(kCellPadH, kCellPadV, kCellPadH, kCellPadV);
        column_->setSpacing(4);
        // The text was created as a child of the row; with a badge it moves into the wrapper,
        // which stacks the two within the column's width.
        text->setParent(cell);
        column_->addWidget(text);
        column_->addWidget(new StockLevelBadge(level, cell), 0, Qt::AlignLeading);
        layout->addWidget(cell, 0, Qt::AlignTop);
    }
    layout->addStretch(1);
}

void ReportTableRow::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (striped_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(WidgetStyle::withOpacity(c.onSurface, 0.035));
        // The tint follows the rounded bottom of the last row, otherwise it would show outside the
        // outline's corners.
        painter.drawPath(roundedPath(r, false, last_, kTableRadius));
    }
    painter.setPen(QPen(WidgetStyle::withOpacity(c.outline, 0.5), 1));
    if (last_) {
        painter.setBrush(Qt::NoBrush);
        // The outline starts 12 pixels above the row, so its top edge is clipped away and only the
        // sides and the rounded bottom are seen. In a row 40 high it runs from -12 to 39.5. The
        // half pixels centre the one-pixel pen on whole pixels.
        painter.drawPath(roundedPath(r.adjusted(0.5, -kTableRadius, -0.5, -0.5), false, true, kTableRadius));
    } else {
        painter.drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    }
}

// ---------------------------------------------------------------------------------------------

ReportRowCard::ReportRowCard(ReportKey report, const ReportTableSpec &spec, const ReportRow &row,
                             const ReportFormatter &formatter, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("report-card"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);

    const ReportColumn &labelColumn = spec.column(spec.labelColumn);
    const ReportColumn &valueColumn = spec.column(spec.valueColumn);
    auto *first = new QHBoxLayout;
    first->setSpacing(12);
    // cellView has already named label and value after their columns; the names set next replace
    // those, so on a card these two are found by their role.
    ReportText *label = cellView(row, labelColumn, formatter, widget_metrics::kBody, widget_metrics::kBoldWeight, 2, this);
    label->setObjectName(QStringLiteral("report-card-label"));
    ReportText *value = cellView(row, valueColumn, formatter, widget_metrics::kBody, widget_metrics::kBoldWeight, 1, this);
    value->setObjectName(QStringLiteral("report-card-value"));
    // The value takes no more than its natural width and the label, with the only stretch, gets
    // the rest and may wrap.
    value->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // A negative value already follows the error colour from cellView. Adding the primary colour
    // as well would put two callbacks in competition for the same text.
    if (!isNegativeCell(row, valueColumn))
        followTheme(value, [value] { value->setColour(WidgetStyle::colors().primary); });
    first->addWidget(label, 1, Qt::AlignTop);
    first->addWidget(value, 0, Qt::AlignTop);
    layout->addLayout(first);

    if (report == ReportKey::stock) {
        const StockLevel level = stockLevelOf(row);
        if (level != StockLevel::ok)
            layout->addWidget(new StockLevelBadge(level, this), 0, Qt::AlignLeading);
    }

    for (const ReportColumn &column : spec.columns) {
        // These two are already on the first line. The remaining columns keep the order of the
        // spec.
        if (column.key == spec.labelColumn || column.key == spec.valueColumn)
            continue;
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        auto *name = new ReportText(translate(column.label), widget_metrics::kBodySmall, 400, 2, Qt::AlignLeading, this);
        name->setObjectName(QStringLiteral("report-card-name-") + column.key);
        followTheme(name, [name] { name->setColour(WidgetStyle::colors().onSurfaceVariant); });
        // The value's side reads its text to the end, whatever the column's type.
        auto *text = new ReportText(cellText(row, column, formatter), widget_metrics::kBody, 500, 3, Qt::AlignTrailing, this);
        text->setObjectName(QStringLiteral("report-cell-") + column.key);
        if (isNegativeCell(row, column))
            followTheme(text, [text] { text->setColour(WidgetStyle::colors().error); });
        // Name and value share the line by stretch 1 to 2: of 300 pixels, 12 go to the gap,
        // leaving about 96 and 192 where the texts' size limits allow it.
        line->addWidget(name, 1, Qt::AlignTop);
        line->addWidget(text, 2, Qt::AlignTop);
        layout->addLayout(line);
    }
}

void ReportRowCard::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(WidgetStyle::withOpacity(c.outline, 0.4), 1));
    painter.setBrush(c.surface);
    // The half-pixel inset keeps the one-pixel outline sharp and wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTableRadius, kTableRadius);
}

// ---------------------------------------------------------------------------------------------

ReportSortMenu::ReportSortMenu(const ReportTableSpec &spec, std::optional<ReportSort> sort, ReportSortHandler onSort,
                               QWidget *parent)
    : QToolButton(parent), menu_(new QMenu(this))
{
    setObjectName(QStringLiteral("report-sort-") + spec.title);
    const QString tip = translate(QStringLiteral("reports_sort"));
    setToolTip(tip);
    setAccessibleName(tip);
    setIcon(glyphIcon(Glyph::sort, &ColorScheme::onSurfaceVariant));
    setIconSize(QSize(widget_metrics::kIconSize, widget_metrics::kIconSize));
    // A press opens the menu at once; the button has no action of its own. The style sheet below
    // removes the arrow that Qt adds to a button with a menu.
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *group = new QActionGroup(menu_);
    // Exclusive, so just one entry is checked: the default one without a sort, otherwise the one
    // whose key matches the sort's column.
    group->setExclusive(true);
    QAction *none = menu_->addAction(translate(QStringLiteral("reports_sort_default")));
    none->setObjectName(QStringLiteral("report-sort-default"));
    none->setCheckable(true);
    none->setChecked(!sort);
    group->addAction(none);
    // Listens to triggered, which setChecked does not emit, so marking the current entry while
    // building the menu never calls the handler.
    connect(none, &QAction::triggered, this, [onSort] {
        if (onSort)
            onSort(std::nullopt);
    });
    for (const ReportColumn &column : spec.columns) {
        QAction *entry = menu_->addAction(translate(column.label));
        entry->setObjectName(QStringLiteral("report-sort-") + column.key);
        entry->setCheckable(true);
        const bool marked = sort && sort->column == column.key;
        entry->setChecked(marked);
        if (marked)
            entry->setIcon(glyphIcon(sort->ascending ? Glyph::arrowUpward : Glyph::arrowDownward, &ColorScheme::primary));
        group->addAction(entry);
        // Goes through nextSort just as a header click does, so choosing the marked column again
        // is decided by the same rule in both layouts.
        connect(entry, &QAction::triggered, this, [onSort, column, sort] {
            if (onSort)
                onSort(nextSort(column, sort));
        });
    }
}

} // namespace quillomar
