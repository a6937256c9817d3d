/*
 * Turns one line of JSON into a checked ControlRequest, and builds answers and stage events as
 * lines of compact JSON. Parsing checks size, JSON shape, id and op in that order, then the fields
 * of that op, and stops at the first error. Once the id is accepted it goes into failed results
 * too, so a caller can match the error to its request. Compact JSON has no raw line breaks, so the
 * closing newline marks the end of a message.
 */
#include "control_request.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The default id is undefined, which makes controlAnswer() leave the key out.
ControlParseResult failure(const QString& error, const QJsonValue& id = QJsonValue(QJsonValue::Undefined))
{
    ControlParseResult result;
    result.error = error;
    result.id = id;
    return result;
}

// Null counts as an id that was given and is sent back as null, unlike a missing one.
bool isUsableId(const QJsonValue& id)
{
    return id.isDouble() || id.isString() || id.isNull();
}

} // namespace

ControlParseResult parseControlRequest(const QByteArray& line)
{
    // Checked before parsing, so an oversized line costs no JSON work.
    if (line.size() > maxControlLineBytes)
        return failure(QStringLiteral("line too long"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("malformed request"));
    const QJsonObject object = document.object();

    QJsonValue id = object.value(QLatin1String("id"));
    // Reported without the id, as a value of the wrong type is not echoed.
    if (!id.isUndefined() && !isUsableId(id))
        return failure(QStringLiteral("id must be a number or a string"));
    if (id.isString() && id.toString().size() > 128)
        return failure(QStringLiteral("id is too long"));

    const QJsonValue opValue = object.value(QLatin1String("op"));
    if (!opValue.isString())
        return failure(QStringLiteral("missing op"), id);
    const QString op = opValue.toString();

    ControlParseResult result;
    result.id = id;
    result.request.id = id;
    // A missing optional field succeeds and leaves `out` as it was. JSON null is not the same as
    // missing: it fails with the type error, as does a missing required field.
    auto text = [&](const char* key, bool required, QString& out) -> bool {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() && !required)
            return true;
        if (!value.isString()) {
            result.error = QStringLiteral("%1 must be a string").arg(QLatin1String(key));
            return false;
        }
        out = value.toString();
        return true;
    };

    // Follows the same rules as `text`; 0, 1 or "true" are refused rather than converted.
    auto flag = [&](const char* key, bool required, bool& out) -> bool {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() && !required)
            return true;
        if (!value.isBool()) {
            result.error = QStringLiteral("%1 must be true or false").arg(QLatin1String(key));
            return false;
        }
        out = value.toBool();
        return true;
    };

    auto& request = result.request;
    if (op == QLatin1String("initialize")) {
        request.op = ControlRequest::Op::Initialize;
        // The || chain stops at the first bad field, so the error names that one.
        if (!text("name", true, request.name) || !text("description", false, request.description))
            return result;
    } else if (op == QLatin1String("start")) {
        request.op = ControlRequest::Op::Start;
        if (!text("wgQuickConfig", true, request.wgQuickConfig) || !text("serverAddress", false, request.serverAddress)
            || !text("providerBundleIdentifier", false, request.providerBundleIdentifier))
            return result;
        if (!flag("allowLan", false, request.allowLan))
            return result;
    } else if (op == QLatin1String("setLockdown")) {
        request.op = ControlRequest::Op::SetLockdown;
        // `enabled` is required, so a request that forgets it is refused instead of being read as
        // either setting.
        if (!flag("enabled", true, request.enabled) || !flag("allowLan", false, request.allowLan))
            return result;
    } else if (op == QLatin1String("stop")) {
        request.op = ControlRequest::Op::Stop;
    } else if (op == QLatin1String("stage")) {
        request.op = ControlRequest::Op::Stage;
    } else if (op == QLatin1String("subscribe")) {
        request.op = ControlRequest::Op::Subscribe;
    } else if (op == QLatin1String("stats")) {
        request.op = ControlRequest::Op::Stats;
    } else {
        result.error = QStringLiteral("unknown op");
        return result;
    }
    result.ok = true;
    return result;
}

// Takes `fields` by value to add the id; an "id" already in there is overwritten.
QByteArray controlAnswer(const QJsonValue& id, QJsonObject fields)
{
    if (!id.isUndefined())
        fields.insert(QLatin1String("id"), id);
    return QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray controlError(const QJsonValue& id, const QString& error)
{
    return controlAnswer(id, QJsonObject{{QLatin1String("ok"), false}, {QLatin1String("error"), error}});
}

// Carries no id, as an event does not answer a request. The "error" key appears only when there is
// a text, so readers must expect it to be absent.
QByteArray controlStageEvent(const QString& stage, bool blocking, bool lockdown, const QString& error)
{
    QJsonObject event{{QLatin1String("event"), QLatin1String("stage")},
                      {QLatin1String("stage"), stage},
                      {QLatin1String("blocking"), blocking},
                      {QLatin1String("lockdown"), lockdown}};
    if (!error.isEmpty())
        event.insert(QLatin1String("error"), error);
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}
