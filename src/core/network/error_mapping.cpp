/*
 * Turns a failed request into the Failure that callers handle. failureFor() chooses by error kind
 * and sends error answers to apiFailure(), which takes message, code and field errors from the
 * decoded body. The raw body is consulted as well, because QJsonObject sorts its keys and loses
 * the order in which the server listed the fields.
 */
#include "core/network/error_mapping.h"

#include "core/network/json_member_order.h"
#include "core/network/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ErrorMapping {

namespace {
// A member's text form, or none when it is missing or null.
std::optional<QString> textMember(const QJsonObject& object, QLatin1String name)
{
    // A missing member reads as undefined, which Qt keeps apart from null; both give none, so the
    // caller's default stands.
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonText(value);
}

// The fields in the order the body's text lists them; any the text did not give up (a body
// that is not JSON text, say) follow in the decoded object's order.
Failure::FieldErrors fieldErrors(const QJsonValue& errors, const QByteArray& body)
{
    if (!errors.isObject())
        return {};
    const QJsonObject object = errors.toObject();
    // If the text lists phone before email, that order is kept, although object.keys() would give
    // email first.
    QStringList names = jsonMemberOrder(body, {QStringLiteral("errors")});
    for (const QString& name : object.keys())
        if (!names.contains(name))
            names.append(name);
    QList<FieldErrors::Field> fields;
    for (const QString& name : names) {
        // A name found in the text but not in the decoded object has no messages to show.
        if (!object.contains(name))
            continue;
        const QJsonValue value = object.value(name);
        QStringList messages;
        // A lone value counts as a list of one: {"email": "taken"} gives email the single message
        // "taken".
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            for (const QJsonValue& message : array)
                messages.append(jsonText(message));
        } else {
            messages.append(jsonText(value));
        }
        fields.append({name, messages});
    }
    return FieldErrors(fields);
}
} // namespace

ApiFailure apiFailure(const std::optional<ApiAnswer>& answer)
{
    // A status of zero or below counts as no status and becomes 500.
    const int status = answer && answer->statusCode > 0 ? answer->statusCode : 500;
    const QJsonValue body = answer ? answer->data : QJsonValue();

    QString message = QString::fromLatin1(requestFailedMessage);
    QString code;
    Failure::FieldErrors errors;
    if (body.isObject()) {
        const QJsonObject object = body.toObject();
        if (auto text = textMember(object, QLatin1String("message")))
            message = *text;
        code = textMember(object, QLatin1String("code")).value_or(QString());
        // The body can be an object only when there is an answer, since it is null otherwise, so
        // `answer` may be dereferenced here.
        errors = fieldErrors(object.value(QLatin1String("errors")), answer->errorBody);
    } else if (body.isString() && !body.toString().isEmpty()) {
        message = body.toString();
    }
    return ApiFailure(status, message, code, errors);
}

Failure failureFor(const TransportError& error)
{
    using Kind = TransportError::Kind;
    switch (error.kind) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout: return NetworkFailure(QString::fromLatin1(timeoutMessage));
    case Kind::badResponse: return apiFailure(error.answer);
    case Kind::cancel: return UnknownFailure(QString::fromLatin1(cancelledMessage));
    case Kind::answerTooLarge: return UnknownFailure(QString::fromLatin1(answerTooLargeMessage));
    // These kinds leave the switch and share the connection message below.
    case Kind::badCertificate:
    case Kind::connectionError:
    case Kind::unknown: break;
    }
    return UnknownFailure(QString::fromLatin1(connectionMessage));
}

} // namespace ErrorMapping
