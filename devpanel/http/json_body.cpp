/*
 * Parses a request body once, then hands out typed members while collecting problems. parse()
 * settles size, syntax and unknown names; the readers return a value or nullopt and record wrong
 * types through fail(). The reads must come before ok() and failure(), because both report only
 * what has been recorded so far.
 */
#include "http/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

JsonBody JsonBody::parse(const QByteArray& raw, const QStringList& allowed, qsizetype limit)
{
    JsonBody body;
    if (raw.size() > limit) {
        body._fatal = Reply::error(413, QStringLiteral("PAYLOAD_TOO_LARGE"),
                                   QStringLiteral("The request body is larger than %1 bytes.").arg(limit));
        return body;
    }
    // Blank input is no error here; required members are reported later by the readers, as for {}.
    if (raw.trimmed().isEmpty())
        return body;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        body._fatal =
            Reply::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("The request body must be a JSON object."));
        return body;
    }
    body._object = document.object();
    for (auto it = body._object.constBegin(); it != body._object.constEnd(); ++it) {
        if (!allowed.contains(it.key()))
            body._unknown.append(it.key());
    }
    return body;
}

// A fatal problem hides the field errors: after one, _object is empty and the readers would report
// required members as missing. The order also picks the headline, since Reply::validation takes
// its message from the first entry.
Reply JsonBody::failure() const
{
    if (_fatal)
        return *_fatal;
    // Problems with known members come first: they are what a person can fix.
    FieldErrors errors = _errors;
    for (const QString& key : _unknown)
        errors.append({key, QStringList{QStringLiteral("Unknown field.")}});
    return Reply::validation(errors);
}

// Messages for one field are gathered under its first entry, so failing a, b, a yields a with two
// messages, then b.
void JsonBody::fail(const QString& field, const QString& message)
{
    for (auto& [name, messages] : _errors) {
        if (name == field) {
            messages.append(message);
            return;
        }
    }
    _errors.append({field, QStringList{message}});
}

// An explicit null counts as absent: it is reported for a required member and skipped for an
// optional one.
bool JsonBody::present(const QString& key, bool required)
{
    const QJsonValue value = _object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(key, QStringLiteral("This field is required."));
        return false;
    }
    return true;
}

std::optional<QString> JsonBody::text(const QString& key, bool required, qsizetype maxLength)
{
    if (!present(key, required))
        return std::nullopt;
    const QJsonValue value = _object.value(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("Must be a text."));
        return std::nullopt;
    }
    const QString result = value.toString();
    // size() counts UTF-16 units, so most emoji take two.
    if (result.size() > maxLength) {
        fail(key, QStringLiteral("Must be at most %1 characters.").arg(maxLength));
        return std::nullopt;
    }
    return result;
}

std::optional<bool> JsonBody::boolean(const QString& key, bool required)
{
    if (!present(key, required))
        return std::nullopt;
    const QJsonValue value = _object.value(key);
    if (!value.isBool()) {
        fail(key, QStringLiteral("Must be true or false."));
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<qint64> JsonBody::integer(const QString& key, bool required)
{
    if (!present(key, required))
        return std::nullopt;
    const double number = _object.value(key).toDouble(std::nan(""));
    // Whole numbers are recognised by value: 3.0 passes, 2.5 fails because trunc gives 2. The
    // bound is 2^53 - 1; above it neighbouring whole numbers can share a double, and
    // 9007199254740993 would turn into 9007199254740992.
    if (!_object.value(key).isDouble() || !std::isfinite(number) || std::trunc(number) != number
        || std::abs(number) > 9007199254740991.0) {
        fail(key, QStringLiteral("Must be a whole number."));
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<QJsonObject> JsonBody::objectMember(const QString& key, bool required)
{
    if (!present(key, required))
        return std::nullopt;
    const QJsonValue value = _object.value(key);
    if (!value.isObject()) {
        fail(key, QStringLiteral("Must be an object."));
        return std::nullopt;
    }
    return value.toObject();
}

std::optional<QJsonArray> JsonBody::array(const QString& key, bool required)
{
    if (!present(key, required))
        return std::nullopt;
    const QJsonValue value = _object.value(key);
    if (!value.isArray()) {
        fail(key, QStringLiteral("Must be a list."));
        return std::nullopt;
    }
    return value.toArray();
}
