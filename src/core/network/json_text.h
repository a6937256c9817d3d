#pragma once

#include <QJsonValue>
#include <QString>

// The text form of a JSON value as the API's records are read: a string as it is, a number
// in its shortest form ("42", "1.5"), true/false, "null", and objects and arrays as compact
// JSON.
QString jsonText(const QJsonValue& value);
