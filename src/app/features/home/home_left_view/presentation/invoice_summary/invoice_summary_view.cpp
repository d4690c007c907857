/*
 * Shows an invoice's figures as a large payable card with an adjust button, above a grid of
 * smaller tiles and, when there is one, a validation message. tileSpecs turns figures into an
 * ordered list, from which the constructor builds one tile per entry. showFigures runs the same
 * function again and swaps the values in place, or returns false when the new figures need other
 * widgets. Taps reach the edit step held in figures_, and the number of grid columns follows the
 * width of the scrolled content.
 */
#include "features/home/home_left_view/presentation/invoice_summary/invoice_summary_view.h"

#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "styles/theme_controller.h"
#include "widgets/amount_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>

#include <vector>

namespace quillomar {

namespace {

// The glyph of a tile's icon.
Glyph tileGlyph(const QString &icon)
{
    // The first match wins, on any part of the path. The before-tax total's path has "tx" and not
    // "tax", so it falls through to the equals sign, while total_after_tax.svg matches "tax" and
    // gets the receipt.
    if (icon.contains(QStringLiteral("total-items")))
        return Glyph::numbers;
    if (icon.contains(QStringLiteral("subtotal")))
        return Glyph::sum;
    if (icon.contains(QStringLiteral("edit")))
        return Glyph::percent;
    if (icon.contains(QStringLiteral("truck")))
        return Glyph::localShipping;
    if (icon.contains(QStringLiteral("tax")))
        return Glyph::receipt;
    if (icon.contains(QStringLiteral("packing")))
        return Glyph::inventory;
    return Glyph::equals;
}

// One figure tile of the row.
struct TileSpec {
    // A translation key, which also forms the tile's object name.
    const char *label;
    const char *icon;
    QString value;
    // Says that the figure can be edited; the tile reacts to a tap only if the figures also carry
    // an edit step.
    bool tappable;
    // The translation key of the tile's tooltip, if it has one.
    std::optional<QString> information;
};

// The row's tiles for the figures, in order.
std::vector<TileSpec> tileSpecs(const InvoiceSummaryFigures &figures)
{
    using invoice_view::money;
    // Six tiles are always present; a redeemed reward, the order tax and the packing add one each,
    // up to nine. showFigures matches values to tiles by position, so the order must depend on
    // nothing but the conditions that sameShape compares.
    std::vector<TileSpec> tiles;
    tiles.push_back({"total_items", "assets/svg/total-items-icon.svg", QString::number(figures.itemsCount), false, {}});
    tiles.push_back({"sub_total", "assets/svg/subtotal-icon.svg", money(figures.subtotal), false, {}});
    QString discount = money(figures.discount);
    // A discount of 20 given as 10 percent reads "20.00 (10%)" in a currency with two decimals.
    if (figures.discountPercent)
        discount += QStringLiteral(" (") + InvoiceSummary::_percent(*figures.discountPercent) + QStringLiteral("%)");
    tiles.push_back({"discount", "assets/svg/edit-icon.svg", discount, true, {}});
    if (figures.rewardAmount > Money())
        tiles.push_back({"rp_redeemed", "assets/svg/edit-icon.svg", money(figures.rewardAmount), true, {}});
    tiles.push_back({"shipping", "assets/svg/truck-icon.svg", money(figures.shipping), true, {}});
    if (figures.showOrderTax)
        tiles.push_back({"order_tax", "assets/svg/tax-icon.svg", money(figures.orderTax), false,
                         QStringLiteral("invoice_tax_unavailable")});
    if (figures.showPacking)
        tiles.push_back({"packing", "assets/svg/packing-icon.svg", money(figures.packing), false,
                         QStringLiteral("invoice_packing_unavailable")});
    tiles.push_back({"total_before_tax", "assets/svg/before-tx-icon.svg", money(figures.totalBeforeTax), false, {}});
    tiles.push_back({"total_after_tax", "assets/svg/total_after_tax.svg", money(figures.totalAfterTax), false, {}});
    return tiles;
}

// The same tiles, marks and error line: only the values differ.
bool sameShape(const InvoiceSummaryFigures &a, const InvoiceSummaryFigures &b)
{
    // Mirrors the conditions in tileSpecs, and a new conditional tile needs its test here too.
    // Counting tiles would not do: figures that lose the order tax and gain the packing keep the
    // same count, and the packing value would land on the tax tile. The edit step is compared
    // because cursor, focus and edit mark are fixed when a tile is built.
    return (a.rewardAmount > Money()) == (b.rewardAmount > Money()) && a.showOrderTax == b.showOrderTax
        && a.showPacking == b.showPacking && a.validationError == b.validationError && bool(a.edit) == bool(b.edit);
}

} // namespace

InvoiceSummaryTile::InvoiceSummaryTile(QString label, QString icon, QString value, std::function<void()> onTap,
                                       std::optional<QString> information, bool emphasised, QWidget *parent)
    : QFrame(parent)
    , label_(std::move(label))
    , value_(std::move(value))
    , onTap_(std::move(onTap))
    , information_(std::move(information))
{
    // The label "discount" gives "summary_discount", and an emphasised "total_payable" gives
    // "summary_total_payable_card". The style rule, the children's names and the lookup in
    // setValue all build on this name, so it is set first and must not change later.
    setObjectName(QStringLiteral("summary_") + label_ + (emphasised ? QStringLiteral("_card") : QString()));
    setProperty("emphasised", emphasised);
    setAccessibleName(semanticLabel());
    // Tiles that do nothing on a key press are left out of the tab order.
    setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
    followTheme(this, [this, emphasised] {
        const auto &c = WidgetStyle::colors();
        const QString name = objectName();
        // The rule is tied to the tile's own name; without the selector the labels inside would
        // take on the border and background as well.
        setStyleSheet(emphasised
                          ? QStringLiteral("#%1 { background: %2; color: %3; border-radius: 12px; }")
                                .arg(name, WidgetStyle::css(c.primaryContainer), WidgetStyle::css(c.onPrimaryContainer))
                          : QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                .arg(name, WidgetStyle::css(c.surface), WidgetStyle::css(c.outlineVariant)));
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // A pointer to a member of the colour scheme names a role, not a fixed colour, so it remains
    // valid when the scheme changes.
    const GlyphColour ink = emphasised ? &ColorScheme::onPrimaryContainer : &ColorScheme::onSurface;
    row->addWidget(new GlyphView(tileGlyph(icon), ink, 22, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(translate(label_), this);
    title->setObjectName(objectName() + QStringLiteral("_label"));
    WidgetStyle::setFont(title, widget_metrics::kBodySmall);
    // The figure shows whole, in a smaller font when the tile is narrow.
    auto *shown = new AmountLabel(value_, this);
    // An ignored width keeps a long amount from widening its tile and upsetting the equal grid
    // columns.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    shown->setObjectName(objectName() + QStringLiteral("_value"));
    WidgetStyle::setFont(shown, emphasised ? 26 : widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    title->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
    shown->setAlignment(invoice_view::visualAlignment(Qt::AlignLeft | Qt::AlignVCenter));
    texts->addWidget(title);
    texts->addWidget(shown);
    row->addLayout(texts, 1);
    if (onTap_) {
        auto *editMark = new GlyphView(Glyph::edit, ink, 16, this);
        editMark->setObjectName(objectName() + QStringLiteral("_edit"));
        row->addWidget(editMark);
    }
    if (information_) {
        auto *info = new GlyphView(Glyph::info, ink, 16, this);
        info->setObjectName(QStringLiteral("summary_") + label_ + QStringLiteral("_info"));
        info->setToolTip(translate(*information_));
        row->addWidget(info);
        // The tile needs the tooltip itself, since its children let the mouse through and a hover
        // over the info glyph arrives here.
        setToolTip(translate(*information_));
        setToolTipDuration(kTooltipMs);
    }
    // Clicks on the labels and glyphs have to land on the tile, whose mouseReleaseEvent handles
    // them. This runs last so that it finds all the children; one added later would need the
    // attribute too.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InvoiceSummaryTile::setValue(const QString &value)
{
    if (value == value_)
        return;
    value_ = value;
    if (auto *shown = findChild<AmountLabel *>(objectName() + QStringLiteral("_value")))
        shown->setText(value_);
    // Built from value_, so it has to follow the assignment, or screen readers would be given the
    // old figure.
    setAccessibleName(semanticLabel());
}

QString InvoiceSummaryTile::semanticLabel() const
{
    QString text = translate(label_) + QStringLiteral(": ") + value_;
    if (information_)
        text += QStringLiteral(", ") + translate(*information_);
    return text;
}

// The tip stands at the tile's centre and goes when the pointer leaves the tile or the time runs
// out. Without information nothing is shown.
void InvoiceSummaryTile::showInformation()
{
    if (information_)
        QToolTip::showText(mapToGlobal(rect().center()), translate(*information_), this, rect(), kTooltipMs);
}

void InvoiceSummaryTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release, and inside the tile, so sliding off before letting go cancels the tap. A
    // tile without a tap action shows its information instead, which also serves touch screens,
    // where nothing hovers.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (onTap_)
            onTap_();
        else
            showInformation();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void InvoiceSummaryTile::keyPressEvent(QKeyEvent *event)
{
    // Gives a focused tile the keys of a button. Other keys go to the base class, so that they can
    // travel on to the parent.
    if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        onTap_();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

QString InvoiceSummary::_percent(Money percent)
{
    return invoice_view::wholeOrTwoDecimals(percent);
}

InvoiceSummary::InvoiceSummary(InvoiceSummaryFigures figures, QWidget *parent)
    : QWidget(parent)
    , figures_(std::move(figures))
{
    using invoice_view::money;
    setObjectName(QStringLiteral("invoice_summary"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("invoice_summary_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    content_ = new QWidget;
    scroll_->setWidget(content_);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);

    // A plain QBoxLayout, because its direction is switched in resizeEvent.
    top_ = new QBoxLayout(QBoxLayout::LeftToRight);
    top_->setSpacing(8);
    payable_ = new InvoiceSummaryTile(QStringLiteral("total_payable"), QStringLiteral("assets/svg/subtotal-icon.svg"),
                                      money(figures_.payable), {}, std::nullopt, true, content_);
    top_->addWidget(payable_, 1);
    auto *adjust = new QPushButton(content_);
    adjust->setObjectName(QStringLiteral("summary_edit_adjustments"));
    adjust->setProperty("variant", QStringLiteral("outlined"));
    adjust->setMinimumSize(48, 48);
    adjust->setText(invoice_view::tr("discount_shipping"));
    // The figures' edit step of the moment (showFigures replaces it).
    const auto edit = [this] {
        if (figures_.edit)
            figures_.edit();
    };
    // The button stays in place without an edit step; a click then does nothing.
    connect(adjust, &QPushButton::clicked, this, edit);
    top_->addWidget(adjust);
    column->addLayout(top_);

    auto *tiles = new QWidget(content_);
    tiles->setObjectName(QStringLiteral("summary_tiles"));
    tileGrid_ = new QGridLayout(tiles);
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    tileGrid_->setSpacing(8);
    for (TileSpec &spec : tileSpecs(figures_)) {
        auto *tile = new InvoiceSummaryTile(QString::fromLatin1(spec.label), QString::fromLatin1(spec.icon), spec.value,
                                            spec.tappable && figures_.edit ? std::function<void()>(edit)
                                                                           : std::function<void()>{},
                                            std::move(spec.information), false, tiles);
        // Kept in the order of tileSpecs, which showFigures relies on when it pairs values with
        // tiles.
        tiles_.push_back(tile);
    }
    // At exactly one tile's width the sum gives one column, a start until the content's first
    // resize brings the real width. placeTiles returns early on an unchanged count, so
    // tileColumns_ must not begin at 1.
    placeTiles(kTileWidth);
    column->addWidget(tiles);
    content_->installEventFilter(this);

    if (figures_.validationError) {
        auto *error = new QLabel(translate(*figures_.validationError), content_);
        error->setObjectName(QStringLiteral("summary_validation_error"));
        error->setWordWrap(true);
        followTheme(error, [error] { error->setStyleSheet(invoice_view::errorTextStyle()); });
        column->addWidget(error);
    }
    // The tiles keep their own height when the summary is given more.
    column->addStretch(1);
}

// Returns false with the old figures still in place when the change needs other widgets; the
// caller then has to build a new summary. Both checks come before the first change, so an update
// is never half done.
bool InvoiceSummary::showFigures(InvoiceSummaryFigures figures)
{
    if (!sameShape(figures_, figures))
        return false;
    const std::vector<TileSpec> specs = tileSpecs(figures);
    // Guards the indexing of tiles_ below, should the two lists ever differ in length.
    if (specs.size() != tiles_.size())
        return false;
    // Also replaces the edit step, which the button and tiles look up in figures_ at the time of
    // the tap.
    figures_ = std::move(figures);
    payable_->setValue(invoice_view::money(figures_.payable));
    for (std::size_t i = 0; i < specs.size(); ++i)
        tiles_[i]->setValue(specs[i].value);
    return true;
}

bool InvoiceSummary::cardBesideButton() const
{
    return top_->direction() == QBoxLayout::LeftToRight;
}

// A scroll area caps its own size hint, so the content's full height is reported instead. When the
// summary is given less, the content scrolls.
QSize InvoiceSummary::sizeHint() const
{
    return content_->sizeHint();
}

void InvoiceSummary::placeTiles(int width)
{
    // A row of n tiles has n - 1 gaps, so one spacing is added to the width to make the division
    // come out even. If kTileWidth were 150, with the spacing of 8, a width of 466 would give 474
    // / 158 = 3 columns and 465 would give 2. A very narrow width still gets one column.
    const int columns = std::max(1, (width + tileGrid_->spacing()) / (kTileWidth + tileGrid_->spacing()));
    // Most steps of a resize keep the count, and the grid is then left alone.
    if (columns == tileColumns_)
        return;
    for (InvoiceSummaryTile *tile : tiles_)
        tileGrid_->removeWidget(tile);
    // Covers the old columns as well as the new: going from 3 to 2, the third is set back to 0, or
    // it would keep a share of the width while empty.
    for (int c = 0; c < std::max(columns, tileColumns_); ++c)
        tileGrid_->setColumnStretch(c, c < columns ? 1 : 0);
    tileColumns_ = columns;
    // With 3 columns, the tile at index 4 goes to row 1, column 1.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tileGrid_->addWidget(tiles_[i], int(i) / columns, int(i) % columns, Qt::AlignTop);
    // Another number of rows: the invoice panel asks for the new height.
    updateGeometry();
}

void InvoiceSummary::resizeEvent(QResizeEvent *event)
{
    // At exactly kSideBySideFrom the button still stands beside the card. This goes by the width
    // of the whole widget, whereas the tiles go by the content's.
    top_->setDirection(width() >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QWidget::resizeEvent(event);
}

bool InvoiceSummary::eventFilter(QObject *watched, QEvent *event)
{
    // The content is watched, not the summary itself, because a vertical scroll bar appearing
    // narrows the content while the summary keeps its size.
    if (watched == content_ && event->type() == QEvent::Resize)
        placeTiles(content_->width());
    return QWidget::eventFilter(watched, event);
}

} // namespace quillomar
