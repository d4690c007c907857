#pragma once

#include "features/failure/failure.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

// The body of a registration: a new business with its owner account. The caller trims the
// names and the e-mail and normalises the mobile number; passwords travel as typed.
struct RegisterRequest {
    QString businessName;
    QString ownerName;
    QString username;
    QString email;
    QString password;
    QString passwordConfirmation;
    QString mobile;
    QString currencyCode;
    std::optional<QString> country;
    std::optional<QString> timeZone;
    QString language;

    // "business_name", "owner_name", "email", "password", "password_confirmation" always, as
    // held; then "username", "mobile", "currency_code", "country", "time_zone", "language",
    // each trimmed and only when not blank.
    nlohmann::ordered_json toMap() const;
};

// A registration the back-end refused for its field values: the form-level message key
// ("signup_fix_fields" or "signup_check_details") and one message key per named field, in
// the order the reply named them.
class SignUpValidationFailure final : public Failure {
public:
    using FieldErrors = std::vector<std::pair<QString, QString>>;

    SignUpValidationFailure(QString message, FieldErrors fieldErrors, FailureParams params = {})
        : message_(std::move(message)), fieldErrors_(std::move(fieldErrors)), params_(std::move(params)) {}
    QString message() const override { return message_; }
    FailureParams params() const override { return params_; }
    const FieldErrors &fieldErrors() const { return fieldErrors_; }
    // The key recorded for a field, or nothing.
    std::optional<QString> fieldError(const QString &field) const;

private:
    QString message_;
    FieldErrors fieldErrors_;
    FailureParams params_;
};

// A refusal that names a deleted business's erasure ("erase_at", an ISO-8601 moment): the
// parameter "date", the day it is erased in the interface language's long date form. Nothing
// when the body names no such moment.
std::optional<FailureParams> deletedBusinessParams(const nlohmann::json &body);

// The failure of a refused registration's decoded body (any JSON value; null for none). Names
// held by a deleted business ("deleted_fields", with "erase_at") get "signup_taken_by_deleted"
// and the form message "signup_business_deleted" with the erasure's date, so that the owner is
// not sent to sign in to a business that refuses them.
std::shared_ptr<const SignUpValidationFailure> signUpFailureFromValidation(const nlohmann::json &body);

} // namespace quillomar
