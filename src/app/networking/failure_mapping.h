#pragma once

#include "features/failure/failure.h"
#include "networking/http_types.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace quillomar {

// How a failed back-end call becomes a failure when a repository has no text of its own for
// it: an ApiFailure with the client error's message, or "Something Went Wrong!" when the
// error has none.
FailurePtr apiFailureFrom(const HttpClientError &error);

// When a repository names the failure itself from the reply: keyFor(status, body) gives the
// message key from the reply's status (0 when no reply arrived) and its body (null then).
template <typename KeyFor>
FailurePtr apiFailureFrom(const HttpClientError &error, KeyFor &&keyFor);

// For a caught error of any kind: a client error as above; any other error (a local store's)
// becomes a BusinessFailure holding its text.
FailurePtr failureFrom(std::exception_ptr error);

// The body of the reply a failed call got, or null when no reply arrived.
nlohmann::json replyBodyOf(const HttpClientError &error);

template <typename KeyFor>
FailurePtr apiFailureFrom(const HttpClientError &error, KeyFor &&keyFor)
{
    return apiFailure(keyFor(error.statusCode(), replyBodyOf(error)));
}

} // namespace quillomar
