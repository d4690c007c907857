/*
 * Checks how a cart line becomes the line that a sale carries, without a database or an event
 * loop. A table builds its cart lines from the shared sample line, maps them and compares the
 * result field by field; the other two tests cover variation ids that do not read as integers and
 * the net price that has to survive the mapping. Ids such as product 15, variation 31 and tax rate
 * 4 are written out here, so they have to change together with sampleLine().
 */
#include "features/order/domain/product_to_sell_line_mapper.h"
#include "features/order/domain/line_pricing.h"

#include "features/sell/data/model/sell_lines.h"
#include "sale_engine_support.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace quillomar::test {
namespace {

// A row may stop early: the optional members it leaves out start as nullopt, and the test then
// demands that those fields are absent from the sold line.
struct SoldLineCase {
    const char *name;
    std::function<OrderModel()> line;
    bool freeReturn;
    const char *quantity;
    std::optional<double> discountAmount;
    std::optional<QString> discountType;
    std::optional<QString> note;
    std::optional<QStringList> modifier;
    std::optional<QStringList> modifierPrice;
    std::optional<QStringList> modifierQuantity;
    std::optional<QStringList> modifierSetId;
};

TEST(ProductToSellLineMapperTest, MapsACartLineToItsSoldLine)
{
    const SoldLineCase cases[] = {
        {"no discount carries no type",
         [] {
             // A type without an amount: the expected result has neither, so the leftover type
             // must not reach the sale.
             OrderModel line = sampleLine();
             line.discountType = QStringLiteral("percentage");
             return line;
         },
         false, "1.0", std::nullopt, std::nullopt, std::nullopt},
        {"a discount without type is fixed",
         [] {
             OrderModel line = sampleLine();
             line.discountAmount = 2_money;
             return line;
         },
         false, "1.0", 2.0, QStringLiteral("fixed")},
        {"percentage and a note trimmed",
         [] {
             OrderModel line = sampleLine().withLineEdit(QStringLiteral("percentage"), QStringLiteral("gift"), 15_money, 10_money, 11.5_money);
             // Set directly after the edit, because the edit got the note without its spaces; the
             // padding has to be removed by the mapper.
             line.note = QStringLiteral("  gift  ");
             return line;
         },
         false, "1.0", 15.0, QStringLiteral("percentage"), QStringLiteral("gift")},
        {"a blank note is absent",
         [] {
             OrderModel line = sampleLine();
             line.note = QStringLiteral(" \t ");
             return line;
         },
         false, "1.0"},
        {"an empty chosen list gives no modifier lists",
         [] {
             OrderModel line = sampleLine();
             line.selectedModifier = modifierList({});
             return line;
         },
         false, "1.0"},
        {"chosen modifiers in their order",
         [] {
             OrderModel line = sampleLine();
             line.selectedModifier = modifierList({sampleModifier("72", "9", "2.250", 1), sampleModifier("71", "8", "1.5", 1)});
             // Raising the line to 3 after the modifiers are attached turns their quantity of 1
             // into 3. In the free return case below the modifier joins after the line is set to
             // 2, and its missing quantity comes out as -1, not -2.
             return line.withQuantity(3);
         },
         false, "3.0", std::nullopt, std::nullopt, std::nullopt,
         QStringList{"72", "71"}, QStringList{"2.250", "1.5"}, QStringList{"3", "3"}, QStringList{"9", "8"}},
        {"free return negates the line and its modifiers; a modifier without quantity counts 1",
         [] {
             OrderModel line = sampleLine().withQuantity(2);
             line.selectedModifier = modifierList({sampleModifier("71", "9", "1.5")});
             return line;
         },
         true, "-2.0", std::nullopt, std::nullopt, std::nullopt,
         QStringList{"71"}, QStringList{"1.5"}, QStringList{"-1"}, QStringList{"9"}},
    };
    for (const SoldLineCase &c : cases) {
        SCOPED_TRACE(c.name);
        const OrderModel line = c.line();
        const auto sold = ProductToSellLineMapper::mapOrderToProductSellLineRequest(line, c.freeReturn);
        ASSERT_TRUE(sold);
        EXPECT_EQ(sold->productId, "15");
        EXPECT_EQ(sold->variationId, 31);
        EXPECT_EQ(numberText(sold->quantity), QLatin1String(c.quantity));
        // Prices are compared unchanged in the free return row too: the sign of a return lives in
        // the quantities, while both prices stay as the cart has them.
        EXPECT_EQ(sold->unitPrice, line.unitPrice);
        EXPECT_EQ(sold->unitPriceIncTax, line.unitPriceIncTax);
        EXPECT_EQ(sold->taxRateId, 4);
        EXPECT_EQ(sold->discountAmount, moneyOf(c.discountAmount));
        EXPECT_EQ(sold->discountType, c.discountType);
        EXPECT_EQ(sold->note, c.note);
        EXPECT_EQ(sold->modifier, c.modifier);
        EXPECT_EQ(sold->modifierPrice, c.modifierPrice);
        EXPECT_EQ(sold->modifierQuantity, c.modifierQuantity);
        EXPECT_EQ(sold->modifierSetId, c.modifierSetId);
        EXPECT_FALSE(sold->isModifier);
        EXPECT_FALSE(sold->subUnitId);
        EXPECT_FALSE(sold->sellLineId);
        EXPECT_FALSE(sold->quantityReturned);
    }
}

TEST(ProductToSellLineMapperTest, AVariationIdThatIsNoWholeNumberFailsTheSaleButIsNoRefusal)
{
    // "3.0" and "1e3" have whole values and still have to fail: the text itself must be an
    // integer, without a decimal point, exponent, letter or space.
    for (const char *variationId : {"", "31a", "3.0", " 31", "1e3"}) {
        SCOPED_TRACE(variationId);
        OrderModel line = sampleLine();
        line.variationId = QString::fromLatin1(variationId);
        try {
            ProductToSellLineMapper::mapOrderToProductSellLineRequest(line, false);
            ADD_FAILURE() << "mapped";
        } catch (const std::invalid_argument &) {
            // The sale manager shows argument errors as refusals; this must reach the bus's
            // error handling instead.
            ADD_FAILURE() << "raised an argument error";
        } catch (const CartLineFormatError &) {
        }
    }
}

TEST(ProductToSellLineMapperTest, TheSoldLineKeepsTheCartLinesNetPrice)
{
    // The quantity is raised last, so the subtotal covers three units at the discounted price. The
    // sold line has to arrive at the same subtotal from its own quantity and net price, which it
    // cannot do if the discount is lost on the way.
    OrderModel line = sampleLine().withLineEdit(QStringLiteral("fixed"), std::nullopt, 2_money, 10_money, 11.5_money).withQuantity(3);
    const auto sold = ProductToSellLineMapper::mapOrderToProductSellLineRequest(line, false);
    EXPECT_EQ(sold->netUnitPriceIncTax(), line.netUnitPriceIncTax());
    EXPECT_EQ(LinePricing::lineTotal(sold->quantity, sold->netUnitPriceIncTax(), 2), line.subTotal);
}

} // namespace
} // namespace quillomar::test
