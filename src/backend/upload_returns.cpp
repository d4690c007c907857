// The upload store's returns: each return checked against the sale it returns, its refund
// against what the returned units were paid for, and stored once per local id.

#include "backend/upload_endpoints.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "upload_rows.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

namespace quillomar::backend {

using namespace upload_rows;

std::optional<QString> UploadEndpoints::refusedRefund(const Stored &sale, const Json &lines, int places,
                                                      backend::Exact refundedBefore, Json &refund)
{
    using backend::Exact;
    // What the returned units were paid for, by the till's rule: each line's rounded amount
    // shared out over its units, and what came off the whole sale (its invoice discount, reward
    // points) shared over the value returned of the sale, both so that all of the sale's
    // returns together give back exactly what was paid.
    std::map<std::int64_t, Exact> returning;
    for (const auto &line : lines)
        returning[wholeOf(member(line, "sell_line_id")).value_or(-1)] += Exact::orZero(member(line, "quantity"));
    Exact linesTotal, before, after;
    for (const auto &soldLine : member(sale.row, "sell_lines")) {
        // A line goes back with the modifiers chosen on it.
        const Exact sold = backend::lineAmounts(soldLine, places).sold;
        const Exact amount = backend::totalWithModifiers(soldLine, places);
        const Exact earlier = Exact::orZero(member(soldLine, "quantity_returned"));
        const auto found = returning.find(wholeOf(member(soldLine, "id")).value_or(-1));
        const Exact now = found == returning.end() ? Exact() : found->second;
        linesTotal += amount;
        before += backend::returnedShare(amount, sold, Exact(), earlier, places);
        after += backend::returnedShare(amount, sold, Exact(), earlier + now, places);
    }
    Exact adjustment;
    if (const auto paid = Exact::of(member(sale.row, "final_total")))
        adjustment = linesTotal + Exact::orZero(member(sale.row, "shipping_charges")).rounded(places)
            - paid->rounded(places);
    const Exact share = backend::paidFor(after, linesTotal, adjustment, places)
        - backend::paidFor(before, linesTotal, adjustment, places);
    // And never more than came in for the sale (its payments less the change given) less what
    // its earlier returns gave back: a sale paid in part gives back at most what was paid.
    Exact paidIn;
    for (const auto &payment : member(sale.row, "payment_lines")) {
        const Exact amount = Exact::orZero(member(payment, "amount")).rounded(places);
        paidIn += textOf(member(payment, "is_return")) == QLatin1String("1") ? -amount : amount;
    }
    const Exact left = std::max(Exact(), paidIn - refundedBefore);
    const Exact refundable = std::min(share, left);
    // Without an amount the refund is what the units were paid for.
    const auto asked = refund.is_null() ? std::optional<Exact>(refundable) : Exact::of(refund);
    if (!asked || *asked < Exact())
        return QStringLiteral("The refund must be an amount of 0 or more.");
    const Exact paid = asked->rounded(places);
    if (paid > share)
        return QStringLiteral("The refund exceeds what the returned items were paid for (%1).")
            .arg(QString::fromStdString(share.text(places)));
    if (paid > left)
        return QStringLiteral("The refund exceeds what was paid for the sale and not yet refunded (%1).")
            .arg(QString::fromStdString(left.text(places)));
    refund = paid.text(4);
    return std::nullopt;
}

UploadEndpoints::Answer UploadEndpoints::handleReturn(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return {422, Json{{"message", "The given data was invalid."}}};
    const QString localId = textOf(member(body, "local_id"));
    if (localId.isEmpty())
        return {200, refusedRow(422, QStringLiteral("The local_id field is required."))};
    if (auto known = records_.returns().find(localId))
        return {200, duplicateOf(Kind::saleReturn, std::move(*known), localId)};

    const auto parentId = wholeOf(member(body, "transaction_id"));
    // The latest record under the id (a sale that completed a suspended one).
    std::optional<Stored> parent = parentId ? records_.sales().currentWithId(*parentId) : std::nullopt;
    if (!parent)
        return {200, refusedRow(404, QStringLiteral("The sale to return was not found."))};
    // Only a completed sale is returned: a suspended sale, a draft or a quotation was never paid.
    const Json &suspended = member(parent->row, "is_suspend");
    if (textOf(member(parent->row, "status")) != QLatin1String("final")
        || (suspended.is_boolean() && suspended.get<bool>()) || wholeOf(suspended) == 1)
        return {200, refusedRow(422, QStringLiteral("Only a completed sale can be returned."))};
    const Json &lines = member(body, "products");
    if (!lines.is_array() || lines.empty())
        return {200, refusedRow(422, QStringLiteral("A return needs at least one line."))};

    // Check every line before writing any, so that a refused return changes nothing.
    // Quantities at four places, as the sale's lines are priced and counted, summed exactly.
    const auto count = [](const Json &value) { return backend::Exact::ofUnits4(backend::Exact::orZero(value).units4()); };
    std::map<std::int64_t, backend::Exact> returning;
    for (const auto &line : lines) {
        const auto lineId = wholeOf(member(line, "sell_line_id"));
        const backend::Exact quantity = count(member(line, "quantity"));
        const Json *sold = nullptr;
        for (const auto &soldLine : parent->row["sell_lines"]) {
            if (lineId && wholeOf(soldLine["id"]) == lineId)
                sold = &soldLine;
        }
        if (!sold)
            return {200, refusedRow(422, QStringLiteral("A returned line is not on the sale."))};
        if (quantity <= backend::Exact())
            return {200, refusedRow(422, QStringLiteral("A returned quantity must be above 0."))};
        returning[*lineId] += quantity;
        const backend::Exact left = count((*sold)["quantity"]) - count((*sold)["quantity_returned"]);
        if (returning[*lineId] > left)
            return {200, refusedRow(422, QStringLiteral("The quantity to return exceeds what was sold."))};
    }
    Json refund = member(body, "final_total");
    if (refundPlaces) {
        const int places = refundPlaces();
        backend::Exact refunded;
        // The sale's own returns, found by the sale they name: the check costs the same after
        // years of returns.
        for (const Stored &earlier : records_.returns().returning(parent->id))
            refunded += backend::Exact::orZero(member(earlier.row, "final_total")).rounded(places);
        if (const auto refused = refusedRefund(*parent, lines, places, refunded, refund))
            return {200, refusedRow(422, *refused)};
    }
    for (auto &soldLine : parent->row["sell_lines"]) {
        const auto found = returning.find(wholeOf(soldLine["id"]).value_or(-1));
        if (found != returning.end())
            soldLine["quantity_returned"] = (count(soldLine["quantity_returned"]) + found->second).text(kUnitPlaces);
    }
    records_.sales().put(*parent);

    const std::int64_t id = ids.take();
    Json row = Json::object();
    row["id"] = id;
    row["type"] = "sell_return";
    row["local_id"] = localId.toStdString();
    row["return_parent_id"] = parent->id;
    const QString location = textOf(member(body, "location_id"));
    row["location_id"] = location.isEmpty() ? parent->row["location_id"] : Json(location.toStdString());
    row["invoice_no"] = "CN-" + std::to_string(id);
    row["status"] = "final";
    row["final_total"] = decimalText(refund);
    if (!member(body, "transaction_date").is_null())
        row["transaction_date"] = member(body, "transaction_date");
    // The share of the sale's discount the return carries and the customer's name, as the
    // till sent them, so that every till prints the return as the one that made it.
    if (const Json &discount = member(body, "discount_amount"); !discount.is_null())
        row["discount_amount"] = decimalText(discount);
    for (const char *key : {"discount_type", "customer_name"})
        if (const Json &value = member(body, key); value.is_string())
            row[key] = value;
    Json returnLines = Json::array();
    for (const auto &line : lines) {
        Json returned{{"sell_line_id", member(line, "sell_line_id")},
                      {"quantity", decimalText(member(line, "quantity"))}};
        // The item and the unit price it was given back at.
        if (const Json &price = member(line, "unit_price_inc_tax"); !price.is_null())
            returned["unit_price_inc_tax"] = decimalText(price);
        for (const char *key : {"product_id", "variation_id"})
            if (const Json &value = member(line, key); !value.is_null() && !value.is_structured() && idFits(value))
                returned[key] = textOf(value).toStdString();
        returnLines.push_back(std::move(returned));
    }
    row["return_lines"] = std::move(returnLines);
    keep_(Kind::saleReturn, Stored{id, localId, row, 1});
    return {200, accepted(row)};
}

} // namespace quillomar::backend
