#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// Bodies of API answers: JSON when the answer declares a JSON content type, text otherwise.
namespace JsonBody {

// Any JSON text, scalars included; none when the bytes are not exactly one JSON value.
std::optional<QJsonValue> decode(const QByteArray& bytes);

// application/json, text/json and any "+json" media type, parameters ignored.
bool isJsonContentType(const QByteArray& contentType);

// The decoded body of an answer: null when empty; the JSON value when declared JSON and
// valid; otherwise the text as a string value.
QJsonValue decodeAnswer(const QByteArray& contentType, const QByteArray& bytes);

} // namespace JsonBody
