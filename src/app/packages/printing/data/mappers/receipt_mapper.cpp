#include "packages/printing/data/mappers/receipt_mapper.h"

#include "utils/money.h"

#include "features/customer/customer.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "features/variations/variations.h"
#include "localization/print_language.h"
#include "utils/stored_date_time.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace quillomar::ReceiptMapper {

namespace {

using VariationIndex = std::unordered_map<std::int64_t, std::shared_ptr<const VariationModel>>;

VariationIndex indexVariations(const ReceiptVariations &variations)
{
    VariationIndex index;
    for (const auto &variation : variations)
        if (variation && variation->variationId)
            index[*variation->variationId] = variation;
    return index;
}

const VariationModel *findVariation(const VariationIndex &index, std::optional<std::int64_t> id)
{
    if (!id)
        return nullptr;
    const auto it = index.find(*id);
    return it == index.end() ? nullptr : it->second.get();
}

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

QString skuOf(const VariationModel *variation)
{
    if (!variation)
        return {};
    if (variation->subSku && !variation->subSku->isEmpty())
        return *variation->subSku;
    return variation->sku.value_or(QString());
}

double numberOf(const ReturnNumber &number)
{
    return std::visit([](auto value) { return double(value); }, number);
}

bool isPercentage(const std::optional<QString> &type)
{
    return type && *type == QStringLiteral("percentage");
}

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
    if (!moment)
        return text;
    return QLocale(QStringLiteral("en_US")).toString(*moment, QStringLiteral("yyyy-MM-dd HH:mm"));
}

ReceiptModel fromSale(const SellsRequest &sale, const ReceiptContext &context, const ReceiptCustomers &customers,
                      const ReceiptVariations &variations)
{
    const VariationIndex index = indexVariations(variations);
    ReceiptModel model;
    double subtotal = 0;
    double lineDiscounts = 0;
    double tax = 0;

    for (const auto &line : sale.products) {
        if (!line)
            continue;
        const double gross = line->unitPriceIncTax.value_or(line->unitPrice);
        const double quantity = line->quantity;
        const double amount = line->discountAmount.value_or(0);
        const double d = isPercentage(line->discountType) ? line->unitPrice * amount / 100 : amount;
        const double grossDiscount = line->unitPrice != 0 ? d * gross / line->unitPrice : d;
        const VariationModel *variation = findVariation(index, line->variationId);

        ReceiptProductModel item;
        item.name = variation && variation->productName ? *variation->productName
                                                        : QStringLiteral("Product ") + line->productId;
        item.sku = skuOf(variation);
        item.quantity = quantityText(quantity);
        item.unitPrice = moneyText(gross, kCurrencyPlaces, Money::kPlaces);
        // The line's value as the till charged it: the net unit price at four places.
        item.lineTotal = moneyText(quantity * roundedMoney(gross - grossDiscount, Money::kPlaces), kCurrencyPlaces,
                                   Money::kPlaces);
        item.discount = moneyText(grossDiscount * quantity);
        item.note = line->note.value_or(QString());
        model.items.push_back(std::move(item));

        subtotal += gross * quantity;
        lineDiscounts += grossDiscount * quantity;
        tax += ((gross - grossDiscount) - (line->unitPrice - d)) * quantity;

        if (!line->modifier)
            continue;
        const QStringList *prices = line->modifierPrice ? &*line->modifierPrice : nullptr;
        const QStringList *quantities = line->modifierQuantity ? &*line->modifierQuantity : nullptr;
        for (qsizetype i = 0; i < line->modifier->size(); ++i) {
            const QString &id = line->modifier->at(i);
            const double price = decimalOr0(prices, i);
            const double count = decimalOr0(quantities, i);
            const VariationModel *modifier = findVariation(index, wholeNumber(id));
            ReceiptProductModel extra;
            extra.name = modifier && modifier->productName ? *modifier->productName : QStringLiteral("Modifier ") + id;
            extra.sku = skuOf(modifier);
            extra.quantity = quantityText(count);
            extra.unitPrice = moneyText(price, kCurrencyPlaces, Money::kPlaces);
            extra.lineTotal = moneyText(price * count, kCurrencyPlaces, Money::kPlaces);
            model.items.push_back(std::move(extra));
            subtotal += price * count;
        }
    }

    const double invoiceDiscountAmount = sale.discountAmount.value_or(0);
    const double invoiceDiscount = isPercentage(sale.discountType)
                                       ? (subtotal - lineDiscounts) * invoiceDiscountAmount / 100
                                       : invoiceDiscountAmount;
    const double discount = lineDiscounts + invoiceDiscount;
    const double shipping = sale.shippingCharges.value_or(0);
    const double redeemed = std::max(0.0, sale.rpRedeemedAmount.value_or(0));
    const double computed = subtotal - discount - redeemed + shipping;
    double grandTotal = computed + sale.roundOffAmount.value_or(0);
    if (sale.finalTotal) {
        if (const std::optional<Money> stored = Money::of(QStringView(*sale.finalTotal)))
            grandTotal = stored->toDouble();
    }
    double paid = 0;
    for (const auto &payment : sale.payments)
        if (payment)
            paid += payment->amount;
    const double due = std::max(0.0, grandTotal - paid);
    const double change = sale.changeReturn ? *sale.changeReturn : std::max(0.0, paid - grandTotal);

    const bool quotation = (sale.isQuotation && *sale.isQuotation)
                           || (sale.status && sale.status->toLower() == QStringLiteral("quotation"));
    const std::optional<InvoiceLayout> layout = context.layout();
    model.kind = quotation ? ReceiptKind::quotation : ReceiptKind::sale;
    if (quotation)
        model.title = layout && !layout->quotationHeading.trimmed().isEmpty()
                          ? layout->quotationHeading
                          : PrintTranslation::printTr(QStringLiteral("receipt_quotation"));
    if (sale.invoiceNo)
        model.number = *sale.invoiceNo;
    else if (sale.transactionId)
        model.number = QString::number(*sale.transactionId);
    const CustomerModel *customer = findCustomer(customers, sale.contactId);
    model.customerName = customerNameOf(customer);
    model.customerMobile = customer ? customer->mobile.value_or(QString()) : QString();
    model.date = formatDate(sale.transactionDate.value_or(sale.createdAt.value_or(QString())));
    model.subtotal = moneyText(subtotal);
    model.total = moneyText(grandTotal);
    model.discount = moneyText(discount);
    model.shipping = moneyText(shipping);
    model.adjustment = moneyText(grandTotal - computed);
    model.paid = moneyText(paid);
    model.due = moneyText(due);
    model.change = moneyText(change);
    model.tax = moneyText(tax);
    model.pointsAmount = moneyText(redeemed);
    model.pointsRedeemed = sale.rpRedeemed.value_or(0);
    for (const auto &payment : sale.payments)
        if (payment)
            model.payments.push_back({payment->method, moneyText(payment->amount)});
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
    const std::optional<InvoiceLayout> layout = context.layout();
    ReceiptModel model;
    double subtotal = 0;
    const bool hasLines = sellReturn.products.has_value();
    if (hasLines) {
        for (const auto &line : *sellReturn.products) {
            if (!line)
                continue;
            const double quantity = numberOf(line->quantity);
            const VariationModel *variation = findVariation(index, wholeNumber(line->variationId));
            ReceiptProductModel item;
            item.name = variation && variation->productName
                            ? *variation->productName
                            : QStringLiteral("Product ") + line->productId.value_or(QString());
            item.sku = skuOf(variation);
            item.quantity = quantityText(quantity);
            item.unitPrice = moneyText(line->unitPriceIncTax, kCurrencyPlaces, Money::kPlaces);
            item.lineTotal = moneyText(line->unitPriceIncTax * quantity, kCurrencyPlaces, Money::kPlaces);
            model.items.push_back(std::move(item));
            subtotal += line->unitPriceIncTax * quantity;
        }
    }
    double discount = 0;
    if (hasLines) {
        const double amount = sellReturn.discountAmount ? numberOf(*sellReturn.discountAmount) : 0;
        discount = isPercentage(sellReturn.discountType) ? amount * subtotal / 100 : amount;
    }
    double refund = subtotal - discount;
    if (sellReturn.finalTotal) {
        const double stored = numberOf(*sellReturn.finalTotal);
        if (std::isfinite(stored))
            refund = stored;
    }
    refund = std::fabs(refund);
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
        if (matches == 1)
            model.customerMobile = match->mobile.value_or(QString());
    }

    model.kind = ReceiptKind::refund;
    model.title = layout && !layout->cnHeading.trimmed().isEmpty()
                      ? layout->cnHeading
                      : PrintTranslation::printTr(QStringLiteral("return_receipt_title"));
    model.totalTitle = layout && !layout->cnAmountLabel.trimmed().isEmpty()
                           ? layout->cnAmountLabel
                           : PrintTranslation::printTr(QStringLiteral("refund_total"));
    model.number = sellReturn.modelId();
    model.customerName = customerName;
    model.date = formatDate(sellReturn.transactionDate.value_or(QString()));
    model.subtotal = moneyText(subtotal);
    model.discount = moneyText(discount);
    model.adjustment = moneyText(refund - (subtotal - discount));
    model.total = moneyText(-refund);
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
