#include "downloads.h"

#include "sample_business.h"
#include "uploads.h"

#include <QUrl>

#include <algorithm>

namespace quillomar::backend {

namespace {

constexpr int kMaxPerPage = 5000;

Response jsonText(const std::string &body, int status = 200)
{
    Response reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = QByteArray::fromStdString(body);
    return reply;
}

// A whole number given in the query, or the fallback when absent or not a whole number.
std::int64_t queryNumber(const Request &request, const QString &key, std::int64_t fallback)
{
    const auto text = request.queryValue(key);
    if (!text)
        return fallback;
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

// A list reply: every row without "page", else the page asked for with the record count. A
// page of a large catalogue is megabytes of text: each row goes from the file straight into the
// reply, written into the memory of the last reply when nothing holds that any more (memory
// fresh from the system costs more to fill than the page costs to write), and the reply is
// handed on without a copy.
Downloads::ExtraRows::ExtraRows(std::vector<std::string> written)
    : count(written.size())
{
    rows = [written = std::make_shared<const std::vector<std::string>>(std::move(written))](
               std::size_t from, std::size_t n, const Visit &visit) {
        for (std::size_t i = from; i < from + n && i < written->size(); ++i)
            visit((*written)[i]);
    };
}

Response Downloads::list(const std::string &list, const Request &request, const ExtraRows &extra,
                                 const std::function<std::optional<std::string>(std::string_view)> &adjust)
{
    // The stored rows first, then the extra ones, as one list.
    const std::int64_t stored = list.empty() ? 0 : context_.store.rowCount(context_.business, list);
    const std::int64_t total = stored + std::int64_t(extra.count);
    std::int64_t offset = 0;
    std::int64_t count = total;
    std::optional<std::pair<std::int64_t, std::int64_t>> page;
    if (request.queryValue(QStringLiteral("page"))) {
        const std::int64_t number = queryNumber(request, QStringLiteral("page"), 1);
        const std::int64_t perPage = queryNumber(request, QStringLiteral("per_page"), 500);
        if (number < 1 || perPage < 1 || perPage > kMaxPerPage)
            return message("\"page\" must be 1 or more and \"per_page\" between 1 and 5000.", 422);
        // A page past the end is empty; its offset is kept from overflowing.
        offset = number - 1 > total / perPage ? total : (number - 1) * perPage;
        count = perPage;
        page = std::make_pair(number, perPage);
    }

    // Emptied without giving its memory back; a reply still being sent keeps its own.
    QByteArray &body = listText_;
    body.resize(0);
    body.append("{\"data\":[");
    std::int64_t written = 0;
    const auto add = [&body, &written](std::string_view row) {
        if (written++ > 0)
            body.append(',');
        body.append(row.data(), qsizetype(row.size()));
    };
    if (offset < stored)
        context_.store.forEachRow(context_.business, list, offset, std::min(count, stored - offset),
                          [&](std::string_view row) {
                              const auto adjusted = adjust ? adjust(row) : std::nullopt;
                              add(adjusted ? std::string_view(*adjusted) : row);
                          });
    if (offset + written < total && written < count) {
        const std::int64_t from = std::max(offset, stored) - stored;
        const std::int64_t n = std::min(count - written, std::int64_t(extra.count) - from);
        if (n > 0)
            extra.rows(std::size_t(from), std::size_t(n), add);
    }
    body.append(']');
    if (page) {
        const auto [number, perPage] = *page;
        // Only a page with rows has a place (a page far past the end has none to compute).
        const std::int64_t from = written == 0 ? 0 : offset;
        const Json meta{{"current_page", number},
                        {"from", written == 0 ? Json(nullptr) : Json(from + 1)},
                        {"to", written == 0 ? Json(nullptr) : Json(from + written)},
                        {"per_page", perPage},
                        {"total", total}};
        body.append(",\"meta\":");
        body.append(QByteArray::fromStdString(meta.dump()));
    }
    body.append('}');
    Response reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = body;
    return reply;
}

Response Downloads::suspendedSales(const Request &request) const
{
    const QString location = request.queryValue(QStringLiteral("location_id")).value_or(QString());
    Json rows = Json::array();
    for (auto &sale : uploads_.of(context_.business).store->openSuspendedSales()) {
        const auto held = sale.row.find("location_id");
        const QString heldLocation = held != sale.row.end() && held->is_string()
            ? QString::fromStdString(held->get<std::string>())
            : QString();
        if (location.isEmpty() || heldLocation == location)
            rows.push_back(std::move(sale.row));
    }
    return Response::json(Json{{"data", std::move(rows)}});
}

Downloads::ExtraRows Downloads::uploadedRows(int kind, std::int64_t seededIds) const
{
    // Every record now is listed, less those that name a sample row by its id (they changed that
    // row; they are no new ones): a page reads only its own rows from the file.
    const UploadStore &store = *uploads_.of(context_.business).store;
    const auto of = UploadStore::Kind(kind);
    return {store.currentCount(of, seededIds),
            [&store, of, seededIds](std::size_t from, std::size_t n, const ExtraRows::Visit &visit) {
                store.visitCurrent(of, from, n, seededIds, visit);
            }};
}

std::vector<std::string> Downloads::uploadedVariationRows() const
{
    // The sellable rows of the products devices created: one per row of each variation group,
    // carrying the product's own fields as the variation list does.
    std::vector<std::string> rows;
    const std::int64_t seeded = productCount(context_.store, context_.business);
    for (const auto &record : uploads_.of(context_.business).store->products()) {
        const Json &product = record.row;
        if (record.id >= 1 && record.id <= seeded)
            continue;
        const auto groups = product.find("product_variations");
        if (groups == product.end() || !groups->is_array())
            continue;
        const auto field = [&product](const char *key) {
            const auto found = product.find(key);
            return found == product.end() ? Json(nullptr) : *found;
        };
        for (const auto &group : *groups) {
            const auto variations = group.find("variations");
            if (!group.is_object() || variations == group.end() || !variations->is_array())
                continue;
            for (const auto &variation : *variations) {
                if (!variation.is_object() || !variation.contains("id") || !variation["id"].is_number_integer())
                    continue;
                Json row{{"variation_id", variation["id"]},
                         {"variation_name", variation.value("name", Json("DUMMY"))},
                         {"sub_sku", variation.value("sub_sku", Json(nullptr))},
                         {"product_id", product["id"]},
                         {"product_name", field("name")},
                         {"sku", field("sku")},
                         {"type", field("type")},
                         {"business_id", context_.business},
                         {"unit_id", field("unit_id")},
                         {"enable_stock", field("enable_stock")},
                         {"not_for_selling", field("not_for_selling")},
                         {"category_id", field("category_id")},
                         {"brand_id", field("brand_id")},
                         {"tax_id", field("tax")},
                         {"tax_type", field("tax_type")},
                         {"product_variation_id", variation.value("product_variation_id", Json(nullptr))},
                         {"default_purchase_price", variation.value("default_purchase_price", Json(nullptr))},
                         {"dpp_inc_tax", variation.value("dpp_inc_tax", Json(nullptr))},
                         {"profit_percent", variation.value("profit_percent", Json(nullptr))},
                         {"default_sell_price", variation.value("default_sell_price", Json(nullptr))},
                         {"sell_price_inc_tax", variation.value("sell_price_inc_tax", Json(nullptr))},
                         {"product_variation_name", group.value("name", Json("DUMMY"))},
                         {"variation_location_details", Json::array()},
                         {"media", Json::array()},
                         {"selling_price_group", Json::array()},
                         {"product_locations", Json::array()},
                         {"discounts", Json::array()}};
                rows.push_back(row.dump());
            }
        }
    }
    return rows;
}

Downloads::Downloads(BackendContext &context, Uploads &uploads)
    : context_(context), uploads_(uploads)
{
}

Response Downloads::withUploads(const std::string &list, int kind, std::int64_t seededIds, const Request &request)
{
    return this->list(list, request, uploadedRows(kind, seededIds));
}

Response Downloads::variations(const Request &request)
{
    Uploads::Held &held = uploads_.of(context_.business);
    if (held.stockTaken->none())
        return list(kVariations, request, uploadedVariationRows());
    return list(kVariations, request, uploadedVariationRows(),
                [&held](std::string_view row) { return held.stockTaken->servedRow(row); });
}

Response Downloads::businessDetails()
{
    // The sample business is everyone's and is never deleted: a till is told so, and says that
    // deleting the account there only signs that device out.
    if (context_.business != SampleBusiness::businessId)
        return object(kBusinessDetails);
    const auto rows = context_.store.rows(context_.business, kBusinessDetails, 0, 1);
    Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
    if (!details.is_object())
        return object(kBusinessDetails);
    details["is_sample"] = true;
    return Response::json(Json{{"data", details}});
}

Response Downloads::signedInUser() const
{
    const BackendStore &store = context_.store;
    for (const auto &text : store.rows(context_.business, kUsers, 0, store.rowCount(context_.business, kUsers))) {
        Json user = Json::parse(text, nullptr, false);
        if (user.is_object() && user.value("id", std::int64_t(0)) == context_.user)
            return Response::json(Json{{"data", user}});
    }
    return message("Unauthenticated.", 401);
}

Response Downloads::object(const std::string &list)
{
    const auto rows = context_.store.rows(context_.business, list, 0, 1);
    if (rows.empty())
        return message("Not found.", 404);
    return jsonText("{\"data\":" + rows.front() + '}');
}

Response Downloads::updateContact(const Request &request)
{
    const QString prefix = QStringLiteral("connector/api/contactapi/");
    const QString id = QUrl::fromPercentEncoding(request.path.mid(prefix.size()).toUtf8());
    const Json changes = request.json();
    if (!changes.is_object())
        return message("The body must be a JSON object.", 422);
    const std::int64_t count = context_.store.rowCount(context_.business, kContacts);
    const auto rows = context_.store.rows(context_.business, kContacts, 0, count);
    for (std::int64_t position = 0; position < std::int64_t(rows.size()); ++position) {
        Json row = Json::parse(rows[std::size_t(position)], nullptr, false);
        if (!row.is_object() || !row.contains("id") || QString::fromStdString(row["id"].dump()) != id)
            continue;
        for (const auto &[key, value] : changes.items()) {
            // The identity and the business stay the server's.
            if (key != "id" && key != "business_id" && !value.is_structured())
                row[key] = value;
        }
        context_.store.replaceRow(context_.business, kContacts, position, row.dump());
        return Response::json(Json{{"data", row}});
    }
    return message("Contact not found.", 404);
}

} // namespace quillomar::backend
