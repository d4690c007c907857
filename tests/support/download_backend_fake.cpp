/*
 * Answers the GET requests of a data download from rows and objects kept in memory. The
 * constructor fills in a small, consistent set of sample data and registers one handler per route,
 * and each handler passes its request to reply(). There a queued failure comes first, then the
 * single object or the requested page of rows. The setters only change the maps that reply()
 * reads, so a test can alter the data between two requests. The handlers point back to this
 * object, so it must live as long as the back-end can still call them.
 */
#include "support/download_backend_fake.h"

#include <algorithm>

namespace quillomar::test {

namespace {

// These two routes answer with one object under "data"; paging, totals and meta do not apply to
// them.
bool isObjectRoute(const QString &route)
{
    return route == QLatin1String("connector/api/business-details") || route == QLatin1String("connector/api/user/loggedin");
}

} // namespace

const std::vector<QString> &DownloadBackendFake::routes()
{
    // The constructor picks routes by their position here, so an entry inserted in the middle
    // would shift the sample data onto the wrong routes; a new one belongs at the end. The route
    // ending in "*" is stored under that very text, so a test has to name the pattern and not a
    // concrete path.
    static const std::vector<QString> all = {
        QStringLiteral("connector/api/business-details"),   QStringLiteral("connector/api/new_product"),
        QStringLiteral("connector/api/new_contactapi"),     QStringLiteral("connector/api/customer-group/business/*"),
        QStringLiteral("connector/api/cash-register"),      QStringLiteral("connector/api/user/loggedin"),
        QStringLiteral("connector/api/user"),               QStringLiteral("connector/api/business-location"),
        QStringLiteral("connector/api/new_sell"),           QStringLiteral("connector/api/list-sell-return"),
        QStringLiteral("connector/api/expense-categories"), QStringLiteral("connector/api/payment-accounts"),
        QStringLiteral("connector/api/unit"),               QStringLiteral("connector/api/taxonomy"),
        QStringLiteral("connector/api/brand"),              QStringLiteral("connector/api/tax"),
        QStringLiteral("connector/api/variation"),
    };
    return all;
}

DownloadBackendFake::DownloadBackendFake(TestBackend &backend) : backend_(backend)
{
    // The same user serves as the logged-in user and as the only row of the user list, so the two
    // agree.
    const nlohmann::json user = {{"id", 9}, {"first_name", "Omar"}, {"username", "omar"}, {"business_id", 7},
                                 {"is_admin", 1}};
    objects_[routes()[0]] = businessDetails();
    objects_[routes()[5]] = user;
    // The ids fit together across the lists: these products refer to unit 3 and category 2, which
    // have rows below, and the variations 1001 and 1002 belong to products 101 and 102.
    lists_[routes()[1]] = nlohmann::json::array({product(101), product(102)});
    lists_[routes()[2]] = nlohmann::json::array({customer(201)});
    lists_[routes()[3]] = nlohmann::json::array({{{"id", 3}, {"name", "Regulars"}, {"amount", 5}}});
    lists_[routes()[4]] = nlohmann::json::array(
        {{{"id", 12}, {"status", "open"}, {"location_id", 1}, {"business_id", 7}, {"user_id", 9}}});
    lists_[routes()[6]] = nlohmann::json::array({user});
    lists_[routes()[7]] = nlohmann::json::array({{{"id", 1}, {"business_id", 7}, {"name", "Main"}}});
    lists_[routes()[8]] = nlohmann::json::array();
    lists_[routes()[9]] = nlohmann::json::array();
    lists_[routes()[10]] = nlohmann::json::array({{{"id", 4}, {"name", "Rent"}, {"business_id", 7}, {"created_at", "2024-01-01 09:00:00"},
          {"updated_at", "2024-01-01 09:00:00"}, {"sub_categories", nlohmann::json::array()}}});
    lists_[routes()[11]] = nlohmann::json::array({{{"id", 6}, {"name", "Till"}, {"business_id", 7}}});
    lists_[routes()[12]] = nlohmann::json::array({unit(3)});
    lists_[routes()[13]] = nlohmann::json::array({{{"id", 2}, {"name", "Drinks"}, {"business_id", 7}}});
    lists_[routes()[14]] = nlohmann::json::array({{{"id", 8}, {"name", "House"}, {"business_id", 7}}});
    lists_[routes()[15]] = nlohmann::json::array({{{"id", 5}, {"name", "VAT"}, {"amount", 15}, {"business_id", 7}, {"created_at", "2024-01-01 09:00:00"},
          {"updated_at", "2024-01-01 09:00:00"}}});
    lists_[routes()[16]] = nlohmann::json::array({variation(1001, 101), variation(1002, 102)});
    for (const auto &route : routes())
        backend_.on("GET", route, [this, route](const RecordedRequest &request) { return reply(route, request); });
}

void DownloadBackendFake::setList(const QString &route, nlohmann::json rows)
{
    // Replaces all rows of the route. The reported total follows the new number of rows unless
    // setTotal() has fixed it.
    lists_[route] = std::move(rows);
}

void DownloadBackendFake::setTotal(const QString &route, std::optional<std::int64_t> total)
{
    // Storing an empty optional is not the same as storing nothing: it makes the reply carry a
    // null total, while a route without an entry reports its row count.
    totals_[route] = total;
}

void DownloadBackendFake::dropMeta(const QString &route)
{
    noMeta_[route] = true;
}

void DownloadBackendFake::setObject(const QString &route, nlohmann::json object)
{
    objects_[route] = std::move(object);
}

void DownloadBackendFake::failNext(const QString &route, std::vector<ScriptedReply> replies, std::optional<int> page)
{
    // Without a page the replies are filed under -1, which reply() tries for whatever page is
    // asked. Repeated calls append to the queue, so the replies are used in the order they were
    // given.
    auto &queue = failures_[{route, page.value_or(-1)}];
    for (auto &r : replies)
        queue.push_back(std::move(r));
}

ScriptedReply DownloadBackendFake::reply(const QString &route, const RecordedRequest &request)
{
    const auto pageText = request.queryValue(QStringLiteral("page"));
    const int page = pageText ? pageText->toInt() : 1;
    // Replies queued for this page go before those queued for any page, and each is used once.
    // After failNext(route, {a, b}, 2), page 1 is answered normally, page 2 gets a, then b, then
    // its rows. A request without a page counts as page 1 here.
    for (const int key : {page, -1}) {
        const auto failing = failures_.find({route, key});
        if (failing != failures_.end() && !failing->second.empty()) {
            ScriptedReply next = failing->second.front();
            failing->second.pop_front();
            return next;
        }
    }
    if (isObjectRoute(route))
        return ScriptedReply::json({{"data", objects_[route]}});

    const nlohmann::json &rows = lists_[route];
    nlohmann::ordered_json body;
    // Without a page parameter all rows are sent at once, however many there are.
    if (!pageText) {
        body["data"] = rows;
    } else {
        const auto perPageText = request.queryValue(QStringLiteral("per_page"));
        const int perPage = std::max(1, perPageText ? perPageText->toInt() : 500);
        // Page 3 with 2 rows per page starts at (3 - 1) * 2 = 4 and sends rows 4 and 5. Page 0 or
        // below is treated as the first page, and a page past the end gives an empty list.
        const std::size_t from = std::size_t(std::max(0, page - 1)) * std::size_t(perPage);
        nlohmann::json slice = nlohmann::json::array();
        for (std::size_t i = from; i < rows.size() && i < from + std::size_t(perPage); ++i)
            slice.push_back(rows[i]);
        body["data"] = std::move(slice);
    }
    if (!noMeta_[route]) {
        const auto total = totals_.find(route);
        // The total is the fixed number if one was set, null if an empty one was set, and
        // otherwise the count of all rows, not just those on this page.
        const nlohmann::json totalValue = total != totals_.end()
                                              ? (total->second ? nlohmann::json(*total->second) : nlohmann::json())
                                              : nlohmann::json(rows.size());
        body["meta"] = {{"current_page", page}, {"per_page", 500}, {"total", totalValue}};
    }
    return ScriptedReply::json(body);
}

nlohmann::json DownloadBackendFake::businessDetails(std::int64_t id)
{
    return {{"id", id},
            {"name", "Tea House"},
            {"currency_id", 3},
            {"currency",
             {{"id", 3}, {"country", "Saudi Arabia"}, {"currency", "Riyal"}, {"code", "SAR"}, {"symbol", "SR"},
              {"thousand_separator", ","}, {"decimal_separator", "."}}},
            {"item_addition_method", "1"}};
}

nlohmann::json DownloadBackendFake::product(std::int64_t id)
{
    return {{"id", id},
            {"name", "Product " + std::to_string(id)},
            {"business_id", 7},
            {"type", "single"},
            {"unit_id", 3},
            {"category_id", 2},
            {"tax_type", "exclusive"},
            {"enable_stock", 1},
            {"alert_quantity", "5.0000"},
            {"sku", "SKU-" + std::to_string(id)},
            {"barcode_type", "C128"},
            {"product_description", "A shop product with an ordinary description of some length."},
            {"created_at", "2024-01-02 10:00:00"},
            {"image_url", "https://example.test/p/" + std::to_string(id) + ".png"},
            {"single_dpp", "9.0000"},
            {"singleDsp", "12.5000"},
            {"singleDspIncTax", "14.3750"}};
}

// Name and SKU are built from the product id, so they agree with product(): variation(1001, 101)
// carries "Product 101" and "SKU-101".
nlohmann::json DownloadBackendFake::variation(std::int64_t id, std::int64_t productId)
{
    return {{"variation_id", id},
            {"product_id", productId},
            {"product_name", "Product " + std::to_string(productId)},
            {"sku", "SKU-" + std::to_string(productId)},
            {"selling_price", "12.5000"}};
}

nlohmann::json DownloadBackendFake::customer(std::int64_t id)
{
    return {{"id", id}, {"business_id", 7}, {"type", "customer"}, {"name", "Customer " + std::to_string(id)},
            {"mobile", "0500000" + std::to_string(id)}};
}

nlohmann::json DownloadBackendFake::unit(std::int64_t id)
{
    return {{"id", id}, {"business_id", 7}, {"actual_name", "Piece"}, {"short_name", "pc"}, {"allow_decimal", 0}};
}

} // namespace quillomar::test
