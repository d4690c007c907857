/*
 * Checks the payment buttons: which ones can be pressed, how they are arranged at a given width,
 * what they do during a save and whether their labels fit. Most tests fill a panel through one
 * helper that gives each action a handler, then compare the ids of the usable buttons with an
 * expected list. One layout test swaps in fixed text measures so that fonts have no say, while the
 * label test keeps the real ones. The save test goes through the whole side view, with the save
 * held back and time moved on by hand.
 */
#include "checkout/checkout_widget_fixture.h"

#include "features/home/invoice_side_view/presentation/bottom_bar_button.h"
#include "features/home/invoice_side_view/presentation/invoice_control_side_view.h"
#include "features/home/invoice_side_view/presentation/payment_action_panel.h"

#include <QLabel>

#include <cmath>
#include "support/money_literal.h"
#include <map>

namespace quillomar::test {
namespace {

// Every character 7 wide, one line per label: labels never decide the layout here.
class NarrowGlyphs final : public TextMeasurer {
public:
    // Ten characters measure 70 whatever the font or direction, so the layout comes out the same
    // on machines with different fonts.
    double widthOf(const QString &text, const QFont &, Qt::LayoutDirection) const override { return text.size() * 7.0; }
    int linesOf(const QString &, const QFont &, double, Qt::LayoutDirection) const override { return 1; }
};

// The order counts: the helper below walks this list and string lists compare element by element,
// so expected lists must name their buttons in this same order.
const QStringList kAll{QStringLiteral("quick-cash"),      QStringLiteral("quick-card"),     QStringLiteral("custom-payment"),
                       QStringLiteral("credit-sale"),     QStringLiteral("save-quotation"), QStringLiteral("suspend-sale"),
                       QStringLiteral("suspended-sales"), QStringLiteral("save-draft"),     QStringLiteral("cancel-invoice")};

// The handlers do nothing, but they have to be set: a suspend action whose handler is null loses
// its button. Tests start from this full set and take away what they need gone.
PaymentActionInputs everyAction(Money payable, bool saving = false, bool resumed = false)
{
    PaymentActionInputs inputs;
    inputs.payable = payable;
    inputs.isSaving = saving;
    inputs.isResumedSale = resumed;
    const auto nothing = [] {};
    inputs.onCash = inputs.onCard = inputs.onMultiplePay = inputs.onDraft = inputs.onCancel = nothing;
    inputs.onCreditSale = inputs.onQuotation = inputs.onSuspend = inputs.onOpenSuspended = nothing;
    return inputs;
}

// A button that is missing, hidden or disabled is left out alike. Visibility also depends on the
// parents, so the window and panel must be shown first or the list comes back empty.
QStringList enabledButtons(const PaymentActionPanel &panel)
{
    QStringList enabled;
    for (const QString &id : kAll)
        if (BottomBarButton *b = panel.button(id); b && b->isVisible() && b->isEnabled())
            enabled << id;
    return enabled;
}

TEST_F(CheckoutWidgetTest, ButtonsAreEnabledByPayableSavingAndResumedSale)
{
    QWidget *host = showWindow();
    auto *panel = new PaymentActionPanel(host);
    panel->resize(300, 600);
    panel->show();
    struct Case {
        const char *name;
        PaymentActionInputs inputs;
        QStringList enabled;
    };
    // Paying, quoting and suspending need a payable above 0; the suspended list, draft and cancel
    // do not. A resumed sale loses quotation, suspend and draft even with 12.5 to pay, and a
    // running save disables all nine.
    const Case cases[] = {
        {"payable 0 (empty cart)", everyAction(0_money),
         {QStringLiteral("suspended-sales"), QStringLiteral("save-draft"), QStringLiteral("cancel-invoice")}},
        {"payable below 0", everyAction(-3_money),
         {QStringLiteral("suspended-sales"), QStringLiteral("save-draft"), QStringLiteral("cancel-invoice")}},
        {"payable 12.5", everyAction(12.5_money), kAll},
        {"resumed suspended sale", everyAction(12.5_money, false, true),
         {QStringLiteral("quick-cash"), QStringLiteral("quick-card"), QStringLiteral("custom-payment"),
          QStringLiteral("credit-sale"), QStringLiteral("suspended-sales"), QStringLiteral("cancel-invoice")}},
        {"saving", everyAction(12.5_money, true), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same panel takes the cases in turn, so new inputs must also switch buttons back on,
        // as when 12.5 follows the two cases without a payable.
        panel->setInputs(c.inputs);
        EXPECT_EQ(enabledButtons(*panel), c.enabled);
    }
    // The half cent goes up: 12.345 shows as 12.35, where rounding to the even digit would give
    // 12.34.
    panel->setInputs(everyAction(12.345_money));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("payable-amount"))->text(), QStringLiteral("12.35"));
    PaymentActionInputs withCurrency = everyAction(12.5_money);
    withCurrency.currency = QStringLiteral("QAR");
    panel->setInputs(withCurrency);
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("payable-amount"))->text(), QStringLiteral("12.50 QAR"));

    // Without the suspend setting both suspend buttons are gone and the rest close up.
    auto *area = panel->findChild<QWidget *>(QStringLiteral("payment-buttons"));
    // Taken before the handlers are removed and at the same width as the later measure, so the
    // difference comes from the missing buttons alone.
    const int withSuspend = area->heightForWidth(300);
    PaymentActionInputs noSuspend = everyAction(12.5_money);
    noSuspend.onSuspend = nullptr;
    noSuspend.onOpenSuspended = nullptr;
    panel->setInputs(noSuspend);
    // Lets the pending layout run before visibility and positions are read.
    drainEvents();
    EXPECT_FALSE(panel->button(QStringLiteral("suspend-sale"))->isVisible());
    EXPECT_FALSE(panel->button(QStringLiteral("suspended-sales"))->isVisible());
    // One row fewer: draft and cancel move up beside each other.
    EXPECT_LT(area->heightForWidth(300), withSuspend);
    EXPECT_EQ(panel->button(QStringLiteral("save-draft"))->geometry().top(),
              panel->button(QStringLiteral("cancel-invoice"))->geometry().top());
}

TEST_F(CheckoutWidgetTest, PanelTakesTwoColumnsFromAWidthOf280)
{
    QWidget *host = showWindow();
    auto *panel = new PaymentActionPanel(host);
    panel->setTextMeasurer(std::make_shared<NarrowGlyphs>());
    panel->setInputs(everyAction(12.5_money));
    panel->show();
    QWidget *area = panel->findChild<QWidget *>(QStringLiteral("payment-buttons"));
    ASSERT_NE(area, nullptr);

    // Below 280 there is one column and an ordinary button fills all 279. From 280 there are two
    // with a gap of 10 between them: (280 - 10) / 2 = 135.
    struct Case {
        int width;
        int ordinaryWidth;
        bool cardBesideCash;
    };
    for (const Case &c : {Case{279, 279, false}, Case{280, 135, true}}) {
        SCOPED_TRACE(c.width);
        panel->resize(c.width, 900);
        drainEvents();
        // The button area has no side margins within the panel, so the widths and left edges below
        // can be worked out from the panel's width directly.
        ASSERT_EQ(area->width(), c.width);
        const QRect cash = panel->button(QStringLiteral("quick-cash"))->geometry();
        const QRect card = panel->button(QStringLiteral("quick-card"))->geometry();
        const QRect several = panel->button(QStringLiteral("custom-payment"))->geometry();
        EXPECT_EQ(cash.width(), c.ordinaryWidth);
        EXPECT_EQ(card.width(), c.ordinaryWidth);
        EXPECT_EQ(several.width(), c.width);
        // Equal tops mean the same row, so this expects card beside cash at 280 and on another row
        // at 279.
        EXPECT_EQ(card.top() == cash.top(), c.cardBesideCash);
        if (c.cardBesideCash)
            EXPECT_EQ(card.left(), 145); // 135 + 10
        // The several-payments button always starts a row of its own.
        EXPECT_GT(several.top(), card.top());
        EXPECT_EQ(several.left(), 0);
        // One group, one height: every ordinary button as high as the cash button.
        for (const QString &id : kAll)
            if (id != QLatin1String("custom-payment"))
                EXPECT_EQ(panel->button(id)->height(), cash.height()) << id.toStdString();
        // The shared height has a floor of 52, which the one-line labels of the fixed measures
        // cannot push it below.
        EXPECT_GE(cash.height(), 52);
    }
    // A button laid out anew keeps its one icon box: none is left behind, empty, each time.
    for (const int width : {279, 280, 279, 280}) {
        // Each step crosses the limit of 280, so the panel has to change its column count and lay
        // its buttons out again every time.
        panel->resize(width, 900);
        drainEvents();
    }
    // Only direct children count, so whatever sits inside the icon box does not matter. A box left
    // behind by a new layout would push the number above 2.
    for (const QString &id : kAll)
        EXPECT_EQ(panel->button(id)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 2) << id.toStdString();
}

TEST_F(CheckoutWidgetTest, ThePressedButtonSpinsWhileTheSaleIsSavedAndEveryButtonWaits)
{
    clockIn();
    // One line at 10.0 makes the payable positive, without which the card button would stay
    // disabled.
    addLine(QStringLiteral("a"), 1, 10.0);
    // Keeps the save open long enough to look at the panel in the middle of it.
    holdSaves = true;
    QWidget *host = showWindow();
    auto *side = new InvoiceControlSideView(host);
    side->resize(340, 760);
    side->show();
    drainEvents();
    PaymentActionPanel *panel = side->paymentPanel();
    BottomBarButton *card = panel->button(QStringLiteral("quick-card"));
    // A click on a disabled button does nothing, so without this stop the checks on saving would
    // fail for a misleading reason.
    ASSERT_TRUE(card->isEnabled());
    QTest::mouseClick(card, Qt::LeftButton);
    drainEvents();
    advance(1000); // the save is under way (it takes 5 s here)
    EXPECT_TRUE(sales->isSaving());
    EXPECT_TRUE(card->isBusy());
    // The pressed button is disabled as well: it shows that it is busy but cannot be pressed
    // again.
    EXPECT_EQ(enabledButtons(*panel), QStringList());
    // A second press while saving does nothing.
    QTest::mouseClick(card, Qt::LeftButton);
    // With the first 1000 ms this makes 6 s, past the 5 s the save takes.
    advance(5000);
    EXPECT_FALSE(sales->isSaving());
    EXPECT_FALSE(card->isBusy());
    // One invoice number and one stored sale show that the second press did not start another
    // save.
    EXPECT_EQ(createdInvoices, QStringList{QStringLiteral("CK-3")});
    EXPECT_EQ(storedSaleCount(), 1);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// With the fonts' own measures, in English and in Arabic (whose fonts space lines far apart),
// at a width where some labels take two lines: each label's lines fit inside its button.
TEST_F(CheckoutWidgetTest, EveryLabelLineFitsInsideItsButton)
{
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "SA"}}) {
        SCOPED_TRACE(language);
        setLocale(QLatin1String(language), QLatin1String(country));
        QWidget *host = showWindow();
        // Hands the direction that came with the locale to the host before the panel is made, so
        // the panel and its buttons inherit it.
        host->setLayoutDirection(QGuiApplication::layoutDirection());
        auto *panel = new PaymentActionPanel(host);
        panel->setInputs(everyAction(12.5_money));
        // At 290 the panel has two columns of (290 - 10) / 2 = 140, narrow enough to make the
        // longer labels wrap.
        panel->resize(290, 900);
        panel->show();
        drainEvents();
        for (const QString &id : kAll) {
            BottomBarButton *button = panel->button(id);
            QLabel *label = button->labelWidget();
            ASSERT_TRUE(button->isVisible()) << id.toStdString();
            // Asks how high the text needs to be at the label's present width. If that exceeds the
            // label's real height, wrapped lines would be cut off.
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << id.toStdString();
            // A label's geometry is given in its parent's coordinates, which is the same system as
            // the button's own rectangle, so the two compare without mapping.
            EXPECT_TRUE(button->rect().contains(label->geometry())) << id.toStdString();
        }
    }
}

} // namespace
} // namespace quillomar::test
