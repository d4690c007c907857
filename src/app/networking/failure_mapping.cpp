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
        std::rethrow_exception(error);
    } catch (const HttpClientError &clientError) {
        return apiFailureFrom(clientError);
    } catch (...) {
        return businessFailure(currentErrorText());
    }
}

nlohmann::json replyBodyOf(const HttpClientError &error)
{
    return error.response() ? error.response()->data : nlohmann::json();
}

} // namespace quillomar
