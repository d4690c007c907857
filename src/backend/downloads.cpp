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

Downloads::ExtraRows::ExtraRows(std::vector<std::string> written)
    : count(written.size())
{
    rows = [written = std::make_shared<const std::vector<std::string>>(std::move(written))](
               std::size_t from, std::size_t n, const Visit &visit) {
        for (std::size_t i = from; i < from + n && i < written->size(); ++i)
            visit((*written)[i]);
    };
}

namespace {

// The most of a list reply made at once: a longer reply leaves in pieces of about this size,
// each made once the one before has mostly left (Response::rest), so that a page of a large
// catalogue (megabytes) that its client does not read holds a piece in memory, not the page.
constexpr qsizetype kPieceBytes = 64 * 1024;
// The most rows read at a time while a piece is made: as many as the rest of the piece takes
// at the rows' size so far, the first time a few.
constexpr std::int64_t kRowsAtOnce = 64;
constexpr std::int64_t kFirstRows = 4;

// One list reply being written: the stored rows of the page, then the extra ones, then the page's
// place. Rows are read as the pieces are made; the rows of a page keep their places meanwhile
// (stored rows are changed only in place, uploaded records are listed by id and a new one comes
// last), and a page whose business went meanwhile ends early.
class ListWriter {
public:
    ListWriter(const BackendStore &store, std::int64_t business, std::string list, std::int64_t stored,
               std::int64_t offset, std::int64_t count, std::optional<std::pair<std::int64_t, std::int64_t>> page,
               Downloads::ExtraRows extra, std::function<std::optional<std::string>(std::string_view)> adjust)
        : store_(store), business_(business), list_(std::move(list)), stored_(stored),
          total_(stored + std::int64_t(extra.count)), offset_(offset), count_(count), page_(page), next_(offset),
          extra_(std::move(extra)), adjust_(std::move(adjust))
    {
    }

    // Appends rows to `out` until it holds a piece's worth or the reply is whole; true when more
    // follows.
    bool fill(QByteArray &out)
    {
        if (!opened_) {
            out.append("{\"data\":[");
            opened_ = true;
        }
        const auto add = [this, &out](std::string_view row) {
            if (written_++ > 0)
                out.append(',');
            out.append(row.data(), qsizetype(row.size()));
            rowBytes_ += std::int64_t(row.size()) + 1;
            ++next_;
        };
        while (out.size() < kPieceBytes && written_ < count_ && next_ < total_) {
            const std::int64_t before = next_;
            const std::int64_t fits = written_ == 0 ? kFirstRows
                                                    : (kPieceBytes - out.size()) / std::max<std::int64_t>(1, rowBytes_ / written_) + 1;
            const std::int64_t most = std::clamp<std::int64_t>(fits, 1, kRowsAtOnce);
            if (next_ < stored_) {
                const std::int64_t n = std::min({most, stored_ - next_, count_ - written_});
                store_.forEachRow(business_, list_, next_, n, [&](std::string_view row) {
                    const auto adjusted = adjust_ ? adjust_(row) : std::nullopt;
                    add(adjusted ? std::string_view(*adjusted) : row);
                });
                if (next_ == before)
                    next_ = stored_; // the stored rows are gone (the business with them)
            } else {
                const std::int64_t from = next_ - stored_;
                const std::int64_t n = std::min({most, count_ - written_, total_ - next_});
                extra_.rows(std::size_t(from), std::size_t(n), add);
                if (next_ == before)
                    next_ = total_;
            }
        }
        if (written_ < count_ && next_ < total_)
            return true;
        out.append(']');
        if (page_) {
            const auto [number, perPage] = *page_;
            // Only a page with rows has a place (a page far past the end has none to compute).
            const std::int64_t from = written_ == 0 ? 0 : offset_;
            const Json meta{{"current_page", number},
                            {"from", written_ == 0 ? Json(nullptr) : Json(from + 1)},
                            {"to", written_ == 0 ? Json(nullptr) : Json(from + written_)},
                            {"per_page", perPage},
                            {"total", total_}};
            out.append(",\"meta\":");
            out.append(QByteArray::fromStdString(meta.dump()));
        }
        out.append('}');
        return false;
    }

private:
    const BackendStore &store_;
    const std::int64_t business_;
    const std::string list_;
    const std::int64_t stored_;
    const std::int64_t total_;
    const std::int64_t offset_;
    const std::int64_t count_;
    const std::optional<std::pair<std::int64_t, std::int64_t>> page_;
    std::int64_t next_;
    std::int64_t written_ = 0;
    std::int64_t rowBytes_ = 0;
    bool opened_ = false;
    Downloads::ExtraRows extra_;
    std::function<std::optional<std::string>(std::string_view)> adjust_;
};

} // namespace

// A list reply: every row without "page", else the page asked for with the record count. Each
// row goes from the file straight into the reply; a reply longer than a piece is sent in pieces
// (see ListWriter), a shorter one whole.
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

    auto writer = std::make_shared<ListWriter>(context_.store, context_.business, list, stored, offset, count, page,
                                               extra, adjust);
    Response reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (writer->fill(reply.body))
        reply.rest = [writer](QByteArray &piece) { return writer->fill(piece); };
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
    // The store is looked up for each piece of the reply: it is made again after a failed write.
    const std::int64_t business = context_.business;
    const auto of = UploadStore::Kind(kind);
    return {uploads_.of(business).store->currentCount(of, seededIds),
            [&uploads = uploads_, business, of, seededIds](std::size_t from, std::size_t n, const ExtraRows::Visit &visit) {
                uploads.of(business).store->visitCurrent(of, from, n, seededIds, visit);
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
    const std::int64_t business = context_.business;
    if (uploads_.of(business).store->stockTaken().none())
        return list(kVariations, request, uploadedVariationRows());
    // Looked up for each row, as the uploads above.
    return list(kVariations, request, uploadedVariationRows(), [&uploads = uploads_, business](std::string_view row) {
        return uploads.of(business).store->stockTaken().servedRow(row);
    });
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
