#pragma once

#include "features/failure/failure.h"
#include "networking/http_types.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace quillomar {

// How a failed back-end call (an HttpClientError) becomes what its caller reports: every place
// that catches one maps it through here.

// The one way a caller reads a failed call: mapFor(status, body) gets the reply's status (0
// when no reply arrived) and its body (null then), and gives whatever the caller makes of it.
template <typename MapFor>
auto mapClientError(const HttpClientError &error, MapFor &&mapFor);

// No reply arrived because the back-end could not be reached: the connection failed or timed
// out, or the transport failed in a way it could not name. A refused certificate, a cancelled
// call and any reply are not this.
bool isUnreachable(const HttpClientError &error);

// When a repository has no text of its own for a failure: an ApiFailure with the client
// error's message, or "Something Went Wrong!" when the error has none.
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

template <typename MapFor>
auto mapClientError(const HttpClientError &error, MapFor &&mapFor)
{
    return mapFor(error.statusCode(), replyBodyOf(error));
}

template <typename KeyFor>
FailurePtr apiFailureFrom(const HttpClientError &error, KeyFor &&keyFor)
{
    return apiFailure(mapClientError(error, std::forward<KeyFor>(keyFor)));
}

} // namespace quillomar
