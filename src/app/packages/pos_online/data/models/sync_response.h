#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace quillomar {

class CustomerModel;
class ProductModel;

// A reply of the batch upload that cannot be read (a list key holding something else).
class SyncReplyFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One accepted sale or return row of a reply.
struct TransactionSyncAcknowledgment {
    QString localId;                        // never empty
    std::int64_t id = 0;                    // above 0: the server's transaction id
    std::optional<std::int64_t> returnParentId;
    QString locationId;                     // never empty
    std::optional<QString> invoiceNo;
    QString status;
    QString finalTotal;                     // accepted by backendDecimal4

    // The accepted rows of the value (a list) whose "data" is of the given "type", in order.
    static std::vector<TransactionSyncAcknowledgment> parseRows(const nlohmann::json &value, const QString &type);

    bool operator==(const TransactionSyncAcknowledgment &) const = default;
};

// What one reply acknowledges.
struct SyncManagerData {
    std::vector<std::shared_ptr<const CustomerModel>> serverCustomers;
    std::map<QString, std::shared_ptr<const ProductModel>> serverProducts;
    std::set<QString> acceptedExpenseIds;
    std::set<QString> acceptedCustomerIds;
    std::vector<TransactionSyncAcknowledgment> sellRequests;
    std::vector<TransactionSyncAcknowledgment> sellReturnsRequest;
    // Why the back-end refused a return and stored nothing.
    std::optional<QString> rejectionReason;
    // The sales the back-end refused one by one, storing nothing of them, by invoice number,
    // with the reason. A sale goes with its invoice number as its "local_id", and a refusal row
    // of "sell_requests" (a definite refusal, _refusal) names it there.
    std::map<QString, QString> refusedSales;
    // The expenses, customers and products refused the same way, by the local id of each refusal
    // row of "expense_requests", "add_customer_requests" and "product_requests", with the reason.
    std::map<QString, QString> refusedExpenses;
    std::map<QString, QString> refusedCustomers;
    std::map<QString, QString> refusedProducts;

    // Raises SyncReplyFormatError when "expense_requests", "add_customer_requests" or
    // "product_requests" is present, not null and not a list.
    static SyncManagerData fromJson(const nlohmann::json &data);
    // A row counts as accepted: "status_code" the number 200, "status" "success" and
    // "sync_status" the number 0.
    static bool isAccepted(const nlohmann::json &row);
    // The reason of a definite rejection: a list of exactly one object with a 4xx
    // "status_code", "status" "error", "sync_status" 2 and no "data".
    static std::optional<QString> _definiteRejection(const nlohmann::json &value);
    // The reason of one row that refuses its record definitely: an object with a 4xx
    // "status_code", "status" "error", "sync_status" 2 and no "data"; its "message" trimmed,
    // or "Rejected by the server." when it has none.
    static std::optional<QString> _refusal(const nlohmann::json &row);
};

// The reply envelope.
struct SyncResponse {
    std::optional<SyncManagerData> data;

    // "data", when present and not null, must be an object (else SyncReplyFormatError).
    static SyncResponse fromJson(const nlohmann::json &body);
};

} // namespace quillomar
