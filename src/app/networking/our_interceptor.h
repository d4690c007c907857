#pragma once

#include "networking/http_interceptor.h"

namespace quillomar {

// The headers every back-end request carries: "Accept: application/json" (replacing whatever
// the caller set) and, while a session token is stored under "token", "Authorization" with
// that value exactly as stored, except on the paths that open a session ("pos/login",
// "pos/register", "pos/demo"), which never carry it. The token is read afresh for every request, so a sign-in,
// sign-out or account switch counts from the next request on. Replies and errors pass
// through untouched: a refused session is for each caller to handle.
class OurInterceptor final : public HttpInterceptor {
public:
    void onRequest(QNetworkRequest &request, const HttpRequest &call) override;
};

} // namespace quillomar
