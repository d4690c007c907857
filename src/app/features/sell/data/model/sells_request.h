#pragma once

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/domain/discount_type.h"
#include "packages/pos_caching/models/cacheable_model.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BinaryWriter;
class FieldSet;

enum class PaymentMethods { cash, card, cheque, bankTransfer, other };

// The wire name ("cash", "card", "cheque", "bank_transfer", "other"); with translated set, the
// translation of that name looked up as a translation key.
QString paymentMethodName(PaymentMethods method, bool translated = false);
// "PaymentMethods.cash" and so on.
QString paymentMethodsText(PaymentMethods method);

namespace PaymentMethodX {
inline QString payment(PaymentMethods method, bool translated = false)
{
    return paymentMethodName(method, translated);
}
} // namespace PaymentMethodX

enum class SellRequestType {
    finalInvoice,
    draftInvoice,
    creditSaleInvoice,
    returnInvoice,
    suspendInvoice,
    quotationInvoice,
};

// "final", "draft", "credit_sale", "sell_return", "suspend", "quotation".
QString sellRequestStatusText(SellRequestType type);

using ProductSellLinePtr = std::shared_ptr<const ProductSellLine>;
using PaymentSellLinePtr = std::shared_ptr<const PaymentSellLine>;

// One sale (final, draft, suspended, quotation or credit sale) as stored in the sales box under
// its invoice number and uploaded in the batch request. Immutable once built: a change is a
// new record made by copyWith.
class SellsRequest final : public SellRequestModel {
public:
    // The fields a sale must be given (each may be absent where its type allows).
    struct Required {
        std::optional<Money> changeReturn;
        QString contactId;
        std::optional<Money> discountAmount;
        std::optional<QString> discountType;
        std::optional<Money> finalTotal;
        std::optional<QString> invoiceNo;
        std::optional<QString> locationId;
        std::vector<PaymentSellLinePtr> payments;
        std::vector<ProductSellLinePtr> products;
        std::optional<std::int64_t> rpRedeemed;
        std::optional<Money> rpRedeemedAmount;
        std::optional<QString> salesNote;
        std::optional<Money> shippingCharges;
        std::optional<QString> status;
        std::optional<QString> transactionDate;
    };

    std::int64_t sellTypeIndex = 1;                      // 0
    std::optional<QString> locationId;                   // 1
    QString contactId;                                   // 2
    std::optional<QString> transactionDate;              // 3
    std::optional<QString> invoiceNo;                    // 4, the key in the box
    std::optional<QString> status;                       // 5
    std::optional<bool> isQuotation;                     // 6
    std::optional<std::int64_t> taxRateId;               // 7
    std::optional<Money> discountAmount;                 // 8
    std::optional<QString> discountType;                 // 9
    std::optional<QString> salesNote;                    // 10
    std::optional<QString> staffNote;                    // 11
    std::optional<std::int64_t> commissionAgent;         // 12
    std::optional<QString> shippingAddress;              // 13
    std::optional<QString> shippingDetails;              // 14
    std::optional<QString> shippingStatus;               // 15
    std::optional<QString> deliveredTo;                  // 16
    std::optional<Money> shippingCharges;                // 17
    std::optional<std::int64_t> packingCharge;           // 18
    std::optional<std::int64_t> exchangeRate;            // 19
    std::optional<QString> sellingPriceGroupId;          // 20
    std::optional<std::int64_t> payTermNumber;           // 21
    std::optional<QString> payTermType;                  // 22
    std::optional<std::int64_t> isRecurring;             // 23
    std::optional<std::int64_t> subscriptionRepeatOn;    // 24
    std::optional<std::int64_t> recurInterval;           // 25
    std::optional<QString> recurIntervalType;            // 26
    std::optional<QString> subscriptionNo;               // 27
    std::optional<std::int64_t> recurRepetitions;        // 28
    std::optional<std::int64_t> rpRedeemed;              // 29
    std::optional<Money> rpRedeemedAmount;               // 30
    std::optional<std::int64_t> typesOfServiceId;        // 31
    std::optional<QString> serviceCustomField1;          // 32
    std::optional<QString> serviceCustomField2;          // 33
    std::optional<QString> serviceCustomField3;          // 34
    std::optional<QString> serviceCustomField4;          // 35
    std::optional<Money> roundOffAmount;                 // 36
    std::optional<std::int64_t> tableId;                 // 37
    std::optional<std::int64_t> serviceStaffId;          // 38
    std::optional<Money> changeReturn;                   // 39
    std::vector<ProductSellLinePtr> products;            // 40
    std::vector<PaymentSellLinePtr> payments;            // 41
    bool isSync = false;                                 // 42
    std::optional<Money> finalTotal;                     // 43, stored and sent as decimal text ("100.0")
    std::optional<QString> tableDescription;             // 44
    std::optional<QString> tableName;                    // 45
    std::optional<QString> createdAt;                    // 46
    std::optional<QString> updatedAt;                    // 47
    std::optional<QString> invoiceUrl;                   // 48
    std::optional<QString> paymentStatus;                // 49
    std::optional<std::int64_t> transactionId;           // 50, the sale's own server id
    bool isReturned = false;                             // 51
    std::optional<std::int64_t> isCreditSale;            // 60
    std::optional<std::int64_t> resumedTransactionId;    // 61, the suspended sale completed

    SellsRequest() = default;
    explicit SellsRequest(Required required);

    // Every given argument replaces the field; an absent one keeps it.
    struct Changes {
        std::optional<Money> changeReturn;
        std::optional<QString> contactId;
        std::optional<QString> deliveredTo;
        std::optional<Money> discountAmount;
        std::optional<QString> discountType;
        std::optional<Money> finalTotal;
        std::optional<std::int64_t> isCreditSale;
        std::optional<bool> isReturned;
        std::optional<bool> isSynced;
        std::optional<std::vector<PaymentSellLinePtr>> payments;
        std::optional<std::vector<ProductSellLinePtr>> products;
        std::optional<std::int64_t> rpRedeemed;
        std::optional<Money> rpRedeemedAmount;
        std::optional<QString> salesNote;
        std::optional<QString> shippingAddress;
        std::optional<Money> shippingCharges;
        std::optional<QString> shippingDetails;
        std::optional<QString> shippingStatus;
        std::optional<QString> status;
        std::optional<std::int64_t> transactionId;
    };
    std::shared_ptr<SellsRequest> copyWith(const Changes &changes) const;

    SellRequestModelType type() const override { return SellRequestModelType::sell; }
    QString modelId() const override { return invoiceNo.value_or(QStringLiteral("null")); }
    bool isSynced() const override { return isSync; }
    bool isDraft() const override { return status && *status == QStringLiteral("draft"); }

    bool isSuspended() const;
    bool isQuotationSale() const;
    // "final" for a suspended sale, else the status unchanged.
    std::optional<QString> wireStatus() const;
    // Whether a status reported by the back-end confirms this sale.
    bool acceptsServerStatus(const QString &serverStatus) const;

    // The upload body.
    nlohmann::ordered_json toJson() const override;
    // A sale from one back-end transaction row. Raises std::invalid_argument when the row, its
    // lines or its payments cannot be read (an "id" that is not a whole number included).
    static std::shared_ptr<SellsRequest> fromApi(const nlohmann::json &row);

    // The stored form inside the sales-box record (type 39): the count 54, then fields 0 to 51,
    // 60 and 61. The sales-box adapter calls these for a record whose field 0 does not hold 0.
    static void writeStored(BinaryWriter &writer, const SellsRequest &record);
    // Fields 0, 2, 40, 41, 42 and 51 are required. Raises a DecodeError otherwise.
    static std::shared_ptr<SellsRequest> readStored(const FieldSet &fields);

    bool operator==(const SellsRequest &other) const;
};

} // namespace quillomar
