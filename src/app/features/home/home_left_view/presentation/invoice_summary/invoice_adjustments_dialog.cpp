/*
 * Lets one invoice's discount, shipping and redeemed points be edited as a single change. The
 * constructor builds the inputs that the checkout settings and customer allow and leaves the
 * others null, so later code tests those pointers. Typing in the discount or points, or choosing a
 * discount type, runs _refresh, which recomputes the previews and limits from the text on screen.
 * The controller's setAdjustments is called only from save, once every input has been parsed; an
 * empty answer closes the dialog, and a returned key is kept in refusal_ and shown.
 */
#include "features/home/home_left_view/presentation/invoice_summary/invoice_adjustments_dialog.h"

#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_left_view/presentation/amount_field.h"
#include "features/home/home_left_view/presentation/discount_type_selector.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/sell/sell.h"
#include "styles/theme_controller.h"
#include "utils/money.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

namespace {

// A percent keeps its own form, two decimals or the places it was stored with (12.5 gives
// "12.50", 12.125 stays "12.125"), whatever the currency; a fixed discount is an amount in the
// currency's places. Confirming the dialog unchanged stores what it was opened with.
QString discountText(DiscountType type, Money value)
{
    return type == DiscountType::percentage ? value.text(2, Money::kPlaces, false) : invoice_view::money(value);
}

// The key becomes the object name, by which the label can be found and styled. Word wrap lets a
// long translation grow downwards inside the fixed-width content, where there is no sideways
// scrolling.
QLabel *noteLabel(const QString &text, const QString &key, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The controller must not be null. discountType_ is read through the member controller_, because
// the parameter has already been moved from; controller_ must therefore stay declared before
// discountType_ in the class. discountType_ is the dialog's own copy, so cancelling after a change
// of type leaves the controller as it was.
InvoiceAdjustmentsDialog::InvoiceAdjustmentsDialog(std::shared_ptr<InvoiceSummaryController> controller,
                                                   QWidget *context)
    : OverlayDialog(context)
    , controller_(std::move(controller))
    , discountType_(controller_->discountType())
{
    using invoice_view::money;
    using invoice_view::tr;
    setObjectName(QStringLiteral("invoice_adjustments_dialog"));
    setDismissible(false);
    const CheckoutSettings settings = controller_->checkoutSettings();

    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(space::kXxl, space::kXl, space::kXxl, space::kLg);
    outer->setSpacing(space::kMd);
    auto *title = new QLabel(tr("invoice_adjustments"), panel());
    WidgetStyle::setFont(title, widget_metrics::kHeadline, 600);
    outer->addWidget(title);

    auto *scroll = new QScrollArea(panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);
    // The content is 440 wide, inside the same margin on every side of the scrolling area, and
    // stands in the middle of it, with room kept for the scroll bar.
    constexpr int kContentWidth = 440;
    constexpr int kInset = 12;
    // Created without a parent; setWidget below hands it to the scroll area, which then owns and
    // deletes it.
    auto *content = new QWidget;
    // 440 + 2 * 12 = 464 wide. A resizable scroll area stretches its widget to the viewport, and
    // the fixed width stops that, which leaves the alignment below spare room to centre it in.
    content->setFixedWidth(kContentWidth + 2 * kInset);
    scroll->setWidget(content);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // With the horizontal bar switched off, content wider than the viewport would be cut off, so
    // the width of the vertical bar is added to the minimum.
    scroll->setMinimumWidth(content->width() + scroll->verticalScrollBar()->sizeHint().width());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(space::all(kInset));
    column->setSpacing(space::kMd);

    column->addWidget(noteLabel(tr("sub_total") + QStringLiteral(": ") + money(controller_->subTotal()),
                                QStringLiteral("invoice_adjustments_subtotal"), content));

    // Stays null when the discount is locked; the shipping field then takes the focus.
    QWidget *firstFocus = nullptr;
    // In the locked case selector_ and discount_ stay null, and the dialog shows a note in their
    // place.
    if (_discountLocked()) {
        column->addWidget(noteLabel(tr("invoice_discount_disabled"), QStringLiteral("invoice_discount_disabled_note"), content));
    } else {
        selector_ = new DiscountTypeSelector(QStringLiteral("invoice_discount_type"),
                                             QStringLiteral("\u00A4  ") + tr("invoice_discount_type_fixed"),
                                             QStringLiteral("%  ") + tr("invoice_discount_type_percentage"),
                                             discountType_, content);
        connect(selector_, &DiscountTypeSelector::chosen, this, &InvoiceAdjustmentsDialog::setDiscountType);
        column->addWidget(selector_);
        discount_ = new AmountField(QStringLiteral("invoice_discount_input"), QStringLiteral("invoice_fixed_discount"),
                                    AmountField::Kind::amount, content);
        // The text goes in before textChanged is connected: _refresh uses error_ without a test,
        // and error_ is not built until further down.
        discount_->setText(discountText(discountType_, controller_->discountValue()));
        connect(discount_->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
        column->addWidget(discount_);
        firstFocus = discount_->edit();
    }

    if (_showPoints()) {
        auto *section = new QWidget(content);
        section->setObjectName(QStringLiteral("invoice_rp_section"));
        auto *points = new QVBoxLayout(section);
        points->setContentsMargins(0, 0, 0, 0);
        const QString name = settings.rpName.value_or(tr("reward_points"));
        auto *heading = noteLabel(name + QStringLiteral(" \u00B7 ")
                                      + invoice_view::trp("rp_available",
                                                          {{QStringLiteral("points"),
                                                            QString::number(controller_->rewardCustomer().availablePoints)}}),
                                  QStringLiteral("invoice_rp_available"), section);
        WidgetStyle::setFont(heading, widget_metrics::kBody, 600);
        points->addWidget(heading);
        // For a walk-in customer the section shows its heading and this note, while points_ and
        // useMax_ stay null.
        if (!_pointsAllowed()) {
            points->addWidget(noteLabel(tr("rp_walk_in_not_allowed"), QStringLiteral("invoice_rp_walk_in_note"), section));
        } else {
            auto *row = new QHBoxLayout;
            points_ = new AmountField(QStringLiteral("invoice_rp_input"), QStringLiteral("rp_redeem_points"),
                                      AmountField::Kind::wholeNumber, section);
            const auto stored = controller_->rewardPoints();
            // Zero is shown as an empty field, and _enteredPoints reads an empty field as zero, so
            // opening and confirming keeps a stored zero.
            points_->setText(stored == 0 ? QString() : QString::number(stored));
            connect(points_->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
            row->addWidget(points_, 3);
            useMax_ = new QPushButton(tr("rp_use_max"), section);
            useMax_->setObjectName(QStringLiteral("invoice_rp_use_max"));
            useMax_->setProperty("variant", QStringLiteral("outlined"));
            useMax_->setMinimumSize(56, 56);
            // The maximum is worked out at the moment of the click, so it fits the discount typed
            // by then.
            connect(useMax_, &QPushButton::clicked, this,
                    [this] { points_->setText(QString::number(maximumPoints())); });
            row->addWidget(useMax_, 2, Qt::AlignTop);
            points->addLayout(row);
        }
        column->addWidget(section);
    }

    shipping_ = new AmountField(QStringLiteral("invoice_shipping_input"), QStringLiteral("shipping_charges"),
                                AmountField::Kind::amount, content);
    shipping_->setMaxDecimals(currencyPlaces());
    shipping_->setText(money(controller_->shipping()));
    // The shipping has no textChanged handler, because none of the previews in _refresh depends on
    // it.
    connect(shipping_->edit(), &QLineEdit::returnPressed, this, [this] { save(); });
    column->addWidget(shipping_);
    if (!firstFocus)
        firstFocus = shipping_->edit();

    column->addWidget(noteLabel(tr("invoice_packing_unavailable"), QStringLiteral("invoice_packing_note"), content));
    column->addWidget(noteLabel(tr("invoice_tax_unavailable"), QStringLiteral("invoice_tax_note"), content));
    error_ = noteLabel(QString(), QStringLiteral("invoice_adjustment_error"), content);
    followTheme(error_, [label = error_] { label->setStyleSheet(invoice_view::errorTextStyle()); });
    error_->hide();
    column->addWidget(error_);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("cancel"), panel());
    cancel->setObjectName(QStringLiteral("invoice_adjustments_cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *confirm = new QPushButton(tr("confirm"), panel());
    confirm->setObjectName(QStringLiteral("invoice_adjustments_save"));
    for (QPushButton *button : {cancel, confirm}) {
        button->setMinimumSize(88, 48);
        buttons->addWidget(button);
    }
    // The buttons belong to the outer layout, not to the scrolled content, so they stay in view
    // however long the content is.
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(confirm, &QPushButton::clicked, this, [this] { save(); });

    // Move through the inputs with Enter; the shipping input confirms.
    if (discount_)
        connect(discount_->edit(), &QLineEdit::returnPressed, this,
                [this] { (points_ ? points_->edit() : shipping_->edit())->setFocus(); });
    if (points_)
        connect(points_->edit(), &QLineEdit::returnPressed, this, [this] { shipping_->edit()->setFocus(); });

    setInitialFocus(firstFocus);
    // Fills in the labels, suffix and helper lines for the first time. It has to run before the
    // height is measured below, since the helper lines add to the content's size hint.
    _refresh();
    // As tall as the content, within the window; beyond that the content scrolls.
    const int room = context && context->window() ? context->window()->height() - 220 : 600;
    // A window 800 high gives a room of 580: a content hint of 400 asks for 440, and one of 700 is
    // held to 580. In a window 300 high the room is 80, and the floor of 120 applies.
    scroll->setMinimumHeight(std::max(120, std::min(content->sizeHint().height() + 40, room)));
    scroll_ = scroll;
    // Each value starts out selected, so the first key typed replaces it. Inputs that were not
    // built are skipped.
    for (AmountField *field : {discount_, shipping_, points_}) {
        if (field)
            field->edit()->selectAll();
    }
}

// With discounts disabled, a discount already stored keeps the input available, so that it can
// still be changed or cleared; the lock holds while the stored value is zero. The answer is read
// anew on each call but the input is built once, which is why callers test discount_ as well.
bool InvoiceAdjustmentsDialog::_discountLocked() const
{
    return controller_->checkoutSettings().disableDiscount && controller_->discountValue() == Money();
}

bool InvoiceAdjustmentsDialog::_showPoints() const
{
    return controller_->checkoutSettings().enableRp;
}

bool InvoiceAdjustmentsDialog::_pointsAllowed() const
{
    return _showPoints() && !controller_->rewardCustomer().isWalkIn;
}

// A missing or empty field counts as 0. Text that is no whole number, or too large for 64 bits,
// gives nullopt: save turns that into a refusal, while the preview in _refresh treats it as 0.
std::optional<std::int64_t> InvoiceAdjustmentsDialog::_enteredPoints() const
{
    const QString text = points_ ? points_->text().trimmed() : QString();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::int64_t InvoiceAdjustmentsDialog::maximumPoints() const
{
    Money typed;
    // Uses the text and type on screen, not the stored discount. Text that cannot be read counts
    // as no discount here, so the hint still shows a figure while the cashier is halfway through
    // typing.
    if (!_discountLocked() && discount_)
        typed = typedMoney(discount_->text()).value_or(Money());
    return controller_->maxRedeemablePoints(discountType_, typed);
}

// Reads discount_ without a test, so call it only when that input exists, as _refresh does. A
// percentage gets a line with its worth, for example 25 for 12.5 percent of a subtotal of 200, and
// a limit adds a second line. A fixed discount without a limit gives an empty text.
QString InvoiceAdjustmentsDialog::_discountHelper() const
{
    QStringList lines;
    if (discountType_ == DiscountType::percentage) {
        const Money percent = typedMoney(discount_->text()).value_or(Money());
        lines << invoice_view::trp(
            "invoice_discount_amount_preview",
            {{QStringLiteral("amount"), invoice_view::money(controller_->subTotal().percent(percent, currencyPlaces()))}});
    }
    if (const auto maximum = controller_->maxDiscountPercent())
        lines << invoice_view::trp("invoice_discount_limit_hint",
                                   {{QStringLiteral("percent"), invoice_view::wholeOrTwoDecimals(*maximum)}});
    return lines.join(QLatin1Char('\n'));
}

// The digits already typed take on a new meaning: 10 as an amount becomes 10 percent. The helper
// and the maximum of points are therefore worked out again.
void InvoiceAdjustmentsDialog::setDiscountType(DiscountType type)
{
    discountType_ = type;
    _refresh();
}

// Runs at the end of construction, on each change of the discount or points text, on a change of
// type and after a refused save. It changes what is displayed around the inputs and stores nothing
// in the controller.
void InvoiceAdjustmentsDialog::_refresh()
{
    if (discount_) {
        const bool percent = discountType_ == DiscountType::percentage;
        selector_->setType(discountType_);
        discount_->setLabelKey(percent ? QStringLiteral("invoice_percent_discount") : QStringLiteral("invoice_fixed_discount"));
        discount_->setSuffix(percent ? QStringLiteral("%") : QString());
        // An amount takes the currency's decimals; a percent any (the typed text is kept
        // when the type changes).
        discount_->setMaxDecimals(percent ? std::nullopt : std::optional<int>(currencyPlaces()));
        discount_->setHelper(_discountHelper());
    }
    if (points_) {
        const std::int64_t maximum = maximumPoints();
        // With nothing left to redeem, the button would merely fill in a zero.
        useMax_->setEnabled(maximum > 0);
        const CheckoutSettings settings = controller_->checkoutSettings();
        QStringList help;
        help << invoice_view::trp(
            "rp_value_preview",
            {{QStringLiteral("amount"), invoice_view::money(controller_->rewardAmountFor(_enteredPoints().value_or(0)))}});
        help << invoice_view::trp("rp_max_for_order", {{QStringLiteral("points"), QString::number(maximum)}});
        if (settings.minRedeemPoint > 0)
            help << invoice_view::trp("rp_min_points_hint", {{QStringLiteral("points"), QString::number(settings.minRedeemPoint)}});
        if (settings.minOrderTotalForRedeem > Money())
            help << invoice_view::trp("rp_min_order_hint",
                                      {{QStringLiteral("amount"), invoice_view::money(settings.minOrderTotalForRedeem)}});
        points_->setHelper(help.join(QLatin1Char('\n')));
    }
    // refusal_ is set by save alone, so the message stays while the cashier corrects the input,
    // until the next attempt replaces it or closes the dialog.
    error_->setText(refusal_ ? translate(*refusal_) : QString());
    error_->setVisible(refusal_.has_value());
}

void InvoiceAdjustmentsDialog::save()
{
    // Read through the till's one parser of typed amounts: a percent as the exact decimal
    // typed, a fixed discount and the shipping as amounts in the currency's places.
    const int places = currencyPlaces();
    // Starts as zero, not as nullopt, because nullopt means unreadable text below. A locked
    // discount, whose input is missing, must pass as a valid zero.
    std::optional<Money> discount = Money();
    if (!_discountLocked() && discount_)
        discount = typedMoney(discount_->text(), discountType_ == DiscountType::percentage ? Money::kPlaces : places);
    const std::optional<Money> shipping = typedMoney(shipping_->text(), places);
    // Without a points input the value sent is 0, not the stored count.
    const std::optional<std::int64_t> points = _pointsAllowed() ? _enteredPoints() : std::optional<std::int64_t>(0);
    // One unreadable input is enough to keep the controller from being asked, so nothing is
    // applied in part by the dialog. Either branch overwrites the refusal of the previous attempt.
    if (!discount || !shipping || !points)
        refusal_ = QStringLiteral("invoice_invalid_adjustment");
    else
        refusal_ = controller_->setAdjustments(discountType_, *discount, *shipping, *points);
    if (!refusal_) {
        accept();
        return;
    }
    _refresh();
    // The error line stands at the foot of the content and may be out of view. It can be scrolled
    // to once _refresh has filled and shown it, so the order matters.
    scroll_->ensureWidgetVisible(error_);
}

QCoro::Task<> openInvoiceAdjustments(std::shared_ptr<InvoiceSummaryController> controller, QWidget *context)
{
    // The dialog's constructor reads through the controller at once, so a null one ends here and
    // no dialog opens.
    if (!controller)
        co_return;
    co_await execDialog(new InvoiceAdjustmentsDialog(std::move(controller), context));
}

} // namespace quillomar
