#pragma once

#include "core/network/api_answer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

// The envelope every API answer shares: the payload is the body's `data` member when the
// body is an object that has one, otherwise the body itself.
class ApiResponse {
public:
    static QJsonValue payload(const QJsonValue& body);
    // The payload when it is an object, otherwise an empty object.
    static QJsonObject object(const QJsonValue& body);
    static QJsonObject object(const ApiAnswer& answer) { return object(answer.data); }
    // The payload's object elements in order when it is an array (other elements are
    // dropped), otherwise an empty list.
    static QList<QJsonObject> list(const QJsonValue& body);
    static QList<QJsonObject> list(const ApiAnswer& answer) { return list(answer.data); }
};
