/*
 * Shows and changes the filters of a report: preset periods, a custom date range and the branch.
 * The bar keeps no filter values of its own; it reads them from the controller, sends each choice
 * back to it, and is built anew when the filters or the catalog change. A custom range takes a
 * detour through a dialog, where two clicks on a calendar set the ends before the controller gets
 * the result. Because a choice can replace the very widgets that made it, old content is deleted
 * later, and the code after the dialog checks what still exists.
 */
#include "features/reports/presentation/report_filter_bar.h"

#include "features/reports/controller/reports_controller.h"
#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace quillomar {

namespace {

constexpr int kBranchMaxWidth = 320;
constexpr int kChipGap = 8;

// The outlined box of the branch control: storefront, name, and the arrow when it opens a menu.
void fillBranchBox(QWidget *box, const QString &label, bool arrow)
{
    auto *row = new QHBoxLayout(box);
    // The layout sets no size limits on the box, leaving them to the maximum width and fixed
    // height below and to the button's own size hints.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(12, 0, arrow ? 8 : 12, 0);
    row->setSpacing(8);
    auto *icon = new GlyphView(Glyph::storefront, &ColorScheme::onSurfaceVariant, 20);
    // Mouse events pass through the icon and the label to the box, so a click anywhere on it opens
    // the menu.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *name = WidgetStyle::label(QString(), widget_metrics::kBody, 500);
    name->setObjectName(QStringLiteral("report-branch-label"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The room is the cap less margins, icons and gaps. With an arrow it is 320 - 12 - 20 - 8 - 36
    // = 244, without one 320 - 12 - 20 - 8 - 12 = 268. A change to the margins or icon sizes above
    // must be repeated here.
    const int room = kBranchMaxWidth - 12 - 20 - 8 - (arrow ? 8 + 20 + 8 : 12);
    name->setText(QFontMetrics(name->font()).elidedText(label, Qt::ElideRight, room));
    name->setToolTip(label);
    // The label may show a shortened name, so the whole one is kept as a property.
    name->setProperty("fullText", label);
    row->addWidget(name, 1);
    if (arrow) {
        auto *more = new GlyphView(Glyph::expandMore, &ColorScheme::onSurfaceVariant, 20);
        more->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(more);
    }
    box->setMaximumWidth(kBranchMaxWidth);
    box->setFixedHeight(40);
}

// The branch menu's box: as wide as its content (storefront, name, arrow), up to the cap.
class BranchMenuButton final : public QToolButton {
public:
    QSize sizeHint() const override
    {
        // The button has no text or icon of its own, so the base class's hint would ignore the
        // parts placed inside; the layout knows their width.
        const QSize content = layout() ? layout()->sizeHint() : QToolButton::sizeHint();
        return QSize(std::min(kBranchMaxWidth, content.width()), 40);
    }
    // The minimum is 120 wide, which lets a narrow line squeeze the box below its preferred width.
    QSize minimumSizeHint() const override { return QSize(std::min(kBranchMaxWidth, 120), 40); }
};

} // namespace

DateRange reportPickableDays(QDate today)
{
    QDate first(today.year() - 5, today.month(), today.day());
    // For example, 29 February 2024 minus five years is no valid date, so the first day becomes 1
    // March 2019. From 15 June 2025 the range simply starts on 15 June 2020.
    if (!first.isValid())  // 29 February in a year without one
        first = QDate(today.year() - 5, today.month() + 1, 1);
    return DateRange(first, today);
}

// ---- range picker

ReportRangePicker::ReportRangePicker(DateRange current, DateRange pickable, const ReportFormatter &formatter,
                                     QWidget *context)
    : DatePicker({QStringLiteral("report-range-picker"), QStringLiteral("report-range-calendar"),
                  QStringLiteral("report-range-cancel"), QStringLiteral("report-range-apply")},
                 pickable.start(), pickable.end(), std::clamp(current.end(), pickable.start(), pickable.end()),
                 context, QStringLiteral("reports_apply"), Selection::range),
      pickable_(pickable), formatter_(formatter)
{
    // The range in force may reach outside the pickable days. Clamping both ends to the same
    // bounds keeps their order, and a range wholly outside shrinks to the nearest bound.
    start_ = std::clamp(current.start(), pickable.start(), pickable.end());
    end_ = std::clamp(current.end(), pickable.start(), pickable.end());

    auto *title = WidgetStyle::label(translate(QStringLiteral("reports_pick_range")), widget_metrics::kHeadline, 400);
    title->setObjectName(QStringLiteral("report-range-title"));
    title->setWordWrap(true);
    column()->insertWidget(0, title);
    text_ = WidgetStyle::label(QString(), widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    text_->setObjectName(QStringLiteral("report-range-picked"));
    column()->insertWidget(1, text_);

    calendar()->setLocale(QLocale(formatter.locale()));
    // Only clicked is connected: showRange sets the selected date itself, and reacting to
    // selection changes would take that for another pick.
    connect(calendar(), &QCalendarWidget::clicked, this, &ReportRangePicker::pick);
    showRange();
}

// Clicks work in pairs. The first sets both ends to one day, so applying at once gives a
// single-day range; the second sets the other end, and a third starts over.
void ReportRangePicker::pick(QDate day)
{
    if (!day.isValid() || day < pickable_.start() || day > pickable_.end())
        return;
    if (!awaitingEnd_) {
        start_ = end_ = day;
        awaitingEnd_ = true;
    } else {
        // The second day may lie before the first, so the ends are read back from the DateRange
        // instead of being stored as clicked.
        const DateRange ordered(start_, day);
        start_ = ordered.start();
        end_ = ordered.end();
        awaitingEnd_ = false;
    }
    showRange();
}

DateRange ReportRangePicker::range() const { return DateRange(start_, end_); }

void ReportRangePicker::showRange()
{
    text_->setText(reportRangeText(range(), formatter_));
    // A null date clears the formats of all days, which removes the marks of the previous range
    // before the new ones are set.
    calendar()->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat marked;
    marked.setBackground(WidgetStyle::colors().secondaryContainer);
    marked.setForeground(WidgetStyle::colors().onSecondaryContainer);
    // Long ranges are marked only where the calendar can show them: the months around the ends.
    const QDate from = std::max(start_, end_.addMonths(-2).addDays(-end_.day()));
    // With an end on 15 May 2025, two months back is 15 March and 15 days less is 28 February, so
    // marking starts there at the earliest. A range of years thus costs about three months of
    // steps at most.
    for (QDate day = from; day <= end_; day = day.addDays(1))
        calendar()->setDateTextFormat(day, marked);
    // Selecting a date also turns the calendar to its month, so a finished range is shown at its
    // end.
    calendar()->setSelectedDate(awaitingEnd_ ? start_ : end_);
}

// ---- the bar

ReportFilterBar::ReportFilterBar(ReportsController &controller, bool dates, QWidget *parent)
    : QWidget(parent), controller_(controller), dates_(dates)
{
    setObjectName(QStringLiteral("report-filter-bar"));
    // This layout must exist before the first rebuild, which adds the content through layout().
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scrolling_ = width() < kWrapFrom;
    filtersWatch_ = controller_.filters.subscribe([this](const ReportFilters &) { rebuild(); });
    catalogWatch_ = controller_.catalog.subscribe([this](const ReportLoad<ReportCatalog> &) { rebuild(); });
    followTheme(this, [this] { rebuild(); });
}

ReportFilterBar::~ReportFilterBar() = default;

void ReportFilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing kWrapFrom changes the arrangement, so other resizes keep the widgets. rebuild
    // stores the new side, which makes this run once per crossing.
    if ((width() < kWrapFrom) != scrolling_)
        rebuild();
}

void ReportFilterBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Texts are translated while the parts are built, so a new language needs new parts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
}

void ReportFilterBar::rebuild()
{
    scrolling_ = width() < kWrapFrom;
    // The old content goes on the next turn of the event loop: a chip's own click is what
    // changes the filters and so rebuilds the bar.
    if (content_) {
        content_->hide();
        layout()->removeWidget(content_);
        // Once detached, the old parts are no longer found among the bar's children, where the new
        // ones carry the same object names.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (dates_)
        column->addWidget(buildPresets());

    // Made under their parents: a part moved there once made would be styled again.
    auto *line = new QWidget(content_);
    line->setObjectName(QStringLiteral("report-range-line"));
    auto *flow = new FlowLayout(16, 8, line);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *range = new QWidget(line);
    auto *rangeRow = new QHBoxLayout(range);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(8);
    // Without dates the line states that the stock is as of now and shows a clock glyph instead of
    // the range.
    auto *icon = new GlyphView(dates_ ? Glyph::calendar : Glyph::schedule, &ColorScheme::onSurfaceVariant, 20);
    icon->setObjectName(QStringLiteral("report-range-icon"));
    rangeRow->addWidget(icon);
    const QString text = dates_ ? reportRangeText(controller_.range(), controller_.formatter())
                                : translate(QStringLiteral("reports_stock_now"));
    auto *label = WidgetStyle::label(text, widget_metrics::kBody, 500);
    label->setObjectName(QStringLiteral("report-range-text"));
    rangeRow->addWidget(label);
    // This equals the height of the branch box, so the two line up when they share a row.
    range->setFixedHeight(40);
    flow->addWidget(range);
    // There is no branch control until the catalog has loaded with at least one location; the
    // catalog subscription then rebuilds the bar.
    if (QWidget *branch = buildBranch())
        flow->addWidget(branch);
    column->addWidget(line);
    // A child made under an already visible parent starts hidden, so the new content is shown
    // explicitly.
    content_->show();
}

QWidget *ReportFilterBar::buildPresets()
{
    auto *chips = new QWidget(content_);
    chips->setObjectName(QStringLiteral("report-presets"));
    QLayout *row = nullptr;
    // A narrow bar keeps the chips in one row that scrolls sideways, while a wide one wraps them
    // onto further rows.
    if (scrolling_) {
        auto *line = new QHBoxLayout(chips);
        line->setSpacing(kChipGap);
        line->setContentsMargins(0, 0, 0, 0);
        row = line;
    } else {
        row = new FlowLayout(kChipGap, kChipGap, chips);
        row->setContentsMargins(0, 0, 0, 0);
    }
    const DatePreset selected = controller_.filters.value().preset();
    for (const DatePreset preset : allDatePresets()) {
        auto *chip = new QPushButton(translate(datePresetLabelKey(preset)));
        chip->setObjectName(QStringLiteral("report-preset-") + datePresetWire(preset));
        chip->setProperty("variant", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setChecked(preset == selected);
        chip->setMinimumHeight(36);
        chip->setFocusPolicy(Qt::StrongFocus);
        if (preset == DatePreset::custom) {
            chip->setIcon(glyphIcon(Glyph::dateRange, &ColorScheme::onSurfaceVariant));
            chip->setIconSize(QSize(18, 18));
        }
        // The preset in force is captured by value. That stays right because a change of filters
        // replaces the chips along with their handlers.
        connect(chip, &QPushButton::clicked, this, [this, chip, preset, selected] {
            // A chip shows the preset in force, not its own toggling.
            chip->setChecked(preset == selected);
            // The custom chip changes no filter yet. If the picker is cancelled, the chip of the
            // earlier preset is still the checked one.
            if (preset == DatePreset::custom)
                startDetached(pickRange());
            else
                startDetached(controller_.selectPreset(preset));
        });
        row->addWidget(chip);
    }
    if (!scrolling_)
        return chips;
    // The cast holds because this point is reached only when scrolling_ made the row a
    // QHBoxLayout. The stretch takes spare width, so the chips stay together at the start.
    static_cast<QHBoxLayout *>(row)->addStretch(1);
    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("report-preset-strip"));
    strip->setWidget(chips);
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetStyle::makeTransparent(strip);
    WidgetStyle::fitHeightToContent(strip);
    return strip;
}

// Returns null without locations, a plain box for a single one, and a menu button for several. The
// caller must handle the null.
QWidget *ReportFilterBar::buildBranch()
{
    const ReportCatalog *catalog = controller_.catalogData();
    if (!catalog || catalog->locations().empty())
        return nullptr;
    const auto &locations = catalog->locations();
    const auto &colors = WidgetStyle::colors();
    // The rules name the box by its object name, so the border and hover colour do not spread to
    // the labels inside. The arguments are that name, the border colour and the hover colour.
    const QString boxStyle = QStringLiteral("#%1 { border: 1px solid %2; border-radius: 8px; background: transparent; margin: 0; padding: 0; min-height: 0; }"
                                            "#%1:hover { background: %3; }");
    if (locations.size() == 1) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("report-branch"));
        // With one branch there is nothing to choose, so the hover colour is transparent and the
        // box does not look clickable.
        box->setStyleSheet(boxStyle.arg(box->objectName(), WidgetStyle::css(colors.outline), WidgetStyle::css(Qt::transparent)));
        fillBranchBox(box, locations.front().name, false);
        box->setAccessibleName(translate(QStringLiteral("branch")));
        box->setAccessibleDescription(locations.front().name);
        return box;
    }

    const std::optional<std::int64_t> &selected = controller_.filters.value().locationId();
    QString label = translate(QStringLiteral("reports_all_branches"));
    for (const auto &location : locations)
        if (selected && location.id == *selected)
            label = location.name;
    auto *button = new BranchMenuButton;
    button->setObjectName(QStringLiteral("report-branch-menu"));
    button->setToolTip(translate(QStringLiteral("branch")));
    button->setAccessibleName(translate(QStringLiteral("branch")));
    button->setAccessibleDescription(label);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(boxStyle.arg(button->objectName(), WidgetStyle::css(colors.outline),
                                       WidgetStyle::css(WidgetStyle::withOpacity(colors.onSurface, 0.06)))
                          + QStringLiteral("#report-branch-menu::menu-indicator { image: none; width: 0; }"));
    fillBranchBox(button, label, true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The menu belongs to the button and goes with it. Choosing an entry can rebuild the bar, and
    // the delayed deletion there keeps the menu alive until the handler has returned.
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("report-branch-entries"));
    WidgetStyle::styleMenu(menu);
    WidgetStyle::setFont(menu, widget_metrics::kBody);
    // The value -1 stands for all branches and reaches the controller as an empty optional, while
    // 7 is passed on as location 7. No real location may therefore have the id -1.
    const auto addEntry = [&](const QString &text, std::int64_t value, bool marked) {
        auto *entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(marked);
        entry->setData(QVariant::fromValue<qint64>(value));
        connect(entry, &QAction::triggered, this, [this, value] {
            startDetached(controller_.selectLocation(value == -1 ? std::nullopt : std::optional<std::int64_t>(value)));
        });
    };
    addEntry(translate(QStringLiteral("reports_all_branches")), -1, !selected);
    for (const auto &location : locations)
        addEntry(location.name, location.id, selected && *selected == location.id);
    button->setMenu(menu);
    return button;
}

QCoro::Task<> ReportFilterBar::pickRange()
{
    if (picker_)
        co_return;
    QPointer<ReportFilterBar> self(this);
    // Both the bar and the controller may be gone when the dialog closes. After the wait the
    // controller is reached through this pointer, since controller_ belongs to the bar.
    QPointer<ReportsController> controller(&controller_);
    const QDate today = controller_.today().date();
    auto *picker = new ReportRangePicker(controller_.range(), reportPickableDays(today), controller_.formatter(), this);
    picker_ = picker;
    // The range is copied at the moment of acceptance, so it does not depend on the dialog still
    // existing after the wait. A cancelled dialog leaves this empty.
    auto chosen = std::make_shared<std::optional<DateRange>>();
    connect(picker, &QDialog::accepted, picker, [picker, chosen] { *chosen = picker->range(); });
    co_await execDialog(picker);
    if (!*chosen || !controller)
        co_return;
    // The message needs the bar, but the choice does not: the range is passed on whole even if the
    // bar is gone. A range of exactly maxDays gives no warning.
    if (self && (*chosen)->days() > ReportFilters::maxDays)
        AlertController::show(translate(QStringLiteral("reports_range_clamped")), TypeAlert::warning);
    co_await controller->selectCustomRange(**chosen);
}

} // namespace quillomar
