/*
 * Turns newline-delimited JSON from the controller into typed lines and builds the request lines
 * that go the other way. parse() starts from an Invalid line and sets another kind once the shape
 * is established, so an early return reports an unusable line. An object with an "event" member is
 * judged as an event and never as a reply.
 */
#include "core/services/vpn/controller_line.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {
std::optional<qint64> readId(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Doubles hold whole numbers exactly up to 2^53, about 9.007e15, so below this bound the cast
    // loses nothing: 7.0 gives 7, while 7.5 gives no id.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}
} // namespace

ControllerLine ControllerLine::parse(const QByteArray& raw)
{
    ControllerLine line;
    // The extra byte leaves room for a trailing newline: 65537 bytes pass, 65538 do not.
    if (raw.size() > maxLength + 1)
        return line;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return line;
    const QJsonObject object = document.object();

    if (object.contains(QLatin1String("event"))) {
        const QJsonValue stage = object.value(QLatin1String("stage"));
        if (object.value(QLatin1String("event")) != QLatin1String("stage") || !stage.isString())
            return line;
        line.kind = Kind::StageEvent;
        line.stage = stage.toString();
        line.blocking = unwantedBlocking(object);
        return line;
    }

    const QJsonValue ok = object.value(QLatin1String("ok"));
    if (!ok.isBool())
        return line;
    line.kind = Kind::Reply;
    line.id = readId(object.value(QLatin1String("id")));
    line.ok = ok.toBool();
    const QJsonValue reason = object.value(QLatin1String("error"));
    line.error = reason.isString() ? reason.toString() : QString();
    line.body = object;
    return line;
}

bool ControllerLine::unwantedBlocking(const QJsonObject& object)
{
    return object.value(QLatin1String("blocking")).toBool(false)
        && !object.value(QLatin1String("lockdown")).toBool(false);
}

QByteArray ControllerLine::request(qint64 id, const QString& op, const QJsonObject& fields)
{
    QJsonObject object = fields;
    // Inserted after the copy, so an "id" or "op" among the fields is overwritten.
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("op"), op);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
