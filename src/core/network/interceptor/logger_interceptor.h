#pragma once

#include "core/network/interceptor/api_interceptor.h"
#include "tessaro/clock.h"

#include "build_settings.h"

#include <QJsonValue>
#include <QString>

// Writes one diagnostic entry per exchange to the request log (lcRequestLog): info for
// answers, warning for errors. Only development builds print; credentials are masked in
// every entry.
class LoggerInterceptor final : public ApiInterceptor {
public:
    explicit LoggerInterceptor(bool printing = BuildSettings::developmentBuild, const Clock& clock = Clock::system());

    void onRequest(ApiRequest& request) override;
    void onResponse(const ApiRequest& request, const ApiAnswer& answer) override;
    void onError(const ApiRequest& request, const TransportError& error) override;

    // The request part of an entry, as stored under `requestLog`.
    static QString requestPart(const ApiRequest& request);
    static QString responseEntry(const ApiRequest& request, const ApiAnswer& answer, const QDateTime& now);
    static QString errorEntry(const ApiRequest& request, const TransportError& error, const QDateTime& now);

    // A text is decoded as JSON and re-encoded with two-space indentation (kept as it came
    // when it is not JSON); objects and arrays are encoded so; anything else in its text
    // form. Credentials are masked.
    static QString _prettyJson(const QJsonValue& value);

private:
    bool printsInfo() const;
    bool printsWarning() const;

    bool _printing;
    const Clock& _clock;
};
