// The upload store's batch: each sale, customer, product and expense stored once per local id,
// as the server's row.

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

// A completing sale is stored under the id of the suspended sale it completes (saleRow takes it
// from transaction_id), so both records share one server id and are told apart by local id. Say
// suspended sale "a" has id 57 and "b" completes it: withId(57) then gives both, and a sale "c"
// naming 57 is answered 409. storeIn looks the local id up before it calls this, or "b" delivered
// twice would be refused because of its own first record.
std::optional<Json> UploadEndpoints::refusedCompletion(const Json &element, const QString &localId) const
{
    const auto resumed = wholeOf(member(element, "transaction_id"));
    // A transaction_id that yields no positive whole number means an ordinary sale. saleRow tests
    // the same condition, and the two must agree, or a sale could be stored under an id that was
    // not checked here.
    if (!resumed || *resumed <= 0)
        return std::nullopt;
    const std::vector<Stored> sameId = records_.sales().withId(*resumed);
    const auto suspended = std::find_if(sameId.begin(), sameId.end(), [](const Stored &record) {
        return wholeOf(member(record.row, "is_suspend")) == 1;
    });
    if (suspended == sameId.end())
        return refusedRow(404, QStringLiteral("The suspended sale to complete was not found."), localId);
    const bool completed = std::any_of(sameId.begin(), sameId.end(), [&](const Stored &record) {
        return record.localId != suspended->localId;
    });
    if (completed)
        return refusedRow(409, QStringLiteral("This suspended sale was already completed on another till."),
                          localId);
    return std::nullopt;
}

// A change of a product is stored as a further record under the same product id, so the ids are
// gathered from all of those records before any is compared. One id that was not given is enough
// to refuse the whole change.
bool UploadEndpoints::updatesOwnVariations(std::int64_t product, const Json &groups) const
{
    // The ids the server gave the product's groups and rows, over every upload under its id.
    std::vector<std::int64_t> given;
    bool stored = false;
    for (const Stored &record : records_.products().withId(product)) {
        stored = true;
        for (const auto &group : member(record.row, "product_variations")) {
            if (const auto id = wholeOf(member(group, "id")))
                given.push_back(*id);
            for (const auto &row : member(group, "variations"))
                if (const auto id = wholeOf(member(row, "id")))
                    given.push_back(*id);
        }
    }
    if (!stored)
        return true;
    const auto own = [&given](const Json &object) {
        const Json &id = member(object, "id");
        // A group or row without an id claims no stored one and passes; an id that is present but
        // not a whole number fails.
        if (id.is_null())
            return true;
        const auto value = wholeOf(id);
        return value && std::find(given.begin(), given.end(), *value) != given.end();
    };
    for (const auto &group : groups) {
        if (!own(group))
            return false;
        // Rows are checked under a group without an id too, so a row of another product cannot
        // come in through a new group.
        for (const auto &row : member(group, "variations"))
            if (!own(row))
                return false;
    }
    return true;
}

// Each element goes through storeIn and gives one reply row, in the order sent. A refused element
// leaves its refusal in that row while the others go on, so the answer is 200 even when rows in it
// report errors; only a body that is no JSON object fails as a whole, with nothing stored.
UploadEndpoints::Answer UploadEndpoints::handleBatch(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return {422, Json{{"message", "The given data was invalid."}}};

    // Customers and products first, so that a sale of the same batch finds their server ids.
    Json customerRows = Json::array();
    for (const auto &element : member(body, "add_customer_requests"))
        customerRows.push_back(storeIn(Kind::customer, element, &UploadEndpoints::customerRow));
    Json productRows = Json::array();
    for (const auto &element : member(body, "product_requests"))
        productRows.push_back(storeIn(Kind::product, element, &UploadEndpoints::productRow));
    Json expenseRows = Json::array();
    for (const auto &element : member(body, "expense_requests"))
        expenseRows.push_back(storeIn(Kind::expense, element, &UploadEndpoints::expenseRow));
    Json saleRows = Json::array();
    // Sales come nested in groups but are answered in one flat list: groups of 2 and 3 sales give
    // 5 rows.
    for (const auto &group : member(body, "sell_requests")) {
        for (const auto &element : member(group, "sells"))
            saleRows.push_back(storeIn(Kind::sale, element, &UploadEndpoints::saleRow));
    }

    Json data = Json::object();
    data["sell_requests"] = std::move(saleRows);
    // A batch reads no returns, which have an endpoint of their own, so this list stays empty.
    data["sell_returns_request"] = Json::array();
    data["expense_requests"] = std::move(expenseRows);
    data["add_customer_requests"] = std::move(customerRows);
    data["product_requests"] = std::move(productRows);
    return {200, Json{{"data", std::move(data)}}};
}

// Text that is the local id of a stored customer becomes that customer's server id; other text
// passes unchanged, such as a server id the device already holds. With "c-1" stored under id 40,
// "c-1" gives "40", while "12" stays "12" unless a customer has it as local id.
QString UploadEndpoints::resolvedContact(const Json &contact) const
{
    const QString text = textOf(contact);
    if (const auto customer = records_.customers().find(text))
        return QString::number(customer->id);
    return text;
}

// Works as resolvedContact does, for the product of each sale line.
QString UploadEndpoints::resolvedProduct(const Json &product) const
{
    const QString text = textOf(product);
    if (const auto stored = records_.products().find(text))
        return QString::number(stored->id);
    return text;
}

// Fields the server sets or normalises come first, then the remaining scalars of the element, then
// lines and payments under new ids. The order matters because the copying loop skips keys the row
// already has. A missing invoice number gives null before any id is taken, and storeIn turns that
// into a 422 row.
Json UploadEndpoints::saleRow(const Json &element)
{
    const QString invoice = textOf(member(element, "invoice_no"));
    if (invoice.isEmpty())
        return nullptr;
    const auto resumed = wholeOf(member(element, "transaction_id"));
    Json row = Json::object();
    // Only the id of a suspended sale of this business that this sale completes (see
    // refusedCompletion); any other sale gets an id of the server's own.
    row["id"] = resumed && *resumed > 0 ? *resumed : ids.take();
    row["type"] = "sell";
    row["invoice_no"] = invoice.toStdString();
    row["local_id"] = textOf(member(element, "local_id")).toStdString();
    row["contact_id"] = resolvedContact(member(element, "contact_id")).toStdString();
    const QString location = textOf(member(element, "location_id"));
    row["location_id"] = location.isEmpty() ? Json() : Json(location.toStdString());
    // A sale sent without a status is stored as final, and a final sale takes stock (see
    // StockTaken::takesStock).
    const QString status = textOf(member(element, "status"));
    row["status"] = status.isEmpty() ? "final" : status.toStdString();
    // A suspended sale is held as such until a sale completes it (see openSuspendedSales).
    const Json &suspend = member(element, "is_suspend");
    // The flag may come as true or as 1 and is stored as 1 either way, the value refusedCompletion
    // looks for when a later sale names this one.
    if ((suspend.is_boolean() && suspend.get<bool>()) || wholeOf(suspend) == 1)
        row["is_suspend"] = 1;
    row["final_total"] = decimalText(member(element, "final_total"));
    row["transaction_date"] = member(element, "transaction_date");
    // The sale's own discount and shipping, kept as the back-end keeps them (only when sent).
    for (const char *key : {"discount_type", "discount_amount", "shipping_charges"}) {
        // The string_view compares the key's characters; comparing the bare pointers would compare
        // addresses.
        const Json &value = member(element, key);
        if (!value.is_null())
            row[key] = std::string_view(key) == "discount_type" ? value : decimalText(value);
    }

    // Everything else the device sent of the sale is kept as sent and served back under the
    // key its reader takes: the sale note as "additional_notes", a flag as 1 or 0. The device's
    // own envelope ("is_sync", "sell_type", ...), the sale it completes ("transaction_id") and
    // what the row above holds already are not copied.
    for (const auto &[key, value] : element.items()) {
        // Keys set above win over what the device sent: without the contains test the raw
        // final_total would replace the decimal text, and an id in the element would replace the
        // server's. Lists and objects are left out; products and payments are built below.
        if (value.is_structured() || value.is_null() || row.contains(key)
            || std::find(std::begin(kSaleEnvelope), std::end(kSaleEnvelope), key) != std::end(kSaleEnvelope))
            continue;
        // The length test guards the subtraction: size() is unsigned, so for a key of two letters
        // the position would wrap to a huge number and compare would throw. An id that idFits
        // turns down is dropped, and the sale is still stored.
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "_id") == 0 && !idFits(value))
            continue;
        if (key == "sale_note")
            row["additional_notes"] = value;
        else if (value.is_boolean())
            row[key] = value.get<bool>() ? 1 : 0;
        else
            row[key] = value;
    }

    Json lines = Json::array();
    for (const auto &line : member(element, "products")) {
        const Json &unitPrice = member(line, "unit_price");
        const Json &incTax = member(line, "unit_price_inc_tax");
        const Json &discount = member(line, "discount_amount");
        const Json &discountType = member(line, "discount_type");
        Json server = Json::object();
        server["id"] = ids.take();
        server["product_id"] = resolvedProduct(member(line, "product_id")).toStdString();
        server["variation_id"] = member(line, "variation_id");
        server["quantity"] = decimalText(member(line, "quantity"));
        server["quantity_returned"] = "0.0000";
        server["unit_price_before_discount"] = decimalText(unitPrice);
        // The price sent fills both unit price fields, and the discount is not taken off here: a
        // price of 10 with a discount of 2 keeps 10 in both and the 2 in line_discount_amount.
        server["unit_price"] = decimalText(unitPrice);
        // Without a price including tax the plain unit price stands in for it.
        server["unit_price_inc_tax"] = decimalText(incTax.is_null() ? unitPrice : incTax);
        server["line_discount_amount"] = discount.is_null() ? Json("0.0000") : decimalText(discount);
        server["line_discount_type"] = discountType.is_null() ? Json("fixed") : discountType;
        server["tax_id"] = member(line, "tax_rate_id");
        server["sub_unit_id"] = member(line, "sub_unit_id");
        server["children_type"] = member(line, "children_type").is_null() ? Json("") : member(line, "children_type");
        // The line note under the key the device reads it from, and the chosen modifiers with
        // their prices, quantities and sets as the device listed them.
        if (!member(line, "note").is_null())
            server["sell_line_note"] = member(line, "note");
        // A key that holds no list is left out of the line. Entries are neither dropped nor
        // reordered, so an entry keeps its position relative to the other lists.
        for (const char *key : kModifierLists) {
            const Json &list = member(line, key);
            if (!list.is_array())
                continue;
            Json texts = Json::array();
            for (const auto &entry : list)
                texts.push_back(entry.is_string() ? entry : Json(textOf(entry).toStdString()));
            server[key] = std::move(texts);
        }
        lines.push_back(std::move(server));
    }
    row["sell_lines"] = std::move(lines);

    Json payments = Json::array();
    for (const auto &payment : member(element, "payments")) {
        Json server{{"id", ids.take()},
                    {"amount", decimalText(member(payment, "amount"))},
                    {"method", member(payment, "method")},
                    {"account_id", member(payment, "account_id")},
                    {"is_return", 0}};
        // The payment's note and references; a card's number and holder are never kept here.
        for (const char *key : kPaymentDetails)
            if (const Json &value = member(payment, key); value.is_string())
                server[key] = value;
        payments.push_back(std::move(server));
    }
    // Change handed back becomes a payment row of its own with is_return 1, while the payments
    // keep the amounts as sent. For a total of 45 paid with 50, a change_return of 5 gives a row
    // of 50 and a return row of 5, which net to 45. Zero or negative change adds no row.
    const auto change = numberOf(member(element, "change_return"));
    if (change && *change > 0) {
        payments.push_back({{"id", ids.take()},
                            {"amount", decimalText(member(element, "change_return"))},
                            {"method", "cash"},
                            {"account_id", nullptr},
                            {"is_return", 1}});
    }
    row["payment_lines"] = std::move(payments);
    return row;
}

Json UploadEndpoints::customerRow(const Json &element)
{
    Json row = scalarsOf(element, {"synced"});
    // A customer the business holds keeps its id (the device sends a change of it); any other
    // id a device sends is not the server's, and the customer is a new one.
    const auto sent = wholeOf(member(element, "id"));
    // A change is thus one more record under the customer's id, with its own local id. An id that
    // known() turns down is no error here, unlike in productRow.
    row["id"] = sent && known(Kind::customer, *sent) ? *sent : ids.take();
    return row;
}

// The element is copied whole, nested values included, and setting the id afterwards replaces any
// the device sent. Anything but an object gives null, since setting a key on a list or a text
// would throw.
Json UploadEndpoints::expenseRow(const Json &element)
{
    if (!element.is_object())
        return nullptr;
    Json row = element;
    row["id"] = ids.take();
    return row;
}

// The refusals come before ids.take(), so a refused element uses up no server id. A refusal with a
// reason of its own is left in refusal_ for storeIn to answer with; a bare null, as for a missing
// name, gets the general 422 row.
Json UploadEndpoints::productRow(const Json &element)
{
    if (textOf(member(element, "name")).isEmpty())
        return nullptr;
    Json row = scalarsOf(element, {"is_update", "stock", "model_id", "isSynced"});
    // Only the JSON boolean true marks a change; a 1 or the text "true" does not compare equal to
    // it.
    const bool update = member(element, "is_update") == true;
    const auto sent = wholeOf(member(element, "id"));
    if (update && (!sent || !known(Kind::product, *sent))) {
        refusal_ = refusedRow(404, QStringLiteral("The product to change was not found."),
                              textOf(member(element, "local_id")));
        return nullptr;
    }
    if (update && knownId && !updatesOwnVariations(*sent, member(element, "product_variations"))) {
        refusal_ = refusedRow(422, QStringLiteral("A variation of the change is not one of the product's."),
                              textOf(member(element, "local_id")));
        return nullptr;
    }
    // A change has a value in sent by now, because the first refusal above returned when it was
    // missing.
    const std::int64_t id = update ? *sent : ids.take();
    row["id"] = id;
    const std::string productId = std::to_string(id);
    // The groups keep the ids the device sent. New ids here would detach the variations from
    // earlier sale lines and from the stock figures, both of which name a variation by its id.
    if (update && member(element, "product_variations").is_array()) {
        row["product_variations"] = member(element, "product_variations");
        return row;
    }
    // A new product: the back-end makes its rows, one per local row sent (one when none was).
    Json groups = Json::array();
    // When no group was sent, one group with a null local_id and one empty row stand in, so the
    // loops below need no special case.
    Json sentGroups = member(element, "product_variations");
    if (!sentGroups.is_array() || sentGroups.empty())
        sentGroups = Json::array({Json{{"local_id", nullptr}, {"variations", Json::array({Json::object()})}}});
    for (const auto &sentGroup : sentGroups) {
        // The group's id is taken before its rows because each row names it in
        // product_variation_id. If take() gives 100 for the product, 101 for the group and 102 for
        // the row, the row has id 102, product_id "100" and product_variation_id "101".
        const std::int64_t groupId = ids.take();
        Json rows = Json::array();
        Json sentRows = member(sentGroup, "variations");
        if (!sentRows.is_array() || sentRows.empty())
            sentRows = Json::array({Json::object()});
        // Only local_id is read from the row sent; the sku and prices come from the product
        // element, so the rows of a new product all start with the same ones.
        for (const auto &sentRow : sentRows) {
            Json server = Json::object();
            server["id"] = ids.take();
            server["name"] = "DUMMY";
            server["product_id"] = productId;
            server["sub_sku"] = member(element, "sku");
            server["product_variation_id"] = std::to_string(groupId);
            server["default_purchase_price"] = member(element, "single_dpp");
            server["dpp_inc_tax"] = member(element, "single_dpp_inc_tax");
            server["profit_percent"] = member(element, "profit_percent");
            server["default_sell_price"] = member(element, "single_dsp");
            server["sell_price_inc_tax"] = member(element, "single_dsp_inc_tax");
            server["local_id"] = member(sentRow, "local_id");
            rows.push_back(std::move(server));
        }
        groups.push_back({{"id", std::to_string(groupId)},
                          {"name", "DUMMY"},
                          {"product_id", productId},
                          {"is_dummy", "1"},
                          {"local_id", member(sentGroup, "local_id")},
                          {"variations", std::move(rows)}});
    }
    row["product_variations"] = std::move(groups);
    return row;
}

} // namespace quillomar::backend
