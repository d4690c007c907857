/*
 * Shows the lines of a sale with a stepper for each one that has something left, prices the choice
 * after each change, and hands it to an asynchronous action supplied by the caller. The chosen
 * quantities live in one map keyed by line index: the steppers and the select-all button change
 * the map, then a redraw derives button states, refunds and totals from it. Confirming sets a
 * submitting flag that freezes the controls and blocks closing until the action ends. Success
 * accepts the dialog; failure unlocks it with the choice kept.
 */
#include "features/sell_return/presentation/return_lines_dialog.h"

#include "features/core/core.h"
#include "features/sell/sell.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "utils/amount_with_currency.h"
#include "widgets/dialog_header.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

namespace {

const QString kSeparator = QStringLiteral(" · ");

QPushButton *stepButton(Glyph glyph, const QString &name, const QString &tooltipKey, QWidget *parent)
{
    // The button has no text, so the tooltip's words also serve as its accessible name.
    auto *button = new CentredIconButton(parent);
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, &ColorScheme::primary));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(translate(tooltipKey));
    button->setAccessibleName(translate(tooltipKey));
    button->setProperty("variant", QStringLiteral("outlined"));
    button->setFixedSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    // Push buttons in a dialog are auto-default in Qt, so a focused stepper would otherwise answer
    // the Enter key in place of the confirm button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// One line of the sale: its name, the figures, and the stepper when something is left.
class ReturnLineTile : public QFrame {
public:
    // Whether anything is left is settled once, here: a line with nothing left gets a single
    // explanatory text, no stepper and no refund label. The tile is not rebuilt later; the dialog
    // only updates the labels and buttons it exposes.
    ReturnLineTile(const ReturnableLine &line, const QString &name, const QString &currency, QWidget *parent)
        : QFrame(parent), index(line.index), hasLeft(line.remaining4() > 0)
    {
        using namespace widget_metrics;
        setObjectName(QStringLiteral("return-line-") + QString::number(index));
        setFrameShape(QFrame::NoFrame);
        setAttribute(Qt::WA_StyledBackground);
        // A plain QBoxLayout, because arrange() has to change its direction when the tile becomes
        // narrow.
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(space::sides(space::kLg, space::kMd));
        layout_->setSpacing(space::kMd);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(space::kXs);
        // A Latin name in a right-to-left dialog still starts at the right edge.
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        nameLabel = WidgetStyle::label(rtl ? QChar(0x200F) + name : name, kBody, kBoldWeight, this);
        nameLabel->setWordWrap(true);
        // Limits the name to two wrapped lines and two spare pixels, so a very long name cannot
        // stretch the tile: with a line spacing of 20 the limit is 42.
        nameLabel->setMaximumHeight(nameLabel->fontMetrics().lineSpacing() * 2 + 2);
        QStringList parts;
        if (hasLeft) {
            // The figures are 4-scaled: sold4 = 30 000 and returned4 = 10 000 read as 3 sold, 1
            // already returned and 2 left. The middle part is left out while nothing has been
            // returned.
            parts << translate(QStringLiteral("return_sold")) + QStringLiteral(": ")
                         + ReturnLinesDialog::quantityText4(line.sold4);
            if (line.returned4 > 0)
                parts << translate(QStringLiteral("return_already_returned")) + QStringLiteral(": ")
                             + ReturnLinesDialog::quantityText4(line.returned4);
            parts << translate(QStringLiteral("return_left")) + QStringLiteral(": ")
                         + ReturnLinesDialog::quantityText4(line.remaining4());
            // The unit price keeps the places it was worked out with (2.304), so that the price
            // times the quantity reads as what the line was charged.
            const Money unitPrice = line.line ? line.line->netUnitPriceIncTax() : Money();
            QString price = ReturnLinesDialog::unitPriceText(unitPrice, currency);
            // Inside right-to-left text the amount and its currency stay one left-to-right run.
            if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
                price = QChar(0x2066) + price + QChar(0x2069);
            parts << translate(QStringLiteral("price")) + QStringLiteral(": ") + price;
        } else {
            parts << translate(QStringLiteral("return_line_fully_returned"));
        }
        details = WidgetStyle::label(parts.join(kSeparator), kBodySmall, 400, this);
        details->setObjectName(QStringLiteral("return-line-details-") + QString::number(index));
        details->setWordWrap(true);
        texts->addWidget(nameLabel);
        texts->addWidget(details);
        if (hasLeft) {
            // Starts empty and hidden; redraw() fills and shows it once the quote holds a refund
            // for this line.
            refund = WidgetStyle::label(QString(), kBodySmall, kBoldWeight, this);
            refund->setObjectName(QStringLiteral("return-line-refund-") + QString::number(index));
            refund->hide();
            texts->addWidget(refund);
        }
        layout_->addLayout(texts, 1);

        if (hasLeft) {
            controls = new QWidget(this);
            auto *row = new QHBoxLayout(controls);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(space::kSm);
            const QString n = QString::number(index);
            minus = stepButton(Glyph::remove, QStringLiteral("return-line-remove-") + n, QStringLiteral("return_less"), controls);
            quantity = WidgetStyle::label(QString(), kBodyLarge, kBoldWeight, controls);
            quantity->setObjectName(QStringLiteral("return-line-qty-") + n);
            quantity->setAlignment(Qt::AlignCenter);
            quantity->setMinimumWidth(56);
            plus = stepButton(Glyph::add, QStringLiteral("return-line-add-") + n, QStringLiteral("return_more"), controls);
            row->addWidget(minus);
            row->addWidget(quantity);
            row->addWidget(plus);
            layout_->addWidget(controls, 0, Qt::AlignVCenter);
        }
        followTheme(this, [this] {
            const WidgetColors &c = WidgetStyle::colors();
            // The selector names this frame by its object name because QLabel is a QFrame too: a
            // bare QFrame rule would draw the border and rounded corners around the labels inside
            // the tile as well.
            setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }")
                              .arg(objectName(), WidgetStyle::css(WidgetStyle::withOpacity(c.primary, hasLeft ? 0.04 : 0.0)),
                                   WidgetStyle::css(c.outlineVariant)));
            const QColor text = hasLeft ? c.onSurface : WidgetStyle::withOpacity(c.onSurface, 0.5);
            WidgetStyle::setTextColour(nameLabel, text);
            WidgetStyle::setTextColour(details, c.onSurfaceVariant);
        });
    }

    // Puts the stepper beside the texts when the tile is at least kWideTile wide, and beneath them
    // otherwise. It runs on each resize of the tile, so the choice follows the tile's own width,
    // not the window's.
    void arrange()
    {
        if (!controls)
            return;
        const bool wide = width() >= ReturnLinesDialog::kWideTile;
        const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Only a real change of direction touches the layout; setting it on each resize would
        // invalidate the layout again for nothing.
        if (layout_->direction() != direction) {
            layout_->setDirection(direction);
            // The alignment has to change with the direction: centred in height beside the texts,
            // but at the trailing edge when beneath them, which is the left edge in a
            // right-to-left dialog.
            layout_->setAlignment(controls, wide ? Qt::AlignVCenter : (Qt::AlignTrailing | Qt::AlignVCenter));
        }
    }

    // Stays true for a tile without controls, since arrange() returns before changing the
    // direction it was created with.
    bool controlsBeside() const { return layout_->direction() == QBoxLayout::LeftToRight; }

    const int index;
    const bool hasLeft;
    QLabel *nameLabel = nullptr;
    QLabel *details = nullptr;
    // The stepper's widgets are created together or not at all, so a null `minus` also means that
    // `plus` and `quantity` are null.
    QWidget *controls = nullptr;
    QPushButton *minus = nullptr;
    QPushButton *plus = nullptr;
    QLabel *quantity = nullptr;
    // What the chosen quantity gives back; hidden while none is chosen.
    QLabel *refund = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        arrange();
    }

private:
    QBoxLayout *layout_ = nullptr;
};

// Builds all widgets once; later changes go through redraw(). The arguments are moved into the
// members first, so the body must read sale_, lineNames_ and currency_, not the emptied
// parameters.
ReturnLinesDialog::ReturnLinesDialog(ReturnableSale sale, LineNames lineNames, QString currency, Submit onSubmit,
                                     QWidget *context)
    : OverlayDialog(context),
      sale_(std::move(sale)),
      lineNames_(std::move(lineNames)),
      currency_(std::move(currency)),
      onSubmit_(std::move(onSubmit))
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("return-lines-dialog"));
    setDismissible(false);

    // A partial return starts from nothing chosen; a whole-only one from everything left.
    if (sale_.partialAllowed) {
        // Lines with nothing left get a zero entry as well, so the map covers the whole sale from
        // the start.
        for (const auto &line : sale_.lines)
            quantities_[line.index] = 0;
    } else {
        // This selection stays as it is, because redraw() keeps the steppers disabled when partial
        // returns are not allowed and no select-all button is made.
        quantities_ = sale_.allRemaining();
    }

    panel()->setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(space::sides(kDialogPadding, space::kXl));
    column->setSpacing(space::kMd);

    // Title, subtitle and the close button.
    const QString invoice = sale_.sale && sale_.sale->invoiceNo ? *sale_.sale->invoiceNo : QString();
    DialogHeaderContent header;
    header.icon = Glyph::returnItem;
    header.iconColour = &ColorScheme::error;
    header.title = translate(QStringLiteral("return_items_title"));
    header.titleName = QStringLiteral("return-title");
    header.subtitle = translate(QStringLiteral("invoice_no")) + QStringLiteral(": ") + invoice;
    header.subtitleName = QStringLiteral("return-subtitle");
    header.closeName = QStringLiteral("return-close");
    header.spacing = space::kMd;
    const DialogHeader built = buildDialogHeader(header, panel());
    close_ = built.close;
    column->addLayout(built.row);

    // Two cases need a note: part of the sale has gone back already, or it can only be returned
    // whole. If both hold, the whole-only message wins, because it explains why the steppers are
    // disabled.
    if (sale_.isPartiallyReturned() || !sale_.partialAllowed) {
        const QString noteKey =
            sale_.partialAllowed ? QStringLiteral("return_partially_returned_note") : sale_.wholeOnlyMessageKey;
        auto *note = WidgetStyle::label(translate(noteKey), kBodySmall, 400, panel());
        note->setObjectName(QStringLiteral("return-note"));
        note->setWordWrap(true);
        note->setContentsMargins(space::kNotePadding);
        followTheme(note, [note] {
            const WidgetColors &colors = WidgetStyle::colors();
            note->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 8px;")
                                    .arg(WidgetStyle::css(colors.secondaryContainer),
                                         WidgetStyle::css(colors.onSecondaryContainer)));
        });
        column->addWidget(note);
    }

    // The lines: those with something left first, each group in sale order.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("return-lines"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(space::kSm);
    std::vector<const ReturnableLine *> ordered;
    for (const auto &line : sale_.lines)
        if (line.remaining4() > 0)
            ordered.push_back(&line);
    for (const auto &line : sale_.lines)
        if (line.remaining4() <= 0)
            ordered.push_back(&line);
    for (const ReturnableLine *line : ordered) {
        // Names are looked up by line index. A line without one gets a fallback text carrying its
        // product id, which is empty if the line has no product data.
        const auto named = lineNames_.find(line->index);
        const QString name = named != lineNames_.end() ? named->second
                                                       : translateParams(QStringLiteral("return_line_fallback"),
                                                                         {{QStringLiteral("id"), line->line ? line->line->productId : QString()}});
        auto *tile = new ReturnLineTile(*line, name, currency_, list);
        tiles_.push_back(tile);
        rows->addWidget(tile);
        // A tile without a stepper has nothing to connect. The handlers capture a copy of the
        // index, since the loop's `line` variable is gone by the time a button is clicked.
        if (tile->minus) {
            const int index = line->index;
            connect(tile->minus, &QPushButton::clicked, this, [this, index] { step(index, -1); });
            connect(tile->plus, &QPushButton::clicked, this, [this, index] { step(index, +1); });
        }
    }
    // Takes up the spare height, so a short list keeps its tiles together at the top instead of
    // spreading them out.
    rows->addStretch(1);
    auto *scroll = new FittingScrollArea(panel());
    scroll->setObjectName(QStringLiteral("return-lines-scroll"));
    scroll->setWidget(list);
    // Has to come after setWidget(), because QScrollArea turns the background fill of its widget
    // on at that point.
    list->setAutoFillBackground(false);
    scroll->setMinimumHeight(120);
    column->addWidget(scroll, 1);

    // The refund.
    auto summaryRow = [&](const QString &key, int size, int weight, QLabel *&amount, const QString &amountName) {
        auto *row = new QWidget(panel());
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(WidgetStyle::label(translate(key), size, weight, row), 1);
        // The label is handed back through the reference parameter, so that redraw() can later
        // write the amount into subtotal_, discount_ or total_.
        amount = WidgetStyle::label(QString(), size, weight, row);
        amount->setObjectName(amountName);
        line->addWidget(amount);
        column->addWidget(row);
        return row;
    };
    summaryRow(QStringLiteral("return_subtotal"), kBody, 400, subtotal_, QStringLiteral("return-subtotal"));
    // This row is kept as a whole, because both its caption and its amount disappear when there is
    // no discount to show.
    discountRow_ = summaryRow(QStringLiteral("return_discount_share"), kBody, 400, discount_,
                              QStringLiteral("return-discount"));
    summaryRow(QStringLiteral("refund_total"), 18, kBoldWeight, total_, QStringLiteral("return-total"));

    // The buttons.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    // Select-all makes sense only where quantities can be chosen; redraw() tests the pointer
    // before using it.
    if (sale_.partialAllowed) {
        selectAll_ = new QPushButton(glyphIcon(Glyph::selectAll, &ColorScheme::primary),
                                     translate(QStringLiteral("return_select_all")), panel());
        selectAll_->setObjectName(QStringLiteral("return-select-all"));
        selectAll_->setProperty("variant", QStringLiteral("text"));
        selectAll_->setMinimumHeight(kMinTapTarget);
        selectAll_->setAutoDefault(false);
        actions->addWidget(selectAll_);
        connect(selectAll_, &QPushButton::clicked, this, &ReturnLinesDialog::selectAll);
    }
    actions->addStretch(1);
    cancel_ = new QPushButton(translate(QStringLiteral("keep_sale")), panel());
    cancel_->setObjectName(QStringLiteral("return-cancel"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    cancel_->setMinimumHeight(kMinTapTarget);
    cancel_->setAutoDefault(false);
    confirm_ = new CentredIconButton(glyphIcon(Glyph::returnItem, &ColorScheme::onError),
                               translate(QStringLiteral("return_confirm_selected")), panel());
    confirm_->setObjectName(QStringLiteral("return-confirm"));
    confirm_->setProperty("variant", QStringLiteral("destructive"));
    confirm_->setMinimumHeight(kMinTapTarget);
    confirm_->setAutoDefault(false);
    // A child of the confirm button but in no layout, so redraw() has to place it by hand.
    spinner_ = new ProgressSpinner(18, &ColorScheme::onError, confirm_);
    spinner_->setObjectName(QStringLiteral("return-spinner"));
    spinner_->hide();
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);

    // Both ways out lead to reject(), which refuses while a submission is running.
    connect(close_, &QAbstractButton::clicked, this, &ReturnLinesDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, &ReturnLinesDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &ReturnLinesDialog::submit);
    setDefaultButton(confirm_);
    // Must stay last: redraw() uses the tiles, the summary labels and the buttons without checking
    // most of them for null.
    redraw();
}

ReturnLinesDialog::~ReturnLinesDialog() = default;

// Gives true only when the dialog ends as accepted, which runSubmit() brings about after the
// action has reported success. Closing or cancelling gives false.
QCoro::Task<bool> ReturnLinesDialog::ask(ReturnableSale sale, LineNames lineNames, QString currency, Submit onSubmit,
                                         QWidget *context)
{
    auto *dialog = new ReturnLinesDialog(std::move(sale), std::move(lineNames), std::move(currency),
                                         std::move(onSubmit), context);
    co_return (co_await execDialog(dialog)) == QDialog::Accepted;
}

// A whole multiple of 10 000 is written without decimals, so 30 000 gives "3".
QString ReturnLinesDialog::quantityText4(Money::Rep quantity4)
{
    const WholeOrReal<double> number = return_math::scaledToNum(quantity4);
    if (const auto whole = number.whole())
        return QString::number(*whole);
    return QString::number(*number.real(), 'g', 17);
}

// Goes through the exact 4-scaled form, so a chosen 2.0 becomes 20 000 and reads "2", just like
// the figures in the tile's details. A number with no such form falls back to Qt's default
// formatting.
QString ReturnLinesDialog::quantityText(double quantity)
{
    const auto scaled = return_math::decimal4(quantity);
    return scaled ? quantityText4(*scaled) : QString::number(quantity);
}

QString ReturnLinesDialog::moneyText(Money amount, const QString &currency)
{
    return amountWithCurrency(amount.text(currencyPlaces()), currency);
}

QString ReturnLinesDialog::unitPriceText(Money price, const QString &currency)
{
    return amountWithCurrency(price.text(currencyPlaces(), Money::kPlaces, false), currency);
}

// Compares the stored index instead of using it as a position in the vector. Gives null for an
// unknown index, otherwise a pointer into sale_ that the caller must not keep beyond the dialog.
const ReturnableLine *ReturnLinesDialog::lineAt(int index) const
{
    for (const auto &line : sale_.lines)
        if (line.index == index)
            return &line;
    return nullptr;
}

void ReturnLinesDialog::step(int index, int delta)
{
    const auto current = quantities_.find(index);
    setQuantity(index, (current != quantities_.end() ? current->second : 0.0) + delta);
}

void ReturnLinesDialog::setQuantity(int index, double quantity)
{
    const ReturnableLine *line = lineAt(index);
    // Ignoring changes during a submission keeps the quantities on screen the same as those given
    // to the action.
    if (!line || submitting_)
        return;
    const double remaining = Money(line->remaining4()).toDouble();
    // std::clamp needs a lower bound no greater than the upper one; this holds because
    // remaining4() is never below zero, even when more was returned than sold. With 17 500 left
    // the upper bound is 1.75.
    quantities_[index] = std::clamp(quantity, 0.0, remaining);
    redraw();
}

void ReturnLinesDialog::selectAll()
{
    if (submitting_)
        return;
    // Writes into the existing map instead of replacing it: allRemaining() leaves out lines with
    // nothing left, and their zero entries stay.
    for (const auto &[index, quantity] : sale_.allRemaining())
        quantities_[index] = quantity;
    redraw();
}

// Brings all changing widgets in line with quantities_ and submitting_, so any code that alters
// either must call it afterwards.
void ReturnLinesDialog::redraw()
{
    const bool valid = !sale_.validate(quantities_).has_value();
    for (ReturnLineTile *tile : tiles_) {
        if (!tile->minus)
            continue;
        // Not checked for null, because each tile was built from an entry of sale_.lines and
        // carries that entry's index.
        const ReturnableLine *line = lineAt(tile->index);
        const double chosen = quantities_.count(tile->index) ? quantities_.at(tile->index) : 0.0;
        const double remaining = Money(line->remaining4()).toDouble();
        const bool editable = sale_.partialAllowed && !submitting_;
        tile->quantity->setText(quantityText(chosen));
        tile->minus->setEnabled(editable && chosen > 0);
        // The limit comes from the same conversion as the one in setQuantity(), so a clamped
        // quantity equals it exactly and the button goes off at the top.
        tile->plus->setEnabled(editable && chosen < remaining);
    }
    // quote() expects a validated selection. An invalid one keeps this default quote, with zero
    // amounts and no line refunds, so the totals read zero and the refund labels are hidden.
    ReturnQuote quote;
    if (valid)
        quote = sale_.quote(quantities_);
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    for (ReturnLineTile *tile : tiles_) {
        if (!tile->refund)
            continue;
        const auto found = quote.lineRefunds.find(tile->index);
        tile->refund->setVisible(found != quote.lineRefunds.end());
        if (found == quote.lineRefunds.end())
            continue;
        QString amount = moneyText(found->second, currency_);
        if (rtl)
            amount = QChar(0x2066) + amount + QChar(0x2069);
        tile->refund->setText(translate(QStringLiteral("return_line_refund")) + QStringLiteral(": ") + amount);
    }
    subtotal_->setText(moneyText(valid ? quote.subtotal() : Money(), currency_));
    total_->setText(moneyText(valid ? quote.total() : Money(), currency_));
    // The minus sign is added by hand to a discount held as a positive amount. The row is hidden
    // for a zero or negative discount, so the sign never shows in front of a negative figure.
    discount_->setText(QStringLiteral("-") + moneyText(quote.discount(), currency_));
    discountRow_->setVisible(valid && quote.discount() > Money());

    close_->setEnabled(!submitting_);
    cancel_->setEnabled(!submitting_);
    if (selectAll_)
        selectAll_->setEnabled(!submitting_);
    confirm_->setEnabled(valid && !submitting_);
    // The icon gives way to the spinner while the action runs and returns if the action fails.
    confirm_->setIcon(submitting_ ? QIcon() : glyphIcon(Glyph::returnItem, &ColorScheme::onError));
    spinner_->setVisible(submitting_);
    // Placed on each redraw during a submission, when the button has its real height: a button 48
    // high and a spinner 18 high give a top of 15.
    if (submitting_)
        spinner_->move(14, (confirm_->height() - spinner_->height()) / 2);
}

void ReturnLinesDialog::submit()
{
    // validate() returns the problem it found, so a value here means the selection is not
    // acceptable. The first test stops a second submission while one is running.
    if (submitting_ || sale_.validate(quantities_))
        return;
    startDetached(runSubmit());
}

QCoro::Task<> ReturnLinesDialog::runSubmit()
{
    // The dialog may be destroyed while the action is awaited. The QPointer lives in the coroutine
    // and then turns null, so it must be tested before any member is used again.
    QPointer<ReturnLinesDialog> self(this);
    // Set before the first suspension, so that a second click on confirm already finds it.
    submitting_ = true;
    redraw();
    bool saved = false;
    try {
        // The action keeps its own copy: the dialog may go while it runs.
        const Submit action = onSubmit_;
        // A missing action counts as not saved, which keeps the dialog open.
        saved = action ? co_await action(quantities_) : false;
    } catch (...) {
        // Without this catch, an exception would skip the lines below and leave the dialog locked
        // with submitting_ set.
        saved = false;
    }
    // If the dialog is gone or no longer visible, there is nobody to show the outcome to, and
    // accepting it would be pointless.
    if (!self || !self->isVisible())
        co_return;
    submitting_ = false;
    if (saved) {
        accept();
        co_return;
    }
    // The action failed, so the controls are unlocked with the same quantities still chosen, ready
    // for another try.
    redraw();
}

void ReturnLinesDialog::reject()
{
    // Closing now would report a cancelled return although the action might still save it.
    if (submitting_)
        return;
    OverlayDialog::reject();
}

void ReturnLinesDialog::resizeEvent(QResizeEvent *event)
{
    if (isEmbedded()) {
        // Leaves 16 pixels on each side up to kMaxWidth, but never goes below 280: a width of 300
        // would leave 268 and gets 280. The height limit works the same way: 800 allows 720, while
        // 200 gets the minimum of 200 instead of 180.
        panel()->setFixedWidth(std::max(280, std::min(kMaxWidth, width() - 32)));
        panel()->setMaximumHeight(std::max(200, int(height() * 0.9)));
    }
    // Called last, so the base class handles the resize with the new limits already set.
    OverlayDialog::resizeEvent(event);
}

} // namespace quillomar
