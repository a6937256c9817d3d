/*
 * Turns the raw bytes of an answer into a QJsonValue: the declared content type decides whether a
 * parse is tried, and bytes that fail it are kept as text, so a wrong declaration loses nothing.
 */
#include "core/network/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace JsonBody {

std::optional<QJsonValue> decode(const QByteArray& bytes)
{
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    if (trimmed.front() == '{' || trimmed.front() == '[') {
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // A scalar: parse it as the one element of an array.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + trimmed + ']', &error);
    // The size check refuses input such as `1,2`, which the added brackets would otherwise turn
    // into a valid array of two.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

bool isJsonContentType(const QByteArray& contentType)
{
    const QByteArray media = contentType.split(';').first().trimmed().toLower();
    return media == "application/json" || media == "text/json" || media.endsWith("+json");
}

QJsonValue decodeAnswer(const QByteArray& contentType, const QByteArray& bytes)
{
    // Only zero bytes give null; a body of blanks fails decode() and comes back as a string of
    // those blanks.
    if (bytes.isEmpty())
        return QJsonValue();
    if (isJsonContentType(contentType))
        if (std::optional<QJsonValue> value = decode(bytes))
            return *value;
    return QJsonValue(QString::fromUtf8(bytes));
}

} // namespace JsonBody
