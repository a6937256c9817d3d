#pragma once

#include "core/network/interceptor/api_interceptor.h"

#include <QString>

// Gives every request a correlation id (`X-Request-Id`) unless the caller set one.
class RequestIdInterceptor final : public ApiInterceptor {
public:
    void onRequest(ApiRequest& request) override;

    // 32 lower-case hexadecimal digits, each drawn uniformly and independently.
    static QString _generate();
};
