/*
 * Sorts failed report requests into the few kinds the screens tell apart. Transport errors enter
 * through fromTransportError, which passes those carrying a reply status on to fromStatus, so a
 * refusal is classified alike whether the client threw it or returned it. The kind and status also
 * form the text that what() returns.
 */
#include "features/reports/domain/report_failure.h"

#include "utils/json_fields.h"
#include "networking/failure_mapping.h"

#include <nlohmann/json.hpp>

namespace quillomar {

using fields::Policy;

QString reportFailureKindName(ReportFailureKind kind)
{
    switch (kind) {
    case ReportFailureKind::offline: return QStringLiteral("offline");
    case ReportFailureKind::unauthenticated: return QStringLiteral("unauthenticated");
    case ReportFailureKind::forbidden: return QStringLiteral("forbidden");
    case ReportFailureKind::locationForbidden: return QStringLiteral("locationForbidden");
    case ReportFailureKind::invalidFilters: return QStringLiteral("invalidFilters");
    case ReportFailureKind::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return QStringLiteral("failed");
}

// toString() reads kind_ and statusCode_, so what_ must stay declared after them in the class.
// Storing the text lets what() return a pointer that lives as long as the failure.
ReportFailure::ReportFailure(ReportFailureKind kind, std::optional<int> statusCode)
    : kind_(kind), statusCode_(statusCode), what_(toString().toStdString())
{
}

QString ReportFailure::toString() const
{
    return QStringLiteral("ReportFailure(") + reportFailureKindName(kind_) + QStringLiteral(", ")
           + (statusCode_ ? QString::number(*statusCode_) : QStringLiteral("null")) + QLatin1Char(')');
}

ReportFailure ReportFailure::fromStatus(int status, const nlohmann::json &body)
{
    std::optional<QString> error;
    // The body may be any JSON value, so its form is checked before the lookup; without an "error"
    // the optional stays empty and equals no text.
    if (body.is_object() && body.contains("error"))
        error = fields::trimmedTextOf(body["error"], Policy::Lenient).value_or(QString());
    switch (status) {
    case 401: return ReportFailure(ReportFailureKind::unauthenticated, status);
    case 403:
        // The code is compared exactly apart from surrounding blanks, and any other 403 counts as
        // a general refusal.
        return ReportFailure(error == QStringLiteral("location_forbidden") ? ReportFailureKind::locationForbidden
                                                                          : ReportFailureKind::forbidden,
                             status);
    case 422: return ReportFailure(ReportFailureKind::invalidFilters, status);
    default: return ReportFailure(ReportFailureKind::failed, status);
    }
}

ReportFailure ReportFailure::fromTransportError(const HttpClientError &error)
{
    return mapClientError(error, [&error](int status, const nlohmann::json &body) {
        // Status 0 stands for no reply: the failure then carries no status, and the error itself
        // decides between offline and failed.
        if (status != 0)
            return fromStatus(status, body);
        return ReportFailure(isUnreachable(error) ? ReportFailureKind::offline : ReportFailureKind::failed);
    });
}

} // namespace quillomar
