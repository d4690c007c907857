#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quillomar {

class CustomerModel;
class ExpenseRequest;
class OnlineSyncableModel;
class ProductModel;
class SellsRequest;

// A record that cannot be put into the batch body (a sale without its "sells" list or without
// an invoice number); the message says which rule it broke.
class SyncRequestFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The body of the batch upload "connector/api/sync-manger": the sales, expenses, customers
// and products to send (returns travel one by one, never in the batch).
struct SyncManagerCompactRequest {
    std::vector<std::shared_ptr<const SellsRequest>> sellRequests;
    // Always empty.
    std::vector<std::shared_ptr<const OnlineSyncableModel>> sellReturnRequests;
    std::vector<std::shared_ptr<const ExpenseRequest>> expenseRequests;
    std::vector<std::shared_ptr<const CustomerModel>> addCustomerRequests;
    std::vector<std::shared_ptr<const ProductModel>> productRequests;

    // {"sell_requests": [{"sells": [...]}] or [], "sell_return_requests": [],
    //  "expense_requests": [...], "add_customer_requests": [...], "product_requests": [...]}.
    // Raises SyncRequestFormatError for a sale that saleEntries refuses.
    nlohmann::ordered_json toMap() const;
    // The body's JSON text, as toMap() would write it.
    QByteArray toText() const;

    // The entries a sale contributes to "sells": each element of its upload form's "sells",
    // with "local_id" appended (its invoice number) when missing or null. Raises
    // SyncRequestFormatError "A sale request must contain sells." or "An offline sale
    // requires an invoice number.".
    static std::vector<nlohmann::ordered_json> saleEntries(const SellsRequest &sale);
};

} // namespace quillomar
