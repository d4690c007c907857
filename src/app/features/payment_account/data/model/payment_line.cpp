/*
 * Writes a payment line as JSON and stores it as a binary record in which three card fields are
 * sealed. toJson works on the values as the line holds them and leaves out what is not set. The
 * adapter seals a copy before writing and opens the same fields after reading, with one shared
 * field list setting the stored layout for both directions.
 */
#include "features/payment_account/data/model/payment_line.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// An unset value leaves the key out rather than writing null. A text that is set but empty is
// still written.
void putText(nlohmann::ordered_json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = value->toStdString();
}

// Tests for presence, not for zero: is_return set to 0 is written as 0, while an unset one gives
// no key.
void putInteger(nlohmann::ordered_json &json, const char *key,
                const std::optional<std::int64_t> &value)
{
    if (value)
        json[key] = *value;
}

} // namespace

nlohmann::ordered_json PaymentLine::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Written in every case, unlike the other keys, which depend on a value being there.
    json["amount"] = amount.toStdString();
    putText(json, "card_type", cardType);
    putText(json, "created_at", createdAt);
    putInteger(json, "created_by", createdBy);
    putInteger(json, "id", id);
    putInteger(json, "is_return", isReturn);
    // method and paidOn are plain strings, not optionals, so an empty text plays the part of an
    // unset value here.
    if (!method.isEmpty())
        json["method"] = method.toStdString();
    if (!paidOn.isEmpty())
        json["paid_on"] = paidOn.toStdString();
    putInteger(json, "transaction_id", transactionId);
    putText(json, "updated_at", updatedAt);
    putInteger(json, "account_id", accountId);
    putText(json, "bank_account_number", bankAccountNumber);
    putInteger(json, "business_id", businessId);
    putText(json, "card_holder_name", cardHolderName);
    putText(json, "card_month", cardMonth);
    putText(json, "card_number", cardNumber);
    putText(json, "card_security", cardSecurity);
    putText(json, "card_transaction_number", cardTransactionNumber);
    putText(json, "card_year", cardYear);
    putText(json, "cheque_number", chequeNumber);
    putText(json, "document", document);
    putText(json, "note", note);
    putInteger(json, "parent_id", parentId);
    putInteger(json, "payment_for", paymentFor);
    putText(json, "payment_ref_no", paymentRefNo);
    putText(json, "transaction_no", transactionNo);
    return json;
}

namespace {

// Fields in number order; 1, 17 and 19 required; 4, 6 and 7 hold the card's details sealed.
constexpr auto kPaymentLineFields = [](auto &m, auto &v) {
    // The numbers identify the fields in stored records, so a new field takes 26 and the others
    // keep theirs. This list does no sealing: it passes on whatever text the record holds, which
    // is why writeRecord has to hand it a sealed copy.
    v.integer(0, "account_id", m.accountId);
    v.text(1, "amount", m.amount);
    v.text(2, "bank_account_number", m.bankAccountNumber);
    v.integer(3, "business_id", m.businessId);
    v.text(4, "card_holder_name", m.cardHolderName);
    v.text(5, "card_month", m.cardMonth);
    v.text(6, "card_number", m.cardNumber);
    v.text(7, "card_security", m.cardSecurity);
    v.text(8, "card_transaction_number", m.cardTransactionNumber);
    v.text(9, "card_type", m.cardType);
    v.text(10, "card_year", m.cardYear);
    v.text(11, "cheque_number", m.chequeNumber);
    v.text(12, "created_at", m.createdAt);
    v.integer(13, "created_by", m.createdBy);
    v.text(14, "document", m.document);
    v.integer(15, "id", m.id);
    v.integer(16, "is_return", m.isReturn);
    v.text(17, "method", m.method);
    v.text(18, "note", m.note);
    v.text(19, "paid_on", m.paidOn);
    v.integer(20, "parent_id", m.parentId);
    v.integer(21, "payment_for", m.paymentFor);
    v.text(22, "payment_ref_no", m.paymentRefNo);
    v.integer(23, "transaction_id", m.transactionId);
    v.text(24, "transaction_no", m.transactionNo);
    v.text(25, "updated_at", m.updatedAt);
};

} // namespace

void PaymentLineAdapter::writeRecord(BinaryWriter &writer, const PaymentLine &r) const
{
    // Sealed first: when sealing fails nothing of the record has been written.
    PaymentLine sealed = r;
    // The sealing is done on the copy, so the caller's line keeps its readable values after it is
    // stored.
    sealed.cardHolderName = sealer_.seal(r.cardHolderName);
    sealed.cardNumber = sealer_.seal(r.cardNumber);
    sealed.cardSecurity = sealer_.seal(r.cardSecurity);
    // This must be given the copy; passing r would store the three fields unsealed.
    fields::writeStoredFields(writer, sealed, kPaymentLineFields);
}

std::shared_ptr<PaymentLine> PaymentLineAdapter::readRecord(const FieldSet &stored) const
{
    auto p = fields::readStoredFields<PaymentLine>(stored, kPaymentLineFields);
    // Undoes writeRecord field by field, so both methods must name the same fields. One sealed
    // there but not opened here would reach the caller still sealed, and one opened here but not
    // sealed there would hand plain text to open.
    p->cardHolderName = sealer_.open(p->cardHolderName);
    p->cardNumber = sealer_.open(p->cardNumber);
    p->cardSecurity = sealer_.open(p->cardSecurity);
    return p;
}

} // namespace quillomar
