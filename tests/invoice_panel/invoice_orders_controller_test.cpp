// The cart: its totals, the merge target, line changes with the events they announce, the
// modifier toggle and the line rights of the stored user.
#include "features/core/data/model/user_model.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "packages/pos_caching/box.h"

#include "invoice_panel_fixture.h"

namespace quillomar {
namespace {

using test::cartLine;
using test::moneyOf;
using test::operator""_money;
using test::modifierList;

// Events are compared as text, so these are made with the same toString() that the fixture uses
// for its log.
const QString kQuantityChanged = toString(PosEventState{pos_event::OnQuantityChanged{}});
const QString kModifierChanged = toString(PosEventState{pos_event::OnProductModifierChanged{}});
const QString kDeleteItem = toString(PosEventState{pos_event::OnDeleteItem{}});

// The quantity stays optional because a missing one has its own meaning: in the cart total such a
// modifier counts once.
ProductUIModel modifierRow(const QString &variationId, const QString &price, std::optional<std::int64_t> quantity)
{
    ProductUIModel row = test::catalogueRow(variationId, price, price);
    row.quantity = quantity;
    return row;
}

class CartTest : public test::InvoicePanelFixture {
protected:
    // Built together with the fixture, before SetUp() opens the boxes, so creating a cart must not
    // need an open database.
    InvoiceOrdersController cart;
};

TEST_F(CartTest, CountsUnitsAndSumsSubtotalsWithChosenModifiers)
{
    EXPECT_EQ(cart.itemsQuantity(), 0);
    EXPECT_EQ(cart.itemsSubtotal(), 0_money);

    OrderModel withModifiers = cartLine(QStringLiteral("a"), QStringLiteral("1"), 2, 10);
    withModifiers.selectedModifier = modifierList({
        modifierRow(QStringLiteral("m1"), QStringLiteral("1.5"), 2),     // 3
        modifierRow(QStringLiteral("m2"), QStringLiteral("abc"), 4),     // price does not parse: 0
        modifierRow(QStringLiteral("m3"), QStringLiteral("0.25"), std::nullopt), // counts once
    });
    cart.replaceOrders({withModifiers, cartLine(QStringLiteral("b"), QStringLiteral("2"), 1, 5)});

    // Units of the lines alone, 2 + 1. The quantities of the modifiers are not counted.
    EXPECT_EQ(cart.itemsQuantity(), 3);
    // A modifier is multiplied by its own quantity and not again by that of the line: 1.5 x 2 = 3
    // on a line of 2, not 6. A price that does not parse adds 0, so the sum is 28.25.
    EXPECT_EQ(cart.itemsSubtotal(), moneyOf(20 + 3 + 0.25 + 5));
    EXPECT_TRUE(postedEvents().isEmpty());
}

// A line is plain when it neither offers nor carries modifiers. The first two lines fail on one
// count each, while an empty list is as good as none, so the third line at index 2 wins over the
// equally plain fourth.
TEST_F(CartTest, MergeTargetIsTheFirstPlainLineOfTheVariation)
{
    OrderModel offers = cartLine(QStringLiteral("a"), QStringLiteral("7"), 1, 1);
    offers.modifiers = modifierList({modifierRow(QStringLiteral("m"), QStringLiteral("1"), std::nullopt)});
    OrderModel carries = cartLine(QStringLiteral("b"), QStringLiteral("7"), 1, 1);
    carries.selectedModifier = modifierList({modifierRow(QStringLiteral("m"), QStringLiteral("1"), 1)});
    OrderModel emptyLists = cartLine(QStringLiteral("c"), QStringLiteral("7"), 1, 1);
    emptyLists.modifiers = modifierList({});
    cart.replaceOrders({offers, carries, emptyLists, cartLine(QStringLiteral("d"), QStringLiteral("7"), 1, 1)});

    EXPECT_EQ(cart.mergeTargetIndex(QStringLiteral("7")), 2);
    // Ids are compared whole: 70 does not find the lines of 7, and -1 means there is no target.
    EXPECT_EQ(cart.mergeTargetIndex(QStringLiteral("70")), -1);

    // The line is raised by index, and its subtotal is worked out again as 2 x 1. The other plain
    // line keeps its quantity.
    cart.incrementQuantityAt(2);
    EXPECT_EQ(cart.orders().at(2).quantity, 2);
    EXPECT_EQ(cart.orders().at(2).subTotal, moneyOf(2.0));
    EXPECT_EQ(cart.orders().at(3).quantity, 1);
}

TEST_F(CartTest, QuantityChangesAreAnnouncedOnlyFromOneUp)
{
    cart.replaceOrders({cartLine(QStringLiteral("a"), QStringLiteral("1"), 1, 10)});
    int redraws = 0;
    // Counts notifications of the line list, so the test also catches a refused change that
    // redraws the cart without altering it.
    auto watch = cart.orders.subscribe([&](const auto &) { ++redraws; });

    // Zero and negative quantities are ignored. They do not remove the line; that takes
    // removeOrder().
    for (const std::int64_t ignored : {std::int64_t(0), std::int64_t(-3)})
        cart.onUpdateQuantity(QStringLiteral("a"), ignored);
    EXPECT_EQ(redraws, 0);
    EXPECT_TRUE(postedEvents().isEmpty());

    cart.onUpdateQuantity(QStringLiteral("a"), 4);
    // An unknown uuid changes no line but is still announced, which makes the second of the two
    // events expected below.
    cart.onUpdateQuantity(QStringLiteral("gone"), 2);
    EXPECT_EQ(cart.orders().at(0).quantity, 4);
    EXPECT_EQ(cart.orders().at(0).subTotal, moneyOf(40.0));
    EXPECT_EQ(postedEvents(), QStringList({kQuantityChanged, kQuantityChanged}));
}

TEST_F(CartTest, LineEditOfARemovedLineGivesFalseAndPostsNothing)
{
    cart.replaceOrders({cartLine(QStringLiteral("a"), QStringLiteral("1"), 2, 10),
                        cartLine(QStringLiteral("b"), QStringLiteral("2"), 1, 5)});

    // A fixed discount of 1 on a price of 5 leaves 4 for one unit. A note of blanks is stored as
    // no note.
    EXPECT_TRUE(cart.applyLineEdit(QStringLiteral("b"), QStringLiteral("fixed"), QStringLiteral("  "), 1_money, 5_money, 5_money));
    EXPECT_EQ(cart.orders().at(1).subTotal, moneyOf(4.0));
    EXPECT_EQ(cart.orders().at(1).note, std::nullopt);

    // Removing the first line moves the second to index 0, the place where the removed line used
    // to be.
    cart.removeOrder(0);
    EXPECT_EQ(postedEvents(), QStringList({kQuantityChanged, kDeleteItem}));
    events.clear();

    // The edit looks the line up by uuid, so a late edit of the removed line cannot land on the
    // one that took its place. The caller learns this from the false result.
    EXPECT_FALSE(cart.applyLineEdit(QStringLiteral("a"), std::nullopt, std::nullopt, 0_money, 1_money, 1_money));
    ASSERT_EQ(cart.orders().size(), 1u);
    EXPECT_EQ(cart.orders().at(0).uuid, QStringLiteral("b"));
    EXPECT_TRUE(postedEvents().isEmpty());
}

TEST_F(CartTest, ChoosingAModifierTwiceTogglesItWithoutTouchingTheLine)
{
    OrderModel line = cartLine(QStringLiteral("a"), QStringLiteral("1"), 3, 10);
    line.modifiers = modifierList({modifierRow(QStringLiteral("m1"), QStringLiteral("2"), std::nullopt),
                                   modifierRow(QStringLiteral("m2"), QStringLiteral("1"), std::nullopt)});
    // The modifiers on offer carry no quantity of their own, so the one expected after choosing
    // has to come from the line.
    cart.replaceOrders({line});

    // Chosen in the opposite order to the offer, so the check below can tell that the chosen list
    // keeps the order of choosing.
    cart.onSelectModifier(QStringLiteral("a"), QStringLiteral("m2"));
    cart.onSelectModifier(QStringLiteral("a"), QStringLiteral("m1"));
    const OrderModel chosen = cart.orders().at(0);
    ASSERT_TRUE(chosen.selectedModifier);
    ASSERT_EQ(chosen.selectedModifier->size(), 2u);
    EXPECT_EQ(chosen.selectedModifier->at(0).variationId, QStringLiteral("m2"));
    // A chosen modifier takes over the quantity of its line, here 3.
    EXPECT_EQ(chosen.selectedModifier->at(1).quantity, std::optional<std::int64_t>(3));
    // The line gives 3 x 10 = 30, m2 adds 3 x 1 and m1 adds 3 x 2, together 39.
    EXPECT_EQ(cart.itemsSubtotal(), moneyOf(30 + 3 + 6));

    // Choosing it a second time takes it out again and leaves the other one chosen.
    cart.onSelectModifier(QStringLiteral("a"), QStringLiteral("m2"));
    const OrderModel after = cart.orders().at(0);
    ASSERT_EQ(after.selectedModifier->size(), 1u);
    EXPECT_EQ(after.selectedModifier->at(0).variationId, QStringLiteral("m1"));
    // Modifiers count in the cart total and not in the subtotal of the line, which therefore stays
    // at 30.
    EXPECT_EQ(after.subTotal, line.subTotal);
    EXPECT_EQ(after.quantity, 3);
    // Taking a modifier out posts the same event as putting it in.
    EXPECT_EQ(postedEvents(), QStringList({kModifierChanged, kModifierChanged, kModifierChanged}));
}

TEST_F(CartTest, EmptyingTheCartPostsNothing)
{
    cart.replaceOrders({cartLine(QStringLiteral("a"), QStringLiteral("1"), 1, 10)});
    // Cancelling drops the lines without a delete event for them.
    cart.onInvoiceCanceled();
    EXPECT_TRUE(cart.orders().empty());
    EXPECT_EQ(cart.itemsQuantity(), 0);
    EXPECT_TRUE(postedEvents().isEmpty());
}

TEST_F(CartTest, LineRightsComeFromTheOneStoredUser)
{
    // The id is the box key, so storing user 1 again replaces the record and does not add a second
    // user.
    auto putUser = [](int id, std::optional<bool> admin, QStringList permissions) {
        auto user = std::make_shared<UserModel>();
        user->id = id;
        user->isAdmin = admin;
        user->allPermissions = std::move(permissions);
        PosBoxManager::userBox().put(BoxKey(id), user);
    };
    const QString price = QStringLiteral("edit_product_price_from_pos_screen");
    const QString discount = QStringLiteral("edit_product_discount_from_pos_screen");

    EXPECT_EQ(cart.linePermissions(), (CartLinePermissions{false, false})) << "no stored user";

    // An administrator has both rights even with an empty permission list.
    putUser(1, true, {});
    EXPECT_EQ(cart.linePermissions(), (CartLinePermissions{true, true})) << "administrator";

    // The same cart gives a new answer after the stored record changes, so the rights are not
    // remembered from the first call.
    putUser(1, false, {discount});
    EXPECT_EQ(cart.linePermissions(), (CartLinePermissions{false, true})) << "read afresh";

    // Either user alone would grant both rights, one by the list and one as administrator. With
    // two stored users neither is taken, and both rights are refused.
    putUser(1, std::nullopt, {price, discount});
    putUser(2, true, {});
    EXPECT_EQ(cart.linePermissions(), (CartLinePermissions{false, false})) << "two stored users";
}

} // namespace
} // namespace quillomar
