/*
 * Pins how an order line and its modifiers are copied, priced again and compared. withQuantity(),
 * withLineEdit() and copyWith() return a new line; the first two work out the subtotal themselves,
 * while copyWith() takes it as given. A line refers to its modifier lists through pointers that
 * copies share, so changed modifiers need a new list, and two lines are equal only if they refer
 * to the same list objects.
 */
#include "features/order/data/model/order_model.h"

#include "sale_engine_support.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Both lists hold the modifiers 71 and 72 but are separate objects: the offered ones are built
// without a quantity, the chosen ones with a quantity of 1.
OrderModel lineWithTwoChosenModifiers()
{
    OrderModel line = sampleLine();
    line.modifiers = modifierList({sampleModifier("71", "9", "1.5"), sampleModifier("72", "9", "2.25")});
    line.selectedModifier = modifierList({sampleModifier("71", "9", "1.5", 1), sampleModifier("72", "9", "2.25", 1)});
    return line;
}

TEST(OrderModelTest, WithQuantityRepricesTheLineAndItsChosenModifiers)
{
    OrderModel line = lineWithTwoChosenModifiers();
    // The fixed 2 is an amount without tax and becomes 2.30 on the price of 11.5, which leaves
    // 9.20 per unit. The modifiers' own prices of 1.5 and 2.25 do not enter the subtotal of 27.60.
    line.discountType = QStringLiteral("fixed");
    line.discountAmount = 2_money;

    const OrderModel three = line.withQuantity(3);
    EXPECT_EQ(three.quantity, 3);
    // 3 x (11.5 - 2 x 1.15), rounded once at the currency's places.
    EXPECT_EQ(three.subTotal, 27.6_money);
    ASSERT_TRUE(three.selectedModifier);
    ASSERT_EQ(three.selectedModifier->size(), 2u);
    // Chosen modifiers take over the quantity of the line.
    EXPECT_EQ(three.selectedModifier->at(0).quantity, 3);
    EXPECT_EQ(three.selectedModifier->at(1).quantity, 3);
    EXPECT_EQ(three.selectedModifier->at(1).variationId, "72");
    // The offered modifiers and the line it came from are untouched.
    EXPECT_EQ(three.modifiers, line.modifiers);
    // The old line still refers to its own list, so the new quantities must go into a new one;
    // written into the shared list they would show here as 3.
    EXPECT_EQ(line.selectedModifier->at(0).quantity, 1);
    EXPECT_EQ(line.quantity, 1);
}

// An absent list stays absent and is not turned into an empty one; the line is priced as usual, 2
// x 11.5 = 23.
TEST(OrderModelTest, WithQuantityKeepsAbsentChosenModifiersAbsent)
{
    const OrderModel two = sampleLine().withQuantity(2);
    EXPECT_FALSE(two.selectedModifier);
    EXPECT_EQ(two.subTotal, 23_money);
}

// The type, note and discount are what is entered; the stored fields are what the line has to hold
// afterwards.
struct LineEditCase {
    const char *name;
    std::optional<QString> type;
    std::optional<QString> note;
    Money discount;
    std::optional<QString> storedType;
    std::optional<QString> storedNote;
    Money subTotal; // for quantity 2 at 20 without tax and 23 with tax
};

TEST(OrderModelTest, WithLineEditStoresCleanValuesAndReprices)
{
    // The subtotal is formed from the new prices: 10 percent off 23 leaves 20.70, or 41.40 for
    // two. A fixed 5 becomes 5 x 23 / 20 = 5.75 and leaves 17.25, or 34.50 for two; without a type
    // the result is the same, but no type is stored.
    const LineEditCase cases[] = {
        {"zero discount keeps no type", QStringLiteral("percentage"), QStringLiteral("   "), 0_money,
         std::nullopt, std::nullopt, 46_money},
        {"percentage and a trimmed note", QStringLiteral("percentage"), QStringLiteral("  no ice \n"), 10_money,
         QStringLiteral("percentage"), QStringLiteral("no ice"), 41.4_money},
        {"fixed scaled by the tax ratio", QStringLiteral("fixed"), std::nullopt, 5_money,
         QStringLiteral("fixed"), std::nullopt, 34.5_money},
        {"no type stays none", std::nullopt, QString(), 5_money, std::nullopt, std::nullopt, 34.5_money},
    };
    OrderModel line = lineWithTwoChosenModifiers().withQuantity(2);
    // Gives the line a note to lose: the rows with a blank, an absent and an empty note expect
    // none afterwards, so leaving the note out clears it and does not keep the old one.
    line.note = QStringLiteral("old note");
    for (const LineEditCase &c : cases) {
        SCOPED_TRACE(c.name);
        const OrderModel edited = line.withLineEdit(c.type, c.note, c.discount, 20_money, 23_money);
        EXPECT_EQ(edited.discountType, c.storedType);
        EXPECT_EQ(edited.note, c.storedNote);
        EXPECT_EQ(edited.discountAmount, c.discount);
        EXPECT_EQ(edited.unitPrice, 20_money);
        EXPECT_EQ(edited.unitPriceIncTax, 23_money);
        EXPECT_EQ(edited.subTotal, c.subTotal);
        // Identity, product, quantity, tax and modifiers stay those of the line.
        EXPECT_EQ(edited.uuid, line.uuid);
        EXPECT_EQ(edited.variationId, line.variationId);
        EXPECT_EQ(edited.productName, line.productName);
        EXPECT_EQ(edited.quantity, 2);
        EXPECT_EQ(edited.taxRateId, line.taxRateId);
        EXPECT_EQ(edited.modifiers, line.modifiers);
        ASSERT_TRUE(edited.selectedModifier);
        // Compares the contents and not the pointers, so the edited line may hold the same list or
        // an equal one.
        EXPECT_EQ(*edited.selectedModifier, *line.selectedModifier);
    }
}

TEST(OrderModelTest, CopyWithReplacesOnlyWhatIsGiven)
{
    const OrderModel line = lineWithTwoChosenModifiers();
    const ProductUIModelList one = modifierList({sampleModifier("72", "9", "2.25", 1)});

    // Null stands for a list that is not given, so it keeps the chosen modifiers and cannot be
    // used to remove them.
    EXPECT_EQ(line.copyWith(nullptr), line);
    const OrderModel replaced = line.copyWith(one);
    EXPECT_EQ(replaced.selectedModifier, one);
    EXPECT_EQ(replaced.quantity, line.quantity);
    EXPECT_EQ(replaced.subTotal, line.subTotal);

    // The subtotal is stored as handed in: 50 for a quantity of 4, where pricing the line again
    // would give 4 x 11.5 = 46.
    const OrderModel moved = line.copyWith(nullptr, 4, 50_money);
    EXPECT_EQ(moved.selectedModifier, line.selectedModifier);
    EXPECT_EQ(moved.quantity, 4);
    EXPECT_EQ(moved.subTotal, 50_money);
    // The chosen modifiers keep their own quantities: copyWith is not withQuantity.
    EXPECT_EQ(moved.selectedModifier->at(0).quantity, 1);
}

TEST(OrderModelTest, ModifierListsCompareByIdentity)
{
    const OrderModel line = lineWithTwoChosenModifiers();
    // A plain copy takes over both list pointers, which is why it is equal and has the same hash.
    const OrderModel copy = line;
    EXPECT_EQ(copy, line);
    EXPECT_EQ(copy.hash(), line.hash());

    // Equal content in another list object is another line.
    OrderModel sameContent = line;
    sameContent.selectedModifier = modifierList(*line.selectedModifier);
    EXPECT_NE(sameContent, line);
    OrderModel sameOffers = line;
    sameOffers.modifiers = modifierList(*line.modifiers);
    EXPECT_NE(sameOffers, line);

    // Every other field takes part.
    OrderModel otherNote = line;
    otherNote.note = QStringLiteral("x");
    EXPECT_NE(otherNote, line);
    OrderModel otherDiscount = line;
    otherDiscount.discountAmount = 1_money;
    EXPECT_NE(otherDiscount, line);
    OrderModel otherUuid = line;
    otherUuid.uuid = QStringLiteral("b");
    EXPECT_NE(otherUuid, line);
}

TEST(ProductUIModelTest, CopyWithAndTheComparedFields)
{
    const ProductUIModel modifier = sampleModifier("71", "9", "1.5");
    // Only the quantity is named, so the other fields come from the source.
    const ProductUIModel counted = modifier.copyWith({.quantity = 2});
    EXPECT_EQ(counted.quantity, 2);
    EXPECT_EQ(counted.modifiers, modifier.modifiers);
    EXPECT_NE(counted, modifier);

    // The offered modifiers, the product code and the category take no part in equality.
    ProductUIModel other = modifier.copyWith({.modifiers = modifierList({modifier})});
    other.productSku = QStringLiteral("SKU-9");
    other.categoryId = QStringLiteral("3");
    EXPECT_EQ(other, modifier);
    // Equal models need equal hashes, or a hashed container would treat them as two entries; a
    // field left out of the comparison therefore has to stay out of the hash too.
    EXPECT_EQ(other.hash(), modifier.hash());

    // Compared as a whole, so the order of the fields, null for absent values, the empty sku, the
    // decimal in 0.0 and the comma before the closing brace are all fixed.
    EXPECT_EQ(counted.toString(),
              "ProductUIModel{ imageUrl: null, productId: 9, productVariationId: 9, variationId: 71, "
              "name: Extra 71, sku: , defaultPurchasePrice: 0.0, dppIncTax: 0.0, defaultSellPrice: 1.5, "
              "sellPriceIncTax: 1.5, taxRateId: null, quantity: 2,}");
}

} // namespace
} // namespace quillomar::test
