#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// A record that cannot be built from its JSON form (a value of the wrong type where the
// record's rules allow none). Callers turn it into a failure.
class MalformedRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Defensive reading of JSON values that come from the API, the store or an outside
// service. None of these throws.
struct JsonRead {
    // The value's text form: a text unchanged, a number in its shortest form (1, 37.5),
    // a boolean as true/false, null as "null", an object or array as compact JSON.
    static QString text(const QJsonValue& value);
    // The text form, or an empty text when the value is absent or null.
    static QString textOrEmpty(const QJsonValue& value);
    // The text form, or none when the value is absent or null.
    static std::optional<QString> optionalText(const QJsonValue& value);
    // An integer yields itself, another number its integer part (toward zero), anything
    // else its text form parsed as an integer, else `fallback`. Clamped to the int range.
    static int toInt(const QJsonValue& value, int fallback = 0);
    // True only for the JSON boolean true.
    static bool isTrue(const QJsonValue& value) { return value.isBool() && value.toBool(); }
};
