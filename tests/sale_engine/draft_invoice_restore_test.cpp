/*
 * Checks how a stored draft or suspended sale is turned back into cart lines, and when that is
 * refused. Most tests start from one consistent set of sale, customers and variation rows, change
 * a single thing and compare the error key, or "(restored)" when nothing was thrown. The set is
 * built so that its stored total matches what its lines and adjustments add up to; editing a
 * price, quantity or adjustment in it therefore means recomputing the total. The last two tests
 * look at the tax id and adjustment readers on their own.
 */
#include "features/sell/domain/draft_invoice_restore.h"

#include "features/order/domain/line_pricing.h"
#include "features/order/domain/product_to_sell_line_mapper.h"
#include "features/sell/data/model/sells_request.h"
#include "features/variations/data/variation_model.h"

#include "sale_engine_support.h"
#include "support/sample_records.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quillomar::test {
namespace {

// A local draft INV-0042 of customer 7 with three lines and a modifier:
//   0: 2 x Cold brew, 10 / 11.5, tax 4, fixed discount 2 -> 2 x 9.2, plus 2 x oat milk at 0.5
//   1: 1 x Scone, 5 without tax, stored without a price with tax (row tax id blank)
//   2: 3 x Water, 2 / 2, row tax id 0, a blank note
// Items subtotal 30.4; 10 percent discount 3.04; shipping 1.5; total 28.86.
struct RestoreInputs {
    SellsRequest sale;
    DraftInvoiceRestore::Customers customers;
    DraftInvoiceRestore::Variations variations;

    // The sale holds its lines as pointers to const. Casting that away is sound because
    // restoreDraftInputs made the objects non-const. Copies of RestoreInputs share the lines, so a
    // change made here shows in every copy.
    ProductSellLine &line(std::size_t k)
    {
        return const_cast<ProductSellLine &>(*sale.products.at(k));
    }
    VariationModel &row(std::size_t k)
    {
        return const_cast<VariationModel &>(*variations.at(k));
    }
};

// The tax id is raw JSON because a row may carry it as a number, as text or as null, and the
// restore has to cope with all three.
std::shared_ptr<VariationModel> restoreRow(std::int64_t variationId, const QString &productId,
                                           std::optional<QString> name, nlohmann::json taxId)
{
    auto row = variationRow(variationId, productId, std::move(name));
    row->taxId = std::move(taxId);
    return row;
}

// Builds new lines and rows on every call. Tests rely on that, since line() and row() write
// through the pointers and a shared set would carry one case's change into the next.
RestoreInputs restoreDraftInputs()
{
    RestoreInputs in;

    in.customers = {sampleCustomer(1, QStringLiteral("Walk-In Customer")), sampleCustomer(7, QStringLiteral("Mira Holt"))};

    // A stale row for variation 31 comes first; the later row with the same id wins.
    auto stale = restoreRow(31, QStringLiteral("99"), QStringLiteral("Old name"), 4);
    // Tax id "4" as text has to match the number 4 stored on the sold line. Were the stale row
    // picked instead, its product 99 would not fit the line's product 15 and the restore would
    // refuse.
    auto coldBrew = restoreRow(31, QStringLiteral("15"), QStringLiteral("Cold brew"), "4");
    coldBrew->productVariationId = QStringLiteral("22");
    coldBrew->sku = QStringLiteral("CB");
    // A blank tax id means untaxed, which agrees with a sold line that has no tax rate.
    auto scone = restoreRow(32, QStringLiteral("16"), QStringLiteral("Scone"), "");
    // Without a name the restored line falls back to one made from the product id, "Product 17".
    auto water = restoreRow(33, QStringLiteral("17"), std::nullopt, 0);
    auto oatMilk = restoreRow(91, QStringLiteral("80"), QStringLiteral("Oat milk"), nullptr);
    oatMilk->sku = QStringLiteral("OAT");
    // Set next to a different sku to show which one wins: the restored modifier carries "OAT-1".
    oatMilk->subSku = QStringLiteral("OAT-1");
    oatMilk->productVariationId = QStringLiteral("81");
    in.variations = {stale, coldBrew, scone, water, oatMilk};

    auto first = std::make_shared<ProductSellLine>();
    first->productId = QStringLiteral("15");
    first->variationId = 31;
    first->quantity = 2;
    first->unitPrice = 10_money;
    first->unitPriceIncTax = 11.5_money;
    first->taxRateId = 4;
    // Taken off the price without tax, with the tax kept in proportion: 10 becomes 8, and 11.5
    // becomes 8 x 1.15 = 9.2.
    first->discountAmount = 2_money;
    first->discountType = QStringLiteral("fixed");
    first->note = QStringLiteral(" no ice ");
    // The four modifier lists run in parallel, one entry per modifier, and must have the same
    // length. The quantity has to equal the line's own quantity, 2 here, and the set id has to be
    // the product of the modifier's row, 80.
    first->modifier = QStringList{QStringLiteral("91")};
    first->modifierPrice = QStringList{QStringLiteral("0.50")};
    first->modifierQuantity = QStringList{QStringLiteral("2")};
    first->modifierSetId = QStringList{QStringLiteral("80")};

    auto second = std::make_shared<ProductSellLine>();
    second->productId = QStringLiteral("16");
    second->variationId = 32;
    second->quantity = 1;
    second->unitPrice = 5_money;

    auto third = std::make_shared<ProductSellLine>();
    third->productId = QStringLiteral("17");
    third->variationId = 33;
    third->quantity = 3;
    third->unitPrice = 2_money;
    third->unitPriceIncTax = 2_money;
    // A note of blanks comes back as no note, whereas " no ice " above keeps its blanks.
    third->note = QStringLiteral("   ");

    in.sale.contactId = QStringLiteral("7");
    in.sale.invoiceNo = QStringLiteral("INV-0042");
    in.sale.status = QStringLiteral("draft");
    in.sale.discountAmount = 10_money;
    in.sale.discountType = QStringLiteral("percentage");
    in.sale.shippingCharges = 1.5_money;
    // 2 x 9.2 + 2 x 0.5 + 5 + 3 x 2 = 30.4; less 3.04 and plus 1.5 that is 28.86. The restore
    // recomputes this sum and refuses a stored total that lies too far from it.
    in.sale.finalTotal = decimalMoney(QStringLiteral("28.86"));
    in.sale.products = {first, second, third};
    return in;
}

// Same content as the draft. Status and transaction id are what make it a suspended sale, and the
// transaction id alone would already bar it from being edited as a local draft.
RestoreInputs restoreSuspendedInputs()
{
    RestoreInputs in = restoreDraftInputs();
    in.sale.status = QStringLiteral("suspend");
    in.sale.transactionId = 5120;
    return in;
}

// Turns the outcome into a text that can be compared: the key of the refusal, or a marker no key
// equals. Any other exception passes through and fails the test.
QString restoreRefusal(const std::function<RestoredDraft()> &run)
{
    try {
        run();
    } catch (const DraftRestoreError &error) {
        return error.key();
    }
    return QStringLiteral("(restored)");
}

QString restoreDraftRefusal(const RestoreInputs &in)
{
    return restoreRefusal(
        [&] { return DraftInvoiceRestore::restore(in.sale, in.customers, in.variations); });
}

QString restoreSuspendedRefusal(const RestoreInputs &in)
{
    return restoreRefusal([&] {
        return DraftInvoiceRestore::restoreSuspended(in.sale, in.customers, in.variations);
    });
}

TEST(DraftInvoiceRestoreTest, RebuildsTheLinesOfADraftInTheSaleOrder)
{
    const RestoreInputs in = restoreDraftInputs();
    const RestoredDraft draft = DraftInvoiceRestore::restore(in.sale, in.customers, in.variations);

    ASSERT_TRUE(draft.customer.id.has_value());
    EXPECT_EQ(*draft.customer.id, 7);
    ASSERT_EQ(draft.lines.size(), 3u);
    // Line ids are the invoice number and the position in the sale, which keeps them distinct even
    // if a product was sold on two lines.
    EXPECT_EQ(draft.lines[0].uuid, QStringLiteral("INV-0042-0"));
    EXPECT_EQ(draft.lines[1].uuid, QStringLiteral("INV-0042-1"));
    EXPECT_EQ(draft.lines[2].uuid, QStringLiteral("INV-0042-2"));

    const OrderModel &coldBrew = draft.lines[0];
    EXPECT_EQ(coldBrew.productId, QStringLiteral("15"));
    EXPECT_EQ(coldBrew.productVariationId, QStringLiteral("22"));
    EXPECT_EQ(coldBrew.variationId, QStringLiteral("31"));
    EXPECT_EQ(coldBrew.productName, QStringLiteral("Cold brew"));
    EXPECT_EQ(coldBrew.quantity, 2);
    EXPECT_EQ(coldBrew.unitPrice, 10_money);
    EXPECT_EQ(coldBrew.unitPriceIncTax, 11.5_money);
    EXPECT_EQ(coldBrew.taxRateId, std::optional<std::int64_t>(4));
    EXPECT_EQ(coldBrew.discountType, std::optional<QString>(QStringLiteral("fixed")));
    EXPECT_EQ(coldBrew.discountAmount, 2_money);
    EXPECT_EQ(coldBrew.note, std::optional<QString>(QStringLiteral(" no ice ")));
    // 2 x 9.2 = 18.4. The oat milk is not part of it; its 1.0 is added when the invoice is
    // totalled.
    EXPECT_EQ(coldBrew.subTotal, LinePricing::netUnitPriceIncTax(QStringLiteral("fixed"), 2_money, 10_money, 11.5_money)
                                     * 2);

    // The offered and the chosen modifiers are two lists with the same content.
    ASSERT_TRUE(coldBrew.modifiers && coldBrew.selectedModifier);
    // Equal content but separate objects, so changing the chosen modifiers cannot alter the
    // offered ones.
    EXPECT_NE(coldBrew.modifiers.get(), coldBrew.selectedModifier.get());
    EXPECT_EQ(*coldBrew.modifiers, *coldBrew.selectedModifier);
    ASSERT_EQ(coldBrew.selectedModifier->size(), 1u);
    const ProductUIModel &oat = coldBrew.selectedModifier->front();
    EXPECT_EQ(oat.quantity, std::optional<std::int64_t>(2));
    EXPECT_EQ(oat.productId, QStringLiteral("80"));
    EXPECT_EQ(oat.productVariationId, QStringLiteral("81"));
    EXPECT_EQ(oat.variationId, QStringLiteral("91"));
    EXPECT_EQ(oat.name, QStringLiteral("Oat milk"));
    EXPECT_EQ(oat.sku, QStringLiteral("OAT-1"));
    EXPECT_EQ(oat.defaultPurchasePrice, QStringLiteral("0.0"));
    EXPECT_EQ(oat.dppIncTax, QStringLiteral("0.0"));
    // The sold price "0.50" comes back as an amount written anew, hence "0.5", and serves as the
    // price both with and without tax.
    EXPECT_EQ(oat.defaultSellPrice, QStringLiteral("0.5"));
    EXPECT_EQ(oat.sellPriceIncTax, QStringLiteral("0.5"));

    // Untaxed, stored without a price with tax: the price without tax stands in.
    const OrderModel &scone = draft.lines[1];
    EXPECT_EQ(scone.taxRateId, std::nullopt);
    EXPECT_EQ(scone.unitPriceIncTax, 5_money);
    EXPECT_EQ(scone.discountType, std::nullopt);
    EXPECT_EQ(scone.discountAmount, 0_money);
    EXPECT_EQ(scone.productVariationId, QString());
    // A line without modifiers gets an empty list, not a null pointer.
    EXPECT_TRUE(scone.selectedModifier && scone.selectedModifier->empty());

    const OrderModel &water = draft.lines[2];
    EXPECT_EQ(water.productName, QStringLiteral("Product 17"));
    EXPECT_EQ(water.note, std::nullopt);
    EXPECT_EQ(water.subTotal, 6_money);

    // The rebuilt lines map back to the sold lines they came from.
    const auto mapped = ProductToSellLineMapper::mapOrderToProductSellLineRequest(coldBrew, false);
    // The cart holds the variation id as the text "31", and mapping turns it back into the number.
    EXPECT_EQ(mapped->variationId, 31);
    EXPECT_EQ(mapped->modifier, in.sale.products[0]->modifier);
    EXPECT_EQ(mapped->modifierQuantity, in.sale.products[0]->modifierQuantity);
    EXPECT_EQ(mapped->modifierSetId, in.sale.products[0]->modifierSetId);
}

TEST(DraftInvoiceRestoreTest, FindsTheCustomerByIdOrByStorageKey)
{
    RestoreInputs in = restoreDraftInputs();
    auto offline = offlineCustomer(QStringLiteral("3f0c9a7e-2b1d-4c55-9e0a-1c2d3e4f5a6b"), QStringLiteral("Offline customer"));
    in.customers.push_back(offline);

    // A customer known by a local id is named in the sale by that id, so the lookup must accept it
    // as well as a server id.
    in.sale.contactId = *offline->modelUuid;
    EXPECT_EQ(DraftInvoiceRestore::restore(in.sale, in.customers, in.variations).customer.name,
              offline->name);
    in.sale.contactId = QStringLiteral("1");
    EXPECT_EQ(DraftInvoiceRestore::restore(in.sale, in.customers, in.variations).customer.name,
              std::optional<QString>(QStringLiteral("Walk-In Customer")));
}

// One departure from a valid set of inputs and the outcome it must lead to. The change gets the
// inputs by reference and edits them in place.
struct RestoreRefusalCase {
    const char *name;
    std::function<void(RestoreInputs &)> change;
    const char *key;
};

TEST(DraftInvoiceRestoreTest, RefusesWhatTheCartCannotHoldExactly)
{
    // The return type is spelled out because a lambda would otherwise return a copy of the line,
    // and the changes below would be lost.
    const auto modifierLine = [](RestoreInputs &in) -> ProductSellLine & { return in.line(0); };
    // Refusal keys come in groups: what kind of sale it is, its adjustments, the customer, then
    // lines, tax, prices and modifiers, and last the totals. Mind the indexes: row(1) belongs to
    // line(0) and row(2) to line(1), because the stale row comes first.
    const RestoreRefusalCase cases[] = {
        {"synced draft", [](RestoreInputs &in) { in.sale.isSync = true; },
         "draft_local_only_editable"},
        {"draft with a transaction id", [](RestoreInputs &in) { in.sale.transactionId = 9; },
         "draft_local_only_editable"},
        {"final sale", [](RestoreInputs &in) { in.sale.status = QStringLiteral("final"); },
         "draft_local_only_editable"},
        {"suspended sale", [](RestoreInputs &in) { in.sale.status = QStringLiteral("suspend"); },
         "draft_local_only_editable"},
        {"empty invoice number", [](RestoreInputs &in) { in.sale.invoiceNo = QString(); },
         "draft_local_only_editable"},
        {"unknown invoice discount type",
         [](RestoreInputs &in) { in.sale.discountType = QStringLiteral("amount"); },
         "draft_adjustments_unsupported"},
        {"packing charge 5", [](RestoreInputs &in) { in.sale.packingCharge = 5; },
         "draft_adjustments_unsupported"},
        {"a payment line",
         [](RestoreInputs &in) {
             // A draft to be edited may hold no payment at all, whatever its amount.
             in.sale.payments = {std::make_shared<PaymentSellLine>(10_money, QStringLiteral("cash"))};
         },
         "draft_adjustments_unsupported"},
        {"order tax", [](RestoreInputs &in) { in.sale.taxRateId = 2; },
         "draft_adjustments_unsupported"},
        {"round-off", [](RestoreInputs &in) { in.sale.roundOffAmount = 0.01_money; },
         "draft_adjustments_unsupported"},
        {"adjustments are checked before the customer",
         [](RestoreInputs &in) {
             // Two faults at once: the key that comes back tells which check ran first.
             in.sale.packingCharge = 5;
             in.customers.clear();
         },
         "draft_adjustments_unsupported"},
        {"customer deleted", [](RestoreInputs &in) { in.customers.pop_back(); },
         "draft_customer_unavailable"},
        {"variation re-assigned to another product",
         [](RestoreInputs &in) { in.row(1).productId = QStringLiteral("18"); },
         "draft_line_unsupported"},
        {"variation gone", [](RestoreInputs &in) { in.line(1).variationId = 404; },
         "draft_line_unsupported"},
        {"quantity 1.5", [](RestoreInputs &in) { in.line(1).quantity = 1.5; },
         "draft_line_unsupported"},
        {"quantity 0", [](RestoreInputs &in) { in.line(1).quantity = 0; },
         "draft_line_unsupported"},
        {"negative price", [](RestoreInputs &in) { in.line(1).unitPrice = -1_money; },
         "draft_line_unsupported"},
        {"sub-unit", [](RestoreInputs &in) { in.line(1).subUnitId = 3; },
         "draft_line_unsupported"},
        {"modifier line", [](RestoreInputs &in) { in.line(1).isModifier = true; },
         "draft_line_unsupported"},
        {"line discount above the price", [](RestoreInputs &in) { in.line(0).discountAmount = 10.01_money; },
         "draft_line_unsupported"},
        {"unknown line discount type",
         [](RestoreInputs &in) { in.line(0).discountType = QStringLiteral("amount"); },
         "draft_line_unsupported"},
        {"line percent above 100",
         [](RestoreInputs &in) {
             // Both fields change. With the type left at fixed, 100.5 would be refused for
             // exceeding the price of 10 and the percent bound would go untested.
             in.line(0).discountType = QStringLiteral("percentage");
             in.line(0).discountAmount = 100.5_money;
         },
         "draft_line_unsupported"},
        {"variation tax changed", [](RestoreInputs &in) { in.row(1).taxId = "5"; },
         "draft_tax_identity_changed"},
        {"variation now taxed", [](RestoreInputs &in) { in.row(2).taxId = 4; },
         "draft_tax_identity_changed"},
        {"variation tax id 7.5", [](RestoreInputs &in) { in.row(1).taxId = 7.5; },
         "draft_tax_identity_invalid"},
        {"variation tax id -3", [](RestoreInputs &in) { in.row(1).taxId = "-3"; },
         "draft_tax_identity_invalid"},
        {"taxed line without a price with tax",
         [](RestoreInputs &in) { in.line(0).unitPriceIncTax = std::nullopt; },
         "draft_missing_price"},
        {"negative price with tax", [](RestoreInputs &in) { in.line(2).unitPriceIncTax = -2_money; },
         "draft_invalid_price"},
        {"price with tax below zero by the least amount",
         [](RestoreInputs &in) { in.line(2).unitPriceIncTax = -0.0001_money; },
         "draft_invalid_price"},
        {"modifier quantity differs from the line",
         [=](RestoreInputs &in) {
             // The line sells 2, so a modifier quantity of 1 cannot be expressed in the cart,
             // where modifiers go with the line's quantity.
             modifierLine(in).modifierQuantity = QStringList{QStringLiteral("1")};
         },
         "draft_modifier_unrestorable"},
        {"modifier variation gone",
         [=](RestoreInputs &in) { modifierLine(in).modifier = QStringList{QStringLiteral("92")}; },
         "draft_modifier_unrestorable"},
        {"modifier id not a number",
         [=](RestoreInputs &in) { modifierLine(in).modifier = QStringList{QStringLiteral("oat")}; },
         "draft_modifier_unrestorable"},
        {"modifier prices missing",
         [=](RestoreInputs &in) { modifierLine(in).modifierPrice = std::nullopt; },
         "draft_modifier_unrestorable"},
        {"modifier set ids shorter",
         [=](RestoreInputs &in) { modifierLine(in).modifierSetId = QStringList{}; },
         "draft_modifier_unrestorable"},
        {"modifier of another set",
         [=](RestoreInputs &in) { modifierLine(in).modifierSetId = QStringList{QStringLiteral("15")}; },
         "draft_modifier_unrestorable"},
        {"negative modifier price",
         [=](RestoreInputs &in) { modifierLine(in).modifierPrice = QStringList{QStringLiteral("-0.5")}; },
         "draft_modifier_unrestorable"},
        {"invoice discount above the subtotal",
         [](RestoreInputs &in) {
             // A fixed 40 is more than the subtotal of 30.4. This is reported as a bad adjustment,
             // not as a total that does not match, although 28.86 no longer fits either.
             in.sale.discountType = QStringLiteral("fixed");
             in.sale.discountAmount = 40_money;
         },
         "draft_invalid_adjustments"},
        {"final total off by 0.006",
         [](RestoreInputs &in) { in.sale.finalTotal = decimalMoney(QStringLiteral("28.866")); },
         "draft_total_unrestorable"},
        {"final total missing", [](RestoreInputs &in) { in.sale.finalTotal = std::nullopt; },
         "draft_total_unrestorable"},
    };
    for (const RestoreRefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh inputs for each case, as the changes reach into the shared lines and rows.
        RestoreInputs in = restoreDraftInputs();
        c.change(in);
        EXPECT_EQ(restoreDraftRefusal(in), QString::fromLatin1(c.key));
    }
}

TEST(DraftInvoiceRestoreTest, StoredTotalMayDifferByHalfACent)
{
    // The recomputed total is 28.86 and the limit of 0.005 belongs to the allowed range on both
    // sides: 28.855 and 28.865 pass, 28.854 and 28.866 do not.
    const struct {
        const char *finalTotal;
        bool restored;
    } cases[] = {
        {"28.86", true},  {"28.864", true},  {"28.856", true},  {"28.865", true},
        {"28.855", true}, {"28.866", false}, {"28.854", false}, {"28.96", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.finalTotal);
        RestoreInputs in = restoreDraftInputs();
        in.sale.finalTotal = decimalMoney(QString::fromLatin1(c.finalTotal));
        EXPECT_EQ(restoreDraftRefusal(in),
                  c.restored ? QStringLiteral("(restored)")
                             : QStringLiteral("draft_total_unrestorable"));
    }

    // A decimal difference of exactly half a cent passes even where the binary reals put it a
    // hair above: one scone at 1.2 stored with a total of 1.205.
    RestoreInputs single = restoreDraftInputs();
    // Keeps the scone alone, so line(0) now means the scone and no longer the cold brew.
    single.sale.products = {single.sale.products[1]};
    single.line(0).unitPrice = 1.2_money;
    // With discount and shipping gone, the recomputed total is the bare price of 1.2.
    single.sale.discountAmount = std::nullopt;
    single.sale.discountType = std::nullopt;
    single.sale.shippingCharges = std::nullopt;
    for (const char *total : {"1.205", "1.195"}) {
        SCOPED_TRACE(total);
        single.sale.finalTotal = decimalMoney(QString::fromLatin1(total));
        EXPECT_EQ(restoreDraftRefusal(single), QStringLiteral("(restored)"));
    }
    // 0.0051 away from 1.2, so the comparison must not round the stored total to cents or
    // thousandths first.
    single.sale.finalTotal = decimalMoney(QStringLiteral("1.2051"));
    EXPECT_EQ(restoreDraftRefusal(single), QStringLiteral("draft_total_unrestorable"));
}

// A suspended sale has its own entry conditions and keys. It needs the suspend status, a
// transaction id and an invoice number, and must not have redeemed points, whether given as a
// count or as an amount.
TEST(DraftInvoiceRestoreTest, SuspendedSaleIsResumedOnlyWithoutRedeemedPoints)
{
    // An amount of 0.0 is the same as no redemption. The last case passes those conditions and
    // fails in the rebuild shared with drafts, so it reports a draft key.
    const RestoreRefusalCase cases[] = {
        {"suspended sale", [](RestoreInputs &) {}, "(restored)"},
        {"points amount 0.0 and no points",
         [](RestoreInputs &in) { in.sale.rpRedeemedAmount = 0.0_money; }, "(restored)"},
        {"10 redeemed points", [](RestoreInputs &in) { in.sale.rpRedeemed = 10; },
         "suspended_sale_points_unsupported"},
        {"a points amount", [](RestoreInputs &in) { in.sale.rpRedeemedAmount = 1.0_money; },
         "suspended_sale_points_unsupported"},
        {"no transaction id", [](RestoreInputs &in) { in.sale.transactionId = std::nullopt; },
         "suspended_sale_unrestorable"},
        {"a draft", [](RestoreInputs &in) { in.sale.status = QStringLiteral("draft"); },
         "suspended_sale_unrestorable"},
        {"no invoice number", [](RestoreInputs &in) { in.sale.invoiceNo = std::nullopt; },
         "suspended_sale_unrestorable"},
        {"then the common rebuild", [](RestoreInputs &in) { in.line(1).quantity = 1.5; },
         "draft_line_unsupported"},
    };
    for (const RestoreRefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        RestoreInputs in = restoreSuspendedInputs();
        c.change(in);
        EXPECT_EQ(restoreSuspendedRefusal(in), QString::fromLatin1(c.key));
    }

    // A synced draft is not a suspended sale either way.
    RestoreInputs draft = restoreDraftInputs();
    EXPECT_EQ(restoreSuspendedRefusal(draft), QStringLiteral("suspended_sale_unrestorable"));
    // And a suspended sale is never edited as a local draft.
    EXPECT_EQ(restoreDraftRefusal(restoreSuspendedInputs()),
              QStringLiteral("draft_local_only_editable"));
}

// Three outcomes: a positive whole id, no tax for null, blank or any spelling of 0, and an error
// for everything else. Failing on 7.5 or "vat" matters, since reading them as untaxed would let a
// changed tax pass unnoticed.
TEST(DraftInvoiceRestoreTest, TaxRateIdOfAVariationRow)
{
    const struct {
        const char *name;
        nlohmann::json taxId;
        std::optional<std::int64_t> rate;
        bool invalid;
    } cases[] = {
        {"absent", nullptr, std::nullopt, false},
        {"blank text", "  ", std::nullopt, false},
        {"text 0", "0", std::nullopt, false},
        {"number 0", 0, std::nullopt, false},
        {"real 0.0", 0.0, std::nullopt, false},
        {"text 4", "4", 4, false},
        {"number 4", 4, 4, false},
        {"real 4.0", 4.0, 4, false},
        {"7.5", 7.5, std::nullopt, true},
        {"text -3", "-3", std::nullopt, true},
        {"number -3", -3, std::nullopt, true},
        {"a word", "vat", std::nullopt, true},
        {"a flag", true, std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VariationModel row;
        row.taxId = c.taxId;
        if (c.invalid) {
            // The lambda returns an empty draft just to fit restoreRefusal. If taxRateIdOf did not
            // throw, "(restored)" would come back and the comparison would fail.
            EXPECT_EQ(restoreRefusal([&] {
                          DraftInvoiceRestore::taxRateIdOf(row);
                          return RestoredDraft{};
                      }),
                      QStringLiteral("draft_tax_identity_invalid"));
        } else {
            EXPECT_EQ(DraftInvoiceRestore::taxRateIdOf(row), c.rate);
        }
    }
}

TEST(DraftInvoiceRestoreTest, AdjustmentsAreReadFromTheSale)
{
    SellsRequest sale;
    // A sale without adjustments gives the same value as a default one with the same number of
    // places.
    EXPECT_EQ(DraftInvoiceRestore::adjustmentsOf(sale, 2), InvoiceAdjustments(2));
    EXPECT_EQ(DraftInvoiceRestore::adjustmentsOf(sale, 3).places, 3) << "rounded at the places handed in";

    sale.discountAmount = 12.5_money;
    sale.discountType = QStringLiteral("percentage");
    sale.shippingCharges = 3_money;
    // Points are read here even though resuming a suspended sale refuses them: the reader reports
    // what is stored and leaves the decision to its caller.
    sale.rpRedeemed = 40;
    sale.rpRedeemedAmount = 4_money;
    const InvoiceAdjustments stored = DraftInvoiceRestore::adjustmentsOf(sale, 2);
    EXPECT_EQ(stored.discountValue, 12.5_money);
    EXPECT_EQ(stored.discountType, DiscountType::percentage);
    EXPECT_EQ(stored.shipping, 3_money);
    EXPECT_EQ(stored.rewardPoints, 40);
    EXPECT_EQ(stored.rewardAmount, 4_money);

    // An unknown type reads as fixed without an error. The refusal of such a draft, seen above as
    // draft_adjustments_unsupported, thus has to come from a check on the stored text and cannot
    // rely on this result.
    sale.discountType = QStringLiteral("amount");
    EXPECT_EQ(DraftInvoiceRestore::adjustmentsOf(sale, 2).discountType, DiscountType::fixed);
}

} // namespace
} // namespace quillomar::test
