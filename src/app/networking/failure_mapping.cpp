#include "networking/failure_mapping.h"

namespace quillomar {

FailurePtr apiFailureFrom(const HttpClientError &error)
{
    return apiFailure(error.message().value_or(QString()));
}

FailurePtr failureFrom(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError &clientError) {
        return apiFailureFrom(clientError);
    } catch (const std::exception &other) {
        return businessFailure(QString::fromUtf8(other.what()));
    } catch (...) {
        return businessFailure(QStringLiteral("Unknown error"));
    }
}

} // namespace quillomar
