/*
 * Turns one line of JSON into a checked request, or into an error text paired with the request's
 * id. The parser bounds the line, reads the id and the command, lets two readers fill the request
 * from the JSON members, and last checks that what was filled in fits the command. The readers and
 * that check return an empty string for success, and the first error ends the work, so a request
 * is handed out only when every stage has passed.
 */
#include "testing/bridge_request.h"

#include "testing/item_path.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

using Command = BridgeRequest::Command;

// The count must match the list: with a larger one the spare entries would have null names, which
// compare equal to the empty name of a request without 'cmd' and so would select a command.
constexpr std::array<std::pair<const char*, Command>, 11> commands{{
    {"find", Command::Find},
    {"get", Command::Get},
    {"set", Command::Set},
    {"invoke", Command::Invoke},
    {"click", Command::Click},
    {"keys", Command::Keys},
    {"wait", Command::Wait},
    {"screenshot", Command::Screenshot},
    {"lastUrl", Command::LastUrl},
    {"tray", Command::Tray},
    {"quit", Command::Quit},
}};

std::optional<Command> commandNamed(const QString& name)
{
    for (const auto& [text, command] : commands) {
        if (name == QLatin1String(text))
            return command;
    }
    return std::nullopt;
}

// A text member: absent is empty; present it must be a string of bounded length.
bool readText(const QJsonObject& object, const char* key, QString* out, QString* error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    // The length counts UTF-16 units, and exactly 4096 still passes. On failure the output keeps
    // its old content.
    if (!value.isString() || value.toString().size() > BridgeRequest::maxTextLength) {
        *error = QStringLiteral("'%1' must be a text of at most %2 characters")
                     .arg(QLatin1String(key))
                     .arg(BridgeRequest::maxTextLength);
        return false;
    }
    *out = value.toString();
    return true;
}

// Accepts names joined by single dots, each starting with a letter or underscore: "a.b_1" passes,
// while "a..b", "a." and "1a" fail because a part is empty or starts with a digit.
bool isMemberChain(const QString& chain)
{
    if (chain.isEmpty())
        return false;
    for (const QString& part : chain.split(QLatin1Char('.'))) {
        if (part.isEmpty() || !(part.front().isLetter() || part.front() == QLatin1Char('_')))
            return false;
        for (const QChar c : part) {
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
                return false;
        }
    }
    return true;
}

// Works on the filled request, where an empty text counts as absent: "path": "" is the same as no
// path at all. The checks common to all commands come first, so the switch only has to ask for
// what is missing.
QString checkShape(const BridgeRequest& request)
{
    if (!request.path.isEmpty() && !request.singleton.isEmpty())
        return QStringLiteral("give either 'path' or 'singleton', not both");
    if (!request.path.isEmpty()) {
        if (const QString error = ItemPath::parse(request.path).error; !error.isEmpty())
            return error;
    }
    if (!request.singleton.isEmpty() && !isMemberChain(request.singleton))
        return QStringLiteral("'singleton' must be a type name");
    if (!request.member.isEmpty() && !isMemberChain(request.member))
        return QStringLiteral("'property' or 'method' must be names joined by dots");

    // There is no default branch, so a compiler can warn when a new command has no rule here.
    switch (request.command) {
    case Command::Find:
    case Command::Click:
        if (request.path.isEmpty())
            return QStringLiteral("'path' is required");
        break;
    case Command::Get:
        if (!request.hasTarget() || request.member.isEmpty())
            return QStringLiteral("a target ('path' or 'singleton') and 'property' are required");
        break;
    case Command::Set:
        if (!request.hasTarget() || request.member.isEmpty() || !request.hasValue)
            return QStringLiteral("a target, 'property' and 'value' are required");
        break;
    case Command::Invoke:
        if (!request.hasTarget() || request.member.isEmpty())
            return QStringLiteral("a target and 'method' are required");
        break;
    case Command::Wait:
        if (!request.hasTarget())
            return QStringLiteral("a target ('path' or 'singleton') is required");
        // A path may be waited on by itself or with a property; a value always needs the property
        // it is compared with, and a singleton needs both.
        if (request.hasValue && request.member.isEmpty())
            return QStringLiteral("'value' needs 'property'");
        if (!request.singleton.isEmpty() && (request.member.isEmpty() || !request.hasValue))
            return QStringLiteral("waiting on a singleton needs 'property' and 'value'");
        break;
    case Command::Keys:
        if (request.text.isEmpty() && request.keys.isEmpty())
            return QStringLiteral("'text' or 'keys' is required");
        break;
    case Command::Tray:
        if (request.text.isEmpty())
            return QStringLiteral("'text' (the menu entry) is required");
        break;
    case Command::Screenshot:
    case Command::LastUrl:
    case Command::Quit: break;
    }
    return {};
}

// The target and member names, and the text; the error when one does not read.
QString readNames(const QJsonObject& object, BridgeRequest& request)
{
    QString error;
    QString method;
    if (!readText(object, "path", &request.path, &error) || !readText(object, "singleton", &request.singleton, &error)
        || !readText(object, "property", &request.member, &error) || !readText(object, "method", &method, &error)
        || !readText(object, "text", &request.text, &error))
        return error;
    // Property and method share one field of the request, so the method is read into a local first
    // and moved over only for invoke. The wrong name for the command is refused rather than
    // ignored.
    if (request.command == Command::Invoke) {
        if (!request.member.isEmpty())
            return QStringLiteral("invoke takes 'method', not 'property'");
        request.member = method;
    } else if (!method.isEmpty()) {
        return QStringLiteral("'method' belongs to invoke");
    }
    return {};
}

// The value, the arguments, the keys and the time-out; the error when one does not read.
QString readOperands(const QJsonObject& object, BridgeRequest& request)
{
    // Presence is tested apart from the content, so an explicit null counts as a given value.
    if (object.contains(QLatin1String("value"))) {
        request.value = object.value(QLatin1String("value"));
        request.hasValue = true;
    }

    if (const QJsonValue arguments = object.value(QLatin1String("args")); !arguments.isUndefined()) {
        request.arguments = arguments.toArray();
        // Starts from the checks on the list as a whole, and the loop can only turn it false.
        // Something other than a list converts to an empty one, so its type is tested here; nulls,
        // objects and nested lists fail in the loop.
        bool plain = arguments.isArray() && request.arguments.size() <= BridgeRequest::maxArguments
            && request.command == Command::Invoke;
        for (const QJsonValue& argument : std::as_const(request.arguments))
            plain = plain && (argument.isString() || argument.isDouble() || argument.isBool());
        if (!plain)
            return QStringLiteral("'args' belongs to invoke: at most %1 texts, numbers or booleans")
                .arg(BridgeRequest::maxArguments);
    }

    if (const QJsonValue keys = object.value(QLatin1String("keys")); !keys.isUndefined()) {
        const QJsonArray array = keys.toArray();
        if (!keys.isArray() || array.size() > BridgeRequest::maxKeys)
            return QStringLiteral("'keys' must be a list of at most %1 key names").arg(BridgeRequest::maxKeys);
        for (const QJsonValue& key : array) {
            if (!key.isString() || key.toString().isEmpty() || key.toString().size() > 64)
                return QStringLiteral("every entry of 'keys' is a key name");
            request.keys.append(key.toString());
        }
    }

    if (const QJsonValue timeout = object.value(QLatin1String("timeoutMs")); !timeout.isUndefined()) {
        // The range is checked on the double, before narrowing, so a huge number cannot overflow
        // the int. A fraction is cut off afterwards: 1.9 becomes 1, while 0.5 is refused.
        const double ms = timeout.toDouble(-1);
        if (!timeout.isDouble() || ms < 1 || ms > BridgeRequest::maxTimeoutMs)
            return QStringLiteral("'timeoutMs' must be between 1 and %1").arg(BridgeRequest::maxTimeoutMs);
        request.timeoutMs = int(ms);
    }
    return {};
}

} // namespace

ParsedBridgeRequest parseBridgeRequest(QByteArrayView line)
{
    ParsedBridgeRequest parsed;
    // Checked before parsing, so an oversized line costs no JSON work; its answer carries no id.
    if (line.size() > BridgeRequest::maxLineBytes) {
        parsed.error = QStringLiteral("request longer than %1 bytes").arg(BridgeRequest::maxLineBytes);
        return parsed;
    }
    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &jsonError);
    if (jsonError.error != QJsonParseError::NoError || !document.isObject()) {
        parsed.error = QStringLiteral("a request is one JSON object on one line");
        return parsed;
    }
    const QJsonObject object = document.object();
    parsed.id = object.value(QLatin1String("id"));
    // An absent id is fine, but an explicit null is not. A refused id is cleared so that it is not
    // passed on with the error.
    if (!parsed.id.isUndefined() && !parsed.id.isDouble() && !parsed.id.isString()) {
        parsed.id = QJsonValue::Undefined;
        parsed.error = QStringLiteral("'id' must be a number or a text");
        return parsed;
    }

    BridgeRequest request;
    request.id = parsed.id;
    // A 'cmd' that is not a text converts to an empty string and matches no command.
    const auto command = commandNamed(object.value(QLatin1String("cmd")).toString());
    if (!command) {
        parsed.error = QStringLiteral("unknown or missing 'cmd'");
        return parsed;
    }
    // Set before the readers run, because both consult it: for the method name and for 'args'.
    request.command = *command;

    parsed.error = readNames(object, request);
    if (parsed.error.isEmpty())
        parsed.error = readOperands(object, request);
    if (!parsed.error.isEmpty())
        return parsed;

    parsed.error = checkShape(request);
    if (parsed.error.isEmpty())
        parsed.request = std::move(request);
    return parsed;
}
