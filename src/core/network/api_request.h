#pragma once

#include "core/network/http_headers.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <optional>

// Query parameters in the caller's order: {{"platform", "DESKTOP"}, {"build", "12"}}.
using QueryParameters = QList<QPair<QString, QString>>;

// One request as it passes through the interceptors: they may change its headers and extra
// values before it is sent.
struct ApiRequest {
    QByteArray method; // upper case
    QString path;      // as the caller gave it
    QUrl url;          // resolved against the base address, query included
    QueryParameters queryParameters;
    HttpHeaders headers;
    std::optional<QJsonObject> body;
    QVariantMap extra;
    bool followRedirects = true;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
};
