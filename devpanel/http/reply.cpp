/*
 * Builds HTTP answers and turns them into bytes. The static factories fill in status, content type
 * and body as needed, header() adds further lines, and toHttp() writes it all as an HTTP/1.1
 * message. JSON goes through compact(), either whole or piece by piece where the text is assembled
 * by hand. validation() builds on error(), so both share one body shape.
 */
#include "http/reply.h"

#include <QJsonDocument>

namespace {
QByteArray compact(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Scalars: encode inside an array and take the element back out.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only an object or array at its top level. Dropping the two brackets
    // leaves the scalar: ["a"] becomes "a" with its quotes, [5] becomes 5.
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A status without a case still gives a well-formed status line; a new code needs a case here
    // to get its own phrase.
    default: return "Status";
    }
}
} // namespace

QByteArray Reply::toHttp(bool withBody, bool closing) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    // The length is that of the full body even when withBody is false, so a HEAD answer announces
    // what GET would send. It counts bytes, not characters.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (closing)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody)
        out += body;
    return out;
}

QByteArray jsonQuoted(const QString& text)
{
    return compact(QJsonValue(text));
}

Reply& Reply::header(const QByteArray& name, const QByteArray& value)
{
    // Appended without looking for an equal name, so setting one twice sends two lines.
    headers.append({name, value});
    return *this;
}

Reply Reply::json(const QJsonValue& value, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = compact(value);
    return reply;
}

Reply Reply::data(const QJsonValue& payload, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = "{\"data\":" + compact(payload) + "}";
    return reply;
}

Reply Reply::error(int status, const QString& code, const QString& message, const FieldErrors& errors)
{
    // Written by hand: the order of `errors` matters to the client (it shows the first
    // field's first message) and QJsonObject would sort the keys.
    QByteArray body = "{\"message\":" + jsonQuoted(message) + ",\"code\":" + jsonQuoted(code) + ",\"errors\":{";
    bool first = true;
    // Entries are not merged here: a field listed twice becomes a duplicate key. JsonBody::fail
    // gathers the messages per field beforehand.
    for (const auto& [field, messages] : errors) {
        if (!first)
            body += ',';
        first = false;
        body += jsonQuoted(field) + ':' + compact(QJsonArray::fromStringList(messages));
    }
    body += "}}";
    Reply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = body;
    return reply;
}

Reply Reply::validation(const FieldErrors& errors)
{
    // The first message of the first field becomes the overall one: for name with "Too long" and
    // "Bad" it is "Too long". Both emptiness checks are needed because first() must not be called
    // on an empty list.
    return error(422, QStringLiteral("VALIDATION_FAILED"),
                 errors.isEmpty() || errors.first().second.isEmpty() ? QStringLiteral("The request is not valid.")
                                                                     : errors.first().second.first(),
                 errors);
}

Reply Reply::html(const QString& page, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = page.toUtf8();
    return reply;
}

Reply Reply::empty(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

Reply Reply::redirect(const QByteArray& location)
{
    Reply reply;
    reply.status = 302;
    reply.header("Location", location);
    return reply;
}
