/*
 * Shows one report as a page with filter bar, key figures, charts and tables, and keeps it in step
 * with ReportsController. Changes of catalogue, state, language, width, sort or metric end in
 * rebuild(), which discards the content widget and has buildContent() and buildTable() make a new
 * one. What must outlast that, such as the sorts and the sideways scroll positions, is kept in
 * members by table index. Tables that fit the page, and the narrow lists, queue their rows in
 * lazyRows_, and buildMoreRows() creates them in batches as the page is scrolled. updateExport()
 * finally gives the export button a function that puts together the same tables as a document.
 */
#include "features/reports/presentation/report_detail_screen.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/export/report_pdf.h"
#include "features/reports/presentation/report_export_button.h"
#include "features/reports/presentation/report_filter_bar.h"
#include "features/reports/presentation/report_page.h"
#include "features/reports/presentation/report_parts.h"
#include "features/reports/presentation/report_screen_views.h"
#include "features/reports/presentation/report_table_view.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

// The user's text size against the theme's body text of 14 pixels.
double reportTextScale(const QWidget *widget)
{
    // QFontInfo gives the size in pixels of the font really in use, also where the font was set in
    // points. A text of 21 pixels gives a scale of 1.5.
    return QFontInfo(widget->font()).pixelSize() / 14.0;
}

// A thin running line for a reload in progress.
QProgressBar *progressLine()
{
    auto *line = new QProgressBar;
    line->setObjectName(QStringLiteral("report-progress"));
    // Equal minimum and maximum of 0 switch a QProgressBar to its busy display, which needs no
    // known progress.
    line->setRange(0, 0);
    line->setTextVisible(false);
    line->setFixedHeight(3);
    return line;
}

} // namespace

ReportDetailScreen::ReportDetailScreen(ReportKey key, QWidget *parent) : QWidget(parent), key_(key)
{
    setObjectName(ReportRoutes::page(key));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new ReportPageFrame;
    outer->addWidget(frame_);
    frame_->setTitle(translate(key.titleKey()));
    frame_->scroll()->setObjectName(QStringLiteral("report-detail-") + key.wire());

    // The frame and its title are in place before this lookup, so a page without a controller
    // still shows its title. The actions, subscriptions and content below all need the controller;
    // rebuild(), changeEvent() and the destructor check for it again.
    controller_ = ServiceRegistry::instance().tryFind<ReportsController>();
    if (!controller_)
        return;
    auto *refresh = frame_->addIconAction(Glyph::refresh, QStringLiteral("reports_refresh"),
                                          QStringLiteral("report-refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(controller_->load(key_)); });
    export_ = new ReportExportButton(key.wire());
    frame_->addAction(export_);

    bar_ = new ReportFilterBar(*controller_, key != ReportKey::stock);
    frame_->column()->addWidget(bar_);
    // A table wider than the usual content takes the room a wide window has, so that its last
    // columns are not cut off at the cap.
    int widest = 0;
    // Covers all tables of the spec, also the one the product toggle hides, so that switching does
    // not change the page's cap. A minimum of 900 at a scale of 1.25 asks for 1125.
    for (const ReportTableSpec &table : ReportSpec::of(key_).tables)
        widest = std::max(widest, int(std::ceil(table.minWidth() * reportTextScale(this))));
    frame_->setWidestContent(widest);
    // Set before widthChanged is connected, so that the first signal is compared with a real
    // width.
    narrow_ = frame_->contentWidth() < kTableFrom;

    catalogWatch_ = controller_->catalog.subscribe([this](const auto &) { rebuild(); });
    connect(frame_, &ReportPageFrame::widthChanged, this, [this](int width) {
        // The column widths follow the page's width; one rebuild for a burst of resizes.
        if ((width < kTableFrom) != narrow_) {
            // Crossing kTableFrom swaps columns for cards or tiles, so the page is rebuilt at
            // once. rebuild() updates narrow_, and later resizes on the same side take the delayed
            // path below.
            rebuild();
            return;
        }
        if (width == builtWidth_ || relayoutPending_)
            return;
        relayoutPending_ = true;
        QTimer::singleShot(0, this, [this] {
            relayoutPending_ = false;
            // Compared again when the timer fires: an immediate rebuild may have run meanwhile, or
            // the width may be back where it was.
            if (frame_->contentWidth() != builtWidth_)
                rebuild();
        });
    });
    connect(frame_->scroll()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildMoreRows(); });
    // Balanced by unwatch() in the destructor, which runs it under the same condition, a
    // controller having been found.
    controller_->watch(key_);
    rebuild();
}

ReportDetailScreen::~ReportDetailScreen()
{
    if (controller_)
        controller_->unwatch(key_);
}

QCoro::Task<> ReportDetailScreen::open(ReportKey key)
{
    // Reported before the routes are looked up, so the opening is recorded even when there is
    // nothing to push the page with.
    AppTelemetry::reportOpened(key.name());
    const auto routes = ServiceRegistry::instance().tryFind<ReportRoutes>();
    if (!routes || !routes->push)
        co_return;
    // A QPointer becomes null when the page is deleted, so the wait below does not start from a
    // dangling pointer.
    QPointer<QWidget> page = routes->push(ReportRoutes::page(key));
    co_await reportPageClosed(page);
}

void ReportDetailScreen::setByRevenue(bool byRevenue)
{
    // An unchanged choice returns early, which spares the page a complete rebuild.
    if (byRevenue_ == byRevenue)
        return;
    byRevenue_ = byRevenue;
    rebuild();
}

// Gives indexes into the spec's tables, not positions on the page; buildTable() uses them as keys
// for sorts_ and stripPositions_. Top products show one of their first two tables, 1 by revenue
// and 0 otherwise, and the size check keeps index 1 within the list. updateExport() asks here too,
// so page and document hold the same tables.
std::vector<int> ReportDetailScreen::shownTables() const
{
    const ReportSpec &spec = ReportSpec::of(key_);
    if (key_ == ReportKey::topProducts && spec.tables.size() >= 2)
        return {byRevenue_ ? 1 : 0};
    std::vector<int> shown;
    for (int t = 0; t < int(spec.tables.size()); ++t)
        shown.push_back(t);
    return shown;
}

void ReportDetailScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Texts are translated while widgets are built, so a new language needs a new title and new
    // content.
    if (event->type() == QEvent::LanguageChange && controller_) {
        frame_->setTitle(translate(key_.titleKey()));
        rebuild();
    }
}

void ReportDetailScreen::rebuild()
{
    if (!controller_)
        return;
    // The page stays where it was read: the new content goes in, then the scroll position
    // comes back once the column has its new height.
    QScrollBar *vertical = frame_->scroll()->verticalScrollBar();
    // Read before the old content goes: a shorter column shrinks the scroll range and would pull
    // the value down with it.
    const int position = vertical->value();
    if (content_) {
        content_->hide();
        frame_->column()->removeWidget(content_);
        content_->setParent(nullptr);
        // The old widgets live on until control is back in the event loop, as one of them may
        // still be running the handler that led here. Taking the content out of the layout and off
        // its parent removes it from the page straight away.
        content_->deleteLater();
    }
    // Looked up afresh: the controller forgets the state of a report the catalogue stops granting.
    stateWatch_ = controller_->stateOf(key_).subscribe([this](const auto &) { rebuild(); });
    const int width = frame_->contentWidth();
    narrow_ = width < kTableFrom;
    // The width this content is built for; the widthChanged handler compares against it to decide
    // whether another rebuild is due.
    builtWidth_ = width;
    // The entries refer to row layouts inside the old content, so they go before buildTable()
    // queues new ones.
    lazyRows_.clear();
    content_ = buildContent(width);
    frame_->column()->addWidget(content_);
    // A hidden widget takes no room in its layout, so the content has to be visible before
    // buildMoreRows() measures how far the rows reach.
    content_->show();
    buildMoreRows();
    updateExport();
    // The scroll bar is the timer's context object, so the call is dropped if the bar is destroyed
    // first.
    QTimer::singleShot(0, vertical, [vertical, position] { vertical->setValue(position); });
}

// Works through the cases from the most restrictive down: report not allowed, no data yet, data
// without rows, data with tables. The first three return early. The widget has no parent yet;
// rebuild() puts it into the page.
QWidget *ReportDetailScreen::buildContent(int contentWidth)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("report-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto retry = [this] { startDetached(controller_->load(key_)); };
    const auto signIn = [this] { controller_->signInAgain(); };

    // Permission is judged once the catalogue is there. Until then the page goes on to the
    // report's state and does not claim that access is forbidden.
    if (controller_->catalogData() && !controller_->allows(key_)) {
        column->addWidget(reportFailureFor(ReportFailure(ReportFailureKind::forbidden), retry, signIn));
        return content;
    }
    const auto &state = controller_->stateOf(key_).value();
    // Without data, a failure view appears just for a failed load that carries its reason; any
    // other status shows the skeleton.
    if (!state.data) {
        if (state.status == ReportLoadStatus::failed && state.failure)
            column->addWidget(reportFailureFor(*state.failure, retry, signIn));
        else
            column->addWidget(reportSkeletonOf(6));
        return content;
    }
    const ReportResult &result = *state.data;
    const ReportSpec &spec = ReportSpec::of(key_);
    // Data from an earlier load stays on the page during a reload, under a progress line, and
    // after a failed one, under a banner with a retry.
    if (state.status == ReportLoadStatus::loading)
        column->addWidget(progressLine());
    if (state.status == ReportLoadStatus::failed && state.failure)
        column->addWidget(reportStaleBannerFor(*state.failure, retry));
    if (!spec.kpis.empty())
        column->addWidget(new ReportKpiGrid(kpiValues(*controller_, spec, result)));
    QWidget *charts = key_ == ReportKey::salesSummary ? salesChartsOf(*controller_, result) : nullptr;
    // salesChartsOf() may give nothing, and then the card is left out as well, so that no empty
    // frame remains.
    if (charts) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("report-charts-card"));
        auto *inside = new QVBoxLayout(card);
        inside->setContentsMargins(20, 20, 20, 20);
        inside->addWidget(charts);
        // The selector names the card itself. A plain QFrame rule would also draw the border round
        // the labels inside, because QLabel is a QFrame.
        card->setStyleSheet(QStringLiteral("QFrame#report-charts-card { border: 1px solid %1; border-radius: 16px; }")
                                .arg(WidgetStyle::css(WidgetStyle::colors().outlineVariant)));
        column->addWidget(card);
    }
    // The message stands in for the tables alone, as key figures and charts are already in the
    // column. A report without tables never gets it.
    if (result.isEmpty() && !spec.tables.empty()) {
        column->addWidget(reportMessageOf(Glyph::receipt, QStringLiteral("reports_empty_title"),
                                          QStringLiteral("reports_empty_message"), QStringLiteral("report-empty")));
        return content;
    }
    for (int t : shownTables())
        column->addWidget(buildTable(t, result, contentWidth));
    return content;
}

// Builds one table in one of three forms: cards or tiles below kTableFrom, a header with rows that
// follow in batches when the table fits, or a sideways scrolling strip with all its rows when it
// does not.
QWidget *ReportDetailScreen::buildTable(int index, const ReportResult &result, int contentWidth)
{
    const ReportTableSpec &table = ReportSpec::of(key_).tables[std::size_t(index)];
    // Looked up by table index, so each table keeps its own sort across rebuilds; an empty
    // optional means that none was chosen.
    const std::optional<ReportSort> sort = sorts_[index];
    const std::vector<ReportRow> rows = sortRows(table.rowSource(result), table, sort);
    const bool cards = contentWidth < kTableFrom;
    // A new sort rebuilds the page later: the header cell or menu that chose it is part of it.
    ReportSortHandler onSort = [this, index](std::optional<ReportSort> chosen) {
        QTimer::singleShot(0, this, [this, index, chosen] {
            sorts_[index] = chosen;
            rebuild();
        });
    };
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("report-table-block-%1").arg(index));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    // The number in brackets counts all rows of the table, not just those built so far.
    auto *heading = WidgetStyle::label(translate(table.title) + QStringLiteral(" (") +
                                           controller_->formatter().integer(double(rows.size())) + QLatin1Char(')'),
                                       widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    heading->setObjectName(QStringLiteral("report-table-heading-%1").arg(index));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    head->addWidget(heading, 1);
    // The toggle takes this place at every width. The sort menu is for card lists, which have no
    // header cells to sort by, and is left out when there are no rows.
    if (key_ == ReportKey::topProducts)
        head->addWidget(new TopProductsToggle(byRevenue_, [this](bool value) {
            // Later: the toggle's own click is what rebuilds the page.
            QTimer::singleShot(0, this, [this, value] { setByRevenue(value); });
        }));
    else if (cards && !rows.empty())
        head->addWidget(new ReportSortMenu(table, sort, onSort));
    column->addLayout(head);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    std::vector<double> widths;
    if (!cards) {
        // Columns never shrink below their minimum widths at the user's text size: a table
        // wider than the page scrolls sideways instead.
        const double scale = reportTextScale(this);
        // With a minimum of 900 on a page 1000 wide, a scale of 1 gives a table of 1000, which
        // fits; a scale of 1.25 needs 1125, which leads to the strip.
        const double tableWidth = std::max(double(contentWidth), table.minWidth() * scale);
        widths = columnWidths(table, tableWidth, scale);
        if (tableWidth > contentWidth) {
            auto *strip = new QScrollArea;
            strip->setObjectName(QStringLiteral("report-table-scroll-%1").arg(index));
            strip->setFrameShape(QFrame::NoFrame);
            strip->setWidgetResizable(false);
            // The sideways bar is always there, because its height is part of the fixed height set
            // below. There is no vertical bar: the strip is as tall as its table, and the page
            // does the vertical scrolling.
            strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // As wide as the page gives it: the table's own width is what it scrolls through.
            strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            strip->viewport()->setAutoFillBackground(false);
            auto *grid = new QWidget;
            grid->setObjectName(QStringLiteral("report-table-grid-%1").arg(index));
            auto *gridColumn = new QVBoxLayout(grid);
            gridColumn->setContentsMargins(0, 0, 0, 0);
            gridColumn->setSpacing(0);
            gridColumn->setSizeConstraint(QLayout::SetFixedSize);
            gridColumn->addWidget(new ReportTableHeader(table, widths, sort, onSort));
            // Every row at once: the strip's height is that of the whole table.
            const auto make = reportRowMaker(key_, table, rows, controller_->formatter(), widths);
            for (std::size_t j = 0; j < rows.size(); ++j)
                gridColumn->addWidget(make(j));
            strip->setWidget(grid);
            // The grid's height is read in the next line, so it has to take its final size first,
            // after all rows are in.
            grid->adjustSize();
            strip->setFixedHeight(grid->height() + strip->horizontalScrollBar()->sizeHint().height());
            QScrollBar *sideways = strip->horizontalScrollBar();
            // Copied before the connection below, so that a value change during layout cannot
            // replace the position to restore. Setting it waits for the event loop, when the strip
            // has its scroll range.
            const int kept = stripPositions_[index];
            QTimer::singleShot(0, sideways, [sideways, kept] { sideways->setValue(kept); });
            connect(sideways, &QScrollBar::valueChanged, this, [this, index](int value) { stripPositions_[index] = value; });
            column->addWidget(strip);
            // Returns without an entry in lazyRows_, as all rows exist already.
            return block;
        }
        // The header and its rows sit together, without the gap between the heading and the table.
        auto *grid = new QVBoxLayout;
        grid->setSpacing(0);
        grid->addWidget(new ReportTableHeader(table, widths, sort, onSort));
        grid->addLayout(lines);
        column->addLayout(grid);
    } else {
        if (key_ != ReportKey::topProducts)
            lines->setSpacing(8);
        column->addLayout(lines);
    }
    if (key_ == ReportKey::topProducts && contentWidth < kTableFrom) {
        // Ranked tiles: each product's share is of the largest metric in the whole table.
        std::vector<TopProduct> products;
        // Taken over all rows and not per batch, so the bars of tiles already shown stay right
        // when more are built.
        double largest = 0;
        for (const ReportRow &row : rows) {
            products.push_back(TopProduct::fromRow(row));
            largest = std::max(largest, products.back().metric(byRevenue_));
        }
        lazyRows_.push_back({lines,
                             [products, largest, byRevenue = byRevenue_,
                              formatter = controller_->formatter()](std::size_t j) -> QWidget * {
                                 // Runs long after buildTable() has returned, hence the captured
                                 // copies of products, metric and formatter. The rank is the
                                 // position in the sorted rows, counted from 1.
                                 const TopProduct &product = products[j];
                                 auto *tile = new TopProductTile(
                                     int(j) + 1, product, byRevenue,
                                     topProductShare(product.metric(byRevenue), largest), formatter);
                                 tile->setObjectName(QStringLiteral("top-product-%1").arg(j));
                                 return tile;
                             },
                             0, products.size()});
        return block;
    }
    lazyRows_.push_back({lines, reportRowMaker(key_, table, rows, controller_->formatter(), std::move(widths)), 0, rows.size()});
    return block;
}

// The subtraction is unsigned and cannot wrap, because buildMoreRows() never moves next past
// count.
std::size_t ReportDetailScreen::pendingRows() const
{
    std::size_t pending = 0;
    for (const LazyRows &rows : lazyRows_)
        pending += rows.count - rows.next;
    return pending;
}

void ReportDetailScreen::buildMoreRows()
{
    QScrollArea *scroll = frame_->scroll();
    // One batch per call of the first list with rows left, while its built end is less than a
    // screen below the visible part.
    for (LazyRows &rows : lazyRows_) {
        if (!rows.into || rows.next >= rows.count)
            continue;
        QWidget *owner = rows.into->parentWidget();
        if (!owner)
            continue;
        // Rows added by an earlier batch may not be laid out yet; activating the layout brings the
        // heights measured next up to date.
        frame_->body()->layout()->activate();
        const int builtEnd = owner->mapTo(frame_->body(), QPoint(0, owner->height())).y();
        // With a scroll value of 1000 and a viewport 600 high, the visible part ends at 1600 and
        // the reach at 2200.
        const int reach = scroll->verticalScrollBar()->value() + 2 * scroll->viewport()->height();
        // A list without any rows yet gets its first batch even when it is out of reach. Otherwise
        // the whole search stops here, since later lists lie further down the page.
        if (builtEnd > reach && rows.next > 0)
            return;
        // The last batch is cut to the rows that are left: batches of 20 would split 45 rows into
        // 20, 20 and 5.
        const std::size_t end = std::min(rows.count, rows.next + std::size_t(kRowBatch));
        for (; rows.next < end; ++rows.next)
            rows.into->addWidget(rows.make(rows.next));
        // More may be in reach once this batch is laid out.
        QTimer::singleShot(0, this, [this] { buildMoreRows(); });
        return;
    }
}

void ReportDetailScreen::updateExport()
{
    if (!export_)
        return;
    const auto &state = controller_->stateOf(key_).value();
    if (!state.data) {
        // Without data there is nothing to export, so the function set by an earlier rebuild is
        // replaced by an empty one.
        export_->setContent({});
        return;
    }
    std::vector<ReportTableSpec> tables;
    const ReportSpec &spec = ReportSpec::of(key_);
    for (int t : shownTables())
        tables.push_back(spec.tables[std::size_t(t)]);
    // The document is put together when the button calls this, not on each rebuild. The function
    // holds the controller, the data and the chosen tables itself and does not refer to the
    // screen.
    export_->setContent([controller = controller_, data = state.data, tables] {
        return reportPdfContent(*controller, *data, tables, reportCellText());
    });
}

} // namespace quillomar
