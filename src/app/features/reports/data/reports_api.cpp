/*
 * Turns the catalogue and single-report requests into GETs on the shared HTTP client and their
 * JSON replies into domain objects. Both calls go through one coroutine helper and differ only in
 * the path, query and reader they hand it, so status checks and error translation live in one
 * place. The reader runs only after a 2xx reply.
 */
#include "features/reports/data/reports_api.h"

#include "features/reports/domain/report_failure.h"
#include "networking/api_constants.h"
#include "networking/base_http_service.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// Sends one GET and reads its reply: a client error becomes its ReportFailure, a status
// outside 200..299 too, and a reply the reader refuses a failure of kind failed with the
// reply's status.
template <typename T, typename Reader>
QCoro::Task<T> getAndRead(std::shared_ptr<BaseHttpService> http, QString path, ReportQuery query, Reader read)
{
    // The parameters are taken by value so that the coroutine frame owns them while the request is
    // suspended.
    RequestOptions options;
    options.query = std::move(query);
    HttpResponse reply;
    bool transportFailed = false;
    std::optional<ReportFailure> failure;
    try {
        reply = co_await http->get(path, std::move(options));
    } catch (const HttpClientError &error) {
        // The handler only records the failure; it is thrown below, once the handler has ended.
        transportFailed = true;
        failure = ReportFailure::fromTransportError(error);
    }
    if (transportFailed)
        throw *failure;
    const int status = reply.statusCode;
    if (status < 200 || status > 299)
        throw ReportFailure::fromStatus(status, reply.data);
    try {
        // A refusal arrives as either of two exceptions: ReportFormatError for a wrong shape, or
        // the JSON library's own for an illegal access or conversion.
        co_return read(reply.data);
    } catch (const ReportFormatError &) {
        throw ReportFailure(ReportFailureKind::failed, status);
    } catch (const nlohmann::json::exception &) {
        throw ReportFailure(ReportFailureKind::failed, status);
    }
}

} // namespace

NetworkReportsApi::NetworkReportsApi(std::shared_ptr<BaseHttpService> http) : http_(std::move(http)) {}

QString NetworkReportsApi::reportPath(ReportKey key) { return ApiConstants::reports + QLatin1Char('/') + key.wire(); }

QCoro::Task<ReportCatalog> NetworkReportsApi::catalog()
{
    return getAndRead<ReportCatalog>(http_, ApiConstants::reports, {},
                                     [](const nlohmann::json &body) { return ReportCatalog::fromResponse(body); });
}

QCoro::Task<ReportResult> NetworkReportsApi::report(ReportKey key, ReportQuery query)
{
    // The key is captured by value because the reader may run after this function has returned its
    // task.
    return getAndRead<ReportResult>(http_, reportPath(key), std::move(query), [key](const nlohmann::json &body) {
        return ReportResult::fromResponse(key, body);
    });
}

} // namespace quillomar
