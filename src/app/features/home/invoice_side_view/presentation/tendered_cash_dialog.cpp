#include "features/home/invoice_side_view/presentation/tendered_cash_dialog.h"

#include "features/core/core.h"
#include "features/sell/sell.h"
#include "localization/localization_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "utils/amount_with_currency.h"
#include "utils/decimal_input_filter.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/dialog_header.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/progress_spinner.h"
#include "widgets/reserved_message.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace quillomar {

namespace {

constexpr int kCashMaxWidth = 760;
constexpr int kCashSideBySideWidth = 640;
// The quick amounts stand in a grid of this many columns with room for the most amounts there
// can be, so that the dialog has the same shape whatever the total.
constexpr int kQuickColumns = 3;
constexpr int kQuickMostAmounts = 5;

// "back" held down empties the entry.
class CashBackKey : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        QPushButton::mousePressEvent(event);
        longPressed_ = false;
        timer_.setSingleShot(true);
        timer_.callOnTimeout(this, [this] {
            longPressed_ = true;
            setDown(false);
            if (onLongPress)
                onLongPress();
        });
        timer_.start(500);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        timer_.stop();
        if (longPressed_) {
            event->accept();
            return;
        }
        QPushButton::mouseReleaseEvent(event);
    }

private:
    QTimer timer_;
    bool longPressed_ = false;
};

// A quick amount: the whole label (an amount, or "exact" in the cashier's language), in a
// smaller font when its cell of the grid is narrow.
class QuickAmountButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange && !fitting_)
            base_.reset();
        QPushButton::changeEvent(event);
    }

private:
    void fit()
    {
        if (!base_)
            base_ = font();
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
        fitting_ = true;
        setFont(fittingAmountFont(*base_, text(), std::max(1, room)));
        fitting_ = false;
    }

    std::optional<QFont> base_;
    bool fitting_ = false;
};

} // namespace

TenderedCashDialog::TenderedCashDialog(Money payable, QString currency, Submit onSubmit, QWidget *context)
    : OverlayDialog(context), payable_(payable), currency_(std::move(currency)), onSubmit_(std::move(onSubmit))
    , places_(currencyPlaces())
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("tendered-cash-dialog"));
    setDismissible(false);
    panel()->setMaximumWidth(kCashMaxWidth);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(space::sides(kDialogPadding, space::kXl));
    column->setSpacing(space::kLg);

    column->addLayout(buildTitleRow());
    QWidget *summary = buildSummary();
    buildKeypad();
    column->addWidget(buildScrollingBody(summary), 1);
    column->addLayout(buildActions());

    setInitialFocus(entry_);
    redraw();
}

QHBoxLayout *TenderedCashDialog::buildTitleRow()
{
    DialogHeaderContent header;
    header.title = translate(QStringLiteral("cash_payment_title"));
    header.closeName = QStringLiteral("tendered-close");
    const DialogHeader built = buildDialogHeader(header, panel());
    close_ = built.close;
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (!busy_)
            done(QDialog::Rejected);
    });
    return built.row;
}

// Summary: total, entry, quick amounts, change box, error.
QWidget *TenderedCashDialog::buildSummary()
{
    using namespace widget_metrics;
    auto *summary = new QWidget;
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(space::kMd);
    summaryColumn->addWidget(WidgetStyle::label(translate(QStringLiteral("total_payable")), kBody, 500, summary));
    auto *total = new AmountLabel(money(payable_), summary);
    WidgetStyle::setFont(total, 30, 900);
    total->setObjectName(QStringLiteral("tendered-total"));
    summaryColumn->addWidget(total);
    summaryColumn->addWidget(WidgetStyle::label(translate(QStringLiteral("tendered_amount")), kBodySmall, 500, summary));
    addEntry(summary, summaryColumn);
    addQuickAmounts(summary, summaryColumn);
    addChangeBox(summary, summaryColumn);
    summaryColumn->addStretch(1);
    return summary;
}

// The tendered amount, selected whole so that the first key replaces it; typing redraws the
// change, Enter submits.
void TenderedCashDialog::addEntry(QWidget *summary, QVBoxLayout *summaryColumn)
{
    using namespace widget_metrics;
    entry_ = new QLineEdit(summary);
    entry_->setObjectName(QStringLiteral("tendered-input"));
    entry_->setAccessibleName(QStringLiteral("tendered-amount"));
    entry_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    WidgetStyle::setFont(entry_, 24, 600);
    entry_->setMinimumHeight(56);
    // Cash is handed over in the currency's coins: no more decimals than it has.
    installDecimalInputFilter(entry_, amountInputFormatter());
    entry_->setText(payable_.text(places_));
    entry_->selectAll();
    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(entry_, 1);
    if (!currency_.isEmpty())
        entryRow->addWidget(WidgetStyle::label(currency_, kBodyLarge, 500, summary));
    summaryColumn->addLayout(entryRow);
    connect(entry_, &QLineEdit::textChanged, this, [this] { changed(); });
    connect(entry_, &QLineEdit::selectionChanged, this, [this] {
        if (error_) {
            error_.reset();
            redraw();
        }
    });
    connect(entry_, &QLineEdit::returnPressed, this, [this] { startSubmit(); });
}

// One tap on a suggested amount puts it in the entry. The amounts fill a grid whose rows are
// there for the most amounts there can be: fewer amounts leave cells empty, so the change box
// and the buttons under it stand in the same place for every total.
void TenderedCashDialog::addQuickAmounts(QWidget *summary, QVBoxLayout *summaryColumn)
{
    auto *quick = new QWidget(summary);
    quick->setObjectName(QStringLiteral("tendered-quick"));
    auto *grid = new QGridLayout(quick);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    constexpr int rows = (kQuickMostAmounts + kQuickColumns - 1) / kQuickColumns;
    for (int column = 0; column < kQuickColumns; ++column)
        grid->setColumnStretch(column, 1);
    int index = 0;
    for (const Money amount : TenderedCash::quickAmounts(payable_)) {
        const QString fixed = amount.text(places_);
        const QString text = amount == payable_ ? translate(QStringLiteral("tendered_exact"))
                             : amount.isWhole()  ? amount.text(0)
                                                 : fixed;
        auto *button = new QuickAmountButton(text, quick);
        button->setObjectName(QStringLiteral("tendered-quick-") + fixed);
        button->setProperty("variant", QStringLiteral("outlined"));
        button->setMinimumSize(72, 48);
        // Equal cells: the label steps its font down rather than widen its column.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, fixed] {
            if (!busy_)
                setText(fixed);
        });
        grid->addWidget(button, index / kQuickColumns, index % kQuickColumns);
        quickButtons_.push_back(button);
        ++index;
    }
    // A row without amounts takes no spacing in the grid: the grid keeps the height of all its
    // rows and their spacing itself, the room left under the amounts it has.
    int rowHeight = 48;
    for (QPushButton *button : quickButtons_) {
        button->ensurePolished();
        rowHeight = std::max(rowHeight, button->sizeHint().height());
    }
    for (int row = 0; row < rows; ++row)
        grid->setRowMinimumHeight(row, rowHeight);
    grid->setRowStretch(rows, 1);
    quick->setMinimumHeight(rows * rowHeight + (rows - 1) * grid->verticalSpacing());
    summaryColumn->addWidget(quick);
}

// The change due (or the amount missing) and the error line under it; redraw fills them.
void TenderedCashDialog::addChangeBox(QWidget *summary, QVBoxLayout *summaryColumn)
{
    using namespace widget_metrics;
    changeBox_ = new QFrame(summary);
    changeBox_->setObjectName(QStringLiteral("tendered-change"));
    changeBox_->setAttribute(Qt::WA_StyledBackground);
    auto *changeColumn = new QVBoxLayout(changeBox_);
    changeColumn->setContentsMargins(space::sides(space::kLg, space::kMd));
    changeLabel_ = WidgetStyle::label(QString(), kBody, 500, changeBox_);
    changeLabel_->setObjectName(QStringLiteral("tendered-change-label"));
    changeAmount_ = new AmountLabel(changeBox_);
    WidgetStyle::setFont(changeAmount_, 24, 800);
    changeAmount_->setObjectName(QStringLiteral("tendered-change-amount"));
    changeColumn->addWidget(changeLabel_);
    changeColumn->addWidget(changeAmount_);
    summaryColumn->addWidget(changeBox_);
    // The message under the change box keeps the room of the longest it may show, so that
    // it moves nothing (the buttons under the summary least of all) when it comes or goes.
    errorLabel_ = new ReservedMessage(summary);
    WidgetStyle::setFont(errorLabel_, kBody, 600);
    errorLabel_->setObjectName(QStringLiteral("tendered-error"));
    QStringList possible;
    for (const char *key : {"payment_invoice_total_invalid", "tendered_amount_invalid", "tendered_less_than_total",
                            "payment_amount_too_large", "payment_confirm_large", "payment_not_saved",
                            "payment_outcome_unknown"})
        possible << translate(QString::fromLatin1(key));
    errorLabel_->setPossibleTexts(possible);
    summaryColumn->addWidget(errorLabel_);
}

void TenderedCashDialog::buildKeypad()
{
    keypad_ = new QWidget;
    keypad_->setObjectName(QStringLiteral("tendered-keypad"));
    // A number pad reads 7 8 9 from the left in every language, as on a calculator or a card
    // terminal; only the backspace mark follows the text direction.
    keypad_->setLayoutDirection(Qt::LeftToRight);
    // A tap on a key would otherwise hand the focus to the dialog's panel, and the entry drops
    // its selection when it loses the focus: the first key must still find the whole amount
    // selected, so the keypad's focus is the entry's.
    keypad_->setFocusPolicy(Qt::ClickFocus);
    keypad_->setFocusProxy(entry_);
    auto *grid = new QGridLayout(keypad_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(space::kSm);
    const char *keys[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {".", "0", "back"}};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QString key = QString::fromLatin1(keys[row][col]);
            // A currency without decimals has no point key: its 0 takes the point's place too.
            const bool point = key == QLatin1String(".");
            if (point && places_ == 0)
                continue;
            QPushButton *button = nullptr;
            if (key == QLatin1String("back")) {
                auto *back = new CashBackKey(keypad_);
                back->setIcon(glyphIcon(Glyph::backspace, &ColorScheme::onSecondaryContainer, {}, layoutDirection() == Qt::RightToLeft));
                back->setIconSize(QSize(24, 24));
                back->setAccessibleName(translate(QStringLiteral("keypad_backspace")));
                back->setToolTip(translate(QStringLiteral("keypad_backspace")));
                back->onLongPress = [this] { press(QStringLiteral("clear")); };
                button = back;
            } else {
                button = new QPushButton(key, keypad_);
                WidgetStyle::setFont(button, 22, 600);
            }
            button->setObjectName(QStringLiteral("tendered-key-") + key);
            button->setProperty("variant", QStringLiteral("tonal"));
            button->setMinimumSize(56, 56);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
            if (key == QLatin1String("0") && places_ == 0)
                grid->addWidget(button, row, 0, 1, 2);
            else
                grid->addWidget(button, row, col);
        }
    }
    followTheme(keypad_, [this] {
        const WidgetColors &colors = WidgetStyle::colors();
        keypad_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 12px; border: none; }"
                                              "QPushButton:disabled { color: %3; }")
                                   .arg(WidgetStyle::css(colors.secondaryContainer), WidgetStyle::css(colors.onSecondaryContainer),
                                        WidgetStyle::css(WidgetStyle::withOpacity(colors.onSurface, 0.38))));
    });
}

// Summary and keypad side by side or stacked (see resizeEvent), scrolling when the window is
// too low for them.
QWidget *TenderedCashDialog::buildScrollingBody(QWidget *summary)
{
    auto *body = new QWidget;
    content_ = new QBoxLayout(QBoxLayout::TopToBottom, body);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(space::kMd);
    content_->addWidget(summary, 1, Qt::AlignTop);
    content_->addWidget(keypad_, 1, Qt::AlignTop);
    auto *scroll = new FittingScrollArea(panel());
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QHBoxLayout *TenderedCashDialog::buildActions()
{
    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    cancel_ = new QPushButton(translate(QStringLiteral("cancel")), panel());
    cancel_->setObjectName(QStringLiteral("tendered-cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    cancel_->setMinimumSize(64, 48);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            done(QDialog::Rejected);
    });
    confirm_ = new CentredIconButton(translate(QStringLiteral("complete_sale")), panel());
    confirm_->setObjectName(QStringLiteral("tendered-confirm"));
    confirm_->setIcon(glyphIcon(Glyph::check, &ColorScheme::onPrimary));
    confirm_->setMinimumSize(64, 48);
    confirm_->setAutoDefault(false);
    auto *confirmLayout = new QHBoxLayout(confirm_);
    confirmLayout->setContentsMargins(space::kMd, 0, 0, 0);
    confirmSpinner_ = new ProgressSpinner(20, &ColorScheme::onPrimary, confirm_);
    confirmSpinner_->setAccessibleName(translate(QStringLiteral("saving")));
    confirmSpinner_->hide();
    confirmLayout->addWidget(confirmSpinner_, 0, Qt::AlignVCenter);
    confirmLayout->addStretch(1);
    connect(confirm_, &QPushButton::clicked, this, [this] { startSubmit(); });
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    return actions;
}

std::optional<Money> TenderedCashDialog::amount() const
{
    return typedMoney(entry_->text());
}

std::optional<QString> TenderedCashDialog::validation() const
{
    return TenderedCash::validate(amount(), payable_);
}

QString TenderedCashDialog::money(Money amount) const
{
    return amountWithCurrency(amount.text(places_), currency_);
}

void TenderedCashDialog::changed()
{
    error_.reset();
    redraw();
}

void TenderedCashDialog::setText(const QString &text)
{
    entry_->setText(text);
    entry_->setCursorPosition(int(text.size()));
    changed();
}

void TenderedCashDialog::press(const QString &key)
{
    if (busy_)
        return;
    const QString text = entry_->text();
    const bool wholeSelected = !text.isEmpty() && entry_->hasSelectedText() && entry_->selectionStart() == 0 &&
                               entry_->selectedText().size() == text.size();
    if (key == QLatin1String("back")) {
        setText(wholeSelected ? QString() : text.left(std::max<qsizetype>(0, text.size() - 1)));
        return;
    }
    if (key == QLatin1String("clear")) {
        setText(QString());
        return;
    }
    const QString base = wholeSelected ? QString() : text;
    // The keypad types no more decimals than the currency has (none, and no point, without
    // decimals).
    const bool point = key == QLatin1String(".");
    if (point && (places_ == 0 || base.contains(QLatin1Char('.'))))
        return;
    if (!point && base.contains(QLatin1Char('.')) && base.size() - base.lastIndexOf(QLatin1Char('.')) - 1 >= places_)
        return;
    if (base.size() >= 12)
        return;
    setText(base.isEmpty() && point ? QStringLiteral("0.") : base + key);
}

void TenderedCashDialog::redraw()
{
    const std::optional<QString> invalid = validation();
    const WidgetColors &colors = WidgetStyle::colors();
    // A tender refused as too large pays the sale but can never be booked: there is nothing
    // still to pay, and no change to hand back either.
    const bool tooLarge = invalid == QLatin1String("payment_amount_too_large");
    if (!invalid || tooLarge) {
        changeLabel_->setText(translate(QStringLiteral("change_due")));
        changeAmount_->setText(tooLarge ? QStringLiteral("\u2014") : money(TenderedCash::changeFor(amount(), payable_)));
        changeBox_->setStyleSheet(QStringLiteral("QFrame#tendered-change { background-color: %1; border-radius: 12px; }"
                                                 "QFrame#tendered-change QLabel { color: %2; }")
                                      .arg(WidgetStyle::css(colors.tertiaryContainer), WidgetStyle::css(colors.onTertiaryContainer)));
    } else {
        const std::optional<Money> entered = amount();
        const Money remaining = entered ? payable_ - *entered : payable_;
        changeLabel_->setText(translate(QStringLiteral("tendered_remaining")));
        changeAmount_->setText(money(remaining > Money() ? remaining : Money()));
        changeBox_->setStyleSheet(QStringLiteral("QFrame#tendered-change { background-color: %1; border-radius: 12px; }"
                                                 "QFrame#tendered-change QLabel { color: %2; }")
                                      .arg(WidgetStyle::css(WidgetStyle::withOpacity(colors.error, 0.14)),
                                           WidgetStyle::css(colors.error)));
    }
    // A tender the back-end cannot book disables the button at once: the message says why
    // while it is typed, not only after a press.
    const std::optional<QString> shown = error_ ? error_ : tooLarge ? invalid : std::nullopt;
    const bool announce = shown && !errorLabel_->hasMessage();
    errorLabel_->showMessage(shown ? translate(*shown) : QString());
    if (shown)
        WidgetStyle::setTextColour(errorLabel_, colors.error);
    if (announce && isVisible()) {
        QAccessibleEvent shown(errorLabel_, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
    confirm_->setEnabled(!invalid && !busy_ && !outcomeUnknown_);
    confirmSpinner_->setVisible(busy_);
    confirm_->setIcon(busy_ ? QIcon() : glyphIcon(Glyph::check, &ColorScheme::onPrimary));
    close_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
    entry_->setEnabled(!busy_);
    keypad_->setEnabled(!busy_);
    for (QPushButton *quick : quickButtons_)
        quick->setEnabled(!busy_);
    setClosesOnEscape(!busy_);
}

void TenderedCashDialog::startSubmit()
{
    startDetached(submit());
}

QCoro::Task<> TenderedCashDialog::submit()
{
    if (busy_ || outcomeUnknown_)
        co_return;
    if (const auto invalid = validation()) {
        error_ = invalid;
        redraw();
        co_return;
    }
    // A tender far beyond the total (a code scanned or keyed into the amount) is confirmed
    // once: the first press says so in place, a second press of the same amount goes on.
    if (TenderedCash::isFarBeyond(*amount(), payable_) && confirmAsked_ != amount()) {
        confirmAsked_ = amount();
        error_ = QStringLiteral("payment_confirm_large");
        redraw();
        co_return;
    }
    busy_ = true;
    error_.reset();
    holdBusyLook(true);
    redraw();
    QPointer<TenderedCashDialog> self(this);
    const SaleOutcome outcome = co_await onSubmit_(*amount());
    if (!self)
        co_return;
    busy_ = false;
    holdBusyLook(false);
    switch (outcome) {
    case SaleOutcome::stored:
        if (isVisible())
            done(QDialog::Accepted);
        co_return;
    case SaleOutcome::failed:
        error_ = QStringLiteral("payment_not_saved");
        break;
    case SaleOutcome::unknown:
        // The sale may still be stored: taking the cash again could record it twice.
        outcomeUnknown_ = true;
        error_ = QStringLiteral("payment_outcome_unknown");
        break;
    }
    redraw();
}

void TenderedCashDialog::reject()
{
    if (busy_)
        return;
    OverlayDialog::reject();
}

void TenderedCashDialog::resizeEvent(QResizeEvent *event)
{
    // As wide as allowed, so that the summary and the keypad stand side by side where they fit.
    const int panelWidth = std::min(kCashMaxWidth, width() - 24);
    panel()->setMinimumWidth(std::max(280, panelWidth));
    const int available = panelWidth - 2 * widget_metrics::kDialogPadding;
    content_->setDirection(available >= kCashSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    content_->setSpacing(available >= kCashSideBySideWidth ? space::kLg : space::kMd);
    panel()->setMaximumHeight(int(height() * 0.92));
    OverlayDialog::resizeEvent(event);
}

QCoro::Task<SaleOutcome> TenderedCashDialog::submitCash(Money tendered)
{
    // A plain function handing over named values: the wait's arguments are never temporaries
    // of a co_await expression.
    std::function<void()> post = [tendered] {
        EventBusDispatcher::fire(pos_event::OnSellWithMultiplePayment::of(TenderedCash::paymentLines(tendered)));
    };
    SaleOutcomeWait wait{openInvoiceNumber(), &isSaleStored};
    return awaitSaleOutcome(std::move(post), std::move(wait));
}

} // namespace quillomar
