// Arbitrary answer bodies must never crash the readers, and a printed body must never keep
// the value of a credential member.
#include "core/network/api_response.h"
#include "core/network/error_mapping.h"
#include "core/network/interceptor/log_redaction.h"
#include "core/network/interceptor/logger_interceptor.h"
#include "core/network/json_body.h"
#include "core/network/json_member_order.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

namespace {
// True when every credential member below `value` holds the mask.
bool masked(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (LogRedaction::isSecretName(it.key())
                && it.value() != QJsonValue(QString::fromLatin1(LogRedaction::mask)))
                return false;
            if (!masked(it.value()))
                return false;
        }
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (!masked(element))
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QByteArray types[] = {"application/json", "text/plain", "application/problem+json; charset=utf-8", ""};
    const QByteArray contentType = types[data[0] % 4];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    ApiAnswer answer;
    answer.statusCode = 400 + data[0] % 200;
    answer.data = JsonBody::decodeAnswer(contentType, body);
    answer.errorBody = body;
    (void)ApiResponse::object(answer);
    (void)ApiResponse::list(answer);
    const ApiFailure failure = ErrorMapping::apiFailure(answer);
    if (failure.statusCode() != answer.statusCode || failure.message().isNull())
        std::abort();
    // The ordered field errors name exactly the decoded fields, each once.
    const QJsonValue errors =
        answer.data.isObject() ? answer.data.toObject().value(QLatin1String("errors")) : QJsonValue();
    QStringList named;
    for (const FieldErrors::Field& field : failure.errors().fields())
        named.append(field.name);
    const QStringList decoded = errors.isObject() ? errors.toObject().keys() : QStringList();
    std::sort(named.begin(), named.end());
    if (named != decoded)
        std::abort();
    (void)jsonMemberOrder(body, {QStringLiteral("errors"), QStringLiteral("x")});

    if (!masked(LogRedaction::redact(answer.data)))
        std::abort();
    const QString printed = LoggerInterceptor::_prettyJson(answer.data);
    // What is printed of a JSON body is the masked body: decoding it again finds no secret.
    if (answer.data.isObject() || answer.data.isArray()) {
        const std::optional<QJsonValue> again = JsonBody::decode(printed.toUtf8());
        if (!again || !masked(*again))
            std::abort();
    }
    (void)LogRedaction::redactText(QString::fromUtf8(body));
    return 0;
}
