#pragma once

// The back-end's side of the start-up download on a TestBackend: the 17 list and object
// endpoints of a small sample business, lists served in pages ("per_page", "page", and
// "meta"."total"), and scripted failures (429 with "retry-after", 401, 403, ...) for a given
// path and page, consumed one per request before the data is served.

#include "support/test_backend.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar::test {

class DownloadBackendFake {
public:
    // The 17 paths in download order, as the back-end routes them (without a query).
    static const std::vector<QString> &routes();

    // Installs every endpoint on the backend with the sample business (id 7, user 9, branch 1).
    explicit DownloadBackendFake(TestBackend &backend);

    // The rows of a list endpoint (route path), served page by page when asked with "page".
    void setList(const QString &route, nlohmann::json rows);
    // Serves "meta"."total" as given instead of the row count; nothing removes "meta".
    void setTotal(const QString &route, std::optional<std::int64_t> total);
    // Leaves "meta" out of the list's replies.
    void dropMeta(const QString &route);
    // The object of a single-object endpoint.
    void setObject(const QString &route, nlohmann::json object);
    // Replies given, in turn, to the next requests of a route (of one page when given) before
    // its data is served again.
    void failNext(const QString &route, std::vector<ScriptedReply> replies, std::optional<int> page = std::nullopt);

    // Forgets every failure not yet given.
    void clearFailures() { failures_.clear(); }

    // Sample rows.
    static nlohmann::json businessDetails(std::int64_t id = 7);
    static nlohmann::json product(std::int64_t id);
    static nlohmann::json variation(std::int64_t id, std::int64_t productId);
    static nlohmann::json customer(std::int64_t id);
    static nlohmann::json unit(std::int64_t id);

private:
    ScriptedReply reply(const QString &route, const RecordedRequest &request);

    TestBackend &backend_;
    std::map<QString, nlohmann::json> lists_;
    std::map<QString, nlohmann::json> objects_;
    std::map<QString, std::optional<std::int64_t>> totals_;
    std::map<QString, bool> noMeta_;
    // Failures by route and page (-1: any page).
    std::map<std::pair<QString, int>, std::deque<ScriptedReply>> failures_;
};

} // namespace quillomar::test
