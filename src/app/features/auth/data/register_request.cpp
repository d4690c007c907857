/*
 * Builds the JSON body of a registration and turns the decoded body of a refused one into a
 * failure with a message key for the form and for its fields. signUpFailureFromValidation reads
 * three sources in turn: the names held by a deleted business, the single error code, then the
 * errors by field. They share one recorder that keeps the first key of a field, so this order
 * decides which message wins.
 */
#include "features/auth/data/register_request.h"

#include "localization/locale_format.h"
#include "utils/backend_value.h"
#include "utils/stored_date_time.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// The text of the body's "error" member; empty when the body is no object or the member is
// absent or null.
QString errorCodeOf(const nlohmann::json &body)
{
    if (!body.is_object())
        return {};
    return backendText(body, "error").value_or(QString());
}

// The lower-cased text of one message value: a list is joined with blanks.
QString messageText(const nlohmann::json &messages)
{
    // An element without text still adds an empty part: ["Already TAKEN", null] becomes "already
    // taken " with a trailing blank. The caller only searches the result for words, in lower case.
    if (messages.is_array()) {
        QStringList parts;
        for (const auto &element : messages)
            parts << backendText(element).value_or(QString()).toLower();
        return parts.join(QLatin1Char(' '));
    }
    return backendText(messages).value_or(QString()).toLower();
}

} // namespace

nlohmann::ordered_json RegisterRequest::toMap() const
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["business_name"] = businessName.toStdString();
    body["owner_name"] = ownerName.toStdString();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["password_confirmation"] = passwordConfirmation.toStdString();
    // Takes plain and optional texts alike: unset and blank both end up empty and leave the key
    // out, while " EUR " is sent as "EUR".
    const auto optionalText = [&body](const char *key, const std::optional<QString> &value) {
        const QString trimmed = value.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            body[key] = trimmed.toStdString();
    };
    optionalText("username", username);
    optionalText("mobile", mobile);
    optionalText("currency_code", currencyCode);
    optionalText("country", country);
    optionalText("time_zone", timeZone);
    optionalText("language", language);
    return body;
}

std::optional<FailureParams> deletedBusinessParams(const nlohmann::json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto text = backendText(body, "erase_at");
    const auto moment = text ? parseStoredDateTime(*text) : std::nullopt;
    if (!moment)
        return std::nullopt;
    // The moment is turned into local time before its day is taken, as the two can differ: 23:30
    // UTC is already the next day on a device two hours ahead.
    return FailureParams{{QStringLiteral("date"), LocaleFormat::date(moment->toLocalTime().date(), QLocale::LongFormat)}};
}

std::optional<QString> SignUpValidationFailure::fieldError(const QString &field) const
{
    for (const auto &[name, key] : fieldErrors_)
        if (name == field)
            return key;
    return std::nullopt;
}

std::shared_ptr<const SignUpValidationFailure> signUpFailureFromValidation(const nlohmann::json &body)
{
    SignUpValidationFailure::FieldErrors errors;
    // Set when the reply names a field that has no key here, so that the form message does not
    // suggest that the marked fields are the whole trouble.
    bool foreignField = false;
    // The first key recorded for a field wins.
    const auto record = [&errors](const QString &field, const char *key) {
        for (const auto &entry : errors)
            if (entry.first == field)
                return;
        errors.emplace_back(field, QString::fromLatin1(key));
    };

    // Names a deleted business holds until it is erased: not "taken" (signing in is refused
    // there too), but held.
    const auto deleted = deletedBusinessParams(body);
    // Counts only together with a readable "erase_at": without that date the list is ignored, and
    // a later source may still mark the same fields.
    if (deleted && body.contains("deleted_fields") && body["deleted_fields"].is_array()) {
        for (const auto &name : body["deleted_fields"]) {
            const QString field = backendText(name).value_or(QString());
            if (field == QLatin1String("email") || field == QLatin1String("username"))
                record(field, "signup_taken_by_deleted");
        }
    }

    const QString code = errorCodeOf(body);
    if (code == QLatin1String("email_taken"))
        record(QStringLiteral("email"), "signup_email_taken");
    else if (code == QLatin1String("username_taken"))
        record(QStringLiteral("username"), "signup_username_taken");

    static const nlohmann::json noCodes = nlohmann::json::object();
    // Both branches are const lvalues, so the reference binds without a copy, and the static
    // fallback outlives it. The contains checks come first because operator[] on a const object
    // must not be asked for an absent key.
    const nlohmann::json &codes =
        body.is_object() && body.contains("codes") && body["codes"].is_object() ? body["codes"] : noCodes;

    if (body.is_object() && body.contains("errors") && body["errors"].is_object()) {
        for (const auto &[name, messages] : body["errors"].items()) {
            const QString field = QString::fromStdString(name);
            const QString fieldCode =
                codes.contains(name) ? backendText(codes[name]).value_or(QString()).toLower() : QString();
            const QString text = messageText(messages);
            // A rule code settles the matter and the wording is then ignored: for the e-mail, code
            // "format" with the text "already exists" gives "signup_email_invalid", while the same
            // text without a code gives "signup_email_taken".
            const bool taken = !fieldCode.isEmpty() ? fieldCode == QLatin1String("unique")
                                                    : text.contains(QLatin1String("taken"))
                                                          || text.contains(QLatin1String("exists"));
            const bool mismatch = !fieldCode.isEmpty() ? fieldCode == QLatin1String("confirmed")
                                                       : text.contains(QLatin1String("confirmation"));
            if (field == QLatin1String("business_name"))
                record(field, "signup_business_name_invalid");
            else if (field == QLatin1String("owner_name"))
                record(field, "signup_owner_name_invalid");
            else if (field == QLatin1String("username"))
                record(field, taken ? "signup_username_taken" : "signup_username_invalid");
            else if (field == QLatin1String("email"))
                record(field, taken ? "signup_email_taken" : "signup_email_invalid");
            else if (field == QLatin1String("mobile"))
                record(field, "signup_mobile_invalid");
            else if (field == QLatin1String("password")) {
                // A failed confirmation may be reported under "password"; it is filed under the
                // repeated entry, and "password" itself gets no key from it.
                if (mismatch)
                    record(QStringLiteral("password_confirmation"), "signup_password_mismatch");
                else
                    record(field, "signup_password_weak");
            } else if (field == QLatin1String("password_confirmation"))
                record(field, "signup_password_mismatch");
            else if (field == QLatin1String("currency_code"))
                record(field, "signup_currency_invalid");
            else
                foreignField = true;
        }
    }

    if (deleted)
        return std::make_shared<const SignUpValidationFailure>(QStringLiteral("signup_business_deleted"),
                                                               std::move(errors), *deleted);
    // Errors for "email" and an unknown "tax_id" mark the e-mail but still give
    // "signup_check_details"; "email" alone gives "signup_fix_fields".
    const QString message = errors.empty() || foreignField ? QStringLiteral("signup_check_details")
                                                            : QStringLiteral("signup_fix_fields");
    return std::make_shared<const SignUpValidationFailure>(message, std::move(errors));
}

} // namespace quillomar
