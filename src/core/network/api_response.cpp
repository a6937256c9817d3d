/*
 * Unwraps decoded API bodies: object() and list() both go through payload(), then give an empty
 * value instead of an error when the payload has another shape.
 */
#include "core/network/api_response.h"

#include <QJsonArray>

QJsonValue ApiResponse::payload(const QJsonValue& body)
{
    if (body.isObject()) {
        const QJsonObject object = body.toObject();
        const auto data = object.constFind(QLatin1String("data"));
        // Presence of the member decides, not its value: {"data": null} gives null, not the whole
        // body.
        if (data != object.constEnd())
            return *data;
    }
    return body;
}

QJsonObject ApiResponse::object(const QJsonValue& body)
{
    const QJsonValue value = payload(body);
    return value.isObject() ? value.toObject() : QJsonObject();
}

QList<QJsonObject> ApiResponse::list(const QJsonValue& body)
{
    const QJsonValue value = payload(body);
    QList<QJsonObject> result;
    if (!value.isArray())
        return result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    for (const QJsonValue& element : array)
        if (element.isObject())
            result.append(element.toObject());
    return result;
}
