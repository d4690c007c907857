/*
 * Converts a whole sale between its in-memory form, the upload body, the back end's sale row and
 * the stored record, and supplies the names of payment methods and statuses. toJson wraps one sale
 * in an upload body; fromApi builds a sale from a back-end row and marks it synced. Both leave the
 * products and payments to the line classes, and an error in one line fails the whole sale. The
 * statuses "suspend" and "quotation" differ from what the back end reports, so wireStatus,
 * acceptsServerStatus and fromApi have to agree on the mapping. Storage goes through a single
 * field table for writing and reading.
 */
#include "features/sell/data/model/sells_request.h"

#include "features/core/core.h"
#include "packages/pos_caching/record_fields.h"
#include "localization/localization_service.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace quillomar {

// The untranslated name is the wire form that PaymentSellLine::method carries, for example
// "bank_transfer". The translated one depends on the language in use, so it must not be stored or
// uploaded as a method.
QString paymentMethodName(PaymentMethods method, bool translated)
{
    QString name;
    // There is no default branch, so a compiler can warn when the enum gains a value that is not
    // handled here. Such a value would leave the name empty.
    switch (method) {
    case PaymentMethods::cash: name = QStringLiteral("cash"); break;
    case PaymentMethods::card: name = QStringLiteral("card"); break;
    case PaymentMethods::cheque: name = QStringLiteral("cheque"); break;
    case PaymentMethods::bankTransfer: name = QStringLiteral("bank_transfer"); break;
    case PaymentMethods::other: name = QStringLiteral("other"); break;
    }
    return translated ? translate(name) : name;
}

// Gives the enum's own spelling with its type in front: bankTransfer becomes
// "PaymentMethods.bankTransfer", not the wire name "bank_transfer".
QString paymentMethodsText(PaymentMethods method)
{
    // Indexed by the enum's numeric value, so the order must match the declaration of
    // PaymentMethods and the value must lie between 0 and 4.
    static const char *const names[] = {"cash", "card", "cheque", "bankTransfer", "other"};
    return QStringLiteral("PaymentMethods.") + QLatin1String(names[int(method)]);
}

QString sellRequestStatusText(SellRequestType type)
{
    // Also indexed by enum value, from 0 for "final" to 5 for "quotation". A new SellRequestType
    // needs its text at the matching position.
    static const char *const texts[] = {"final",       "draft",   "credit_sale",
                                        "sell_return", "suspend", "quotation"};
    return QLatin1String(texts[int(type)]);
}

// The argument is taken by value and its parts are moved into the sale. Each member reads a
// different part of r, so the order of initialisation does not matter. Members not listed keep
// their defaults.
SellsRequest::SellsRequest(Required r)
    : locationId(std::move(r.locationId)),
      contactId(std::move(r.contactId)),
      transactionDate(std::move(r.transactionDate)),
      invoiceNo(std::move(r.invoiceNo)),
      status(std::move(r.status)),
      discountAmount(r.discountAmount),
      discountType(std::move(r.discountType)),
      salesNote(std::move(r.salesNote)),
      shippingCharges(r.shippingCharges),
      rpRedeemed(r.rpRedeemed),
      rpRedeemedAmount(r.rpRedeemedAmount),
      changeReturn(r.changeReturn),
      products(std::move(r.products)),
      payments(std::move(r.payments)),
      finalTotal(std::move(r.finalTotal))
{
}

// Returns a changed copy and leaves this sale as it was. The line objects are shared pointers, so
// unless new lists are given both sales point at the same lines, and editing a line through one
// shows in the other. Fields without a keep call below, such as invoiceNo, are carried over
// unchanged.
std::shared_ptr<SellsRequest> SellsRequest::copyWith(const Changes &c) const
{
    auto copy = std::make_shared<SellsRequest>(*this); // StoredObject's copy is not in a box
    // The test is on whether a change was given, not on its value: a given discount of 0 replaces
    // a discount of 5, while a change left out keeps the 5.
    auto keep = [](auto &field, const auto &given) {
        if (given)
            field = *given;
    };
    keep(copy->changeReturn, c.changeReturn);
    keep(copy->contactId, c.contactId);
    keep(copy->deliveredTo, c.deliveredTo);
    keep(copy->discountAmount, c.discountAmount);
    keep(copy->discountType, c.discountType);
    keep(copy->finalTotal, c.finalTotal);
    keep(copy->isCreditSale, c.isCreditSale);
    keep(copy->isReturned, c.isReturned);
    keep(copy->isSync, c.isSynced);
    keep(copy->payments, c.payments);
    keep(copy->products, c.products);
    keep(copy->rpRedeemed, c.rpRedeemed);
    keep(copy->rpRedeemedAmount, c.rpRedeemedAmount);
    keep(copy->salesNote, c.salesNote);
    keep(copy->shippingAddress, c.shippingAddress);
    keep(copy->shippingCharges, c.shippingCharges);
    keep(copy->shippingDetails, c.shippingDetails);
    keep(copy->shippingStatus, c.shippingStatus);
    keep(copy->status, c.status);
    keep(copy->transactionId, c.transactionId);
    return copy;
}

// A sale without a status is neither suspended nor a quotation.
bool SellsRequest::isSuspended() const
{
    return status && *status == QLatin1String("suspend");
}

bool SellsRequest::isQuotationSale() const
{
    return status && *status == QLatin1String("quotation");
}

// A suspended sale travels as "final", and toJson adds is_suspend = 1 to tell it from a finished
// one. Other statuses go out as they are, and an absent one stays absent.
std::optional<QString> SellsRequest::wireStatus() const
{
    if (isSuspended())
        return QStringLiteral("final");
    return status;
}

// Tells whether the status reported by the server fits the local one, allowing for the mapping in
// wireStatus. A local "suspend" matches "final" but not "suspend"; a sale without a status matches
// nothing.
bool SellsRequest::acceptsServerStatus(const QString &serverStatus) const
{
    if (isSuspended())
        return serverStatus == QLatin1String("final");
    // Either word is accepted because a quotation can be marked in sub_status, as fromApi reads
    // it, while the main status says something else.
    if (isQuotationSale())
        return serverStatus == QLatin1String("quotation") || serverStatus == QLatin1String("draft");
    return status && *status == serverStatus;
}

namespace {

constexpr const char *kSale = "Sale";

using OJson = nlohmann::ordered_json;

// An optional text key that must hold a JSON string if it holds a value. kSale is passed along so
// that the shared reader knows which kind of record it is reading.
std::optional<QString> stringOf(const nlohmann::json &row, const char *key)
{
    return fields::readText(row, key, fields::TextRule::StringOnly, kSale);
}

// Marks the rows of payment_lines that record change handed back. fromApi uses this test in two
// loops, so a row is either added to the change or kept as a payment, not both.
bool isChangeRow(const nlohmann::json &row)
{
    return fields::flagAt(row, "is_return", fields::FlagRule::WholeOne);
}

// Fields in number order; 0, 2, 40, 41, 42 and 51 required.
constexpr auto kSaleFields = [](auto &m, auto &v) {
    // Writing and reading both run this list, so each number must stay bound to its field;
    // renumbering would load stored sales into the wrong members. The numbers 52 to 59 are not in
    // use here.
    v.integer(0, "sell_type_index", m.sellTypeIndex);
    v.text(1, "location_id", m.locationId);
    v.text(2, "contact_id", m.contactId);
    v.text(3, "transaction_date", m.transactionDate);
    v.text(4, "invoice_no", m.invoiceNo);
    v.text(5, "status", m.status);
    v.flag(6, "is_quotation", m.isQuotation);
    v.integer(7, "tax_rate_id", m.taxRateId);
    v.real(8, "discount_amount", m.discountAmount);
    v.text(9, "discount_type", m.discountType);
    v.text(10, "sale_note", m.salesNote);
    v.text(11, "staff_note", m.staffNote);
    v.integer(12, "commission_agent", m.commissionAgent);
    v.text(13, "shipping_address", m.shippingAddress);
    v.text(14, "shipping_details", m.shippingDetails);
    v.text(15, "shipping_status", m.shippingStatus);
    v.text(16, "delivered_to", m.deliveredTo);
    v.real(17, "shipping_charges", m.shippingCharges);
    v.integer(18, "packing_charge", m.packingCharge);
    v.integer(19, "exchange_rate", m.exchangeRate);
    v.text(20, "selling_price_group_id", m.sellingPriceGroupId);
    v.integer(21, "pay_term_number", m.payTermNumber);
    v.text(22, "pay_term_type", m.payTermType);
    v.integer(23, "is_recurring", m.isRecurring);
    v.integer(24, "subscription_repeat_on", m.subscriptionRepeatOn);
    v.integer(25, "recur_interval", m.recurInterval);
    v.text(26, "recur_interval_type", m.recurIntervalType);
    v.text(27, "subscription_no", m.subscriptionNo);
    v.integer(28, "recur_repetitions", m.recurRepetitions);
    v.integer(29, "rp_redeemed", m.rpRedeemed);
    v.real(30, "rp_redeemed_amount", m.rpRedeemedAmount);
    v.integer(31, "types_of_service_id", m.typesOfServiceId);
    v.text(32, "service_custom_field_1", m.serviceCustomField1);
    v.text(33, "service_custom_field_2", m.serviceCustomField2);
    v.text(34, "service_custom_field_3", m.serviceCustomField3);
    v.text(35, "service_custom_field_4", m.serviceCustomField4);
    v.real(36, "round_off_amount", m.roundOffAmount);
    v.integer(37, "table_id", m.tableId);
    v.integer(38, "service_staff_id", m.serviceStaffId);
    v.realOrInteger(39, "change_return", m.changeReturn);
    v.records(40, "products", m.products);
    v.records(41, "payments", m.payments);
    v.flag(42, "is_sync", m.isSync);
    v.decimalText(43, "final_total", m.finalTotal);
    v.text(44, "table_description", m.tableDescription);
    v.text(45, "table_name", m.tableName);
    v.text(46, "created_at", m.createdAt);
    v.text(47, "updated_at", m.updatedAt);
    v.text(48, "invoice_url", m.invoiceUrl);
    v.text(49, "payment_status", m.paymentStatus);
    v.integer(50, "transaction_id", m.transactionId);
    v.flag(51, "is_returned", m.isReturned);
    v.integer(60, "is_credit_sale", m.isCreditSale);
    v.integer(61, "resumed_transaction_id", m.resumedTransactionId);
};

} // namespace

// Builds the sale itself first, then the body around it. Values such as invoiceUrl, paymentStatus,
// createdAt and tableName are kept locally and not sent.
nlohmann::ordered_json SellsRequest::toJson() const
{
    OJson sale = OJson::object();
    sale["location_id"] = textOrNull(locationId);
    sale["user_id"] = nullptr;
    sale["contact_id"] = contactId.toStdString();
    sale["selling_price_group_id"] = textOrNull(sellingPriceGroupId);
    // Lines are uploaded in list order. Neither list may hold a null pointer, since each entry is
    // dereferenced here.
    OJson productList = OJson::array();
    for (const auto &line : products)
        productList.push_back(line->toJson());
    sale["products"] = std::move(productList);
    OJson paymentList = OJson::array();
    for (const auto &line : payments)
        paymentList.push_back(line->toJson());
    sale["payments"] = std::move(paymentList);
    // Sent as decimal text, not as a JSON number, and as null when the total is unknown.
    sale["final_total"] = finalTotal ? OJson(fields::decimalAmountText(*finalTotal).toStdString()) : OJson();
    fields::putPresent(sale, "transaction_date", transactionDate);
    fields::putPresent(sale, "invoice_no", invoiceNo);
    // wireStatus is used in place of the status member, so that "suspend" does not go out as a
    // status. The is_suspend flag that follows carries that fact and must stay in step with it.
    fields::putPresent(sale, "status", wireStatus());
    if (isSuspended())
        sale["is_suspend"] = 1;
    fields::putPresent(sale, "is_credit_sale", isCreditSale);
    // Inside the sale, transaction_id names the suspended or earlier sale that was resumed; the
    // sale's own id goes in the outer body under the same key.
    fields::putPresent(sale, "transaction_id", resumedTransactionId);
    fields::putPresent(sale, "is_quotation", isQuotation);
    fields::putPresent(sale, "tax_rate_id", taxRateId);
    fields::putPresent(sale, "discount_amount", discountAmount);
    fields::putPresent(sale, "discount_type", discountType);
    fields::putPresent(sale, "sale_note", salesNote);
    fields::putPresent(sale, "staff_note", staffNote);
    fields::putPresent(sale, "commission_agent", commissionAgent);
    fields::putPresent(sale, "shipping_details", shippingDetails);
    fields::putPresent(sale, "shipping_address", shippingAddress);
    fields::putPresent(sale, "shipping_status", shippingStatus);
    fields::putPresent(sale, "delivered_to", deliveredTo);
    fields::putPresent(sale, "shipping_charges", shippingCharges);
    fields::putPresent(sale, "packing_charge", packingCharge);
    fields::putPresent(sale, "exchange_rate", exchangeRate);
    fields::putPresent(sale, "pay_term_number", payTermNumber);
    fields::putPresent(sale, "pay_term_type", payTermType);
    fields::putPresent(sale, "is_recurring", isRecurring);
    fields::putPresent(sale, "recur_interval", recurInterval);
    fields::putPresent(sale, "recur_interval_type", recurIntervalType);
    fields::putPresent(sale, "subscription_repeat_on", subscriptionRepeatOn);
    fields::putPresent(sale, "subscription_no", subscriptionNo);
    fields::putPresent(sale, "recur_repetitions", recurRepetitions);
    fields::putPresent(sale, "rp_redeemed", rpRedeemed);
    fields::putPresent(sale, "rp_redeemed_amount", rpRedeemedAmount);
    fields::putPresent(sale, "types_of_service_id", typesOfServiceId);
    fields::putPresent(sale, "service_custom_field_1", serviceCustomField1);
    fields::putPresent(sale, "service_custom_field_2", serviceCustomField2);
    fields::putPresent(sale, "service_custom_field_3", serviceCustomField3);
    fields::putPresent(sale, "service_custom_field_4", serviceCustomField4);
    fields::putPresent(sale, "round_off_amount", roundOffAmount);
    fields::putPresent(sale, "table_id", tableId);
    fields::putPresent(sale, "service_staff_id", serviceStaffId);
    fields::putPresent(sale, "change_return", changeReturn);

    OJson body = OJson::object();
    body["is_sync"] = isSync;
    body["sell_type"] = 1;
    body["transaction_id"] = transactionId ? OJson(*transactionId) : OJson();
    body["invoice_no"] = textOrNull(invoiceNo);
    body["is_returned"] = isReturned;
    // array() makes the one-element list explicit, as a bare brace list holding a single JSON
    // value may be taken for a copy of that value. The sale is moved from here and must not be
    // used afterwards.
    body["sells"] = OJson::array({std::move(sale)});
    return body;
}

// Goes over the payment rows twice, first to add up the change and later to collect the real
// payments. Wrong structure or a bad line throws, and no partly read sale is returned.
std::shared_ptr<SellsRequest> SellsRequest::fromApi(const nlohmann::json &row)
{
    auto sale = std::make_shared<SellsRequest>();
    const nlohmann::json emptyList = nlohmann::json::array();
    // Points at the empty list until real rows are found, so both loops below work without a null
    // check. A missing or null payment_lines means no payments; a value of another kind is an
    // error.
    const nlohmann::json *paymentRows = &emptyList;
    if (row.contains("payment_lines") && !row.at("payment_lines").is_null()) {
        paymentRows = &row.at("payment_lines");
        if (!paymentRows->is_array())
            throw std::invalid_argument("payment_lines is not a list");
    }
    // Rows of 100 paid and 30 marked as change give changeReturn 30 and one payment of 100.
    // Without change rows the result is 0, not absent. An unreadable amount in a change row counts
    // as 0, while in a payment row it fails the sale.
    Money change;
    for (const auto &payment : *paymentRows) {
        if (isChangeRow(payment))
            change += backendDecimal4(fields::memberOrNull(payment, "amount")).value_or(Money());
    }
    sale->changeReturn = change;
    sale->transactionId = fields::readWholeValue(row, "id", kSale);
    // Only a JSON number equal to 1 counts. The text "1" or a JSON true gives false, and the field
    // is set either way.
    sale->isQuotation = row.contains("is_quotation") && row.at("is_quotation").is_number()
        && row.at("is_quotation").get<double>() == 1;
    sale->transactionDate = stringOf(row, "transaction_date");
    sale->invoiceUrl = stringOf(row, "invoice_url");
    sale->createdAt = stringOf(row, "created_at");
    sale->paymentStatus = stringOf(row, "payment_status");
    sale->updatedAt = stringOf(row, "updated_at");
    sale->discountType = stringOf(row, "discount_type");
    sale->invoiceNo = stringOf(row, "invoice_no");
    // The order matters. A suspended sale comes back with status "final", so the flag has to be
    // looked at before the status: "final" with is_suspend 1 becomes "suspend". The quotation mark
    // in sub_status likewise goes before the plain status.
    if (fields::flagAt(row, "is_suspend", fields::FlagRule::One))
        sale->status = QStringLiteral("suspend");
    else if (row.contains("sub_status") && row.at("sub_status") == "quotation")
        sale->status = QStringLiteral("quotation");
    else
        sale->status = stringOf(row, "status");
    // additional_notes is preferred, and sale_note, the key toJson writes, is the fallback.
    sale->salesNote = backendText(row, "additional_notes");
    if (!sale->salesNote)
        sale->salesNote = backendText(row, "sale_note");
    sale->staffNote = backendText(row, "staff_note");
    // The upper limit is 2 to the power of 63, the first value too large for std::int64_t; casting
    // a double at or above it would be undefined behaviour. A fraction is cut off, so 12.9 points
    // become 12, and zero or fewer leaves the field unset.
    if (const auto points = backendReal(row, "rp_redeemed");
        points && std::isfinite(*points) && *points > 0 && *points < 9223372036854775808.0)
        sale->rpRedeemed = std::int64_t(std::trunc(*points));
    // As with the points, an amount of zero or less is treated as nothing redeemed.
    if (const auto amount = backendDecimal4(fields::memberOrNull(row, "rp_redeemed_amount")); amount && *amount > Money())
        sale->rpRedeemedAmount = amount;
    sale->shippingCharges = backendDecimal4(fields::memberOrNull(row, "shipping_charges"));
    sale->discountAmount = backendDecimal4(fields::memberOrNull(row, "discount_amount"));
    sale->finalTotal = backendDecimal4(fields::memberOrNull(row, "final_total"));
    sale->locationId = backendText(row, "location_id");
    // contactId is plain text with no absent state, so a row without a contact gets the word
    // "null" as its id.
    sale->contactId = backendText(row, "contact_id").value_or(QStringLiteral("null"));
    // Unlike payment_lines, this list is mandatory. An empty list passes and gives a sale without
    // products.
    const auto lines = row.find("sell_lines");
    if (lines == row.end() || !lines->is_array())
        throw std::invalid_argument("sell_lines is missing or not a list");
    for (const auto &line : *lines)
        sale->products.push_back(ProductSellLine::fromApi(line));
    // Change rows are left out because they are already in changeReturn; keeping them would count
    // money handed back as money paid.
    for (const auto &payment : *paymentRows) {
        if (!isChangeRow(payment))
            sale->payments.push_back(PaymentSellLine::fromMap(payment));
    }
    // The row came from the back end, so the sale already exists there.
    sale->isSync = true;
    return sale;
}

// Compares by content, including local state: a sale and its copy with a different isSync are not
// equal. The comparison covers the fields of kSaleFields, and a field added there belongs here
// too.
bool SellsRequest::operator==(const SellsRequest &o) const
{
    auto sameLines = [](const auto &a, const auto &b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // The same pointer, or null on both sides, is equal at once. A null against a line is
            // unequal, and two separate lines are compared by value. Position counts, so the same
            // lines in another order make the sales differ.
            if (!(a[i] == b[i] || (a[i] && b[i] && *a[i] == *b[i])))
                return false;
        }
        return true;
    };
    return sellTypeIndex == o.sellTypeIndex && locationId == o.locationId
        && contactId == o.contactId && transactionDate == o.transactionDate
        && invoiceNo == o.invoiceNo && status == o.status && isQuotation == o.isQuotation
        && taxRateId == o.taxRateId && discountAmount == o.discountAmount
        && discountType == o.discountType && salesNote == o.salesNote
        && staffNote == o.staffNote && commissionAgent == o.commissionAgent
        && shippingAddress == o.shippingAddress && shippingDetails == o.shippingDetails
        && shippingStatus == o.shippingStatus && deliveredTo == o.deliveredTo
        && shippingCharges == o.shippingCharges && packingCharge == o.packingCharge
        && exchangeRate == o.exchangeRate && sellingPriceGroupId == o.sellingPriceGroupId
        && payTermNumber == o.payTermNumber && payTermType == o.payTermType
        && isRecurring == o.isRecurring && subscriptionRepeatOn == o.subscriptionRepeatOn
        && recurInterval == o.recurInterval && recurIntervalType == o.recurIntervalType
        && subscriptionNo == o.subscriptionNo && recurRepetitions == o.recurRepetitions
        && rpRedeemed == o.rpRedeemed && rpRedeemedAmount == o.rpRedeemedAmount
        && typesOfServiceId == o.typesOfServiceId
        && serviceCustomField1 == o.serviceCustomField1
        && serviceCustomField2 == o.serviceCustomField2
        && serviceCustomField3 == o.serviceCustomField3
        && serviceCustomField4 == o.serviceCustomField4 && roundOffAmount == o.roundOffAmount
        && tableId == o.tableId && serviceStaffId == o.serviceStaffId
        && changeReturn == o.changeReturn && sameLines(products, o.products)
        && sameLines(payments, o.payments) && isSync == o.isSync && finalTotal == o.finalTotal
        && tableDescription == o.tableDescription && tableName == o.tableName
        && createdAt == o.createdAt && updatedAt == o.updatedAt && invoiceUrl == o.invoiceUrl
        && paymentStatus == o.paymentStatus && transactionId == o.transactionId
        && isReturned == o.isReturned && isCreditSale == o.isCreditSale
        && resumedTransactionId == o.resumedTransactionId;
}

// kSaleFields is visible only within this source file, so code elsewhere stores a sale through
// this method and loads it through readStored.
void SellsRequest::writeStored(BinaryWriter &writer, const SellsRequest &record)
{
    fields::writeStoredFields(writer, record, kSaleFields);
}

std::shared_ptr<SellsRequest> SellsRequest::readStored(const FieldSet &stored)
{
    return fields::readStoredFields<SellsRequest>(stored, kSaleFields);
}

} // namespace quillomar
