#include "features/payment_account/data/model/payment_line.h"

#include "features/core/data/model/sealed_field.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

void putText(nlohmann::ordered_json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = value->toStdString();
}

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
    json["amount"] = amount.toStdString();
    putText(json, "card_type", cardType);
    putText(json, "created_at", createdAt);
    putInteger(json, "created_by", createdBy);
    putInteger(json, "id", id);
    putInteger(json, "is_return", isReturn);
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

void PaymentLineAdapter::writeRecord(BinaryWriter &writer, const PaymentLine &r) const
{
    // Sealed first: when sealing fails nothing of the record has been written.
    const auto holder = sealStoredField(r.cardHolderName);
    const auto number = sealStoredField(r.cardNumber);
    const auto security = sealStoredField(r.cardSecurity);
    writer.beginFields()
        .integer(0, r.accountId)
        .text(1, r.amount)
        .text(2, r.bankAccountNumber)
        .integer(3, r.businessId)
        .text(4, holder)
        .text(5, r.cardMonth)
        .text(6, number)
        .text(7, security)
        .text(8, r.cardTransactionNumber)
        .text(9, r.cardType)
        .text(10, r.cardYear)
        .text(11, r.chequeNumber)
        .text(12, r.createdAt)
        .integer(13, r.createdBy)
        .text(14, r.document)
        .integer(15, r.id)
        .integer(16, r.isReturn)
        .text(17, r.method)
        .text(18, r.note)
        .text(19, r.paidOn)
        .integer(20, r.parentId)
        .integer(21, r.paymentFor)
        .text(22, r.paymentRefNo)
        .integer(23, r.transactionId)
        .text(24, r.transactionNo)
        .text(25, r.updatedAt);
}

std::shared_ptr<PaymentLine> PaymentLineAdapter::readRecord(const FieldSet &f) const
{
    auto p = std::make_shared<PaymentLine>();
    p->accountId = f.optInteger(0);
    p->amount = f.text(1);
    p->bankAccountNumber = f.optText(2);
    p->businessId = f.optInteger(3);
    p->cardHolderName = openStoredField(f.optText(4));
    p->cardMonth = f.optText(5);
    p->cardNumber = openStoredField(f.optText(6));
    p->cardSecurity = openStoredField(f.optText(7));
    p->cardTransactionNumber = f.optText(8);
    p->cardType = f.optText(9);
    p->cardYear = f.optText(10);
    p->chequeNumber = f.optText(11);
    p->createdAt = f.optText(12);
    p->createdBy = f.optInteger(13);
    p->document = f.optText(14);
    p->id = f.optInteger(15);
    p->isReturn = f.optInteger(16);
    p->method = f.text(17);
    p->note = f.optText(18);
    p->paidOn = f.text(19);
    p->parentId = f.optInteger(20);
    p->paymentFor = f.optInteger(21);
    p->paymentRefNo = f.optText(22);
    p->transactionId = f.optInteger(23);
    p->transactionNo = f.optText(24);
    p->updatedAt = f.optText(25);
    return p;
}

} // namespace quillomar
