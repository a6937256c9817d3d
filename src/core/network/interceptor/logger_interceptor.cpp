/*
 * Builds readable log entries for requests and their outcomes. onRequest() stores the start time
 * and the request's text in request.extra, and onResponse() or onError() reads them back, so that
 * one entry shows both sides even when several requests overlap. Addresses, headers, query
 * parameters and structured bodies pass through LogRedaction on the way. The outcome hooks need
 * the same request that onRequest() saw; otherwise the request text is empty and the time reads
 * "null".
 */
#include "core/network/interceptor/logger_interceptor.h"

#include "core/network/interceptor/log_redaction.h"
#include "core/network/json_body.h"
#include "core/network/json_text.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
// The keys under which onRequest() leaves its data for the outcome hooks; both sides must use the
// same ones.
const QString requestLogKey = QStringLiteral("requestLog");
const QString startTimeKey = QStringLiteral("startTime");

// Writes a string as a JSON literal. Escaping line breaks keeps each value on its own line of the
// listing.
QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

void writeIndented(QString& out, const QJsonValue& value, int depth)
{
    // Two spaces a level: at depth 1 members are indented by four and the closing bracket by two.
    // The opening bracket gets no indent, because the caller has already written the start of that
    // line.
    const QString inner(2 * (depth + 1), u' ');
    const QString outer(2 * depth, u' ');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            out += inner + quoted(it.key()) + QLatin1String(": ");
            writeIndented(out, it.value(), depth + 1);
            // The last member takes no comma, which keeps the output valid JSON.
            out += std::next(it) == object.constEnd() ? QLatin1String("\n") : QLatin1String(",\n");
        }
        out += outer + u'}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1String("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += inner;
            writeIndented(out, array.at(i), depth + 1);
            out += i + 1 == array.size() ? QLatin1String("\n") : QLatin1String(",\n");
        }
        out += outer + u']';
    } else if (value.isString()) {
        out += quoted(value.toString());
    } else {
        out += jsonText(value);
    }
}

QString indented(const QJsonValue& value)
{
    QString out;
    // Masking happens here, on the whole value, before any text is written. writeIndented() masks
    // nothing itself, so it must be given a redacted value.
    writeIndented(out, LogRedaction::redact(value), 0);
    return out;
}

// Dictionary-style listing: {name: value, name: value}.
template <typename Pairs, typename ToText>
QString listing(const Pairs& pairs, ToText toText)
{
    // `toText` is applied to names and values alike, so it has to accept both.
    QStringList parts;
    for (const auto& [name, value] : pairs)
        parts.append(toText(name) + QLatin1String(": ") + toText(value));
    return u'{' + parts.join(QLatin1String(", ")) + u'}';
}

QString headerListing(const HttpHeaders& headers)
{
    // Latin-1 maps each byte to one character, so no header value can fail to decode.
    return listing(LogRedaction::redact(headers).entries(), [](const QByteArray& b) { return QString::fromLatin1(b); });
}

QString elapsedText(const ApiRequest& request, const QDateTime& now)
{
    // When no start time was stored the conversion gives an invalid date, and the entry shows
    // "null" in place of a number.
    const QDateTime start = request.extra.value(startTimeKey).toDateTime();
    if (!start.isValid())
        return QStringLiteral("null");
    return QString::number(start.msecsTo(now));
}
} // namespace

LoggerInterceptor::LoggerInterceptor(bool printing, const Clock& clock) : _printing(printing), _clock(clock)
{
}

bool LoggerInterceptor::printsInfo() const
{
    // Both must agree: the switch given to the constructor and the level enabled for the log
    // category.
    return _printing && lcRequestLog().isInfoEnabled();
}

bool LoggerInterceptor::printsWarning() const
{
    return _printing && lcRequestLog().isWarningEnabled();
}

QString LoggerInterceptor::_prettyJson(const QJsonValue& value)
{
    // A string body may itself be JSON. Decoding it first lets its members be masked by name at
    // any depth; text that does not decode, such as a cut-off answer, is searched by pattern
    // instead.
    if (value.isString()) {
        const QString text = value.toString();
        if (const std::optional<QJsonValue> decoded = JsonBody::decode(text.toUtf8()))
            return indented(*decoded);
        return LogRedaction::redactText(text);
    }
    if (value.isObject() || value.isArray())
        return indented(value);
    return jsonText(value);
}

QString LoggerInterceptor::requestPart(const ApiRequest& request)
{
    QString part;
    part += QStringLiteral("➡️ %1 Request\n").arg(QString::fromLatin1(request.method));
    part += QStringLiteral("🔗 URI: %1\n").arg(LogRedaction::redact(request.url).toString());
    // The path is kept as plain text and may carry a query of its own, so it is masked as text.
    part += QStringLiteral("📍 Endpoint: %1\n").arg(LogRedaction::redactText(request.path));
    part += QStringLiteral("📦 Headers: %1\n").arg(headerListing(request.headers));
    if (!request.queryParameters.isEmpty())
        part += QStringLiteral("❓ Query Params: %1\n")
                    .arg(listing(LogRedaction::redact(request.queryParameters), [](const QString& s) { return s; }));
    if (request.body)
        part += QStringLiteral("📝 Body: %1\n").arg(_prettyJson(*request.body));
    return part;
}

QString LoggerInterceptor::responseEntry(const ApiRequest& request, const ApiAnswer& answer, const QDateTime& now)
{
    QString entry = request.extra.value(requestLogKey).toString();
    entry += u'\n';
    entry += QStringLiteral("⬅️ Response\n");
    // The status message and the time are filled in by one call on purpose: in a chain of single
    // calls, a "%3" inside the server's message would be taken for the place of the time.
    entry += QStringLiteral("STATUS: %1 %2  ⏱️ %3ms\n")
                 .arg(answer.statusCode)
                 .arg(answer.statusMessage, elapsedText(request, now));
    entry += QStringLiteral("HEADERS: %1\n").arg(headerListing(answer.headers));
    // A null body leaves the line under the heading blank.
    entry += QStringLiteral("BODY:\n%1\n").arg(answer.data.isNull() ? QString() : _prettyJson(answer.data));
    return entry;
}

QString LoggerInterceptor::errorEntry(const ApiRequest& request, const TransportError& error, const QDateTime& now)
{
    QString entry = request.extra.value(requestLogKey).toString();
    entry += u'\n';
    entry += QStringLiteral("❌ ERROR  ⏱️ %1ms\n").arg(elapsedText(request, now));
    entry += QStringLiteral("TYPE: %1\n").arg(TransportError::kindName(error.kind));
    entry += QStringLiteral("MESSAGE: %1\n").arg(LogRedaction::redactText(error.message));
    // The BODY section is left out when the answer has nothing to show, be it null or an empty
    // string.
    if (error.answer && !error.answer->data.isNull()
        && !(error.answer->data.isString() && error.answer->data.toString().isEmpty()))
        entry += QStringLiteral("BODY:\n%1\n").arg(_prettyJson(error.answer->data));
    return entry;
}

void LoggerInterceptor::onRequest(ApiRequest& request)
{
    // Set before the request text is built and even when nothing is printed, so the time is known
    // if the log category is switched on while the request is under way.
    request.extra.insert(startTimeKey, _clock.now());
    // A release build prints nothing, so it does not spend time building entries either.
    if (printsInfo() || printsWarning())
        request.extra.insert(requestLogKey, requestPart(request));
}

void LoggerInterceptor::onResponse(const ApiRequest& request, const ApiAnswer& answer)
{
    if (printsInfo())
        qCInfo(lcRequestLog).noquote() << responseEntry(request, answer, _clock.now());
}

void LoggerInterceptor::onError(const ApiRequest& request, const TransportError& error)
{
    // Failures use the warning level and successes the info level, so a log limited to warnings
    // still shows failed requests. That is why onRequest() prepares its text when either level is
    // on.
    if (printsWarning())
        qCWarning(lcRequestLog).noquote() << errorEntry(request, error, _clock.now());
}
