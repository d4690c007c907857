/*
 * Turns stored sales and returns into receipt models with the money already formatted as text.
 * Both mappings work in the same order: lines are rounded one by one and summed to a subtotal, the
 * discount and the final figure follow from it, and then the texts and branch details are filled
 * in. A stored final total takes precedence over the computed one, and the difference is printed
 * as an adjustment so that the rows still add up. Names come from the given customers and
 * variations, with fallbacks where no record matches.
 */
#include "packages/printing/data/mappers/receipt_mapper.h"

#include "utils/money.h"

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/order/order.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "features/variations/variations.h"
#include "localization/print_language.h"
#include "utils/stored_date_time.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace quillomar::ReceiptMapper {

namespace {

using VariationIndex = std::unordered_map<std::int64_t, std::shared_ptr<const VariationModel>>;

// Built once per receipt so that lines and modifiers are found without scanning the whole
// catalogue. Rows without a variation id are left out, and a later row replaces an earlier one
// with the same id.
VariationIndex indexVariations(const ReceiptVariations &variations)
{
    VariationIndex index;
    for (const auto &variation : variations)
        if (variation && variation->variationId)
            index[*variation->variationId] = variation;
    return index;
}

// The pointer belongs to the index and is valid only as long as the index is.
const VariationModel *findVariation(const VariationIndex &index, std::optional<std::int64_t> id)
{
    if (!id)
        return nullptr;
    const auto it = index.find(*id);
    return it == index.end() ? nullptr : it->second.get();
}

// Surrounding blanks are accepted, so " 12 " gives 12, while "12.5" or an empty text gives nothing
// and the caller falls back to its default name.
std::optional<std::int64_t> wholeNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

double decimalOr0(const QStringList *list, qsizetype i)
{
    if (!list || i >= list->size())
        return 0;
    bool ok = false;
    const double value = list->at(i).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// A modifier's price in the sold line's list; 0 where it has none.
Money priceOr0(const QStringList *list, qsizetype i)
{
    return list && i < list->size() ? storedMoney(list->at(i)).value_or(Money()) : Money();
}

// The variation's own subSku comes first; an empty one counts as missing.
QString skuOf(const VariationModel *variation)
{
    if (!variation)
        return {};
    if (variation->subSku && !variation->subSku->isEmpty())
        return *variation->subSku;
    return variation->sku.value_or(QString());
}

// A sale's contact id may be the numeric id as text, the contactId or the storage key. The three
// are tried on one customer before the next, so the first customer in the list that matches in any
// form wins.
const CustomerModel *findCustomer(const ReceiptCustomers &customers, const QString &contactId)
{
    for (const auto &customer : customers) {
        if (!customer)
            continue;
        if ((customer->id && QString::number(*customer->id) == contactId)
            || (customer->contactId && *customer->contactId == contactId) || customer->modelId() == contactId)
            return customer.get();
    }
    return nullptr;
}

// The parts are joined only when there is no full name, and blank ones are skipped; no customer
// gives an empty name.
QString customerNameOf(const CustomerModel *customer)
{
    if (!customer)
        return {};
    if (customer->name && !customer->name->isEmpty())
        return *customer->name;
    QStringList parts;
    for (const auto *part : {&customer->firstName, &customer->middleName, &customer->lastName})
        if (*part && !(*part)->trimmed().isEmpty())
            parts << **part;
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Whole quantities lose their decimals: 3.0 prints "3" and 2.5 prints "2.5". The bound keeps the
// cast well inside the integer's range, and values that are not finite never reach it.
QString quantityText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qlonglong(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString formatDate(const QString &text)
{
    // A zoned date-time is held in UTC and a zone-less one at its own local time: either way
    // its own date and time are the ones to print, never moved into the device's zone.
    const std::optional<QDateTime> moment = parseStoredDateTime(text);
    // Text that cannot be parsed is printed as it is stored, so the receipt does not lose it.
    if (!moment)
        return text;
    // The fixed locale keeps the digits and the format the same whatever language the device uses.
    return QLocale(QStringLiteral("en_US")).toString(*moment, QStringLiteral("yyyy-MM-dd HH:mm"));
}

ReceiptModel fromSale(const SellsRequest &sale, const ReceiptContext &context, const ReceiptCustomers &customers,
                      const ReceiptVariations &variations)
{
    const VariationIndex index = indexVariations(variations);
    const int places = currencyPlaces();
    ReceiptModel model;
    // Every line's value is rounded once at the currency's places and the subtotal is their
    // sum, as the cart shows it; the invoice-level figures come from the sale engine's own
    // rules, so the printed parts add up to the printed total.
    Money subtotal;
    Money tax;

    for (const auto &line : sale.products) {
        if (!line)
            continue;
        // The price before the line's discount; a line stored without a tax-inclusive price uses
        // its plain unit price.
        const Money gross = line->unitPriceIncTax.value_or(line->unitPrice);
        const double quantity = line->quantity;
        const Money net = line->netUnitPriceIncTax();
        // The discounted price before tax, needed beside the tax-inclusive net price to work out
        // the line's tax below.
        const Money netExTax = line->unitPrice
            - LinePricing::discountPerUnitExcludingTax(line->discountType, line->discountAmount.value_or(Money()),
                                                       line->unitPrice);
        const Money lineTotal = LinePricing::lineTotal(quantity, net, places);
        const VariationModel *variation = findVariation(index, line->variationId);

        ReceiptProductModel item;
        // A variation that is no longer stored, or has no product name, still gets a row that can
        // be identified by the product id.
        item.name = variation && variation->productName ? *variation->productName
                                                        : QStringLiteral("Product ") + line->productId;
        item.sku = skuOf(variation);
        item.quantity = quantityText(quantity);
        item.unitPrice = gross.text(places, Money::kPlaces, false);
        item.lineTotal = lineTotal.text(places);
        // The line's discount is the gap per unit times the quantity, rounded once: 10.00 reduced
        // to 9.00 on 3 units prints 3.00.
        const Money unitDiscount = gross - net;
        item.discount = unitDiscount.times(Money::orZero(quantity), places).text(places);
        item.note = line->note.value_or(QString());
        model.items.push_back(std::move(item));

        subtotal += lineTotal;
        tax += LinePricing::lineTax(quantity, net, netExTax, places);

        // Modifiers follow their line as rows of their own and count towards the subtotal, so the
        // printed rows add up to it.
        if (!line->modifier)
            continue;
        const QStringList *prices = line->modifierPrice ? &*line->modifierPrice : nullptr;
        const QStringList *quantities = line->modifierQuantity ? &*line->modifierQuantity : nullptr;
        // The id, price and quantity lists run in parallel by position, and the ids set the
        // length. With ids "7" and "8" but a single price, the second modifier is priced at 0
        // instead of reading past the end.
        for (qsizetype i = 0; i < line->modifier->size(); ++i) {
            const QString &id = line->modifier->at(i);
            const Money price = priceOr0(prices, i);
            const double count = decimalOr0(quantities, i);
            const Money value = LinePricing::lineTotal(count, price, places);
            // The modifier's id is stored as text; one that is no whole number finds no variation
            // and is printed by that text.
            const VariationModel *modifier = findVariation(index, wholeNumber(id));
            ReceiptProductModel extra;
            extra.name = modifier && modifier->productName ? *modifier->productName : QStringLiteral("Modifier ") + id;
            extra.sku = skuOf(modifier);
            extra.quantity = quantityText(count);
            extra.unitPrice = price.text(places, Money::kPlaces, false);
            extra.lineTotal = value.text(places);
            extra.discount = Money().text(places);
            model.items.push_back(std::move(extra));
            subtotal += value;
        }
    }

    const InvoiceAdjustments adjustments = DraftInvoiceRestore::adjustmentsOf(sale, places);
    // Taken from the subtotal of the rounded lines, modifiers included, so it matches the figure
    // printed above it.
    const Money discount = adjustments.discountAmountFor(subtotal);
    const Money shipping = adjustments.shippingAmount();
    // A negative reward amount counts as 0, so it cannot raise the total.
    const Money redeemed = std::max(Money(), adjustments.rewardMoney());
    const Money computed = subtotal - discount - redeemed + shipping;
    // The stored final total, when there is one, replaces the computed total together with its
    // round-off, as it is the amount the sale was closed at.
    Money grandTotal = computed + sale.roundOffAmount.value_or(Money()).rounded(places);
    if (sale.finalTotal)
        grandTotal = sale.finalTotal->rounded(places);
    // Payments are rounded before they are added, so the sum agrees with amounts at the currency's
    // places.
    Money paid;
    for (const auto &payment : sale.payments)
        if (payment)
            paid += payment->amount.rounded(places);
    const Money due = std::max(Money(), grandTotal - paid);
    // A stored change is used even when it is 0; otherwise it is what was paid beyond the total.
    // With a total of 46.00, paying 50.00 gives due 0.00 and change 4.00, and paying 40.00 gives
    // due 6.00 and change 0.00.
    const Money change = sale.changeReturn ? sale.changeReturn->rounded(places) : std::max(Money(), paid - grandTotal);
    // Tax is included in the line values; after an invoice discount or redeemed points the
    // customer pays the lines' tax scaled by what came off, rounded once (the back-end's tax
    // report counts the same way).
    const Money off = discount + redeemed;
    // With a subtotal of 100.00, 10.00 taken off and 15.00 tax in the lines, the tax becomes 15.00
    // x 90 / 100 = 13.50. With nothing off the sum is kept as it is, which also keeps an empty
    // sale from dividing by a subtotal of 0.
    const Money taxPaid = off == Money() ? tax : tax.share(subtotal - off, subtotal, places);

    // Either sign is enough: the flag, or the status in any letter case.
    const bool quotation = (sale.isQuotation && *sale.isQuotation)
                           || (sale.status && sale.status->toLower() == QStringLiteral("quotation"));
    const std::optional<InvoiceLayout> layout = context.layout();
    model.kind = quotation ? ReceiptKind::quotation : ReceiptKind::sale;
    // The layout's heading is used unless it is blank; a plain sale gets no title here.
    if (quotation)
        model.title = layout && !layout->quotationHeading.trimmed().isEmpty()
                          ? layout->quotationHeading
                          : PrintTranslation::printTr(QStringLiteral("receipt_quotation"));
    // The transaction id stands in only when the sale has no invoice number; with neither, the
    // number is left unset.
    if (sale.invoiceNo)
        model.number = *sale.invoiceNo;
    else if (sale.transactionId)
        model.number = QString::number(*sale.transactionId);
    // Null when no customer matches, which leaves the name and the mobile number empty.
    const CustomerModel *customer = findCustomer(customers, sale.contactId);
    model.customerName = customerNameOf(customer);
    model.customerMobile = customer ? customer->mobile.value_or(QString()) : QString();
    model.date = formatDate(sale.transactionDate.value_or(sale.createdAt.value_or(QString())));
    model.subtotal = subtotal.text(places);
    model.total = grandTotal.text(places);
    model.discount = discount.text(places);
    model.shipping = shipping.text(places);
    // Carries the round-off or any other gap to the stored total. Subtotal 50.00, discount 5.00,
    // redeemed 2.00 and shipping 3.00 make 46.00; a stored total of 45.50 prints an adjustment of
    // -0.50.
    model.adjustment = (grandTotal - computed).text(places);
    model.paid = paid.text(places);
    model.due = due.text(places);
    model.change = change.text(places);
    model.tax = taxPaid.text(places);
    model.pointsAmount = redeemed.text(places);
    model.pointsRedeemed = sale.rpRedeemed.value_or(0);
    for (const auto &payment : sale.payments)
        if (payment)
            model.payments.push_back({payment->method, payment->amount.text(places)});
    model.businessName = context.businessName();
    model.locationName = context.locationName();
    model.addressLines = context.addressLines(layout);
    model.mobile = context.mobile();
    model.alternateNumber = context.alternateNumber();
    model.email = context.email();
    model.cashier = context.cashierName();
    model.invoiceUrl = cleanReceiptText(sale.invoiceUrl);
    model.layout = layout;
    return model;
}

ReceiptModel fromReturn(const SellReturnRequest &sellReturn, const ReceiptContext &context,
                        const ReceiptCustomers &customers, const ReceiptVariations &variations)
{
    const VariationIndex index = indexVariations(variations);
    const int places = currencyPlaces();
    const std::optional<InvoiceLayout> layout = context.layout();
    ReceiptModel model;
    // Each line is printed as the amount it gives back, rounded once at the currency's places,
    // and the subtotal is the sum of the printed lines, so that the lines add up to it.
    Money subtotal;
    // A missing list is not the same as an empty one: without a list the subtotal is taken from
    // the refund further down, while an empty list keeps its subtotal of 0.
    const bool hasLines = sellReturn.products.has_value();
    if (hasLines) {
        for (const auto &line : *sellReturn.products) {
            if (!line)
                continue;
            const double quantity = line->quantity.toDouble();
            const VariationModel *variation = findVariation(index, wholeNumber(line->variationId));
            ReceiptProductModel item;
            item.name = variation && variation->productName
                            ? *variation->productName
                            : QStringLiteral("Product ") + line->productId.value_or(QString());
            item.sku = skuOf(variation);
            item.quantity = quantityText(quantity);
            const Money price = line->unitPriceIncTax;
            // The rounded amount is both printed and summed: 3 x 3.33 adds exactly 9.99.
            const Money lineTotal = price.times(Money::orZero(quantity), places);
            item.unitPrice = price.text(places, Money::kPlaces, false);
            item.lineTotal = lineTotal.text(places);
            model.items.push_back(std::move(item));
            subtotal += lineTotal;
        }
    }
    Money discount;
    if (hasLines) {
        const Money amount = sellReturn.discountAmount ? sellReturn.discountAmount->value() : Money();
        // A percentage is taken of the return's own subtotal, so 10 % of 9.99 gives 1.00; any
        // other type is an amount of money. Without lines there is no subtotal yet and the
        // discount stays 0.
        discount = namesPercentage(sellReturn.discountType) ? subtotal.percent(amount, places)
                                                         : amount.rounded(places);
    }
    Money refund = subtotal - discount;
    if (sellReturn.finalTotal)
        refund = sellReturn.finalTotal->value().rounded(places);
    // The sign is dropped so that a total stored as -8.99 and one stored as 8.99 are treated
    // alike; the minus is put back when the total is printed.
    if (refund < Money())
        refund = -refund;
    // A return keeps back its share of the sale's percentage discount, as the sale's discount was
    // shared over its units: a cent or so off the percent of the return's own subtotal (10 % off
    // 3 x 3.33, paid 8.99, gives back 3.00, 2.99 and 3.00). That share is the discount it prints;
    // a difference past the rounding of two shares is something else and keeps its own row.
    if (hasLines && namesPercentage(sellReturn.discountType)) {
        const Money share = subtotal - refund;
        // Becomes the currency's smallest amount in Money's own units: with two places kOne is
        // divided by 100, giving one cent. The clamp stops the division at the places Money can
        // hold.
        Money::Rep unit = Money::kOne;
        for (int i = 0; i < std::clamp(places, 0, Money::kPlaces); ++i)
            unit /= 10;
        const Money gap = share - discount;
        // One unit at 3.33 with 10 % off has a computed discount of 0.33; a refund of 2.99 makes
        // the share 0.34, and the gap of 0.01 is within two cents, so 0.34 is printed. A refund of
        // 2.50 makes the gap 0.50, so the discount stays 0.33 and -0.50 goes to the adjustment. A
        // refund above the subtotal gives a negative share, which is not taken as a discount.
        if (share >= Money() && gap <= Money(2 * unit) && -gap <= Money(2 * unit))
            discount = share;
    }
    // With no lines to add up, the subtotal is set to the refund, so the discount and the
    // adjustment both come out as 0.
    if (!hasLines)
        subtotal = refund;

    const QString customerName = sellReturn.customerName.value_or(QString());
    if (!customerName.isEmpty()) {
        const CustomerModel *match = nullptr;
        int matches = 0;
        for (const auto &customer : customers) {
            if (customer && customer->name && *customer->name == customerName) {
                match = customer.get();
                ++matches;
            }
        }
        // The customer is found by name alone here, so the mobile number is printed only when
        // exactly one customer bears that name; with two it could belong to the wrong person.
        if (matches == 1)
            model.customerMobile = match->mobile.value_or(QString());
    }

    model.kind = ReceiptKind::refund;
    // A blank heading in the layout counts as none, and the translated title is used; the label of
    // the total below follows the same rule.
    model.title = layout && !layout->cnHeading.trimmed().isEmpty()
                      ? layout->cnHeading
                      : PrintTranslation::printTr(QStringLiteral("return_receipt_title"));
    model.totalTitle = layout && !layout->cnAmountLabel.trimmed().isEmpty()
                           ? layout->cnAmountLabel
                           : PrintTranslation::printTr(QStringLiteral("refund_total"));
    model.number = sellReturn.modelId();
    model.customerName = customerName;
    model.date = formatDate(sellReturn.transactionDate.value_or(QString()));
    model.subtotal = subtotal.text(places);
    model.discount = discount.text(places);
    // What the lines and the discount do not explain of the refund, so that subtotal, discount and
    // adjustment add up to it.
    model.adjustment = (refund - (subtotal - discount)).text(places);
    // Printed as negative because the money goes back to the customer, while the subtotal and the
    // discount keep their normal sign: a refund of 8.99 reads "-8.99".
    model.total = (-refund).text(places);
    model.businessName = context.businessName();
    model.cashier = context.cashierName();
    model.locationName = context.locationName();
    model.mobile = context.mobile();
    model.alternateNumber = context.alternateNumber();
    model.email = context.email();
    model.addressLines = context.addressLines(layout);
    model.layout = layout;
    return model;
}

} // namespace quillomar::ReceiptMapper
