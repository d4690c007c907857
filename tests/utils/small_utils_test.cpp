/*
 * Pins the exact results of small helpers that sit between stored or received text and the screen:
 * null cleaning, amounts with a currency, discount types, image addresses and layout classes. The
 * helpers are called as plain functions and share no state, so the tests can run in any order.
 * Where many inputs matter, a local table pairs input with expected result and one loop runs it;
 * an empty optional stands for absent input or a refused result.
 */
#include "features/sell/domain/discount_type.h"
#include "styles/pos_breakpoints.h"
#include "utils/amount_with_currency.h"
#include "utils/extensions.h"
#include "utils/image_url.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillomar {
namespace {

TEST(StringX, EmptyIfNull)
{
    EXPECT_EQ(StringX::emptyIfNull(std::nullopt), "");
    EXPECT_EQ(StringX::emptyIfNull(QStringLiteral("null")), "");
    // The match is exact in case and blanks, so a name that merely resembles the word survives;
    // ImageUrl::usable below is looser and refuses "NULL" and " null " too.
    EXPECT_EQ(StringX::emptyIfNull(QStringLiteral("Null")), "Null");
    EXPECT_EQ(StringX::emptyIfNull(QStringLiteral(" null")), " null");
    EXPECT_EQ(StringX::emptyIfNull(QStringLiteral("Tea")), "Tea");
}

// The currency text follows the amount after one blank, and only when there is one.
TEST(AmountWithCurrency, BlankAndCurrencyOnlyWhenSet)
{
    // An empty currency must leave no trailing blank behind the amount.
    EXPECT_EQ(amountWithCurrency(QStringLiteral("12.50"), QString()), QStringLiteral("12.50"));
    EXPECT_EQ(amountWithCurrency(QStringLiteral("12.50"), QStringLiteral("SAR")), QStringLiteral("12.50 SAR"));
    EXPECT_EQ(amountWithCurrency(QStringLiteral("-0.10"), QStringLiteral("ر.س")), QStringLiteral("-0.10 ر.س"));
}

TEST(DiscountX, NamesAsSentToTheBackEnd)
{
    EXPECT_EQ(DiscountX::discountTypeString(DiscountType::fixed), "fixed");
    EXPECT_EQ(DiscountX::discountTypeString(DiscountType::percentage), "percentage");
}

// Only the two exact names are types; an absent type counts as fixed where the rules allow it,
// and an unknown one is refused rather than read as fixed.
TEST(DiscountX, TextsReadAsTypes)
{
    // One text goes through four readers with different strictness. The empty QString row is a
    // present text and is refused, while the nullopt row is absent and counts as fixed in orFixed.
    struct Case {
        std::optional<QString> text;
        std::optional<DiscountType> named;
        std::optional<DiscountType> orFixed;
        bool percentage;
    } cases[] = {
        {QStringLiteral("fixed"), DiscountType::fixed, DiscountType::fixed, false},
        {QStringLiteral("percentage"), DiscountType::percentage, DiscountType::percentage, true},
        {QStringLiteral("Percentage"), std::nullopt, std::nullopt, false},
        {QStringLiteral(" percentage"), std::nullopt, std::nullopt, false},
        {QString(), std::nullopt, std::nullopt, false},
        {std::nullopt, std::nullopt, DiscountType::fixed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        // discountTypeNamed takes a text, not an optional, so the absent row skips this check and
        // its named column is not compared.
        if (c.text)
            EXPECT_EQ(discountTypeNamed(*c.text), c.named);
        EXPECT_EQ(discountTypeOrFixed(c.text), c.orFixed);
        EXPECT_EQ(namesPercentage(c.text), c.percentage);
        // This reader cannot refuse: "Percentage" gives nullopt from discountTypeOrFixed but fixed
        // here.
        EXPECT_EQ(parseDiscountType(c.text), c.percentage ? DiscountType::percentage : DiscountType::fixed);
    }
}

TEST(ImageUrl, UsableAddresses)
{
    struct Case {
        std::optional<QString> input;
        std::optional<QString> expected;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {none, none},
        {QStringLiteral(""), none},
        {QStringLiteral("   "), none},
        {QStringLiteral("NULL"), none},
        {QStringLiteral(" null "), none},
        {QStringLiteral("  https://cdn.example.com/p/1.png  "), QStringLiteral("https://cdn.example.com/p/1.png")},
        {QStringLiteral("HTTP://cdn.example.com/p/1.png"), QStringLiteral("HTTP://cdn.example.com/p/1.png")},
        {QStringLiteral("ftp://cdn.example.com/p/1.png"), none},
        {QStringLiteral("file:///home/u/1.png"), none},
        {QStringLiteral("/uploads/img/1.png"), none},
        {QStringLiteral("uploads/1.png"), none},
        {QStringLiteral("https:///1.png"), none},
        {QStringLiteral("https://shop.example.com/IMG/Default.PNG"), none},
        {QStringLiteral("https://shop.example.com/img/default.png?v=2"), none},
        {QStringLiteral("https://shop.example.com/a.png"), QStringLiteral("https://shop.example.com/a.png")},
        {QStringLiteral("https://shop.example.com"), QStringLiteral("https://shop.example.com")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageUrl::usable(c.input), c.expected) << c.input.value_or("<none>").toStdString();
}

TEST(PosLayout, ClassesByUsableWidth)
{
    // Each lower bound belongs to the wider class: 719.9 is phone and 720 is tablet. Widths are
    // compared unrounded, since 1179.5 rounded up to 1180 would become desktop.
    const std::pair<double, PosLayout> cases[] = {
        {0, PosLayout::phone},
        {719.9, PosLayout::phone},
        {720, PosLayout::tablet},
        {1179.5, PosLayout::tablet},
        {1180, PosLayout::desktop},
        {3840, PosLayout::desktop},
        {std::numeric_limits<double>::infinity(), PosLayout::desktop},
    };
    for (const auto &[width, layout] : cases)
        EXPECT_EQ(posLayoutForWidth(width), layout) << width;
    EXPECT_EQ(toString(PosLayout::phone), "PosLayout.phone");
    EXPECT_EQ(toString(PosLayout::tablet), "PosLayout.tablet");
    EXPECT_EQ(toString(PosLayout::desktop), "PosLayout.desktop");
}

} // namespace
} // namespace quillomar
