#pragma once

#include "features/failure/failure.h"
#include "networking/http_types.h"

#include <exception>

namespace quillomar {

// How a failed back-end call becomes a failure when a repository has no text of its own for
// it: an ApiFailure with the client error's message, or "Something Went Wrong!" when the
// error has none.
FailurePtr apiFailureFrom(const HttpClientError &error);

// For a caught error of any kind: a client error as above; any other error (a local store's)
// becomes a BusinessFailure holding its text.
FailurePtr failureFrom(std::exception_ptr error);

} // namespace quillomar
