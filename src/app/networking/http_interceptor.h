#pragma once

#include "networking/http_types.h"

class QNetworkRequest;

namespace quillomar {

// A step of the client that sees every request before it is sent, and every reply and error
// before the caller does. The default steps pass everything on unchanged.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    // May change the outgoing request; throwing an HttpClientError stops the request.
    virtual void onRequest(QNetworkRequest &request, const HttpRequest &call)
    {
        (void)request;
        (void)call;
    }
    virtual void onResponse(HttpResponse &response) { (void)response; }
    virtual void onError(HttpClientError &error) { (void)error; }
};

} // namespace quillomar
