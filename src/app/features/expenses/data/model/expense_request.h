#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"
#include "utils/money.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class PaymentLine;

// One expense entered on this device, kept in "add_expenses_request" until the push uploads it
// in the batch under "expense_requests".
class ExpenseRequest final : public OnlineSyncableModel {
public:
    static constexpr int kTypeId = 40;
    using Payments = std::vector<std::shared_ptr<const PaymentLine>>;

    std::int64_t id = 0;                                // 0: microsecond clock at creation
    std::optional<std::int64_t> locationId;             // 1
    Money finalTotal;                                   // 2
    std::optional<QString> transactionDate;             // 3
    std::optional<std::int64_t> taxId;                  // 4
    std::optional<std::int64_t> expenseFor;             // 5
    std::optional<std::int64_t> contactId;              // 6
    std::optional<QString> additionalNotes;             // 7
    std::optional<std::int64_t> isRefund;               // 8
    std::optional<std::int64_t> isRecurring;            // 9
    std::optional<std::int64_t> recurInterval;          // 10
    std::optional<QString> recurIntervalType;           // 11
    std::optional<std::int64_t> subscriptionRepeatOn;   // 12
    std::optional<QString> subscriptionNo;              // 13
    std::optional<std::int64_t> recurRepetitions;       // 14
    std::optional<Payments> payment;                    // 15
    bool synced = false;                                // 16: never sent
    std::int64_t expenseCategoryId = 0;                 // 17
    std::optional<QString> refNo;                       // 18

    // The number followed by " Expense", synced or not: the upload's "local_id".
    QString localId() const;
    // The box key: localId while unsynced, the bare number once synced.
    QString modelId() const override;
    bool isSynced() const override { return synced; }
    int recordTypeId() const override { return kTypeId; }

    // The upload map (see the member order in the implementation); synced is never sent.
    nlohmann::ordered_json toJson() const override;

    bool operator==(const ExpenseRequest &other) const;
};

// Fields 0 to 18 in order, all written; 0, 2, 16 and 17 required on reading.
class ExpenseRequestAdapter final : public RecordAdapter<ExpenseRequest> {
protected:
    void writeRecord(BinaryWriter &writer, const ExpenseRequest &record) const override;
    std::shared_ptr<ExpenseRequest> readRecord(const FieldSet &fields) const override;
};

// One expense category of the business, filled into "expense_category" by the download.
class ExpenseCategory final : public CacheableModel {
public:
    static constexpr int kTypeId = 41;

    std::int64_t id = 0;                 // 0
    QString name;                        // 1
    QString businessId;                  // 2
    std::optional<QString> code;         // 3
    std::optional<QString> parentId;     // 4
    std::optional<QString> deletedAt;    // 5
    QString createdAt;                   // 6
    QString updatedAt;                   // 7
    nlohmann::json subCategories = nlohmann::json::array(); // 8: list of untyped values

    // From one downloaded map; raises std::invalid_argument for any other shape.
    static std::shared_ptr<ExpenseCategory> fromMap(const nlohmann::json &map);
    // The nine keys in field order, every key present.
    nlohmann::ordered_json toJson() const;

    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }
    bool operator==(const ExpenseCategory &other) const;
};

// Fields 0 to 8 in order; 0, 1, 2, 6, 7 and 8 required on reading.
class ExpenseCategoryAdapter final : public RecordAdapter<ExpenseCategory> {
protected:
    void writeRecord(BinaryWriter &writer, const ExpenseCategory &record) const override;
    std::shared_ptr<ExpenseCategory> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
