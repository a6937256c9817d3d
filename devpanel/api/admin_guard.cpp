/*
 * Wraps a handler so that a request must pass two checks before reaching it: loopback at both
 * ends, or 403, and a JSON content type unless it is a GET or HEAD, or 415.
 */
#include "api/admin_guard.h"

Handler adminGuarded(Handler handler)
{
    return [handler = std::move(handler)](const Call& call) {
        if (!call.fromLoopback() || !call.addressedToLoopback())
            return Reply::error(403, QStringLiteral("FORBIDDEN"),
                                QStringLiteral("Admin endpoints answer only on this machine."));
        const auto method = call.request.method();
        // Compared as a lower-case prefix, so "Application/JSON; charset=utf-8" passes too.
        if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head
            && !call.header("Content-Type").toLower().startsWith("application/json"))
            return Reply::error(415, QStringLiteral("UNSUPPORTED_MEDIA_TYPE"),
                                QStringLiteral("Send the change as application/json."));
        return handler(call);
    };
}
