/*
 * Turns a caller's wishes into headers and flags on a request. The named builders all go through
 * options(), so what counts as given is decided in one place.
 */
#include "core/network/request_options.h"

RequestOptions RequestOptions::options(const Args& args)
{
    RequestOptions result;
    if (args.idempotencyKey && !args.idempotencyKey->isEmpty())
        result.headers.set("Idempotency-Key", args.idempotencyKey->toUtf8());
    if (args.etag && !args.etag->isEmpty())
        result.headers.set("If-None-Match", args.etag->toUtf8());
    if (args.silent)
        result.extra.insert(QStringLiteral("silentErrors"), true);
    return result;
}

RequestOptions RequestOptions::silent()
{
    return options({.silent = true});
}

RequestOptions RequestOptions::conditional(const QString& etag, bool silent)
{
    // An empty etag adds no header, so the request then goes out unconditional.
    return options({.silent = silent, .etag = etag});
}

RequestOptions RequestOptions::idempotent(const QString& key)
{
    return options({.silent = true, .idempotencyKey = key});
}
