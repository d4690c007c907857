/*
 * Builds the payable header and the checkout buttons from one table, and turns a click into the
 * matching callback of the current inputs. setInputs stores new inputs and calls refresh, which
 * writes the amount, sets each button's shown, enabled and busy state and has ButtonArea place the
 * buttons. press notes the identifier before it runs the callback, so that inputs arriving with
 * isSaving set put the busy mark on the button that was pressed. The table, the area's two vectors
 * and the rules in refresh are matched by index and have to change together.
 */
#include "features/home/invoice_side_view/presentation/payment_action_panel.h"

#include "features/core/core.h"
#include "features/home/invoice_side_view/presentation/bottom_bar_button.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "utils/amount_with_currency.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace quillomar {

namespace {

QColor tertiary(const ColorScheme &c) { return c.tertiary; }
QColor onTertiary(const ColorScheme &c) { return c.onTertiary; }
QColor secondaryContainer(const ColorScheme &c) { return c.secondaryContainer; }
QColor onSecondaryContainer(const ColorScheme &c) { return c.onSecondaryContainer; }
// The neutral container: the surface tinted a little towards the text colour.
QColor surfaceContainer(const ColorScheme &c) { return mixColors(c.surface, c.onSurface, 0.07); }
QColor onSurface(const ColorScheme &c) { return c.onSurface; }
// Mixed like surfaceContainer but towards the error colour and with more weight, 0.16 against
// 0.07, so that cancelling stands out from the neutral buttons.
QColor errorContainer(const ColorScheme &c) { return mixColors(c.surface, c.error, 0.16); }
QColor onErrorContainer(const ColorScheme &c) { return c.error; }

// The identifier becomes the button's object name and is what press compares; labelKey is a
// translation key, not text to show. The colours are functions of the scheme, so the table holds
// no fixed colour.
struct ButtonSpec {
    const char *labelKey;
    const char *identifier;
    Glyph icon;
    BottomBarButton::ColourOf background;
    BottomBarButton::ColourOf foreground;
    bool fullWidth;
};

// In display order.
const ButtonSpec kButtons[] = {
    {"cash", "quick-cash", Glyph::banknotes, &tertiary, &onTertiary, false},
    {"card", "quick-card", Glyph::creditCard, &secondaryContainer, &onSecondaryContainer, false},
    {"multiple_pay", "custom-payment", Glyph::splitPayment, &surfaceContainer, &onSurface, true},
    {"credit_sale_action", "credit-sale", Glyph::clockLock, &surfaceContainer, &onSurface, false},
    {"quotation_action", "save-quotation", Glyph::quote, &surfaceContainer, &onSurface, false},
    {"suspend_action", "suspend-sale", Glyph::pause, &surfaceContainer, &onSurface, false},
    {"suspended_sales", "suspended-sales", Glyph::playList, &surfaceContainer, &onSurface, false},
    {"draft", "save-draft", Glyph::save, &surfaceContainer, &onSurface, false},
    {"cancel", "cancel-invoice", Glyph::deleteBin, &errorContainer, &onErrorContainer, false},
};

} // namespace

// The wrapping rows of buttons; lays them out itself so that the height follows the width.
class PaymentActionPanel::ButtonArea : public QWidget {
public:
    explicit ButtonArea(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // sizePolicy() hands out a copy, so the height-for-width flag takes effect only when the
        // changed copy is stored again.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    std::vector<BottomBarButton *> buttons; // in display order, one per entry of kButtons
    // Entry i belongs to buttons[i] and tells whether that button takes a whole row; place reads
    // both with the same index.
    std::vector<bool> fullWidth;
    // May be null; place then measures with a FontTextMeasurer of its own.
    std::shared_ptr<const TextMeasurer> measurer;

    bool hasHeightForWidth() const override { return true; }
    // Runs the same pass as the real placing, with apply off, so the height promised to the layout
    // is the height the buttons then take.
    int heightForWidth(int width) const override { return place(width, false); }
    // 300 lies above kTwoColumnWidth, so the preferred size is that of the two-column form.
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    // The height follows the width (heightForWidth); a narrow minimum would claim the tallest.
    QSize minimumSizeHint() const override { return QSize(120, 52); }

    // Resolves the two label layouts for the width, then places the shown buttons (when
    // apply) and answers the height they take.
    int place(int width, bool apply) const
    {
        // At width 280 a column is (280 - 10) / 2 = 135 wide; at 279 an ordinary button gets the
        // whole 279.
        const double ordinary = width >= kTwoColumnWidth ? (width - kSpacing) / 2.0 : double(width);
        // Labels of hidden buttons are left out, so a long label that nobody sees cannot influence
        // the layout the others share.
        QStringList ordinaryLabels, wideLabels;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (!shown(i))
                continue;
            (fullWidth[i] ? wideLabels : ordinaryLabels) << buttons[i]->text();
        }
        const QFont base = ActionLabelLayout::labelStyleOf();
        const Qt::LayoutDirection direction = layoutDirection();
        const FontTextMeasurer fallback;
        const TextMeasurer &m = measurer ? *measurer : static_cast<const TextMeasurer &>(fallback);
        const ActionLabelLayout ordinaryLayout = ActionLabelLayout::resolve(ordinaryLabels, base, direction, 1.0, ordinary, m);
        const ActionLabelLayout wideLayout = ActionLabelLayout::resolve(wideLabels, base, direction, 1.0, width, m);

        double x = 0, y = 0, rowHeight = 0;
        bool rowStarted = false;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (!shown(i))
                continue;
            const ActionLabelLayout &layout = fullWidth[i] ? wideLayout : ordinaryLayout;
            const double w = fullWidth[i] ? width : ordinary;
            // At width 300 the columns are 145 wide: the second starts at 155 and ends at 300,
            // which fits, while a third would start at 310 and wraps. The half pixel absorbs
            // rounding errors in the sum. rowStarted keeps the first button of a row from
            // wrapping, which would leave an empty row.
            if (rowStarted && x + w > width + 0.5) {
                y += rowHeight + kSpacing;
                x = 0;
                rowHeight = 0;
                rowStarted = false;
            }
            if (apply) {
                buttons[i]->setLayoutSpec(layout);
                // Both edges are rounded and the width is their difference, so the right edge
                // stays on the area's edge. At width 301 the columns are 145.5: the first spans 0
                // to 146, the second 156 to 301.
                const int left = int(std::lround(x));
                const int right = int(std::lround(x + w));
                QRect r(left, int(std::lround(y)), right - left, int(std::ceil(layout.height)));
                // Mirrors the rectangle for right-to-left. QRect::right() is left + width - 1,
                // hence the extra 1: at width 300 a button at 0 with width 145 has right() 144 and
                // moves to 155.
                if (layoutDirection() == Qt::RightToLeft)
                    r.moveLeft(width - r.right() - 1);
                buttons[i]->setGeometry(r);
            }
            rowHeight = std::max(rowHeight, std::ceil(layout.height));
            x += w + kSpacing;
            rowStarted = true;
        }
        // y is the top of the last row, so its height is still to be added; with no button shown
        // the area takes no height.
        return rowStarted ? int(std::ceil(y + rowHeight)) : 0;
    }

    // Reads the property that refresh sets, not isVisible(), which is false while a parent is
    // hidden and would give a height of 0 before the panel appears.
    bool shown(std::size_t i) const { return buttons[i]->property("shown").toBool(); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
};

PaymentActionPanel::PaymentActionPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("payment-action-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    header_ = new QFrame(this);
    header_->setObjectName(QStringLiteral("payable-total"));
    header_->setAttribute(Qt::WA_StyledBackground);
    auto *headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(2);
    title_ = new QLabel(header_);
    WidgetStyle::setFont(title_, widget_metrics::kBody, 500);
    amount_ = new AmountLabel(header_);
    // Ignored leaves the amount's own width out of the layout, so a long figure does not force the
    // panel wider.
    amount_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    amount_->setObjectName(QStringLiteral("payable-amount"));
    WidgetStyle::setFont(amount_, 28, 900);
    hint_ = new QLabel(header_);
    hint_->setWordWrap(true);
    WidgetStyle::setFont(hint_, widget_metrics::kBodySmall, 400);
    headerColumn->addWidget(title_);
    headerColumn->addWidget(amount_);
    headerColumn->addWidget(hint_);
    column->addWidget(header_);
    // The colours enter the style sheet as text, so they are read inside the callback; a sheet
    // built once would keep the old theme's colours.
    followTheme(header_, [this] {
        const WidgetColors &colors = WidgetStyle::colors();
        header_->setStyleSheet(QStringLiteral("QFrame#payable-total { background-color: %1; border-radius: 16px; }"
                                              "QFrame#payable-total QLabel { color: %2; }")
                                   .arg(WidgetStyle::css(colors.primaryContainer), WidgetStyle::css(colors.onPrimaryContainer)));
    });

    area_ = new ButtonArea(this);
    area_->setObjectName(QStringLiteral("payment-buttons"));
    // Appends in table order, which the index matching in refresh relies on. The buttons start
    // without text; retranslate fills it in from the labelKey property.
    for (const ButtonSpec &spec : kButtons) {
        auto *button = new BottomBarButton(QString(), spec.icon, spec.background, spec.foreground, area_);
        const QString identifier = QString::fromLatin1(spec.identifier);
        button->setObjectName(identifier);
        button->setProperty("labelKey", QString::fromLatin1(spec.labelKey));
        connect(button, &QAbstractButton::clicked, this, [this, identifier] { press(identifier); });
        area_->buttons.push_back(button);
        area_->fullWidth.push_back(spec.fullWidth);
    }
    column->addWidget(area_);
    column->addStretch(1);
    // The texts have to come first, because refresh places the buttons and place measures their
    // labels.
    retranslate();
    refresh();
}

PaymentActionPanel::~PaymentActionPanel() = default;

// Places the buttons again at once, since another measurer can change the label layout while the
// width stays the same.
void PaymentActionPanel::setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer)
{
    area_->measurer = std::move(measurer);
    area_->place(area_->width(), true);
}

// Answers null for an unknown identifier; press tests for that.
BottomBarButton *PaymentActionPanel::button(const QString &identifier) const
{
    for (BottomBarButton *b : area_->buttons)
        if (b->objectName() == identifier)
            return b;
    return nullptr;
}

QString PaymentActionPanel::amountText(Money payable)
{
    return payable.text(currencyPlaces());
}

void PaymentActionPanel::setInputs(PaymentActionInputs inputs)
{
    inputs_ = std::move(inputs);
    refresh();
}

void PaymentActionPanel::press(const QString &identifier)
{
    BottomBarButton *pressed = button(identifier);
    if (!pressed || !pressed->isActionEnabled() || pressed->isBusy())
        return;
    // Set before the action runs: if the action leads to setInputs with isSaving set, refresh
    // already finds the button to mark busy.
    pendingAction_ = identifier;
    refresh();
    // Points into inputs_, so it holds only until the inputs are replaced. It stays null for an
    // identifier without a branch here, and the press then does nothing more.
    const std::function<void()> *action = nullptr;
    if (identifier == QLatin1String("quick-cash"))
        action = &inputs_.onCash;
    else if (identifier == QLatin1String("quick-card"))
        action = &inputs_.onCard;
    else if (identifier == QLatin1String("custom-payment"))
        action = &inputs_.onMultiplePay;
    else if (identifier == QLatin1String("credit-sale"))
        action = &inputs_.onCreditSale;
    else if (identifier == QLatin1String("save-quotation"))
        action = &inputs_.onQuotation;
    else if (identifier == QLatin1String("suspend-sale"))
        action = &inputs_.onSuspend;
    else if (identifier == QLatin1String("suspended-sales"))
        action = &inputs_.onOpenSuspended;
    else if (identifier == QLatin1String("save-draft"))
        action = &inputs_.onDraft;
    else if (identifier == QLatin1String("cancel-invoice"))
        action = &inputs_.onCancel;
    // A copy: the action may rebuild the panel's inputs while it runs.
    if (action && *action) {
        const std::function<void()> run = *action;
        run();
    }
}

void PaymentActionPanel::refresh()
{
    const Money payable = inputs_.payable;
    const bool hasPayable = payable > Money();
    // Quotations and suspending need an amount to pay and a sale that was not itself resumed.
    const bool canSaveOthers = hasPayable && !inputs_.isResumedSale;
    const bool saving = inputs_.isSaving;

    const QString amount = amountWithCurrency(amountText(payable), inputs_.currency);
    amount_->setText(amount);
    header_->setAccessibleName(translate(QStringLiteral("total_payable")) + QStringLiteral(": ") + amount);

    struct Rule {
        bool shown;
        bool enabled;
    };
    // Row i belongs to entry i of kButtons, so a new button needs a row at the same place. With
    // nothing payable, no save running and a sale that is not resumed, the suspended sales (if
    // shown), draft and cancel stay enabled.
    const Rule rules[] = {
        {true, hasPayable && !saving},
        {true, hasPayable && !saving},
        {true, hasPayable && !saving},
        {bool(inputs_.onCreditSale), hasPayable && !saving},
        {bool(inputs_.onQuotation), canSaveOthers && !saving},
        {bool(inputs_.onSuspend), canSaveOthers && !saving},
        {bool(inputs_.onOpenSuspended), !saving},
        {true, !saving && !inputs_.isResumedSale},
        {true, !saving},
    };
    for (std::size_t i = 0; i < area_->buttons.size(); ++i) {
        BottomBarButton *b = area_->buttons[i];
        b->setProperty("shown", rules[i].shown);
        b->setVisible(rules[i].shown);
        b->setActionEnabled(rules[i].enabled);
        // pendingAction_ is kept after a save; the busy mark goes when isSaving does.
        b->setBusy(saving && pendingAction_ == b->objectName());
    }
    // updateGeometry tells the parent layout that the wanted height may differ. The direct place
    // is needed too: if the area keeps its size, no resize event comes to move the buttons.
    area_->updateGeometry();
    area_->place(area_->width(), true);
}

void PaymentActionPanel::retranslate()
{
    title_->setText(translate(QStringLiteral("total_payable")));
    hint_->setText(translate(QStringLiteral("quick_payment_hint")));
    // The button's own text is what place measures, while the label widget is given the same
    // string to show, so the two must be set together. Callers run refresh afterwards to lay out
    // the new lengths.
    for (BottomBarButton *b : area_->buttons) {
        const QString label = translate(b->property("labelKey").toString());
        b->setText(label);
        b->setAccessibleName(label);
        b->labelWidget()->setText(label);
    }
}

void PaymentActionPanel::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // refresh is needed besides the new texts, as it rebuilds the header's translated accessible
    // name and the layout.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
}

} // namespace quillomar
