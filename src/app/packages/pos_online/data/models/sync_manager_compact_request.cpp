/*
 * Builds the JSON body of the batch upload in two ways that must give the same text: toMap as one
 * document, toText piece by piece into a byte array. Both take their sales from saleEntries, which
 * checks a sale's upload form and throws before a bad entry can reach the body. The keys of
 * ordered_json come out in the order they were inserted, so a key added or moved in toMap needs
 * the same change in the literals of toText.
 */
#include "packages/pos_online/data/models/sync_manager_compact_request.h"

#include "features/customer/customer.h"
#include "features/expenses/expenses.h"
#include "features/products/products.h"
#include "features/sell/sell.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

namespace quillomar {

using OJson = nlohmann::ordered_json;

std::vector<OJson> SyncManagerCompactRequest::saleEntries(const SellsRequest &sale)
{
    OJson form = sale.toRequestJson();
    if (!form.is_object() || !form.contains("sells") || !form["sells"].is_array())
        throw SyncRequestFormatError("A sale request must contain sells.");
    std::vector<OJson> entries;
    entries.reserve(form["sells"].size());
    for (OJson &element : form["sells"]) {
        if (!element.is_object())
            throw SyncRequestFormatError("A sale request must contain sells.");
        const auto found = element.find("invoice_no");
        const std::optional<QString> invoiceNo =
            found == element.end() ? std::nullopt : backendText(*found);
        // The invoice number is required even when the entry has its own "local_id", since replies
        // about a sale are matched by it.
        if (!invoiceNo || invoiceNo->isEmpty())
            throw SyncRequestFormatError("An offline sale requires an invoice number.");
        const auto localId = element.find("local_id");
        // A null "local_id" is erased before it is set again: ordered_json would otherwise keep
        // the key at its old place, and erasing puts it last, where a missing one would go. A
        // "local_id" that is not null stays as it is.
        if (localId == element.end() || localId->is_null()) {
            if (localId != element.end())
                element.erase(localId);
            element["local_id"] = invoiceNo->toStdString();
        }
        // The form is a local copy that is dropped on return, so its elements can be moved out.
        entries.push_back(std::move(element));
    }
    return entries;
}

OJson SyncManagerCompactRequest::toMap() const
{
    OJson sells = OJson::array();
    for (const auto &sale : sellRequests)
        for (OJson &entry : saleEntries(*sale))
            sells.push_back(std::move(entry));
    OJson body = OJson::object();
    // The entries of all sales share one wrapper: two sales with one entry each give
    // [{"sells":[a,b]}]. Without entries the value is [], not a wrapper around an empty list.
    body["sell_requests"] = sells.empty() ? OJson::array() : OJson::array({OJson{{"sells", std::move(sells)}}});
    body["sell_return_requests"] = OJson::array();
    OJson expenses = OJson::array();
    for (const auto &expense : expenseRequests)
        expenses.push_back(expense->toJson());
    body["expense_requests"] = std::move(expenses);
    OJson customers = OJson::array();
    for (const auto &customer : addCustomerRequests)
        customers.push_back(customer->toJson());
    body["add_customer_requests"] = std::move(customers);
    OJson products = OJson::array();
    for (const auto &product : productRequests)
        products.push_back(product->toRequestJson());
    body["product_requests"] = std::move(products);
    return body;
}

namespace {

void appendText(QByteArray &out, const std::string &text)
{
    out.append(text.data(), qsizetype(text.size()));
}

// `"key":[...]` of the records' forms, each written as soon as it is made.
template <typename Records, typename Form>
void appendList(QByteArray &out, const char *key, const Records &records, Form form)
{
    // The key is written without escaping, so it must be a plain literal with no quotes or
    // backslashes.
    out.append('"').append(key).append("\":[");
    bool first = true;
    for (const auto &record : records) {
        if (!first)
            out.append(',');
        first = false;
        // dump() throws a nlohmann exception for text that is not valid UTF-8; it passes through
        // toText, and buildBody reports it as an unwritable body.
        appendText(out, form(*record).dump());
    }
    out.append(']');
}

} // namespace

QByteArray SyncManagerCompactRequest::toText() const
{
    // The same text as toMap().dump(), written a record at a time: a long day's batch as one
    // document is hundreds of thousands of small allocations alive at once, and the allocator
    // slows down with every one of them.
    QByteArray out;
    out.append("{\"sell_requests\":");
    // Whether there is any entry is known only after the loop, so the wrapper is opened at once
    // and this position kept to take it back.
    const qsizetype sellsStart = out.size();
    out.append("[{\"sells\":[");
    bool anySale = false;
    for (const auto &sale : sellRequests) {
        for (const OJson &entry : saleEntries(*sale)) {
            // The flag spans both loops, so commas stand between entries and not between sales; a
            // sale whose "sells" is empty adds neither text nor a stray comma.
            if (anySale)
                out.append(',');
            anySale = true;
            appendText(out, entry.dump());
        }
    }
    if (anySale) {
        out.append("]}]");
    } else {
        // Cuts the text back to {"sell_requests": (17 bytes) and writes [] after it, as toMap does
        // for no entries.
        out.truncate(sellsStart);
        out.append("[]");
    }
    out.append(",\"sell_return_requests\":[],");
    appendList(out, "expense_requests", expenseRequests, [](const ExpenseRequest &expense) { return expense.toJson(); });
    out.append(',');
    appendList(out, "add_customer_requests", addCustomerRequests,
               [](const CustomerModel &customer) { return customer.toJson(); });
    out.append(',');
    appendList(out, "product_requests", productRequests,
               [](const ProductModel &product) { return product.toRequestJson(); });
    out.append('}');
    return out;
}

} // namespace quillomar
