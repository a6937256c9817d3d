#pragma once

#include "core/network/api_request.h"
#include "core/network/http_headers.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>

// Keeps credentials out of the request log: header values such as `Authorization`, and the
// values of members such as `password`, `token`, `idToken`, `config`, `code` and `state` at
// any depth, in bodies, query parameters, addresses and form texts, are replaced by asterisks.
namespace LogRedaction {

inline constexpr const char* mask = "***";

// A member or parameter name whose value is a credential. Names are compared without case,
// "_" and "-", so `id_token` and `Password` count too.
bool isSecretName(QStringView name);
bool isSecretHeader(QByteArrayView name);

QJsonValue redact(const QJsonValue& value);
HttpHeaders redact(const HttpHeaders& headers);
QueryParameters redact(const QueryParameters& parameters);
QUrl redact(const QUrl& url);
// A text that is not JSON: secret values of name=value pairs ("a=1&password=x") and of
// "name": "value" members (a cut-off JSON text) are masked; the rest is kept.
QString redactText(const QString& text);

} // namespace LogRedaction
