#pragma once

// What the upload store's files share (upload_records.cpp finds and writes the records;
// upload_endpoints.cpp answers each request, upload_batch.cpp stores a batch's records,
// upload_returns.cpp a return, upload_lookups.cpp answers the sale look-up and the inventory
// snapshot): how a row is read and written. Private to the back-end.

#include "backend/server_ids.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace quillomar::backend::upload_rows {

using Json = nlohmann::ordered_json;

// The sale look-up's path before the invoice number (see UploadEndpoints::routes).
inline const QString kLookupPrefix = QStringLiteral("connector/api/sell/");

inline std::optional<std::int64_t> wholeOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        bool ok = false;
        const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// An amount as the back-end writes it: text with at least four fraction digits. The digits the
// device sent are kept (a number in its shortest form), so that no rounding happens here.
inline Json decimalText(const Json &value)
{
    if (value.is_string())
        return value;
    if (!value.is_number())
        return nullptr;
    if (value.is_number_integer())
        return value.dump() + ".0000";
    std::string text = value.dump();
    if (text.find_first_of("eE") != std::string::npos)
        return text;
    const auto point = text.find('.');
    if (point == std::string::npos)
        return text + ".0000";
    const std::size_t fraction = text.size() - point - 1;
    if (fraction < 4)
        text.append(4 - fraction, '0');
    return text;
}

inline Json decimalText(double value)
{
    return decimalText(Json(value));
}

// What a device sends of a sale that is its own envelope or is kept elsewhere in the row.
constexpr const char *kSaleEnvelope[] = {"is_sync",        "sell_type",  "is_returned",
                                         "user_id",        "transaction_id", "return_parent_id"};
// A sale line's modifier lists, parallel: entry i of each is one chosen modifier.
constexpr const char *kModifierLists[] = {"modifier", "modifier_price", "modifier_quantity", "modifier_set_id"};
// A payment's note and references as a device sends them.
constexpr const char *kPaymentDetails[] = {"note",          "cheque_number",   "bank_account_number", "card_type",
                                           "transaction_no_1", "transaction_no_2", "transaction_no_3"};

// Whether an id a device names stays exact where a reader holds it as a double (a stored row
// with an id past the largest one given is set aside when the back-end starts).
inline bool idFits(const Json &value)
{
    const auto whole = wholeOf(value);
    if (whole)
        return *whole <= ServerIds::kLargest && *whole >= -ServerIds::kLargest;
    return !value.is_number() || std::fabs(value.get<double>()) <= double(ServerIds::kLargest);
}

inline Json accepted(const Json &row)
{
    return Json{{"status_code", 200}, {"status", "success"}, {"sync_status", 0}, {"data", row}};
}

inline Json refusedRow(int statusCode, const QString &message, const QString &localId = QString())
{
    Json row{{"status_code", statusCode}, {"status", "error"}, {"sync_status", 2},
             {"message", message.toStdString()}};
    if (!localId.isEmpty())
        row["local_id"] = localId.toStdString();
    return row;
}

// Everything of an element that is not a list or an object, less the device's own flags.
inline Json scalarsOf(const Json &element, std::initializer_list<const char *> skipped)
{
    Json copy = Json::object();
    if (!element.is_object())
        return copy;
    for (const auto &[key, value] : element.items()) {
        if (value.is_structured())
            continue;
        bool skip = false;
        for (const char *name : skipped)
            skip = skip || key == name;
        if (!skip)
            copy[key] = value;
    }
    return copy;
}

} // namespace quillomar::backend::upload_rows
