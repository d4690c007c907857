/*
 * Sorts the rows of a decoded upload reply into what the server took and what it refused.
 * SyncResponse::fromJson checks the envelope and passes "data" to SyncManagerData::fromJson, which
 * works through the lists key by key and judges a row by its "status_code", "status" and
 * "sync_status" together. A row that fits no known pattern is left out, so its record counts as
 * neither accepted nor refused. A wrongly shaped list of expenses, customers or products ends the
 * reading with an exception, while one of sales or returns reads as empty.
 */
#include "packages/pos_online/data/models/sync_response.h"

#include "features/customer/customer.h"
#include "features/products/products.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/money.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

using Json = nlohmann::json;

// The number itself, not its digits in a text.
bool isNumber(const Json &row, const char *key, std::int64_t expected)
{
    const auto found = row.find(key);
    if (found == row.end() || !found->is_number())
        return false;
    const std::optional<std::int64_t> whole = wholeNumberOf(*found);
    return whole && *whole == expected;
}

bool isText(const Json &row, const char *key, const char *expected)
{
    const auto found = row.find(key);
    return found != row.end() && found->is_string() && found->get_ref<const std::string &>() == expected;
}

// The rows of a list key: none when absent or null; an error for any other non-list.
const Json *listOf(const Json &data, const char *key)
{
    const auto found = data.find(key);
    if (found == data.end() || found->is_null())
        return nullptr;
    if (!found->is_array())
        throw SyncReplyFormatError(std::string("\"") + key + "\" of the sync reply is not a list.");
    // Points into the caller's document, which must outlive the pointer; objectData does the same.
    return &*found;
}

const Json *objectData(const Json &row)
{
    const auto found = row.find("data");
    return found != row.end() && found->is_object() ? &*found : nullptr;
}

std::optional<std::int64_t> positiveWhole(const Json &object, const char *key)
{
    // The value is read through its text, so an id sent as digits in quotes can pass here, where
    // isNumber would refuse it. Zero and negative ids give nothing.
    const std::optional<QString> text = backendText(object, key);
    if (!text)
        return std::nullopt;
    const std::optional<std::int64_t> value = parseWholeNumber(*text);
    return value && *value > 0 ? value : std::nullopt;
}

} // namespace

bool SyncManagerData::isAccepted(const Json &row)
{
    // The three marks must agree. A row with code 200 but "sync_status" 1 is not accepted here,
    // though fromJson still gives that pair a meaning for customers.
    return row.is_object() && isNumber(row, "status_code", 200) && isText(row, "status", "success")
        && isNumber(row, "sync_status", 0);
}

std::vector<TransactionSyncAcknowledgment> TransactionSyncAcknowledgment::parseRows(const Json &value,
                                                                                   const QString &type)
{
    std::vector<TransactionSyncAcknowledgment> rows;
    if (!value.is_array())
        return rows;
    for (const Json &row : value) {
        if (!SyncManagerData::isAccepted(row))
            continue;
        const Json *data = objectData(row);
        // A missing "type" compares as an empty optional, which differs from any text, so such a
        // row is skipped too.
        if (!data || backendText(*data, "type") != type)
            continue;
        TransactionSyncAcknowledgment ack;
        ack.localId = backendTextOrEmpty(*data, "local_id");
        const std::optional<std::int64_t> id = positiveWhole(*data, "id");
        ack.locationId = backendTextOrEmpty(*data, "location_id");
        const std::optional<QString> total = backendText(*data, "final_total");
        const std::optional<QString> status = backendText(*data, "status");
        // These fields are required, and a row lacking one is skipped without an error, so its
        // transaction is simply not acknowledged. The id and total are copied into the
        // acknowledgment only after this check.
        if (ack.localId.isEmpty() || !id || ack.locationId.isEmpty() || !total || !backendDecimal4(*total)
            || !status)
            continue;
        ack.id = *id;
        ack.finalTotal = *total;
        ack.status = *status;
        // The parent id and the invoice number are optional: when absent, or when the parent is
        // not a whole number, the field stays empty and the row still counts.
        if (const std::optional<QString> parent = backendText(*data, "return_parent_id"))
            ack.returnParentId = parseWholeNumber(*parent);
        ack.invoiceNo = backendText(*data, "invoice_no");
        rows.push_back(std::move(ack));
    }
    return rows;
}

std::optional<QString> SyncManagerData::_definiteRejection(const Json &value)
{
    // The reason carries no local id, so it can be tied to a return only when the list holds a
    // single row; syncReturn wraps its one reply in such a list. Two refusals in one list give
    // nothing.
    if (!value.is_array() || value.size() != 1)
        return std::nullopt;
    return _refusal(value.front());
}

std::optional<QString> SyncManagerData::_refusal(const Json &row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto code = row.find("status_code");
    if (code == row.end() || !code->is_number())
        return std::nullopt;
    const std::optional<std::int64_t> status = wholeNumberOf(*code);
    // Both ends are included: 400 and 499 can be refusals, while 399 and 500 give nothing.
    if (!status || *status < 400 || *status > 499)
        return std::nullopt;
    if (!isText(row, "status", "error") || !isNumber(row, "sync_status", 2))
        return std::nullopt;
    // A refusal must come without data; an absent or null "data" passes, but even an empty object
    // makes the row indefinite.
    const auto data = row.find("data");
    if (data != row.end() && !data->is_null())
        return std::nullopt;
    // A message of blanks alone is trimmed to nothing and gets the stock reason, so a refusal
    // never has an empty one.
    const QString reason = backendText(row, "message").value_or(QString()).trimmed();
    return reason.isEmpty() ? QStringLiteral("Rejected by the server.") : reason;
}

SyncManagerData SyncManagerData::fromJson(const Json &data)
{
    SyncManagerData out;
    if (const Json *expenses = listOf(data, "expense_requests")) {
        for (const Json &row : *expenses) {
            if (!isAccepted(row))
                continue;
            const Json *payload = objectData(row);
            if (!payload || !payload->contains("local_id"))
                continue;
            const QString localId = backendTextOrEmpty(*payload, "local_id");
            if (!localId.isEmpty())
                out.acceptedExpenseIds.insert(localId);
        }
    }
    if (const Json *customers = listOf(data, "add_customer_requests")) {
        for (const Json &row : *customers) {
            // Both branches below need code 200, so it is tested first; a 4xx row is left to
            // refusalsOf.
            if (!row.is_object() || !isNumber(row, "status_code", 200))
                continue;
            if (isAccepted(row)) {
                const Json *payload = objectData(row);
                if (!payload)
                    continue;
                const QString localId = backendTextOrEmpty(*payload, "local_id");
                const auto id = payload->find("id");
                if (localId.isEmpty() || id == payload->end())
                    continue;
                out.serverCustomers.push_back(CustomerModel::fromApi(*payload));
                // Recorded after the customer has been read, so an id from this branch always has
                // its record in serverCustomers.
                out.acceptedCustomerIds.insert(localId);
            } else if (isText(row, "status", "error") && isNumber(row, "sync_status", 1)) {
                // Here the local id stands on the row itself, not inside "data". The customer
                // counts as accepted, but no server record is added, so acceptedCustomerIds can
                // hold more ids than serverCustomers has entries.
                const QString localId = backendTextOrEmpty(row, "local_id");
                if (!localId.isEmpty())
                    out.acceptedCustomerIds.insert(localId);
            }
        }
    }
    if (const Json *products = listOf(data, "product_requests")) {
        for (const Json &row : *products) {
            if (!isAccepted(row))
                continue;
            const Json *payload = objectData(row);
            if (!payload)
                continue;
            const QString localId = backendTextOrEmpty(*payload, "local_id");
            // The first readable row for a local id wins. A row that failed to read left nothing
            // in the map, so a later row with the same id still gets its turn.
            if (localId.isEmpty() || !positiveWhole(*payload, "id") || backendTextOrEmpty(*payload, "name").isEmpty()
                || out.serverProducts.count(localId))
                continue;
            // A product the catalogue cannot read is not acknowledged; it stays unsent.
            try {
                out.serverProducts.emplace(localId, ProductModel::fromApi(*payload));
            } catch (const std::exception &) {
                warnCurrentError(u"Push job: an acknowledged product could not be read; it stays unsent");
            }
        }
    }
    const auto returns = data.find("sell_returns_request");
    // Stands in for an absent key: a null value is not a list, so the readers below return nothing
    // for it. It is a named local because returnRows may refer to it until the end.
    const Json none;
    const Json &returnRows = returns == data.end() ? none : *returns;
    // The same rows are read twice, for a refusal here and for acknowledgments below. One row
    // cannot be both, since a refusal needs a 4xx code and an acceptance 200.
    out.rejectionReason = _definiteRejection(returnRows);
    const auto sales = data.find("sell_requests");
    out.sellRequests = TransactionSyncAcknowledgment::parseRows(sales == data.end() ? none : *sales,
                                                                QStringLiteral("sell"));
    out.sellReturnsRequest = TransactionSyncAcknowledgment::parseRows(returnRows, QStringLiteral("sell_return"));
    const auto refusalsOf = [&data](const char *key, std::map<QString, QString> &refused) {
        const auto rows = data.find(key);
        if (rows == data.end() || !rows->is_array())
            return;
        for (const Json &row : *rows) {
            const std::optional<QString> reason = _refusal(row);
            // A refusal has no "data", so its local id is taken from the row. Without one the
            // refusal cannot be tied to a record and is dropped.
            const QString localId = reason ? backendTextOrEmpty(row, "local_id") : QString();
            if (!localId.isEmpty())
                refused.emplace(localId, *reason);
        }
    };
    refusalsOf("sell_requests", out.refusedSales);
    refusalsOf("expense_requests", out.refusedExpenses);
    refusalsOf("add_customer_requests", out.refusedCustomers);
    refusalsOf("product_requests", out.refusedProducts);
    return out;
}

SyncResponse SyncResponse::fromJson(const Json &body)
{
    SyncResponse response;
    if (!body.is_object())
        throw SyncReplyFormatError("The sync reply is not an object.");
    const auto data = body.find("data");
    // No data leaves response.data empty, which a caller can tell from an empty object: {} gives a
    // SyncManagerData that acknowledges nothing.
    if (data == body.end() || data->is_null())
        return response;
    if (!data->is_object())
        throw SyncReplyFormatError("\"data\" of the sync reply is not an object.");
    response.data = SyncManagerData::fromJson(*data);
    return response;
}

} // namespace quillomar
