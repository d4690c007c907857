/*
 * Builds the reports dashboard page, a title and filter bar above a top-products card, a
 * sales-summary card and tiles for further reports, from the state a shared controller holds. A
 * change of the catalogue, the language or the width band runs rebuild(), which discards the
 * content and makes it again. A switch of the ranking replaces just the top-products card, and a
 * report's state change touches just its card's progress line and the export button. Card bodies
 * come from builder functions that receive a loaded result. With no controller registered the page
 * stops at its title, so the later steps test for one.
 */
#include "features/reports/presentation/reports_screen.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/export/report_pdf.h"
#include "features/reports/presentation/report_detail_screen.h"
#include "features/reports/presentation/report_export_button.h"
#include "features/reports/presentation/report_filter_bar.h"
#include "features/reports/presentation/report_page.h"
#include "features/reports/presentation/report_parts.h"
#include "features/reports/presentation/report_screen_views.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"
#include "styles/theme_controller.h"
#include "widgets/centred_icon_button.h"
#include "widgets/flow_layout.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillomar {

namespace {

// Card width in pixels under which the trailing control moves below the header. The test is
// strict: at 519 it sits below, at 520 it stays beside the titles.
constexpr int kTrailingBelowUnder = 520;

// A text button with an icon, in the primary colour.
QPushButton *textAction(const QString &text, Glyph glyph, const QString &key)
{
    // Made without a parent; the layout the caller adds it to gives it one.
    auto *button = new CentredIconButton(text);
    button->setObjectName(key);
    button->setProperty("variant", QStringLiteral("text"));
    button->setIcon(glyphIcon(glyph, &ColorScheme::primary));
    button->setIconSize(QSize(18, 18));
    button->setMinimumHeight(40);
    return button;
}

// A small rounded chip: icon, "  " + label + ": ", then the value in extra-bold.
QWidget *factChip(Glyph glyph, const QString &label, const QString &value)
{
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("report-fact-chip"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(0);
    row->addWidget(new GlyphView(glyph, &ColorScheme::primary, 16));
    const auto &colors = WidgetStyle::colors();
    // Label and value in labels of their own: a Latin amount inside an Arabic line would be
    // reordered by the paragraph's direction.
    auto *text = WidgetStyle::label(QStringLiteral("  ") + label + QStringLiteral(": "), widget_metrics::kBodySmall, 400);
    // QLabel guesses the format by default, so text that looks like markup would be rendered as
    // rich text. Plain text shows a label or value exactly as it is.
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text);
    auto *figure = WidgetStyle::label(value, widget_metrics::kBodySmall, 800);
    figure->setObjectName(QStringLiteral("report-fact-value"));
    figure->setTextFormat(Qt::PlainText);
    row->addWidget(figure);
    // Label and value are separate widgets, so the chip itself carries the joined phrase for
    // assistive tools.
    chip->setAccessibleName(label + QStringLiteral(": ") + value);
    // The reports' tints are mixed into the surface they lie on (every page and card of them is
    // the surface) as one opaque colour: Qt draws an opaque fill in place, but a translucent one
    // over a tall shape on its global thread pool, and waits for it.
    chip->setStyleSheet(QStringLiteral("QFrame#report-fact-chip { background: %1; border-radius: 14px; }")
                            .arg(WidgetStyle::css(mixColors(colors.surface, colors.secondaryContainer, 0.7))));
    return chip;
}

// A report's icon centred in the 40 x 40 square that report cards and report links show it in;
// the owner colours the square (by its object name) with the theme.
QFrame *iconSquare(const QString &objectName, Glyph glyph, GlyphColour colour)
{
    // The fixed size leaves a 22 px glyph 9 px of room on each side. No colour is set here:
    // without the owner's style rule for this object name the square has no tint.
    auto *square = new QFrame;
    square->setObjectName(objectName);
    square->setFixedSize(40, 40);
    auto *squareRow = new QHBoxLayout(square);
    squareRow->setContentsMargins(0, 0, 0, 0);
    squareRow->addWidget(new GlyphView(glyph, colour, 22), 0, Qt::AlignCenter);
    return square;
}

} // namespace

// ---- section card

ReportSectionCard::ReportSectionCard(const QString &title, Glyph icon, const QString &subtitle, QWidget *trailing,
                                     QWidget *body, bool busy, bool highlighted, QWidget *parent)
    : QFrame(parent), busy_(busy), trailing_(trailing)
{
    setObjectName(QStringLiteral("report-section-card"));
    // Styled by a property: callers give the card its own name.
    setProperty("reportCard", true);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("report-card-progress"));
    // A range of 0 to 0 puts QProgressBar into its indeterminate mode, since no percentage is
    // known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    progress_->setVisible(busy);
    auto *progressSlot = new QWidget;
    progressSlot->setFixedHeight(3);
    auto *slotLayout = new QVBoxLayout(progressSlot);
    slotLayout->setContentsMargins(16, 0, 16, 0);
    slotLayout->addWidget(progress_);
    // This must stay the first item of column_ and the inner layout the second, because
    // placeTrailing() fetches the inner layout as item 1.
    column_->addWidget(progressSlot);

    auto *inner = new QVBoxLayout;
    // The top margin is 17 because the 3 px progress slot lies above it: 17 + 3 gives the same 20
    // px as the other sides.
    inner->setContentsMargins(20, 17, 20, 20);
    inner->setSpacing(16);
    header_ = new QWidget;
    auto *headRow = new QHBoxLayout(header_);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto *square = iconSquare(QStringLiteral("report-card-icon"), icon,
                              highlighted ? &ColorScheme::onPrimary : &ColorScheme::primary);
    headRow->addWidget(square, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = WidgetStyle::label(title, highlighted ? 20 : widget_metrics::kBodyLarge,
                                          widget_metrics::kBoldWeight);
    titleLabel->setObjectName(QStringLiteral("report-card-title"));
    titleLabel->setWordWrap(true);
    titles->addWidget(titleLabel);
    // Stays null for an empty subtitle, as on the sales-summary card. No empty label then takes up
    // a line, and the theme callback below tests the pointer before use.
    QLabel *subtitleLabel = nullptr;
    if (!subtitle.isEmpty()) {
        subtitleLabel = WidgetStyle::label(subtitle, widget_metrics::kBodySmall, 400);
        subtitleLabel->setObjectName(QStringLiteral("report-card-subtitle"));
        subtitleLabel->setWordWrap(true);
        titles->addWidget(subtitleLabel);
    }
    headRow->addLayout(titles, 1);
    // The control starts beside the titles, which matches trailingBelow_ being false at first. The
    // resize events then move it if the card is narrow.
    if (trailing_)
        headRow->addWidget(trailing_, 0, Qt::AlignVCenter);
    // The header has to be item 0 of the inner layout: placeTrailing() inserts the control at
    // index 1, between header and body.
    inner->addWidget(header_);
    if (body)
        inner->addWidget(body);
    column_->addLayout(inner);

    // Colours are read inside the callback, so each run takes them from the current scheme. The
    // card's selector goes by the reportCard property and keeps matching after a caller has
    // renamed the card. The square needs its own rule, and a highlighted one is filled with the
    // primary colour under an onPrimary glyph.
    followTheme(this, [this, square, subtitleLabel, highlighted] {
        const auto &colors = WidgetStyle::colors();
        setStyleSheet(QStringLiteral("QFrame[reportCard=\"true\"] { background: %1; border: %2px solid %3; border-radius: 20px; }")
                          .arg(WidgetStyle::css(colors.surface))
                          .arg(highlighted ? 2 : 1)
                          .arg(WidgetStyle::css(highlighted ? mixColors(colors.surface, colors.primary, 0.55)
                                                            : colors.outlineVariant)));
        square->setStyleSheet(QStringLiteral("QFrame#report-card-icon { background: %1; border-radius: 12px; border: none; }")
                                  .arg(WidgetStyle::css(highlighted ? colors.primary
                                                                    : mixColors(colors.surface, colors.primary, 0.12))));
        if (subtitleLabel)
            WidgetStyle::setTextPalette(subtitleLabel, colors.onSurfaceVariant);
    });
}

void ReportSectionCard::setBusy(bool busy)
{
    // isBusy() and the progress line change together, and a repeated value does no work.
    if (busy == busy_)
        return;
    busy_ = busy;
    progress_->setVisible(busy);
}

void ReportSectionCard::resizeEvent(QResizeEvent *event)
{
    // The widget already has its new width when this event arrives, so placeTrailing() can read
    // width() directly.
    QFrame::resizeEvent(event);
    placeTrailing();
}

// Moves the trailing control between the header row and a line of its own. It compares the side
// wanted with the side recorded in trailingBelow_ and touches the layouts only when they differ.
// Moving the control can change the card's height and bring another resize, but at the same width
// that call returns early, so the two do not chase each other.
void ReportSectionCard::placeTrailing()
{
    if (!trailing_)
        return;
    const bool below = width() < kTrailingBelowUnder;
    if (below == trailingBelow_)
        return;
    trailingBelow_ = below;
    // Both casts rely on the constructor: the header holds a QHBoxLayout, and item 1 of column_ is
    // the inner QVBoxLayout. A change to that structure has to be made here as well.
    auto *headRow = static_cast<QHBoxLayout *>(header_->layout());
    auto *inner = static_cast<QVBoxLayout *>(column_->itemAt(1)->layout());
    if (below) {
        // The control leaves one layout before it enters the other. It stays the same widget, so
        // its state and connections survive the move.
        headRow->removeWidget(trailing_);
        // Leading alignment follows the reading direction: left in a left-to-right layout, right
        // in a right-to-left one.
        inner->insertWidget(1, trailing_, 0, Qt::AlignLeading);
    } else {
        inner->removeWidget(trailing_);
        headRow->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
}

// ---- link tile

Glyph ReportLinkTile::iconOf(ReportKey key)
{
    switch (key) {
    case ReportKey::topProducts: return Glyph::insights;
    case ReportKey::salesSummary: return Glyph::insights;
    case ReportKey::profitLoss: return Glyph::wallet;
    case ReportKey::paymentMethods: return Glyph::banknotes;
    case ReportKey::productSales: return Glyph::cartPlus;
    case ReportKey::topCustomers: return Glyph::selectAll;
    case ReportKey::salesByUser: return Glyph::editNote;
    case ReportKey::registers: return Glyph::posTerminal;
    case ReportKey::expenses: return Glyph::receipt;
    case ReportKey::stock: return Glyph::storefront;
    case ReportKey::tax: return Glyph::quote;
    }
    // Reached by a key with no case above, which then shows the general insights glyph instead of
    // having none.
    return Glyph::insights;
}

ReportLinkTile::ReportLinkTile(ReportKey key, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), key_(key), onTap_(std::move(onTap))
{
    // The name tells the tiles apart by report and also serves as the selector of the tile's own
    // style rule. Renaming a tile later would stop that rule from matching until the theme
    // callback runs again.
    setObjectName(QStringLiteral("report-link-") + key.wire());
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets the tile be reached by Tab as well as by a click, which keyPressEvent()
    // needs in order to receive keys.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(translate(key.titleKey()));
    setAccessibleDescription(translate(key.descriptionKey()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(14);
    auto *square = iconSquare(QStringLiteral("report-link-icon"), iconOf(key), &ColorScheme::primary);
    row->addWidget(square, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = WidgetStyle::label(translate(key.titleKey()), widget_metrics::kBody, widget_metrics::kBoldWeight);
    title->setObjectName(QStringLiteral("report-link-title"));
    title->setWordWrap(true);
    // Room for two lines plus 2 px: at a line spacing of 18 px the limit is 38. A longer title
    // wraps further but is clipped there, so one long translation cannot stretch the tile.
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    auto *description = WidgetStyle::label(translate(key.descriptionKey()), widget_metrics::kBodySmall, 400);
    description->setObjectName(QStringLiteral("report-link-description"));
    description->setWordWrap(true);
    description->setMaximumHeight(QFontMetrics(description->font()).lineSpacing() * 2 + 2);
    texts->addWidget(title);
    texts->addWidget(description);
    // Takes up spare height, so that title and description stay together at the top when the tile
    // is taller than its text.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto *chevron = new GlyphView(Glyph::chevronForward, &ColorScheme::onSurfaceVariant, 20);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    setMinimumHeight(76);
    followTheme(this, [this, square, description, chevron] {
        const auto &colors = WidgetStyle::colors();
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }"
                                     "QFrame#%1:hover { background: %4; }")
                          .arg(objectName(), WidgetStyle::css(colors.surface), WidgetStyle::css(colors.outlineVariant),
                               WidgetStyle::css(mixColors(colors.surface, colors.primary, 0.05))));
        square->setStyleSheet(QStringLiteral("QFrame#report-link-icon { background: %1; border-radius: 12px; border: none; }")
                                  .arg(WidgetStyle::css(mixColors(colors.surface, colors.primary, 0.12))));
        WidgetStyle::setTextPalette(description, colors.onSurfaceVariant);
        // The arrow points onward in the reading direction. It is chosen whenever this callback
        // runs, from the layout direction at that moment.
        chevron->setGlyph(layoutDirection() == Qt::RightToLeft ? Glyph::chevronBack : Glyph::chevronForward);
    });
}

void ReportLinkTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed even when the pointer has left it. The
    // bounds test therefore lets the user cancel by dragging off the tile. An empty callback is
    // skipped, as calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

void ReportLinkTile::keyPressEvent(QKeyEvent *event)
{
    // Return is the main key and Enter the one on the keypad; both open the report, as does Space.
    // Other keys, or a tile without a callback, go to the base class, so the event can travel on
    // to the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap_) {
        onTap_();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- top products list

TopProductsList::TopProductsList(const std::vector<TopProduct> &products, bool byRevenue,
                                 const ReportFormatter &formatter, bool twoColumns, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("top-products-list"));
    // The largest metric of the chosen ranking is the reference each tile's share is worked out
    // against. Starting at 0 keeps it defined for an empty list.
    double largest = 0;
    for (const TopProduct &product : products)
        largest = std::max(largest, product.metric(byRevenue));
    const int n = int(products.size());
    const bool split = twoColumns && n > 5;
    // Rounds up, so the left column takes the odd product: 7 products split into 4 and 3, 6 into 3
    // and 3. Five or fewer stay in one column even when two are asked for.
    const int left = split ? (n + 1) / 2 : n;
    columnSizes_ = split ? std::vector<int>{left, n - left} : std::vector<int>{n};

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(32);
    QVBoxLayout *column = nullptr;
    for (int i = 0; i < n; ++i) {
        // Opens the first column at i = 0 and the second at i = left. Without a split left equals
        // n, which i never reaches, so there is just one column.
        if (i == 0 || i == left) {
            column = new QVBoxLayout;
            column->setSpacing(0);
            column->setAlignment(Qt::AlignTop);
            row->addLayout(column, 1);
        }
        // The rank shown counts from 1 and runs on across the columns; with 7 products the right
        // column begins at rank 5. The object names count from 0.
        auto *tile = new TopProductTile(i + 1, products[std::size_t(i)], byRevenue,
                                        topProductShare(products[std::size_t(i)].metric(byRevenue), largest), formatter);
        tile->setObjectName(QStringLiteral("top-product-%1").arg(i));
        column->addWidget(tile);
    }
}

// ---- the page

ReportsScreen::ReportsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(ReportRoutes::dashboard);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new ReportPageFrame;
    outer->addWidget(frame_);
    frame_->setTitle(translate(QStringLiteral("reports_title")));
    frame_->scroll()->setObjectName(QStringLiteral("reports-dashboard"));

    // Without a controller the constructor ends here, leaving bar_ and export_ null and no
    // subscriptions made. rebuild() and updateExport() test for this before they use them.
    controller_ = ServiceRegistry::instance().tryFind<ReportsController>();
    if (!controller_)
        return;
    auto *refresh = frame_->addIconAction(Glyph::refresh, QStringLiteral("reports_refresh"),
                                          QStringLiteral("reports-refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(controller_->refreshAll()); });
    export_ = new ReportExportButton(QStringLiteral("reports"));
    frame_->addAction(export_);

    bar_ = new ReportFilterBar(*controller_, true);
    // The bar is added once and survives each rebuild; the content always goes in after it.
    frame_->column()->addWidget(bar_);
    // A new catalogue may grant or withdraw cards and tiles: the whole dashboard follows it. A
    // report's reply changes only its own card (see followState).
    watches_.push_back(controller_->catalog.subscribe([this](const auto &) { rebuild(); }));
    // Switching the ranking changes one card alone, so the others keep their widgets.
    watches_.push_back(controller_->topByRevenue.subscribe([this](const auto &) { rebuildTopProducts(); }));
    connect(frame_, &ReportPageFrame::widthChanged, this, [this](int width) {
        // The two comparisons add up to a band: 0 below 600, 1 from 600 to 999, 2 from 1000. Going
        // from 640 to 980 rebuilds nothing, while 990 to 1010 does. The card for the top products
        // is built with a fixed column count, so it has to be remade when the width passes 1000.
        if ((width >= 600) + (width >= 1000) != widthBand_)
            rebuild();
    });
    rebuild();
}

// Members are destroyed in reverse order of declaration, so the subscriptions go before
// controller_ gives up its share. The base class then deletes the child widgets.
ReportsScreen::~ReportsScreen() = default;

QCoro::Task<> ReportsScreen::open()
{
    // Recorded before the checks below, so a request counts even when the page is already current
    // or cannot be pushed.
    AppTelemetry::reportOpened(QStringLiteral("dashboard"));
    const auto routes = ServiceRegistry::instance().tryFind<ReportRoutes>();
    if (!routes || !routes->push)
        co_return;
    // The function that names the current page is optional. Without it the page is pushed each
    // time.
    if (routes->current && routes->current() == ReportRoutes::dashboard)
        co_return;
    // A QPointer, because the page can be deleted while this coroutine waits; it then turns null
    // instead of dangling.
    QPointer<QWidget> page = routes->push(ReportRoutes::dashboard);
    co_await reportPageClosed(page);
}

void ReportsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Texts are translated when the widgets are made, so a new language needs the title set again
    // and the content rebuilt.
    if (event->type() == QEvent::LanguageChange && controller_) {
        frame_->setTitle(translate(QStringLiteral("reports_title")));
        rebuild();
    }
}

// Replaces everything below the filter bar: removes the old content and banner, subscribes to the
// card states again, picks the view for the catalogue's state, then restores the scroll position.
// Do not call it from followState(): clearing stateWatches_ would drop the subscription whose
// callback is running.
void ReportsScreen::rebuild()
{
    if (!controller_)
        return;
    QScrollBar *vertical = frame_->scroll()->verticalScrollBar();
    const int position = vertical->value();
    // Old widgets are taken out at once but deleted later, because a button inside them, such as a
    // retry, may be what led here and its click handler could still be running. Nulling the
    // members lets the next pass skip whatever was not made.
    for (QWidget **old : {&content_, &stale_}) {
        if (!*old)
            continue;
        (*old)->hide();
        frame_->column()->removeWidget(*old);
        (*old)->setParent(nullptr);
        (*old)->deleteLater();
        *old = nullptr;
    }
    // The controller forgets the states of reports it does not keep loaded, so the states are
    // looked up afresh each time: a catalogue that grants a report again gives it a new state.
    stateWatches_.clear();
    for (ReportKey key : {ReportKey::topProducts, ReportKey::salesSummary})
        stateWatches_.push_back(controller_->stateOf(key).subscribe([this, key](const auto &) { followState(key); }));
    const int width = frame_->contentWidth();
    // Recorded together with the width the content is built for, so the widthChanged handler
    // compares against what is on screen. Keep this formula the same as the one there.
    widthBand_ = (width >= 600) + (width >= 1000);
    const auto &catalog = controller_->catalog.value();
    // Needs both a catalogue and at least one available report. A catalogue that grants nothing
    // leads to the message below, with the filter bar hidden.
    const bool dashboard = catalog.data && !controller_->available().empty();
    bar_->setVisible(dashboard);
    // With no catalogue to show, a recorded failure gets a view offering a retry and a new
    // sign-in. Anything else, such as a first load still under way, gets the placeholder.
    if (!catalog.data) {
        if (catalog.status == ReportLoadStatus::failed && catalog.failure)
            content_ = reportFailureFor(
                *catalog.failure, [this] { startDetached(controller_->loadCatalog()); },
                [this] { controller_->signInAgain(); });
        else
            content_ = reportSkeletonOf(5);
    } else if (!dashboard) {
        content_ = reportMessageOf(Glyph::clockLock, QStringLiteral("reports_none_title"),
                                   QStringLiteral("reports_none_message"), QStringLiteral("reports-none"));
    } else {
        // A refresh failed but an earlier catalogue is still held: the dashboard stays usable on
        // it, and a banner at index 0, above the filter bar, offers the retry.
        if (catalog.status == ReportLoadStatus::failed && catalog.failure) {
            stale_ = reportStaleBannerFor(*catalog.failure, [this] { startDetached(controller_->loadCatalog()); });
            frame_->column()->insertWidget(0, stale_);
        }
        content_ = buildDashboard(width);
    }
    frame_->column()->addWidget(content_);
    content_->show();
    updateExport();
    // Waits one turn, since the new content is not laid out yet and the scroll bar would clamp the
    // value to its present range. The bar is the timer's context, so nothing runs if it is
    // destroyed first.
    QTimer::singleShot(0, vertical, [vertical, position] { vertical->setValue(position); });
}

QWidget *ReportsScreen::buildDashboard(int contentWidth)
{
    // Made in its place from the start: a finished dashboard moved into the page would have
    // every one of its widgets styled again.
    auto *content = new QWidget(frame_->column()->parentWidget());
    content->setObjectName(QStringLiteral("reports-dashboard-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // Cleared before the permission checks, so that a card the catalogue has withdrawn leaves a
    // null pointer and not one to the previous content's card.
    topCard_ = nullptr;
    salesCard_ = nullptr;
    if (controller_->allows(ReportKey::topProducts))
        column->addWidget(topCard_ = topProductsCard(contentWidth, content));
    if (controller_->allows(ReportKey::salesSummary))
        column->addWidget(salesCard_ = salesSummaryCard(content));
    // The block of further reports below the cards comes a turn later: with the cards, the
    // catalogue's reply made one turn of 40 to 50 ms on a busy two-core till.
    QTimer::singleShot(0, content, [this, content, column] {
        // A rebuild since has put another content in its place (this one goes later).
        if (content != content_)
            return;
        // Null when the two cards cover all that is available; nothing is added then.
        if (QWidget *more = moreReports(content)) {
            column->addWidget(more);
            more->show();
        }
    });
    return content;
}

ReportSectionCard *ReportsScreen::topProductsCard(int contentWidth, QWidget *parent)
{
    const auto &state = controller_->stateOf(ReportKey::topProducts).value();
    // Fixed for the life of this card: the toggle, the list's order and the tiles' metric all use
    // this one value. A switch makes a new card instead of updating this one.
    const bool byRevenue = controller_->topByRevenue.value();
    // The callback shares ownership of the controller, so the delayed call remains valid even if
    // the page has closed by then.
    auto *toggle = new TopProductsToggle(byRevenue, [controller = controller_](bool value) {
        // Later: the toggle's own click is what rebuilds the card.
        QTimer::singleShot(0, [controller, value] { controller->topByRevenue.set(value); });
    });
    const bool twoColumns = contentWidth >= 1000;
    // The builder can run after this method has returned, whenever a result is there to show. It
    // therefore captures its settings by value and not by reference.
    auto *body = reportLoadViewOf(
        *controller_, ReportKey::topProducts,
        [this, byRevenue, twoColumns](const ReportResult &result) -> QWidget * {
            const TopProductsResult top(result);
            const auto &all = byRevenue ? top.byRevenue() : top.byQuantity();
            // Copies the first ten at most: 37 products give 10, 4 give 4. Taking the smaller
            // number keeps the end iterator inside the list.
            const std::vector<TopProduct> list(all.begin(), all.begin() + std::min<std::size_t>(10, all.size()));
            if (list.empty())
                return reportMessageOf(Glyph::storefront, QStringLiteral("reports_no_sales"),
                                       QStringLiteral("reports_no_sales_message"), QString());
            const ReportFormatter &formatter = controller_->formatter();
            auto *box = new QWidget;
            auto *inside = new QVBoxLayout(box);
            inside->setContentsMargins(0, 0, 0, 0);
            inside->setSpacing(12);
            auto *facts = new QWidget;
            facts->setObjectName(QStringLiteral("top-products-facts"));
            auto *flow = new FlowLayout(8, 8, facts);
            flow->setContentsMargins(0, 0, 0, 0);
            // These figures come from the result's summary and are not added up from the ten rows
            // below, so they need not match the sum of the list.
            flow->addWidget(factChip(Glyph::cartPlus, translate(QStringLiteral("report_kpi_items_net_of_returns")),
                                     formatter.quantity(result.summaryValue(QStringLiteral("total_quantity")))));
            flow->addWidget(factChip(Glyph::banknotes, translate(QStringLiteral("report_kpi_revenue_before_invoice_discounts")),
                                     formatter.money(result.summaryMoney(QStringLiteral("total_revenue")))));
            flow->addWidget(factChip(Glyph::storefront, translate(QStringLiteral("report_kpi_products")),
                                     formatter.integer(result.summaryValue(QStringLiteral("products_count")))));
            inside->addWidget(facts);
            inside->addWidget(new TopProductsList(list, byRevenue, formatter, twoColumns));
            auto *seeAll = textAction(translate(QStringLiteral("reports_see_all")), Glyph::playList,
                                      QStringLiteral("top-products-see-all"));
            connect(seeAll, &QPushButton::clicked, seeAll, [] { startDetached(ReportDetailScreen::open(ReportKey::topProducts)); });
            inside->addWidget(seeAll, 0, Qt::AlignTrailing);
            return box;
        },
        320);
    // The progress line shows just for a reload, when earlier data stays on screen. A first load
    // has no data, so the card is not marked busy. followState() uses the same rule for later
    // changes.
    auto *card = new ReportSectionCard(translate(QStringLiteral("report_top_products_title")), Glyph::insights,
                                       translate(QStringLiteral("reports_top_ten")), toggle, body,
                                       state.status == ReportLoadStatus::loading && state.data, true, parent);
    card->setObjectName(QStringLiteral("dashboard-top-products"));
    return card;
}

ReportSectionCard *ReportsScreen::salesSummaryCard(QWidget *parent)
{
    // Read once, for the progress line's first state; later changes arrive through followState().
    const auto &state = controller_->stateOf(ReportKey::salesSummary).value();
    auto *details = textAction(translate(QStringLiteral("reports_details")), Glyph::chevronForward,
                               QStringLiteral("sales-summary-details"));
    connect(details, &QPushButton::clicked, details, [] { startDetached(ReportDetailScreen::open(ReportKey::salesSummary)); });
    auto *body = reportLoadViewOf(
        *controller_, ReportKey::salesSummary,
        [this](const ReportResult &result) -> QWidget * {
            auto *box = new QWidget;
            auto *inside = new QVBoxLayout(box);
            inside->setContentsMargins(0, 0, 0, 0);
            inside->setSpacing(24);
            inside->addWidget(new ReportKpiGrid(
                kpiValues(*controller_, ReportSpec::of(ReportKey::salesSummary), result, 4)));
            // A result may have nothing to chart; the card then ends with the key figures.
            if (QWidget *charts = salesChartsOf(*controller_, result))
                inside->addWidget(charts);
            return box;
        },
        240);
    auto *card = new ReportSectionCard(translate(QStringLiteral("report_sales_summary_title")), Glyph::insights,
                                       QString(), details, body,
                                       state.status == ReportLoadStatus::loading && state.data, false, parent);
    card->setObjectName(QStringLiteral("dashboard-sales-summary"));
    return card;
}

QWidget *ReportsScreen::moreReports(QWidget *parent)
{
    // Keeps the controller's order and leaves out the two reports that have cards of their own
    // above.
    std::vector<ReportKey> keys;
    for (ReportKey key : controller_->available())
        if (key != ReportKey::topProducts && key != ReportKey::salesSummary)
            keys.push_back(key);
    if (keys.empty())
        return nullptr;
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("reports-more"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    auto *heading = WidgetStyle::label(translate(QStringLiteral("reports_more")), widget_metrics::kBodyLarge,
                                       widget_metrics::kBoldWeight);
    heading->setObjectName(QStringLiteral("reports-more-heading"));
    column->addWidget(heading);
    // One column below 600 px, two from 600 to 999 and three from 1000, the same limits that set
    // the page's width band.
    auto *grid = new ReportTileGrid([](int width) { return width >= 1000 ? 3 : width >= 600 ? 2 : 1; }, 12, block);
    grid->setObjectName(QStringLiteral("reports-more-grid"));
    for (ReportKey key : keys)
        grid->addTile(new ReportLinkTile(key, [key] { startDetached(ReportDetailScreen::open(key)); }, grid));
    column->addWidget(grid);
    return block;
}

void ReportsScreen::followState(ReportKey key)
{
    const auto &state = controller_->stateOf(key).value();
    const bool busy = state.status == ReportLoadStatus::loading && state.data;
    // The card pointer is null when the report is not granted or its card has been deleted; the
    // export button is still brought up to date. Any key other than topProducts is taken as the
    // sales summary, so a third watched report would need its own branch.
    if (ReportSectionCard *card = key == ReportKey::topProducts ? topCard_.data() : salesCard_.data())
        card->setBusy(busy);
    updateExport();
}

// Swaps the card in place and leaves its neighbours alone. Without a card or content to work on,
// it falls back to a full rebuild.
void ReportsScreen::rebuildTopProducts()
{
    if (!topCard_ || !content_) {
        rebuild();
        return;
    }
    auto *column = static_cast<QVBoxLayout *>(content_->layout());
    // The position is taken before the old card is removed, so the new one lands in the same
    // place, ahead of the sales summary and the further reports.
    const int at = column->indexOf(topCard_);
    ReportSectionCard *old = topCard_;
    old->hide();
    column->removeWidget(old);
    // Deleted later and not at once, so that any event still being handled inside the old card can
    // finish.
    old->deleteLater();
    topCard_ = topProductsCard(frame_->contentWidth(), content_);
    column->insertWidget(at, topCard_);
    updateExport();
}

void ReportsScreen::updateExport()
{
    if (!export_)
        return;
    // Copies of the data pointers, so the results stay alive for the export even if the controller
    // replaces its state afterwards.
    const auto top = controller_->stateOf(ReportKey::topProducts).value().data;
    const auto sales = controller_->stateOf(ReportKey::salesSummary).value().data;
    // Nothing has loaded yet, so the button is given empty content. One of the two results is
    // enough to offer an export.
    if (!top && !sales) {
        export_->setContent({});
        return;
    }
    // Either result may be null here and is passed on as a null pointer. The results are those
    // held at this update, while the ranking is read when the function runs.
    export_->setContent([controller = controller_, top, sales] {
        return dashboardPdfContent(*controller, controller->topByRevenue.value(), sales.get(), top.get(),
                                   reportCellText());
    });
}

} // namespace quillomar
