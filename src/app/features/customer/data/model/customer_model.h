#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// The fields CustomerModel::copyWith may replace; an absent member keeps the current value,
// so a copy can never clear a field.
struct CustomerChanges {
    std::optional<QString> businessId;
    std::optional<QString> creditLimit;
    std::optional<QString> customerGroupId;
    std::optional<QString> dob;
    std::optional<QString> email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> mobile;
    std::optional<QString> modelUuid;
    std::optional<QString> name;
    std::optional<QString> prefix;
    std::optional<QString> supplierBusinessName;
    std::optional<bool> synced;
    std::optional<QString> type;
};

// One contact of the business (customer or supplier), kept in the box "contacts". Created and
// edited offline, pushed in its upload form. Every field but id and synced is text as the
// back-end sent it. Contacts compare by identity only.
class CustomerModel final : public OnlineSyncableModel {
public:
    static constexpr int kTypeId = 0;

    std::optional<std::int64_t> id;                     // 0: back-end id
    std::optional<QString> businessId;                  // 1
    std::optional<QString> type;                        // 2: "customer", "supplier", "both"
    std::optional<QString> supplierBusinessName;        // 3
    std::optional<QString> name;                        // 4: display name
    std::optional<QString> prefix;                      // 5
    std::optional<QString> firstName;                   // 6
    std::optional<QString> middleName;                  // 7
    std::optional<QString> lastName;                    // 8
    std::optional<QString> email;                       // 9
    std::optional<QString> contactId;                   // 10
    std::optional<QString> contactStatus;               // 11
    std::optional<QString> taxNumber;                   // 12
    std::optional<QString> city;                        // 13
    std::optional<QString> state;                       // 14
    std::optional<QString> country;                     // 15
    std::optional<QString> addressLine1;                // 16
    std::optional<QString> addressLine2;                // 17
    std::optional<QString> zipCode;                     // 18
    std::optional<QString> dob;                         // 19
    std::optional<QString> mobile;                      // 20
    std::optional<QString> landline;                    // 21
    std::optional<QString> alternateNumber;             // 22
    std::optional<QString> payTermNumber;               // 23
    std::optional<QString> payTermType;                 // 24
    std::optional<QString> creditLimit;                 // 25
    std::optional<QString> convertedBy;                 // 26
    std::optional<QString> convertedOn;                 // 27
    std::optional<QString> balance;                     // 28
    std::optional<QString> totalRp;                     // 29
    std::optional<QString> totalRpUsed;                 // 30
    std::optional<QString> totalRpExpired;              // 31
    std::optional<QString> isDefault;                   // 32
    std::optional<QString> shippingAddress;             // 33
    std::optional<QString> shippingCustomFieldDetails;  // 34
    std::optional<QString> isExport;                    // 35
    std::optional<QString> position;                    // 36
    std::optional<QString> customerGroupId;             // 37
    std::optional<QString> crmSource;                   // 38
    std::optional<QString> crmLifeStage;                // 39
    std::optional<QString> openingBalance;              // 40
    std::optional<QString> openingBalancePaid;          // 41
    std::optional<QString> totalPurchase;               // 42
    std::optional<QString> totalPurchaseReturn;         // 43
    std::optional<QString> purchaseReturnPaid;          // 44
    std::optional<QString> purchasePaid;                // 45
    bool synced = false;                                // 46
    std::optional<QString> modelUuid;                   // 47: local identity ("local_id")
    std::optional<QString> balanceDue;                  // 60

    // Reads a back-end contact; never fails. Values become their text form, missing or null
    // values stay absent; "id" must read as a decimal integer (else absent); the contact is
    // synced.
    static std::shared_ptr<CustomerModel> fromApi(const nlohmann::json &json);

    // The upload form: "local_id", "id", "synced", the written keys from "business_id" to
    // "purchase_paid" (absent values as null), then "balance_due" only when present.
    nlohmann::ordered_json toJson() const override;

    std::shared_ptr<CustomerModel> copyWith(const CustomerChanges &changes) const;

    // The id in decimal, else modelUuid, else legacyModelId.
    QString modelId() const override;
    // firstName, businessId and mobile run together, each absent part as "null".
    QString legacyModelId() const;
    bool isSynced() const override { return synced; }
    int recordTypeId() const override { return kTypeId; }
};

// 49 fields: 0 to 47 in order, then 60. Field 46 (synced) is required.
class CustomerModelAdapter final : public RecordAdapter<CustomerModel> {
protected:
    void writeRecord(BinaryWriter &writer, const CustomerModel &record) const override;
    std::shared_ptr<CustomerModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
