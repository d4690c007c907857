// Whether a sale may be returned here, and how much of each line is left.
#include "return_samples.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

namespace quillomar::test {
namespace {

using Reason = ReturnBlockReason;
using Returns = std::vector<std::shared_ptr<const SellReturnRequest>>;

// 2 x 10.00 and 1 x 5.00, the discount and total as given.
SampleSale twoLines(std::optional<QString> total, std::optional<double> fixed = 2.5)
{
    // The subtotal is 2 x 10 + 1 x 5 = 25.00, so with the default discount of 2.50 only a total of
    // 22.50 agrees. The first line keeps the default item, variation 31, and the second is
    // variation 32; the returns in the tables refer to them by these numbers.
    SampleSale s;
    s.lines = {{2, 10}, {1, 5, QStringLiteral("16"), 32}};
    s.discountType = QStringLiteral("fixed");
    s.discountAmount = fixed;
    s.finalTotal = std::move(total);
    return s;
}

// 3 x 3.33 with a percentage discount.
SampleSale threeUnits(double percent, const char *total)
{
    // The subtotal is 9.99. The total is passed as text so that a case can state exactly how many
    // decimals were stored, such as 8.991 or 8.99.
    SampleSale s;
    s.lines = {{3, 3.33}};
    s.discountType = QStringLiteral("percentage");
    s.discountAmount = percent;
    s.finalTotal = QString::fromLatin1(total);
    return s;
}

TEST(ReturnEvaluation, EveryBlockReasonAsATable)
{
    struct Case {
        const char *name;
        std::function<SampleSale()> sale;
        Returns returns;
        // No value means the back-end gave no figures. An empty selection means it answered and
        // knows of nothing returned, which is enough to settle an otherwise unknown history.
        std::optional<ReturnSelection> serverReturned;
        // No value means the sale may be returned.
        std::optional<Reason> reason;
    };
    // Changes a copy and returns it, so each row differs from the plain sale only in what its
    // lambda sets.
    const auto with = [](SampleSale s, const std::function<void(SampleSale &)> &change) {
        change(s);
        return s;
    };
    // Most rows break one rule and keep the rest consistent, so the reason can be pinned on that
    // rule. A discount of -2.50 comes with 27.50, a discount of 30 with -5.00 and the sale without
    // lines with -2.50: the arithmetic agrees each time, and the refusal comes from the sign, the
    // size or the missing lines. The draft that also has shipping fixes the order of the checks,
    // because the status is answered before the shipping.
    const std::vector<Case> cases = {
        {"a plain final sale", [&] { return twoLines(QStringLiteral("22.50")); }, {}, std::nullopt, std::nullopt},
        {"a draft with shipping",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.status = QStringLiteral("draft"); s.shipping = 4; }); },
         {}, std::nullopt, Reason::notFinal},
        {"a suspended sale",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.status = QStringLiteral("suspend"); }); },
         {}, std::nullopt, Reason::notFinal},
        {"a quotation",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.status = QStringLiteral("quotation"); }); },
         {}, std::nullopt, Reason::notFinal},
        {"shipping 0.0 passes",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.shipping = 0.0; }); },
         {}, std::nullopt, std::nullopt},
        {"shipping 4",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.shipping = 4; }); },
         {}, std::nullopt, Reason::shipping},
        {"shipping of the least amount",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.shipping = 0.0001; }); },
         {}, std::nullopt, Reason::shipping},
        {"a line of quantity 0",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.lines[0].quantity = 0; }); },
         {}, std::nullopt, Reason::amountUnverifiable},
        {"a net price below 0",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.lines[1].price = -5; }); },
         {}, std::nullopt, Reason::amountUnverifiable},
        {"a total one hundredth short", [&] { return twoLines(QStringLiteral("22.49")); }, {}, std::nullopt,
         Reason::amountUnverifiable},
        {"no final total", [&] { return twoLines(std::nullopt); }, {}, std::nullopt, Reason::amountUnverifiable},
        {"a final total that is no number", [&] { return twoLines(QStringLiteral("22,50")); }, {}, std::nullopt,
         Reason::amountUnverifiable},
        {"a negative discount", [&] { return twoLines(QStringLiteral("27.50"), -2.5); }, {}, std::nullopt,
         Reason::amountUnverifiable},
        {"a discount below 0 by the least amount", [&] { return twoLines(QStringLiteral("25.00"), -0.0001); }, {}, std::nullopt,
         Reason::amountUnverifiable},
        {"a discount above the subtotal", [&] { return twoLines(QStringLiteral("-5.00"), 30); }, {}, std::nullopt,
         Reason::amountUnverifiable},
        {"an unknown discount type",
         [&] { return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) { s.discountType = QStringLiteral("amount"); }); },
         {}, std::nullopt, Reason::amountUnverifiable},
        {"no lines",
         [&] { return with(twoLines(QStringLiteral("-2.50")), [](SampleSale &s) { s.lines.clear(); }); },
         {}, std::nullopt, Reason::amountUnverifiable},
        {"10 per cent of 3 x 3.33 is 8.991", [&] { return threeUnits(10, "8.991"); }, {}, std::nullopt, std::nullopt},
        // What the till charges: 9.99 less 10 per cent taken to the cent (1.00), paid in cents.
        {"10 per cent of 3 x 3.33 stored as 8.99", [&] { return threeUnits(10, "8.99"); }, {}, std::nullopt, std::nullopt},
        {"10 per cent of 3 x 3.33 stored as 9.00", [&] { return threeUnits(10, "9.00"); }, {}, std::nullopt,
         Reason::amountUnverifiable},
        {"100 per cent", [&] { return threeUnits(100, "0"); }, {}, std::nullopt, std::nullopt},
        {"100.0001 per cent", [&] { return threeUnits(100.0001, "0"); }, {}, std::nullopt, Reason::amountUnverifiable},
        {"amounts beyond exact range",
         [&] {
             // In units of 0.0001 each factor is 1e21 and their product 1e42. That is beyond
             // 2^130, about 1.4e39, which the arithmetic helpers already refuse. The overflow has
             // to come back as a block reason, not as an exception out of evaluate.
             SampleSale s;
             s.lines = {{1e17, 1e17}};
             s.finalTotal = QStringLiteral("1");
             return s;
         },
         {}, std::nullopt, Reason::amountUnverifiable},
        {"a return without its line list, nothing from the back-end", [&] { return twoLines(QStringLiteral("22.50")); },
         {sampleReturn(std::nullopt, true)}, std::nullopt, Reason::historyUnknown},
        {"the same with the back-end's figures", [&] { return twoLines(QStringLiteral("22.50")); },
         {sampleReturn(std::nullopt, true)}, ReturnSelection{}, std::nullopt},
        {"the same with every line's snapshot",
         [&] {
             // A snapshot of 0 is a known count, unlike an unset one. With every line known, the
             // return that lacks its line list no longer blocks the sale.
             return with(twoLines(QStringLiteral("22.50")), [](SampleSale &s) {
                 s.lines[0].quantityReturned = 0;
                 s.lines[1].quantityReturned = 0;
             });
         },
         {sampleReturn(std::nullopt, true)}, std::nullopt, std::nullopt},
        {"a returned line of an item not sold", [&] { return twoLines(QStringLiteral("22.50")); },
         {sampleReturn(std::vector<SampleReturnLine>{{1, 99}}, false)}, std::nullopt, Reason::historyUnknown},
        {"everything returned", [&] { return twoLines(QStringLiteral("22.50")); },
         {sampleReturn(std::vector<SampleReturnLine>{{2, 31}, {1, 32}}, false)}, std::nullopt, Reason::fullyReturned},
        {"everything returned by the back-end's count", [&] { return twoLines(QStringLiteral("22.50")); }, {},
         ReturnSelection{{0, 2}, {1, 1}}, Reason::fullyReturned},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sale = sampleSale(c.sale());
        const ReturnableSale outcome = PartialReturnService::evaluate(sale, c.returns, c.serverReturned);
        EXPECT_EQ(outcome.blockReason, c.reason);
        // The sale passed in is handed back as the same object, also when it is blocked.
        EXPECT_EQ(outcome.sale, sale);
        // A fully returned sale is set apart because its amounts and history were worked out
        // before it was refused, so its lines are still there to be shown.
        if (c.reason && *c.reason != Reason::fullyReturned) {
            // Blocked: no lines, no partial return, zero amounts.
            EXPECT_TRUE(outcome.lines.empty());
            EXPECT_FALSE(outcome.partialAllowed);
            EXPECT_EQ(outcome.subtotal8, 0);
            EXPECT_EQ(outcome.discount4, 0);
        } else {
            EXPECT_EQ(outcome.lines.size(), sale->products.size());
        }
    }
}

TEST(ReturnEvaluation, ABackEndReturnNeverCountsAsNothingReturned)
{
    // A back-end return row carries no line list, even when the row has an empty one, and keeps
    // none through the push job's acknowledged copy: the sale's history is then unknown rather
    // than "nothing returned yet".
    auto row = nlohmann::json::parse(R"({"invoice_no": "CN-1", "return_parent_id": 501, "final_total": "5",
                                          "location_id": 1, "products": []})");
    // Reading the empty list as a list would say that this return took nothing, and the quantities
    // it covers could then be refunded a second time.
    const auto fromBackEnd = SellReturnRequest::fromApi(row);
    ASSERT_FALSE(fromBackEnd->products.has_value());
    // The record goes through text and back, as a stored copy would, so a list that toJson wrote
    // out as empty would show up in the copy.
    auto acknowledged = nlohmann::json::parse(fromBackEnd->toJson().dump());
    acknowledged["is_sync"] = true;
    const auto copy = SellReturnRequest::fromJson(acknowledged);
    ASSERT_FALSE(copy->products.has_value());

    // The sale has no snapshots and no back-end figures are passed below, so nothing else can
    // settle the history.
    const auto sale = sampleSale(twoLines(QStringLiteral("22.50")));
    for (const auto &earlier : {std::shared_ptr<const SellReturnRequest>(fromBackEnd), std::shared_ptr<const SellReturnRequest>(copy)})
        EXPECT_EQ(PartialReturnService::evaluate(sale, {earlier}).blockReason, Reason::historyUnknown);
}

TEST(ReturnEvaluation, BlockReasonsNameTheirMessages)
{
    // These keys are also what validate answers for a blocked sale, so callers can show either one
    // in the same way.
    const std::vector<std::pair<Reason, const char *>> keys = {
        {Reason::notFinal, "return_final_only"},
        {Reason::shipping, "return_shipping_unsupported"},
        {Reason::amountUnverifiable, "return_amount_unverifiable"},
        {Reason::historyUnknown, "return_history_needs_online"},
        {Reason::fullyReturned, "this_sell_already_returned"},
    };
    for (const auto &[reason, key] : keys)
        EXPECT_EQ(returnBlockMessageKey(reason), QString::fromLatin1(key));
}

TEST(ReturnEvaluation, EarlierReturnsArePlacedAndAddedByWhereTheyAreKnown)
{
    struct Case {
        const char *name;
        std::vector<SampleLine> lines;
        Returns returns;
        std::optional<ReturnSelection> serverReturned;
        // The expected count may exceed what was sold: two returns of 1 against a line that sold 1
        // give 2. The excess is kept and not cut down to the sold quantity.
        std::vector<double> returned; // per line
    };
    const SampleLine five{5, 2};
    // For each line the larger of the back-end's figure and the synced tally counts, since the
    // back-end may already include the synced returns, and the unsynced tally is added on top. The
    // first row gives max(2, 1) + 1 = 3 and the second max(1, 3) + 0 = 3. Without back-end figures
    // the snapshot is added to both tallies: 1.5 + 1 + 1 = 3.5.
    const std::vector<Case> cases = {
        {"back-end 2, a synced return of 1 below it, an unsynced one of 1 on top",
         {five},
         {sampleReturn(std::vector<SampleReturnLine>{{1}}, true), sampleReturn(std::vector<SampleReturnLine>{{1}}, false)},
         ReturnSelection{{0, 2}},
         {3}},
        {"synced tally above the back-end's figure", {five},
         {sampleReturn(std::vector<SampleReturnLine>{{3}}, true)}, ReturnSelection{{0, 1}}, {3}},
        {"a missing index in the back-end's figures counts 0", {five},
         {sampleReturn(std::vector<SampleReturnLine>{{1}}, false)}, ReturnSelection{{4, 3}}, {1}},
        {"two unsynced returns of 1 of a line sold 1",
         {{1, 2}},
         {sampleReturn(std::vector<SampleReturnLine>{{1}}, false), sampleReturn(std::vector<SampleReturnLine>{{1}}, false)},
         std::nullopt,
         {2}},
        {"snapshots add to both tallies",
         {{5, 2, QStringLiteral("15"), 31, std::nullopt, 1.5}},
         {sampleReturn(std::vector<SampleReturnLine>{{1}}, true), sampleReturn(std::vector<SampleReturnLine>{{1}}, false)},
         std::nullopt,
         {3.5}},
        {"a repeated item fills its lines in order, the rest to the last",
         {{2, 2}, {2, 2}},
         {sampleReturn(std::vector<SampleReturnLine>{{3}}, false), sampleReturn(std::vector<SampleReturnLine>{{2}}, false)},
         std::nullopt,
         {2, 3}},
        {"the two tallies are measured against what was sold, each on its own",
         {{2, 2}, {2, 2}},
         {sampleReturn(std::vector<SampleReturnLine>{{2}}, true), sampleReturn(std::vector<SampleReturnLine>{{2}}, false)},
         std::nullopt,
         {4, 0}},
        {"sell line ids pick their line",
         {{2, 2, QStringLiteral("15"), 31, 101}, {2, 2, QStringLiteral("15"), 31, 102}},
         {sampleReturn(std::vector<SampleReturnLine>{{1, 31, 102}}, false)},
         std::nullopt,
         {0, 1}},
        {"a zero or negative returned quantity is skipped", {five},
         {sampleReturn(std::vector<SampleReturnLine>{{0}, {-2}}, false)}, std::nullopt, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleSale s;
        s.lines = c.lines;
        // The final total is computed from the lines because a total that disagrees would block
        // the sale and leave no lines to check. Two factors in units of 0.0001 multiply to units
        // of 0.00000001, so dividing by 10000 returns to the first scale: 50000 x 20000 / 10000 is
        // 100000, or 10.0000.
        Money::Rep total = 0;
        for (const auto &l : c.lines)
            total += *return_math::decimal4(l.quantity) * *return_math::decimal4(l.price) / 10000;
        s.finalTotal = text4(total);
        // Without a sell line id, a returned quantity fills the lines of its item in order. With
        // lines of 2 and 2, a return of 3 is placed as 2 and 1; the next return of 2 adds 1 to
        // fill the second line and leaves 1 over, which goes to the last line, giving 2 and 3. The
        // synced and unsynced tallies each start from empty lines, so a return of 2 in each puts 4
        // on the first line and 0 on the second.
        const auto outcome = PartialReturnService::evaluate(sampleSale(s), c.returns, c.serverReturned);
        // An assertion that stops the test, because the loop below indexes the outcome's lines by
        // the expected ones.
        ASSERT_EQ(outcome.lines.size(), c.returned.size());
        for (std::size_t i = 0; i < c.returned.size(); ++i)
            EXPECT_EQ(text4(outcome.lines[i].returned4), text4(*return_math::decimal4(c.returned[i]))) << "line " << i;
    }
}

TEST(ReturnEvaluation, WholeReturnRulesForAddOnsAndRepeatedItems)
{
    struct Case {
        const char *name;
        std::vector<SampleLine> lines;
        bool partial;
        // The key is filled in even when a partial return is allowed, so it says nothing by
        // itself; partialAllowed has to be read first.
        const char *key;
    };
    // The add-on has a variation of its own, 40, so it does not count as another repeat of the
    // ordinary item.
    SampleLine modifier{1, 1, QStringLiteral("15"), 40};
    modifier.isModifier = true;
    // Lines that leave out the item share the default one and so repeat it. Sell line ids 7 and 8
    // tell two such lines apart, which makes a partial return possible again. When an add-on and a
    // repeated item meet, the add-on's message is the one given.
    const std::vector<Case> cases = {
        {"distinct items", {{1, 1}, {1, 1, QStringLiteral("16"), 32}}, true, "return_repeated_item_whole_only"},
        {"a repeated item without sell line ids", {{1, 1}, {2, 1}}, false, "return_repeated_item_whole_only"},
        {"a repeated item with sell line ids",
         {{1, 1, QStringLiteral("15"), 31, 7}, {2, 1, QStringLiteral("15"), 31, 8}}, true,
         "return_repeated_item_whole_only"},
        {"an add-on line, with a repeated item too", {{1, 1}, {2, 1}, modifier}, false, "return_modifiers_whole_only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleSale s;
        s.lines = c.lines;
        Money::Rep total = 0;
        for (const auto &l : c.lines)
            total += *return_math::decimal4(l.quantity) * *return_math::decimal4(l.price) / 10000;
        s.finalTotal = text4(total);
        const auto outcome = PartialReturnService::evaluate(sampleSale(s), {});
        // Being whole-only is not a block: the sale can still be returned in one go.
        EXPECT_EQ(outcome.blockReason, std::nullopt);
        EXPECT_EQ(outcome.partialAllowed, c.partial);
        EXPECT_EQ(outcome.wholeOnlyMessageKey, QString::fromLatin1(c.key));
    }

    // A chosen add-on list on an ordinary line also makes the sale whole-only.
    SampleSale listed;
    listed.lines = {{1, 1}};
    listed.finalTotal = QStringLiteral("1");
    auto sale = sampleSale(listed);
    // The line is copied, changed and put back in place of the old one. Its isModifier flag stays
    // unset, so the list alone has to trigger the rule.
    auto line = std::make_shared<ProductSellLine>(*sale->products[0]);
    line->modifier = QStringList{QStringLiteral("40")};
    sale->products[0] = line;
    const auto outcome = PartialReturnService::evaluate(sale, {});
    EXPECT_FALSE(outcome.partialAllowed);
    EXPECT_EQ(outcome.wholeOnlyMessageKey, QStringLiteral("return_modifiers_whole_only"));
}

TEST(ReturnEvaluation, AllRemainingAndPartlyReturned)
{
    SampleSale s;
    // The lines come to 2 + 1 + 1 = 4.00. The half unit is there to show that a quantity that is
    // not whole passes through the remainder unchanged.
    s.lines = {{2, 1}, {1, 1, QStringLiteral("16"), 32}, {0.5, 2, QStringLiteral("17"), 33}};
    s.finalTotal = QStringLiteral("4");
    const auto sale = sampleSale(s);
    const auto fresh = PartialReturnService::evaluate(sale, {});
    EXPECT_FALSE(fresh.isPartiallyReturned());

    // This takes the whole of the second line and nothing of the others, so the sale is partly
    // returned although no single line is.
    const auto outcome = PartialReturnService::evaluate(sale, {sampleReturn(std::vector<SampleReturnLine>{{1, 32}}, false)});
    EXPECT_TRUE(outcome.isPartiallyReturned());
    // The keys are positions in the sale's line list. Position 1 has nothing left and is omitted,
    // and the later line keeps its position 2 instead of moving up.
    EXPECT_EQ(outcome.allRemaining(), (ReturnSelection{{0, 2.0}, {2, 0.5}}));
    EXPECT_TRUE(outcome.lines[0].sold().isWhole());
    EXPECT_EQ(outcome.lines[2].sold().real(), 0.5);
    // In units of 0.00000001, 4.00 is 40000 x 10000. The subtotal stays that of the whole sale and
    // is not lowered by what has already come back.
    EXPECT_EQ(outcome.subtotal8, Money::Rep(40000) * 10000);

    // Fully returned: the lines are still listed, and it is not "partly" returned.
    const auto all = PartialReturnService::evaluate(
        sale, {sampleReturn(std::vector<SampleReturnLine>{{2, 31}, {1, 32}, {0.5, 33}}, false)});
    EXPECT_EQ(all.blockReason, Reason::fullyReturned);
    EXPECT_EQ(all.lines.size(), 3u);
    EXPECT_FALSE(all.isPartiallyReturned());
    EXPECT_TRUE(all.allRemaining().empty());
}

TEST(ReturnEvaluation, ExactArithmeticHelpers)
{
    using namespace return_math;
    struct Div {
        Rep a, b, expected;
    };
    // Halves go away from zero whatever the signs: 5/2 gives 3 and -5/2 gives -3. Anything else
    // goes to the nearest number, so 14/4 = 3.5 gives 4 and 13/4 = 3.25 gives 3. Plain integer
    // division would cut all of these towards zero.
    for (const Div &d : {Div{5, 2, 3}, Div{-5, 2, -3}, Div{5, -2, -3}, Div{-5, -2, 3}, Div{4, 3, 1}, Div{7, 7, 1},
                         Div{0, 9, 0}, Div{14, 4, 4}, Div{13, 4, 3}}) {
        EXPECT_EQ(pricing::roundDiv(d.a, d.b), d.expected) << int(d.a) << "/" << int(d.b);
    }
    // The input is in units of 0.0001. A value without a fraction, such as 120000 for 12, comes
    // back as a whole number and the others as real ones.
    EXPECT_EQ(scaledToNum(120000).whole(), 12);
    EXPECT_EQ(scaledToNum(12345).real(), 1.2345);
    EXPECT_EQ(scaledToNum(5).real(), 0.0005);
    EXPECT_EQ(scaledToNum(-5).real(), -0.0005);
    // 1.00005 is 10000.5 units and goes to 10001; the negative value mirrors it. Quantities and
    // prices in these tests pass through the same conversion before they are multiplied.
    EXPECT_EQ(decimal4(1.00005), Rep(10001));
    EXPECT_EQ(decimal4(-1.00005), Rep(-10001));
    // 2^100 x 2^30 is 2^130, too large for the type. It must throw, because a product that wrapped
    // round could pass for a real amount.
    EXPECT_THROW(pricing::mulOrThrow(Rep(1) << 100, Rep(1) << 30), ScaledOverflow);
}

} // namespace
} // namespace quillomar::test
