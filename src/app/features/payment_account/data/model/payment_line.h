#pragma once

#include "features/core/core.h"
#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// One payment of an expense, stored inside the expense request and sent inside its upload.
// The card holder name, card number and card security code are clear in memory and in the
// upload, and sealed in the box database.
class PaymentLine final : public StoredObject {
public:
    static constexpr int kTypeId = 43;

    std::optional<std::int64_t> accountId;         // 0
    QString amount;                                // 1, decimal text
    std::optional<QString> bankAccountNumber;      // 2
    std::optional<std::int64_t> businessId;        // 3
    std::optional<QString> cardHolderName;         // 4, sealed when stored
    std::optional<QString> cardMonth;              // 5
    std::optional<QString> cardNumber;             // 6, sealed when stored
    std::optional<QString> cardSecurity;           // 7, sealed when stored
    std::optional<QString> cardTransactionNumber;  // 8
    std::optional<QString> cardType;               // 9
    std::optional<QString> cardYear;               // 10
    std::optional<QString> chequeNumber;           // 11
    std::optional<QString> createdAt;              // 12
    std::optional<std::int64_t> createdBy;         // 13
    std::optional<QString> document;               // 14
    std::optional<std::int64_t> id;                // 15
    std::optional<std::int64_t> isReturn;          // 16
    QString method;                                // 17: wire name of the payment method
    std::optional<QString> note;                   // 18
    QString paidOn;                                // 19: local time "yyyy-MM-dd HH:mm:ss"
    std::optional<std::int64_t> parentId;          // 20
    std::optional<std::int64_t> paymentFor;        // 21
    std::optional<QString> paymentRefNo;           // 22
    std::optional<std::int64_t> transactionId;     // 23
    std::optional<QString> transactionNo;          // 24
    std::optional<QString> updatedAt;              // 25

    PaymentLine() = default;
    PaymentLine(QString amount, QString method, QString paidOn)
        : amount(std::move(amount)), method(std::move(method)), paidOn(std::move(paidOn))
    {
    }

    // The upload form: "amount"; "card_type", "created_at", "created_by", "id", "is_return"
    // when present; "method" and "paid_on" when not empty; "transaction_id" and "updated_at"
    // when present; then the remaining fields in name order when present. Card fields clear.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 25 in order; 1, 17 and 19 required; 4, 6 and 7 sealed. A sealed card field that
// cannot be opened reads as absent.
class PaymentLineAdapter final : public RecordAdapter<PaymentLine> {
public:
    explicit PaymentLineAdapter(Sealer sealer) : sealer_(std::move(sealer)) {}

protected:
    void writeRecord(BinaryWriter &writer, const PaymentLine &record) const override;
    std::shared_ptr<PaymentLine> readRecord(const FieldSet &fields) const override;

private:
    Sealer sealer_;
};

} // namespace quillomar
