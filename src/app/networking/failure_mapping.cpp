/*
 * Sorts failed back-end calls by whether a reply came and by error kind, and turns caught
 * exceptions into failures for callers to report.
 */
#include "networking/failure_mapping.h"

#include "utils/error_text.h"

namespace quillomar {

FailurePtr apiFailureFrom(const HttpClientError &error)
{
    return apiFailure(error.message().value_or(QString()));
}

FailurePtr failureFrom(std::exception_ptr error)
{
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const HttpClientError &clientError) {
        return apiFailureFrom(clientError);
    } catch (...) {
        return businessFailure(currentErrorText());
    }
}

bool isUnreachable(const HttpClientError &error)
{
    // Checked before the kind: invalid JSON in a 200 reply raises Unknown with the response
    // attached, yet the back-end was reached.
    if (error.response())
        return false;
    switch (error.kind()) {
    case HttpErrorKind::ConnectionError:
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::Unknown:
        return true;
    case HttpErrorKind::BadCertificate:
    case HttpErrorKind::BadResponse:
    case HttpErrorKind::Cancelled:
        return false;
    }
    return false;
}

nlohmann::json replyBodyOf(const HttpClientError &error)
{
    // A copy, so it may outlive the error.
    return error.response() ? error.response()->data : nlohmann::json();
}

} // namespace quillomar
