#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillomar {

class HttpClientError;

// A reply that is not what was asked for (not a catalogue, not the expected report).
class ReportFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The ways a reports request can fail, as the screens explain them.
enum class ReportFailureKind { offline, unauthenticated, forbidden, locationForbidden, invalidFilters, failed };

QString reportFailureKindName(ReportFailureKind kind);

// A failed reports request: its kind and the reply's status (none when no reply arrived).
class ReportFailure : public std::exception {
public:
    explicit ReportFailure(ReportFailureKind kind, std::optional<int> statusCode = std::nullopt);

    ReportFailureKind kind() const { return kind_; }
    const std::optional<int> &statusCode() const { return statusCode_; }

    // "ReportFailure(<kind>, <status>)", for logs only.
    QString toString() const;
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const ReportFailure &other) const
    {
        return kind_ == other.kind_ && statusCode_ == other.statusCode_;
    }

    // 401 unauthenticated; 403 locationForbidden when the body's "error" is
    // "location_forbidden", else forbidden; 422 invalidFilters; anything else failed.
    static ReportFailure fromStatus(int status, const nlohmann::json &body);
    // A reply carried by the error is read by fromStatus; without one, connection problems and
    // time-outs are offline, and a bad certificate, a bad response or a cancellation failed.
    static ReportFailure fromTransportError(const HttpClientError &error);

private:
    ReportFailureKind kind_;
    std::optional<int> statusCode_;
    std::string what_;
};

} // namespace quillomar
