/*
 * Converts sale lines and payments between three forms: the back end's JSON rows, the objects held
 * in memory and the numbered fields of the box database. Rows come in through fromApi and fromMap,
 * which throw when a required value is missing or unreadable, and toJson builds the part of the
 * upload each object stands for. Storage uses one field table per type for both writing and
 * reading, so the two directions cannot drift apart. Card number and holder name take an extra
 * step: the payment adapter seals them on a copy before writing and opens them again after
 * reading.
 */
#include "features/sell/data/model/sell_lines.h"

#include "features/core/core.h"
#include "features/order/order.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace quillomar {

namespace {

constexpr const char *kLine = "Sale line";
constexpr const char *kPayment = "Sale payment";
constexpr auto kTextOnly = fields::TextRule::StringOnly;

bool isWholeNumber(double value)
{
    return fields::isExactWhole(value);
}

// A quantity as the JSON number it was given: whole without a fraction, else real.
nlohmann::ordered_json numberJson(double value)
{
    // Only a value that passed the whole-number test is cast, so 2.0 goes out as 2 while 2.5 stays
    // 2.5.
    if (isWholeNumber(value))
        return std::int64_t(value);
    return value;
}

// A whole number read from the value's text form; anything else fails the row.
std::optional<std::int64_t> whole(const nlohmann::json &row, const char *key)
{
    // A missing key and a JSON null both mean absent, not wrong. The caller decides whether that
    // is allowed: fromApi refuses a line without a variation id but accepts one without a tax id.
    if (!row.contains(key) || row.at(key).is_null())
        return std::nullopt;
    const auto value = backendReal(row, key);
    // 12.0 passes and gives 12; 12.5 is refused rather than rounded, since these values are ids
    // and a rounded id would point at another record.
    if (!value || !isWholeNumber(*value))
        throw std::invalid_argument("line_value_invalid");
    return std::int64_t(*value);
}

// A list of texts as the back-end serves a line's modifiers (numbers in their text form);
// absent when the row has none. Anything but a list of scalars fails the row.
std::optional<QStringList> textList(const nlohmann::json &row, const char *key)
{
    const auto found = row.find(key);
    if (found == row.end() || found->is_null())
        return std::nullopt;
    if (!found->is_array())
        throw std::invalid_argument("line_value_invalid");
    QStringList texts;
    for (const auto &entry : *found) {
        if (entry.is_structured())
            throw std::invalid_argument("line_value_invalid");
        // An entry without a text form is kept as an empty string instead of being skipped.
        // modifiersTotal pairs the modifier lists by position, so dropping one entry would shift
        // the prices and quantities after it.
        texts << backendText(entry).value_or(QString());
    }
    return texts;
}

} // namespace

// ordered_json keeps insertion order, so the keys appear in the order they are assigned here. The
// optional fields go through putPresent; the others are written for each line.
nlohmann::ordered_json ProductSellLine::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["product_id"] = productId.toStdString();
    json["variation_id"] = variationId;
    json["quantity"] = numberJson(quantity);
    json["unit_price"] = fields::moneyJson(unitPrice);
    fields::putPresent(json, "unit_price_inc_tax", unitPriceIncTax);
    // "modifier" is the same word fromApi tests for, so both directions must change together.
    json["children_type"] = isModifier ? "modifier" : "";
    fields::putPresent(json, "sell_line_id", sellLineId);
    fields::putPresent(json, "tax_rate_id", taxRateId);
    fields::putPresent(json, "discount_amount", discountAmount);
    fields::putPresent(json, "discount_type", discountType);
    fields::putPresent(json, "sub_unit_id", subUnitId);
    fields::putPresent(json, "note", note);
    fields::putPresent(json, "modifier", modifier);
    fields::putPresent(json, "modifier_price", modifierPrice);
    fields::putPresent(json, "modifier_quantity", modifierQuantity);
    fields::putPresent(json, "modifier_set_id", modifierSetId);
    return json;
}

// Fills a new line from the row and returns it only when each check has passed; a throw on the way
// leaves nothing half-read behind.
std::shared_ptr<ProductSellLine> ProductSellLine::fromApi(const nlohmann::json &row)
{
    auto line = std::make_shared<ProductSellLine>();
    const auto variations = row.find("product_variations");
    // A nested variation object takes precedence over the row's own variation_id. If that object
    // has no id the row fails, with no second try at variation_id; the flat key is read only when
    // product_variations is missing or is not an object.
    const bool fromVariation = variations != row.end() && variations->is_object();
    const auto variationId = fromVariation ? whole(*variations, "id") : whole(row, "variation_id");
    if (!variationId)
        throw std::invalid_argument("line_value_invalid");
    line->variationId = *variationId;

    // Only an absent or unreadable price is refused. A price of 0 is valid, and the discount step
    // below allows for it.
    const auto price = backendDecimal4(fields::memberOrNull(row, "unit_price"));
    if (!price)
        throw std::invalid_argument("product_price_invalid");
    Money unitPrice = *price;
    std::optional<Money> incTax = backendDecimal4(fields::memberOrNull(row, "unit_price_inc_tax"));
    const auto discount = backendDecimal4(fields::memberOrNull(row, "line_discount_amount"));
    const auto beforeDiscount = backendDecimal4(fields::memberOrNull(row, "unit_price_before_discount"));
    // The price including tax is scaled by the same ratio as the price excluding it, which keeps
    // the tax share. With unit_price 90, unit_price_inc_tax 99 and 100 before the discount, the
    // line carries 100 and 99 * 100 / 90 = 110. A unit price of 0 gives no ratio to divide by, so
    // the price before the discount is used for both.
    if (discount.value_or(Money()) != Money() && beforeDiscount) {
        // Carried at the price before the discount; the discount stays on the line, so the
        // net price comes out as the price actually charged.
        if (incTax)
            incTax = unitPrice == Money() ? *beforeDiscount
                                          : incTax->share(*beforeDiscount, unitPrice, Money::kPlaces);
        // Replaced only after the tax price has been scaled, because that step divides by the
        // discounted price.
        unitPrice = *beforeDiscount;
    }
    line->unitPrice = unitPrice;
    line->unitPriceIncTax = incTax;
    line->discountAmount = discount;

    // A note of blanks counts as no note, but a note that is kept is stored untrimmed.
    const auto note = backendText(row, "sell_line_note");
    if (note && !note->trimmed().isEmpty())
        line->note = note;
    // A missing product id becomes empty text and does not fail the row; the variation id is the
    // one that must be there.
    line->productId = backendText(row, "product_id").value_or(QString());
    // The quantity is required and must be finite, so NaN or infinity cannot reach the totals.
    // Zero and negative quantities are let through.
    const auto quantity = backendReal(row, "quantity");
    if (!quantity || !std::isfinite(*quantity))
        throw std::invalid_argument("line_value_invalid");
    line->quantity = *quantity;
    line->sellLineId = whole(row, "id");
    line->discountType = fields::readText(row, "line_discount_type", kTextOnly, kLine);
    line->taxRateId = whole(row, "tax_id");
    // Comparing the JSON value itself means a null or a number here simply gives false, where a
    // conversion to text would throw.
    line->isModifier = row.contains("children_type") && row.at("children_type") == "modifier";
    // The modifiers chosen on the line, as the till that sold it listed them.
    line->modifier = textList(row, "modifier");
    line->modifierPrice = textList(row, "modifier_price");
    line->modifierQuantity = textList(row, "modifier_quantity");
    line->modifierSetId = textList(row, "modifier_set_id");
    const auto returned = backendReal(row, "quantity_returned");
    // Unlike the sold quantity, a negative or non-finite returned quantity does not fail the row;
    // the field just stays absent.
    if (returned && std::isfinite(*returned) && *returned >= 0)
        line->quantityReturned = returned;
    return line;
}

// A missing discount counts as zero and a missing price including tax falls back to the unit
// price, so a line without either still has a net price.
Money ProductSellLine::netUnitPriceIncTax() const
{
    return LinePricing::netUnitPriceIncTax(discountType, discountAmount.value_or(Money()), unitPrice,
                                           unitPriceIncTax.value_or(unitPrice));
}

// The modifier list sets how many entries count; surplus prices or quantities are ignored. Each
// product is rounded before it is added: prices "1.50" and "0.25" with quantities "2" and "1" give
// 3.00 + 0.25 = 3.25.
Money ProductSellLine::modifiersTotal(int places) const
{
    Money sum;
    if (!modifier)
        return sum;
    for (qsizetype i = 0; i < modifier->size(); ++i) {
        const Money price = modifierPrice && i < modifierPrice->size()
                                ? storedMoney(modifierPrice->at(i)).value_or(Money())
                                : Money();
        // Stays false when the quantity list is missing or too short, which makes the entry count
        // as 0 below.
        bool ok = false;
        const double count = modifierQuantity && i < modifierQuantity->size()
                                 ? modifierQuantity->at(i).trimmed().toDouble(&ok)
                                 : 0;
        sum += LinePricing::lineTotal(ok && std::isfinite(count) ? count : 0, price, places);
    }
    return sum;
}

// Covers the same fields as kLineFields, so a field added there belongs here too. An absent
// optional differs from a present but empty or zero one.
bool ProductSellLine::operator==(const ProductSellLine &o) const
{
    return productId == o.productId && variationId == o.variationId && quantity == o.quantity
        && unitPrice == o.unitPrice && taxRateId == o.taxRateId
        && discountAmount == o.discountAmount && discountType == o.discountType
        && subUnitId == o.subUnitId && note == o.note && modifier == o.modifier
        && modifierPrice == o.modifierPrice && modifierQuantity == o.modifierQuantity
        && modifierSetId == o.modifierSetId && sellLineId == o.sellLineId
        && isModifier == o.isModifier && unitPriceIncTax == o.unitPriceIncTax
        && quantityReturned == o.quantityReturned;
}

// Fields such as paidOn, paymentRefNo, transactionId and businessId are read from the back end and
// stored, but not uploaded.
nlohmann::ordered_json PaymentSellLine::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["amount"] = fields::moneyJson(amount);
    json["method"] = method.toStdString();
    json["account_id"] = wholeOrNull(accountId);
    fields::putPresent(json, "card_number", cardNumber);
    fields::putPresent(json, "card_holder_name", cardHolderName);
    fields::putPresent(json, "card_type", cardType);
    fields::putPresent(json, "transaction_no_1", transactionNo1);
    fields::putPresent(json, "transaction_no_2", transactionNo2);
    fields::putPresent(json, "transaction_no_3", transactionNo3);
    fields::putPresent(json, "bank_account_number", bankAccountNumber);
    fields::putPresent(json, "note", note);
    fields::putPresent(json, "cheque_number", chequeNumber);
    return json;
}

// Amount and method are required, while the other keys may be missing. An amount of 0 is accepted,
// as only an absent or unreadable one throws.
std::shared_ptr<PaymentSellLine> PaymentSellLine::fromMap(const nlohmann::json &row)
{
    auto line = std::make_shared<PaymentSellLine>();
    const auto amount = backendDecimal4(fields::memberOrNull(row, "amount"));
    if (!amount)
        throw std::invalid_argument("payment amount is not a number");
    line->amount = *amount;
    line->method = fields::readRequiredText(row, "method", kPayment);
    line->accountId = fields::readWholeValue(row, "account_id", kPayment);
    line->cardNumber = fields::readText(row, "card_number", kTextOnly, kPayment);
    line->cardHolderName = fields::readText(row, "card_holder_name", kTextOnly, kPayment);
    line->cardType = fields::readText(row, "card_type", kTextOnly, kPayment);
    line->transactionNo1 = fields::readText(row, "transaction_no_1", kTextOnly, kPayment);
    line->transactionNo2 = fields::readText(row, "transaction_no_2", kTextOnly, kPayment);
    line->transactionNo3 = fields::readText(row, "transaction_no_3", kTextOnly, kPayment);
    line->bankAccountNumber = fields::readText(row, "bank_account_number", kTextOnly, kPayment);
    line->note = fields::readText(row, "note", kTextOnly, kPayment);
    line->chequeNumber = fields::readText(row, "cheque_number", kTextOnly, kPayment);
    line->paidOn = fields::readText(row, "paid_on", kTextOnly, kPayment);
    line->paymentRefNo = fields::readText(row, "payment_ref_no", kTextOnly, kPayment);
    // These two ids are read through backendText, which also takes numbers in their text form,
    // unlike the string-only keys above.
    line->transactionId = backendText(row, "transaction_id");
    line->businessId = backendText(row, "business_id");
    return line;
}

bool PaymentSellLine::operator==(const PaymentSellLine &o) const
{
    return amount == o.amount && method == o.method && accountId == o.accountId
        && cardNumber == o.cardNumber && cardHolderName == o.cardHolderName
        && cardType == o.cardType && transactionNo1 == o.transactionNo1
        && transactionNo2 == o.transactionNo2 && transactionNo3 == o.transactionNo3
        && bankAccountNumber == o.bankAccountNumber && note == o.note
        && chequeNumber == o.chequeNumber && reservedNumber == o.reservedNumber
        && transactionId == o.transactionId && businessId == o.businessId
        && paidOn == o.paidOn && paymentRefNo == o.paymentRefNo;
}

namespace {

// Fields in number order; 0, 1, 2, 3 and 14 required.
constexpr auto kLineFields = [](auto &m, auto &v) {
    // m is the record and v the writer or reader visiting it. Stored records are found by these
    // numbers, so a number must stay with its field and a new field needs an unused one.
    v.text(0, "product_id", m.productId);
    v.integer(1, "variation_id", m.variationId);
    v.number(2, "quantity", m.quantity);
    v.real(3, "unit_price", m.unitPrice);
    v.integer(4, "tax_rate_id", m.taxRateId);
    v.real(5, "discount_amount", m.discountAmount);
    v.text(6, "discount_type", m.discountType);
    v.integer(7, "sub_unit_id", m.subUnitId);
    v.text(8, "note", m.note);
    v.texts(9, "modifier", m.modifier);
    v.texts(10, "modifier_price", m.modifierPrice);
    v.texts(11, "modifier_quantity", m.modifierQuantity);
    v.texts(12, "modifier_set_id", m.modifierSetId);
    v.integer(13, "sell_line_id", m.sellLineId);
    v.flag(14, "is_modifier", m.isModifier);
    v.realOrInteger(15, "unit_price_inc_tax", m.unitPriceIncTax);
    v.number(16, "quantity_returned", m.quantityReturned);
};

// Fields in number order; 0 and 1 required; 3 and 4 hold the card's details sealed.
constexpr auto kPaymentFields = [](auto &m, auto &v) {
    // The same rule on numbers holds here. This list knows nothing of sealing: it moves whatever
    // text the card fields hold, so the adapter must seal before writing and open after reading.
    v.real(0, "amount", m.amount);
    v.text(1, "method", m.method);
    v.integer(2, "account_id", m.accountId);
    v.text(3, "card_number", m.cardNumber);
    v.text(4, "card_holder_name", m.cardHolderName);
    v.text(5, "card_type", m.cardType);
    v.text(6, "transaction_no_1", m.transactionNo1);
    v.text(7, "transaction_no_2", m.transactionNo2);
    v.text(8, "transaction_no_3", m.transactionNo3);
    v.text(9, "bank_account_number", m.bankAccountNumber);
    v.text(10, "note", m.note);
    v.text(11, "cheque_number", m.chequeNumber);
    v.integer(12, "reserved_number", m.reservedNumber);
    v.text(13, "transaction_id", m.transactionId);
    v.text(14, "business_id", m.businessId);
    v.text(15, "paid_on", m.paidOn);
    v.text(16, "payment_ref_no", m.paymentRefNo);
};

} // namespace

void ProductSellLineAdapter::writeRecord(BinaryWriter &writer, const ProductSellLine &r) const
{
    fields::writeStoredFields(writer, r, kLineFields);
}

std::shared_ptr<ProductSellLine> ProductSellLineAdapter::readRecord(const FieldSet &f) const
{
    return fields::readStoredFields<ProductSellLine>(f, kLineFields);
}

void PaymentSellLineAdapter::writeRecord(BinaryWriter &writer, const PaymentSellLine &r) const
{
    // Sealed first: when sealing fails nothing of the record has been written.
    PaymentSellLine sealed = r;
    // Only the copy is sealed. The caller's record keeps its clear values, which toJson needs for
    // the upload.
    sealed.cardNumber = sealer_.seal(r.cardNumber);
    sealed.cardHolderName = sealer_.seal(r.cardHolderName);
    fields::writeStoredFields(writer, sealed, kPaymentFields);
}

std::shared_ptr<PaymentSellLine> PaymentSellLineAdapter::readRecord(const FieldSet &f) const
{
    // Until the next two lines have run, the record holds sealed text in both card fields, so it
    // must not be handed out earlier.
    auto r = fields::readStoredFields<PaymentSellLine>(f, kPaymentFields);
    r->cardNumber = sealer_.open(r->cardNumber);
    r->cardHolderName = sealer_.open(r->cardHolderName);
    return r;
}

} // namespace quillomar
