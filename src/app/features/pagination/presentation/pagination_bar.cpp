/*
 * Draws the page navigation row and reports the page the user picks, without moving to it itself.
 * The constructor builds the widgets once; afterwards setPages stores the clamped page and the
 * total, and rebuild shows, hides and relabels those same widgets. Crossing the width limit and
 * changes of language or direction also lead to rebuild. Clicks end in choose, which calls the
 * callback and emits the signal; the bar shows the new page only when its owner hands it back
 * through setPages.
 */
#include "features/pagination/presentation/pagination_bar.h"

#include "localization/localization_service.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <set>

namespace quillomar {

namespace {

constexpr int kOuterSpace = 4;

} // namespace

PaginationBar::PaginationBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pagination-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    // The layout must not limit the bar's size: the bar states its own through sizeHint,
    // minimumSizeHint and the height set in rebuild.
    row_->setSizeConstraint(QLayout::SetNoConstraint);
    row_->setContentsMargins(kOuterSpace, kOuterSpace, kOuterSpace, kOuterSpace);
    row_->setSpacing(0);

    first_ = makeStep(QStringLiteral("first"), static_cast<int>(Glyph::firstPage));
    previous_ = makeStep(QStringLiteral("previous"), static_cast<int>(Glyph::chevronBack));
    next_ = makeStep(QStringLiteral("next"), static_cast<int>(Glyph::chevronForward));
    last_ = makeStep(QStringLiteral("last"), static_cast<int>(Glyph::lastPage));
    // The lambdas read current_ and total_ at the time of the click, so these connections stay
    // right when the pages change.
    connect(first_, &QToolButton::clicked, this, [this] { choose(1); });
    connect(previous_, &QToolButton::clicked, this, [this] { choose(current_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { choose(current_ + 1); });
    connect(last_, &QToolButton::clicked, this, [this] { choose(total_); });

    pages_ = new QWidget(this);
    pages_->setObjectName(QStringLiteral("page-buttons"));
    pagesRow_ = new QHBoxLayout(pages_);
    pagesRow_->setContentsMargins(0, 0, 0, 0);
    pagesRow_->setSpacing(0);
    // Each slot is a gap and a button side by side, of which rebuild shows at most one, so any
    // slot can stand for a number or an ellipsis.
    for (int i = 0; i < kSlots; ++i) {
        auto *gap = new QLabel(QStringLiteral("…"), pages_);
        gap->setObjectName(QStringLiteral("page-gap"));
        gap->setContentsMargins(4, 0, 4, 0);
        gap->setAlignment(Qt::AlignCenter);
        gap->setFont(WidgetStyle::font(widget_metrics::kBody, widget_metrics::kBoldWeight));
        gap->hide();
        auto *button = new QPushButton(pages_);
        button->setMinimumSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
        button->setFont(WidgetStyle::font(widget_metrics::kLabel, widget_metrics::kBoldWeight));
        // Colours, borders and the 48 pixel target come from the application style sheet.
        button->setProperty("variant", QStringLiteral("page"));
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->hide();
        // A click must not toggle the look: the bar shows what the record says.
        connect(button, &QPushButton::clicked, this, [this, button] {
            // The number is read from the property rebuild last wrote, because a slot stands for
            // different pages over time. The checked state is put back before choose, since the
            // callback may redraw the bar and give this slot another page.
            const int page = button->property("page").toInt();
            button->setChecked(page == current_);
            choose(page);
        });
        pagesRow_->addWidget(gap);
        pagesRow_->addWidget(button);
        slotGaps_[i] = gap;
        slotButtons_[i] = button;
    }

    compactLabel_ = new QLabel(this);
    compactLabel_->setObjectName(QStringLiteral("page-compact"));
    compactLabel_->setAlignment(Qt::AlignCenter);
    compactLabel_->setContentsMargins(4, 0, 4, 0);
    compactLabel_->setFont(WidgetStyle::font(widget_metrics::kBody, 600));
    compactLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    row_->addStretch(1);
    row_->addWidget(first_);
    row_->addWidget(previous_);
    row_->addWidget(pages_);
    row_->addWidget(compactLabel_, 1);
    row_->addWidget(next_);
    row_->addWidget(last_);
    row_->addStretch(1);

    // Tab follows the row as it reads: the steps back, the pages, the steps forward (the row
    // itself mirrors in right-to-left languages).
    QWidget *previousInChain = previous_;
    QWidget::setTabOrder(first_, previous_);
    // Hidden slots are chained too. Qt passes over hidden widgets when tabbing, so rebuild never
    // has to touch the tab order.
    for (QPushButton *button : slotButtons_) {
        QWidget::setTabOrder(previousInChain, button);
        previousInChain = button;
    }
    QWidget::setTabOrder(previousInChain, next_);
    QWidget::setTabOrder(next_, last_);

    // Applies the starting values, page 1 of 1, which collapse the bar until setPages brings more
    // pages.
    rebuild();
}

PaginationBar::~PaginationBar()
{
    // Ends the subscription before the members are destroyed, since its callback captures this.
    unbind();
}

void PaginationBar::unbind()
{
    binding_.cancel();
}

QToolButton *PaginationBar::makeStep(const QString &name, int glyph)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("page-") + name);
    // Kept on the button so that rebuild can draw the icon again for the current reading
    // direction.
    button->setProperty("glyph", glyph);
    button->setMinimumSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    button->setIconSize(QSize(widget_metrics::kIconSize, widget_metrics::kIconSize));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void PaginationBar::setOnPageChanged(std::function<void(int)> onPageChanged)
{
    onPageChanged_ = std::move(onPageChanged);
}

void PaginationBar::setPages(int currentPage, int totalPages)
{
    total_ = totalPages;
    // Page 9 of 5 becomes 5. A total below 1 is handled apart because qBound needs a lower limit
    // that is not above the upper one.
    current_ = totalPages >= 1 ? qBound(1, currentPage, totalPages) : 1;
    rebuild();
}

// Collects the pages to show in a set, which sorts them and drops duplicates, then puts a 0 before
// each number that does not directly follow its predecessor. Page 5 of 12 gives the set 1, 4, 5,
// 6, 12 and the entries 1, 0, 4, 5, 6, 0, 12. These seven are the most there can be, and kSlots
// depends on that: showing more neighbours needs more slots. A 0 may stand for a single skipped
// page, as for page 2 when the current page is 4 of 12.
QList<int> PaginationBar::pageEntries(int current, int total)
{
    if (total < 1)
        return {};
    current = qBound(1, current, total);
    std::set<int> pages{1, current, total};
    if (current > 1)
        pages.insert(current - 1);
    if (current < total)
        pages.insert(current + 1);
    QList<int> entries;
    int before = 0;
    for (int page : pages) {
        if (before > 0 && page - before > 1)
            entries.append(0);
        entries.append(page);
        before = page;
    }
    return entries;
}

// A target outside 1 to total_ is dropped without notice. The current page is let through, so
// clicking its button notifies the owner again. current_ is not changed here, and the callback
// runs before the signal.
void PaginationBar::choose(int page)
{
    if (page < 1 || page > total_)
        return;
    if (onPageChanged_)
        onPageChanged_(page);
    Q_EMIT pageChosen(page);
}

QSize PaginationBar::sizeHint() const
{
    // Matches the collapsed state in rebuild. With more pages the hint asks for the least width of
    // the wide layout, so a parent with room to spare gets the page buttons.
    if (total_ <= 1)
        return QSize(0, 0);
    const int height = widget_metrics::kMinTapTarget + 2 * kOuterSpace;
    return QSize(kWideLayoutMinWidth, height);
}

QSize PaginationBar::minimumSizeHint() const
{
    if (total_ <= 1)
        return QSize(0, 0);
    // The compact layout: four steps and a short "n / m".
    return QSize(4 * widget_metrics::kMinTapTarget + 2 * kOuterSpace + 48, widget_metrics::kMinTapTarget + 2 * kOuterSpace);
}

void PaginationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 559 pixels is compact and 560 is wide. A resize that stays in the mode last drawn needs no
    // rebuild.
    const bool compact = event->size().width() < kWideLayoutMinWidth;
    if (compact != compact_)
        rebuild();
}

void PaginationBar::changeEvent(QEvent *event)
{
    // The caption, tool tips and glyph directions are made in rebuild, so they would stay in the
    // old language or direction without this.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
    QWidget::changeEvent(event);
}

void PaginationBar::rebuild()
{
    const bool empty = total_ <= 1;
    // This shows both the page buttons and the compact label; the end of the method hides the one
    // the current mode does not use.
    for (QWidget *child : {static_cast<QWidget *>(first_), static_cast<QWidget *>(previous_), pages_,
                           static_cast<QWidget *>(compactLabel_), static_cast<QWidget *>(next_),
                           static_cast<QWidget *>(last_)})
        child->setVisible(!empty);
    // compact_ keeps its earlier value on this path and is worked out again by the next rebuild
    // that has pages to show.
    if (empty) {
        entries_.clear();
        setFixedHeight(0);
        updateGeometry();
        return;
    }
    // Lifts the limits that setFixedHeight(0) left behind; otherwise a bar that was once empty
    // would stay at height 0.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);

    const QString caption = translateParams(
        QStringLiteral("page_of"), {{QStringLiteral("page"), QString::number(current_)}, {QStringLiteral("total"), QString::number(total_)}});
    setAccessibleName(caption);

    // Steps: glyphs point backwards and forwards in the reading direction.
    const bool rtl = isRightToLeft();
    // QT_TR_NOOP only marks the texts for translation. The lookup is the tr call in the loop, so
    // each rebuild uses the current language.
    const struct {
        QToolButton *button;
        const char *tip;
        bool enabled;
    } steps[] = {{first_, QT_TR_NOOP("First page"), current_ > 1},
                 {previous_, QT_TR_NOOP("Previous page"), current_ > 1},
                 {next_, QT_TR_NOOP("Next page"), current_ < total_},
                 {last_, QT_TR_NOOP("Last page"), current_ < total_}};
    for (const auto &step : steps) {
        step.button->setIcon(glyphIcon(static_cast<Glyph>(step.button->property("glyph").toInt()),
                                       &ColorScheme::onSurfaceVariant, {}, rtl));
        step.button->setToolTip(tr(step.tip));
        step.button->setAccessibleName(tr(step.tip));
        step.button->setEnabled(step.enabled);
    }

    // width() already holds the new size when resizeEvent calls this.
    compact_ = width() < kWideLayoutMinWidth;
    entries_ = compact_ ? QList<int>() : pageEntries(current_, total_);
    // The slots are reused (at most seven entries), so that a click whose answer redraws the bar
    // never deletes the button being clicked.
    for (int i = 0; i < kSlots; ++i) {
        QPushButton *button = slotButtons_[i];
        QLabel *gap = slotGaps_[i];
        // Above 0 is a page, 0 an ellipsis and -1 an unused slot with both widgets hidden. In
        // compact mode the list is empty, so every slot is unused.
        const int page = i < entries_.size() ? entries_.at(i) : -1;
        gap->setVisible(page == 0);
        button->setVisible(page > 0);
        if (page <= 0) {
            // Without this a hidden button could still be found under the number it showed before.
            button->setObjectName(QString());
            continue;
        }
        button->setObjectName(QStringLiteral("page-%1").arg(page));
        button->setText(QString::number(page));
        button->setProperty("page", page);
        button->setChecked(page == current_);
        button->setAccessibleName(page == current_ ? caption : QString::number(page));
    }
    if (compact_) {
        pages_->hide();
        compactLabel_->show();
        compactLabel_->setText(QStringLiteral("%1 / %2").arg(current_).arg(total_));
        compactLabel_->setAccessibleName(caption);
        // The first and last items of the row are the two stretches. At 0 they leave the spare
        // width to the label; the wide mode sets them back to 1 so that they centre the buttons.
        row_->setStretch(0, 0);
        row_->setStretch(row_->count() - 1, 0);
        return;
    }
    compactLabel_->hide();
    pages_->show();
    row_->setStretch(0, 1);
    row_->setStretch(row_->count() - 1, 1);
}

} // namespace quillomar
