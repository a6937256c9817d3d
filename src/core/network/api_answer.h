#pragma once

#include "core/network/http_headers.h"

#include <QJsonValue>
#include <QString>

// An answer of the API: status, headers and the decoded body (a JSON value when the answer
// declared JSON, a string holding the text otherwise; null when there was no body).
struct ApiAnswer {
    int statusCode = 0;
    QString statusMessage;
    HttpHeaders headers;
    QJsonValue data;
    // The body as received, kept for answers that are not a success only: decoding loses the
    // order of an error's fields, which decides the message shown first.
    QByteArray errorBody;

    bool operator==(const ApiAnswer&) const = default;
};
