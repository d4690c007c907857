/*
 * Turns a stored sale back into a customer and cart lines, or refuses it with a message key when
 * the cart could not reproduce it. Both entry points check the sale's status and identity, then
 * hand over to one shared rebuild, which finds the customer, matches each product line and its
 * modifiers against the given variation rows and sums the line values. That sum then goes through
 * the stored adjustments and must meet the stored total. A refusal is thrown as an exception, so
 * the caller gets a complete result or none.
 */
#include "features/sell/domain/draft_invoice_restore.h"

#include "features/order/order.h"
#include "features/sell/data/model/sells_request.h"
#include "features/variations/variations.h"
#include "utils/backend_value.h"

#include <cmath>
#include <unordered_map>

namespace quillomar {

namespace {

const QString kLocalOnlyEditable = QStringLiteral("draft_local_only_editable");
const QString kSuspendedUnrestorable = QStringLiteral("suspended_sale_unrestorable");
const QString kSuspendedPoints = QStringLiteral("suspended_sale_points_unsupported");
const QString kAdjustmentsUnsupported = QStringLiteral("draft_adjustments_unsupported");
const QString kCustomerUnavailable = QStringLiteral("draft_customer_unavailable");
const QString kLineUnsupported = QStringLiteral("draft_line_unsupported");
const QString kTaxIdentityChanged = QStringLiteral("draft_tax_identity_changed");
const QString kTaxIdentityInvalid = QStringLiteral("draft_tax_identity_invalid");
const QString kMissingPrice = QStringLiteral("draft_missing_price");
const QString kInvalidPrice = QStringLiteral("draft_invalid_price");
const QString kModifierUnrestorable = QStringLiteral("draft_modifier_unrestorable");
const QString kInvalidAdjustments = QStringLiteral("draft_invalid_adjustments");
const QString kTotalUnrestorable = QStringLiteral("draft_total_unrestorable");

// The stored total may differ from the rebuilt one by half a cent.
constexpr Money kTotalTolerance(50);

// Being noreturn lets customerOf end in a refusal without a return value, and lets the code after
// a failed check rely on what was checked.
[[noreturn]] void refuse(const QString &key)
{
    throw DraftRestoreError(key);
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

bool isNonNegativeFinite(double value)
{
    return std::isfinite(value) && value >= 0;
}

// A whole number written as an integer, or as a real without a fraction ("2.0").
std::optional<std::int64_t> wholeNumberText(const QString &text)
{
    // Integer text is tried first so that it need not pass through a double. The fallback reads
    // "3.0" as 3 and turns down "2.5", infinities and magnitudes above 2^53, beyond which a double
    // no longer holds every whole number.
    if (const auto whole = parseWholeNumber(QStringView(text).trimmed()))
        return whole;
    const auto real = parseReal(text);
    if (!real || !std::isfinite(*real) || std::floor(*real) != *real
        || std::abs(*real) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<std::int64_t>(*real);
}

// Returns the first customer whose decimal id or modelId() equals the sale's contact id, skipping
// null entries. The reference points into the caller's list; rebuild copies the customer into its
// result.
const CustomerModel &customerOf(const SellsRequest &sale,
                                const DraftInvoiceRestore::Customers &customers)
{
    for (const auto &customer : customers) {
        if (!customer)
            continue;
        if ((customer->id && QString::number(*customer->id) == sale.contactId)
            || customer->modelId() == sale.contactId)
            return *customer;
    }
    refuse(kCustomerUnavailable);
}

// The chosen modifiers of one stored line as the cart holds them.
std::vector<ProductUIModel>
modifiersOf(const ProductSellLine &line, std::int64_t quantity,
            const std::unordered_map<std::int64_t, const VariationModel *> &rows)
{
    std::vector<ProductUIModel> modifiers;
    if (!line.modifier)
        return modifiers;
    const auto sizeOf = [](const std::optional<QStringList> &list) {
        return list ? list->size() : qsizetype(0);
    };
    // The stored modifier lists run in parallel: entry j of each describes the same modifier. One
    // bad entry refuses the whole sale, since dropping a modifier would change the line.
    for (qsizetype j = 0; j < line.modifier->size(); ++j) {
        const auto id = wholeNumberText(line.modifier->at(j));
        const auto found = id ? rows.find(*id) : rows.end();
        if (found == rows.end())
            refuse(kModifierUnrestorable);
        // An absent list counts as length 0, so this check also protects the dereferences below.
        // With two modifiers but only one price, j = 1 is refused.
        if (j >= sizeOf(line.modifierPrice) || j >= sizeOf(line.modifierQuantity)
            || j >= sizeOf(line.modifierSetId))
            refuse(kModifierUnrestorable);
        const auto price = parseReal(line.modifierPrice->at(j));
        if (!price || !isNonNegativeFinite(*price))
            refuse(kModifierUnrestorable);
        // A modifier must carry the same quantity as its line: on a line of 2, a modifier quantity
        // of 2 passes and 1 is refused.
        const auto modifierQuantity = wholeNumberText(line.modifierQuantity->at(j));
        if (!modifierQuantity || *modifierQuantity != quantity)
            refuse(kModifierUnrestorable);
        // The stored set id is compared with the row's product id, so a variation id that belongs
        // to a different product is refused.
        const VariationModel &row = *found->second;
        if (row.productId != line.modifierSetId->at(j))
            refuse(kModifierUnrestorable);

        ProductUIModel modifier;
        modifier.quantity = *modifierQuantity;
        modifier.productId = row.productId.value_or(QString());
        modifier.productVariationId = row.productVariationId.value_or(QString());
        // Only rows with a variation id enter the map built in rebuild, so there is a value to
        // dereference here.
        modifier.variationId = QString::number(*row.variationId);
        modifier.name = row.productName.value_or(QStringLiteral("Modifier ") + modifier.variationId);
        modifier.sku = row.subSku ? *row.subSku : row.sku.value_or(QString());
        modifier.defaultPurchasePrice = QStringLiteral("0.0");
        modifier.dppIncTax = QStringLiteral("0.0");
        // The price is the sale's own, not the row's, so the rebuilt total follows what was
        // stored. The same figure also serves as the tax-inclusive price.
        modifier.defaultSellPrice = numberText(*price);
        modifier.sellPriceIncTax = modifier.defaultSellPrice;
        modifiers.push_back(std::move(modifier));
    }
    return modifiers;
}

OrderModel lineOf(const SellsRequest &sale, const ProductSellLine &line, std::size_t position,
                  const std::unordered_map<std::int64_t, const VariationModel *> &rows)
{
    const auto found = rows.find(line.variationId);
    if (found == rows.end() || found->second->productId != line.productId)
        refuse(kLineUnsupported);
    const VariationModel &row = *found->second;

    // The cart line takes whole quantities: 3.0 becomes 3, while 2.5, 0, NaN and values above 2^53
    // are refused. This has to come before the cast below, which is undefined for a real that does
    // not fit the integer.
    if (!std::isfinite(line.quantity) || line.quantity <= 0
        || std::floor(line.quantity) != line.quantity || line.quantity > 9007199254740992.0)
        refuse(kLineUnsupported);
    if (line.unitPrice < Money() || line.subUnitId || line.isModifier)
        refuse(kLineUnsupported);
    const auto quantity = static_cast<std::int64_t>(line.quantity);

    // A zero discount leaves the type unset whatever the sale stored; a non-zero one without a
    // type counts as fixed.
    const Money discountAmount = line.discountAmount.value_or(Money());
    std::optional<QString> discountType;
    if (discountAmount != Money())
        discountType = line.discountType.value_or(DiscountX::discountTypeString(DiscountType::fixed));
    if (LinePricing::validateDiscount(discountType, discountAmount, line.unitPrice))
        refuse(kLineUnsupported);

    // The row's tax rate must equal the one stored with the line; absent on both sides also
    // matches.
    if (DraftInvoiceRestore::taxRateIdOf(row) != line.taxRateId)
        refuse(kTaxIdentityChanged);

    // Without a tax rate, the plain unit price can stand in for a missing tax-inclusive one. With
    // a rate the two may differ, so the sale is refused instead of being priced without its tax.
    const Money unitPriceIncTax = line.unitPriceIncTax.value_or(line.unitPrice);
    if (!line.unitPriceIncTax && line.taxRateId)
        refuse(kMissingPrice);
    if (unitPriceIncTax < Money())
        refuse(kInvalidPrice);

    const auto chosen = modifiersOf(line, quantity, rows);

    OrderModel restored;
    // The position keeps the lines of one sale apart and gives the same result on each restore:
    // invoice A41 yields A41-0, A41-1 and so on. Both entry points have checked that the invoice
    // number is present.
    restored.uuid = *sale.invoiceNo + QLatin1Char('-') + QString::number(position);
    restored.productId = line.productId;
    restored.productVariationId = row.productVariationId.value_or(QString());
    restored.variationId = QString::number(line.variationId);
    restored.productName = row.productName.value_or(QStringLiteral("Product ") + line.productId);
    restored.quantity = quantity;
    restored.unitPrice = line.unitPrice;
    restored.unitPriceIncTax = unitPriceIncTax;
    restored.taxRateId = line.taxRateId;
    // Two separate read-only lists: the offered and the chosen modifiers are distinct lists of
    // the cart line even when they start out equal.
    restored.modifiers = std::make_shared<const std::vector<ProductUIModel>>(chosen);
    restored.selectedModifier = std::make_shared<const std::vector<ProductUIModel>>(chosen);
    restored.discountType = discountType;
    restored.discountAmount = discountAmount;
    if (line.note && !line.note->trimmed().isEmpty())
        restored.note = line.note;
    // Computed last because the net price is asked of the restored line itself, whose prices and
    // discount must be filled in by then. Modifiers are not included; rebuild adds them.
    restored.subTotal = LinePricing::lineTotal(static_cast<double>(quantity), restored.netUnitPriceIncTax(),
                                               currencyPlaces());
    return restored;
}

RestoredDraft rebuild(const SellsRequest &sale, const DraftInvoiceRestore::Customers &customers,
                      const DraftInvoiceRestore::Variations &variations)
{
    // adjustmentsOf reads an unknown discount type as fixed, so a non-zero discount with such a
    // type has to be stopped here, or 5 of an unknown kind would become an amount of 5.00. An
    // absent type passes as fixed.
    if (sale.discountAmount.value_or(Money()) != Money() && !discountTypeOrFixed(sale.discountType))
        refuse(kAdjustmentsUnsupported);
    // The cart has no order tax, packing charge, round-off or payments: a sale carrying any of
    // them would lose it on the way back.
    if (sale.taxRateId || sale.packingCharge.value_or(0) != 0
        || sale.roundOffAmount.value_or(Money()) != Money() || !sale.payments.empty())
        refuse(kAdjustmentsUnsupported);

    RestoredDraft result;
    result.customer = customerOf(sale, customers);

    // A later row with the same variation id replaces an earlier one.
    std::unordered_map<std::int64_t, const VariationModel *> rows;
    // The map holds plain pointers into the caller's list and must not outlive this call.
    for (const auto &row : variations) {
        if (row && row->variationId)
            rows[*row->variationId] = row.get();
    }

    const int places = currencyPlaces();
    Money subtotal;
    result.lines.reserve(sale.products.size());
    for (std::size_t k = 0; k < sale.products.size(); ++k) {
        if (!sale.products[k])
            refuse(kLineUnsupported);
        OrderModel line = lineOf(sale, *sale.products[k], k, rows);
        // A line worth 20.00 with modifiers worth 3.00 adds 23.00. Both parts use the same
        // currency places, so the sum is comparable with the stored total.
        subtotal += line.subTotal + line.modifiersTotal(places);
        result.lines.push_back(std::move(line));
    }

    // No discount limit is passed, so the adjustments are checked against the subtotal but not
    // against a user's maximum percentage.
    const InvoiceAdjustments adjustments = DraftInvoiceRestore::adjustmentsOf(sale, places);
    if (adjustments.validate(subtotal))
        refuse(kInvalidAdjustments);

    // The difference is tested in both directions, as either total may be the larger. Against a
    // rebuilt 10.00, a stored 10.005 still passes and 10.01 is refused; a missing stored total is
    // refused because nothing could confirm the rebuild.
    const std::optional<Money> finalTotal = sale.finalTotal;
    const Money rebuilt = adjustments.totalFor(subtotal);
    if (!finalTotal || *finalTotal - rebuilt > kTotalTolerance || rebuilt - *finalTotal > kTotalTolerance)
        refuse(kTotalUnrestorable);
    return result;
}

} // namespace

RestoredDraft DraftInvoiceRestore::restore(const SellsRequest &sale, const Customers &customers,
                                           const Variations &variations)
{
    // An absent status is refused as well, since an empty optional never equals "draft".
    if (sale.isSync || sale.transactionId || sale.status != QStringLiteral("draft")
        || !hasText(sale.invoiceNo))
        refuse(kLocalOnlyEditable);
    return rebuild(sale, customers, variations);
}

RestoredDraft DraftInvoiceRestore::restoreSuspended(const SellsRequest &sale,
                                                    const Customers &customers,
                                                    const Variations &variations)
{
    // The transaction id is required here, the reverse of restore, where having one is a reason to
    // refuse.
    if (sale.status != QStringLiteral("suspend") || !sale.transactionId
        || !hasText(sale.invoiceNo))
        refuse(kSuspendedUnrestorable);
    // Redeemed points are booked on the back-end when the suspended sale was made; taking them
    // again into a new sale would redeem them twice.
    if (sale.rpRedeemed.value_or(0) != 0 || sale.rpRedeemedAmount.value_or(Money()) != Money())
        refuse(kSuspendedPoints);
    return rebuild(sale, customers, variations);
}

// RestoredDraft carries no adjustments, so they are read from the sale through this method. The
// figures are copied unrounded; InvoiceAdjustments applies the places when it computes with them.
InvoiceAdjustments DraftInvoiceRestore::adjustmentsOf(const SellsRequest &sale, int places)
{
    InvoiceAdjustments adjustments(places);
    adjustments.discountValue = sale.discountAmount.value_or(Money());
    adjustments.discountType = parseDiscountType(sale.discountType);
    adjustments.shipping = sale.shippingCharges.value_or(Money());
    adjustments.rewardPoints = sale.rpRedeemed.value_or(0);
    adjustments.rewardAmount = sale.rpRedeemedAmount.value_or(Money());
    return adjustments;
}

// The id may be a JSON number or text: 3, "3" and "3.0" all give 3, while 0, "0" and blank text
// mean no tax rate. Booleans, arrays and objects are refused.
std::optional<std::int64_t> DraftInvoiceRestore::taxRateIdOf(const VariationModel &row)
{
    const nlohmann::json &taxId = row.taxId;
    double value = 0;
    if (taxId.is_null() || taxId.is_discarded())
        return std::nullopt;
    if (taxId.is_string()) {
        const QString text = QString::fromStdString(taxId.get<std::string>());
        if (text.trimmed().isEmpty())
            return std::nullopt;
        const auto parsed = parseReal(text);
        if (!parsed)
            refuse(kTaxIdentityInvalid);
        value = *parsed;
    } else if (taxId.is_number()) {
        value = taxId.get<double>();
    } else {
        refuse(kTaxIdentityInvalid);
    }
    if (value == 0)
        return std::nullopt;
    // NaN does not equal 0, so it gets past the test above and is stopped here, together with
    // infinities, negatives and fractions such as 7.5.
    if (!std::isfinite(value) || value < 0 || std::floor(value) != value
        || value > 9007199254740992.0)
        refuse(kTaxIdentityInvalid);
    // A large integer read as a real could lose digits; take integers as they are.
    if (taxId.is_number_integer())
        return taxId.get<std::int64_t>();
    return static_cast<std::int64_t>(value);
}

} // namespace quillomar
