#pragma once

#include "core/network/api_answer.h"
#include "core/network/api_request.h"
#include "core/network/transport_error.h"

// A hook around every request of ApiClient. It may change the request before it is sent
// and look at the outcome; it never stops, retries or answers a request itself.
class ApiInterceptor {
public:
    virtual ~ApiInterceptor() = default;
    virtual void onRequest(ApiRequest& request) {}
    virtual void onResponse(const ApiRequest& request, const ApiAnswer& answer) {}
    virtual void onError(const ApiRequest& request, const TransportError& error) {}
};
