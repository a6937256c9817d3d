#pragma once

#include "core/network/http_headers.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

// Per-request options of ApiClient: extra headers, the extra values that travel with the
// request (never sent), and transport overrides for the rare caller that needs them.
struct RequestOptions {
    HttpHeaders headers;
    // Travels with the request, read by the client and the interceptors, never sent.
    QVariantMap extra;
    // Redirects are followed unless a caller turns it off (a redirect answer then is an
    // error answer like any other non-success status).
    bool followRedirects = true;
    // Overrides of the client's time-outs for this request.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;

    bool isSilent() const { return extra.value(QStringLiteral("silentErrors")).toBool(); }

    // The builders callers use.
    struct Args {
        bool silent = false;
        std::optional<QString> etag;
        std::optional<QString> idempotencyKey;
    };
    // `Idempotency-Key` and `If-None-Match` when given (an empty text counts as not given),
    // and the flag `silentErrors` when silent.
    static RequestOptions options(const Args& args);
    static RequestOptions silent();
    static RequestOptions conditional(const QString& etag, bool silent = false);
    // Idempotent requests are always silent.
    static RequestOptions idempotent(const QString& key);

    bool operator==(const RequestOptions&) const = default;
};
