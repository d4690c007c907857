#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// A user of the business: profile, highest discount, administrator flag and permissions. The
// box "user" holds the signed-in user, "business_users" every user of the business.
class UserModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 34;

    std::int64_t id = 0;                                 // 0
    std::optional<QString> userType;                     // 1
    std::optional<QString> surname;                      // 2
    std::optional<QString> firstName;                    // 3
    std::optional<QString> lastName;                     // 4
    std::optional<QString> username;                     // 5
    std::optional<QString> email;                        // 6
    std::optional<QString> language;                     // 7
    std::optional<QString> contactNo;                    // 8
    std::optional<QString> address;                      // 9
    std::optional<QString> businessId;                   // 10
    std::optional<QString> maxSalesDiscountPercent;      // 11: decimal text, percent
    std::optional<QString> allowLogin;                   // 12
    std::optional<std::int64_t> essentialsDepartmentId;  // 13
    std::optional<QString> status;                       // 14
    std::optional<QString> crmContactId;                 // 15
    std::optional<QString> cmmsnPercent;                 // 16
    std::optional<bool> isCmmsnAgent;                    // 17
    std::optional<QString> selectedContacts;             // 18
    std::optional<QString> dob;                          // 19
    std::optional<QString> gender;                       // 20
    std::optional<QString> maritalStatus;                // 21
    std::optional<QString> logo;                         // 22
    std::optional<QString> fcmToken;                     // 23
    std::optional<bool> isAdmin;                         // 24
    std::optional<QStringList> allPermissions;           // 25

    // Strict: "id" a JSON integer; the profile texts JSON strings (or missing/null);
    // "essentials_department_id" an integer (or missing/null). "business_id", "allow_login"
    // and "selected_contacts" take the text form of any value. Raises std::invalid_argument
    // otherwise.
    static std::shared_ptr<UserModel> fromMap(const nlohmann::json &json);

    // Administrators may do everything; others what their permission list names exactly.
    bool can(const QString &permission) const;

    // "id" to "marital_status" (without "is_cmmsn_agent", "logo" and "fcm_token"), then
    // "is_cmmsn_agent", "is_admin" and "all_permissions"; absent values as null.
    nlohmann::ordered_json toJson() const;

    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }

    // Fields 0 to 16 and 18 to 21; the flags, picture, token and permissions take no part.
    bool operator==(const UserModel &other) const;
    std::size_t hash() const;
    QString toString() const;
};

// Fields 0 to 25 in order; only field 0 is required.
class UserModelAdapter final : public RecordAdapter<UserModel> {
protected:
    void writeRecord(BinaryWriter &writer, const UserModel &record) const override;
    std::shared_ptr<UserModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
