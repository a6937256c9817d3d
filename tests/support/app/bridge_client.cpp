/*
 * Speaks the test bridge's line protocol over a local socket, blocking the calling test. The
 * shorthands build a command object and pass it to request(), which numbers it, sends it through
 * exchange() and checks that the answer carries the same number. Failures come back as an object
 * with "ok" false, so callers need no separate error path. connectTo() has to succeed first.
 */
#include "support/app/bridge_client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

bool BridgeClient::connectTo(const QString& socketPath, QString* failure)
{
    _socket.connectToServer(socketPath);
    if (!_socket.waitForConnected(answerLimitMs)) {
        *failure = QStringLiteral("cannot reach the test bridge: ") + _socket.errorString();
        return false;
    }
    return true;
}

QByteArray BridgeClient::exchange(const QByteArray& line, int limitMs)
{
    // The newline ends the request; compact JSON contains none of its own, so one request stays
    // one line.
    _socket.write(line + '\n');
    _socket.flush();
    QDeadlineTimer deadline(limitMs);
    while (!_socket.canReadLine()) {
        // An empty result stands for both a timeout and a lost connection.
        if (deadline.hasExpired() || _socket.state() != QLocalSocket::ConnectedState)
            return {};
        // Data may arrive in pieces, so this repeats until a whole line is there. The floor of 1
        // ms keeps out -1, which would mean waiting without limit.
        _socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return _socket.readLine().trimmed();
}

QJsonObject BridgeClient::request(QJsonObject request, int limitMs)
{
    const int id = _nextId++;
    request.insert(QStringLiteral("id"), id);
    const QByteArray answer = exchange(QJsonDocument(request).toJson(QJsonDocument::Compact), limitMs);
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    // With no answer the parsed object is empty and its id reads as 0, which cannot match because
    // numbering starts at 1.
    if (object.value(QStringLiteral("id")).toInt() != id)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no answer from the client")}};
    return object;
}

QJsonObject BridgeClient::waitFor(const QString& path, int timeoutMs)
{
    // The client's own timeout should run out first and be reported in its answer: by default it
    // waits 30000 ms while this side allows 90000 ms.
    return request({{"cmd", "wait"}, {"path", path}, {"timeoutMs", timeoutMs}}, timeoutMs + answerLimitMs);
}

QJsonObject BridgeClient::waitForValue(const QString& path, const QString& property, const QJsonValue& value,
                                       int timeoutMs)
{
    return request(
        {{"cmd", "wait"}, {"path", path}, {"property", property}, {"value", value}, {"timeoutMs", timeoutMs}},
        timeoutMs + answerLimitMs);
}

QJsonObject BridgeClient::waitForSingleton(const QString& singleton, const QString& property, const QJsonValue& value,
                                           int timeoutMs)
{
    return request(
        {{"cmd", "wait"}, {"singleton", singleton}, {"property", property}, {"value", value}, {"timeoutMs", timeoutMs}},
        timeoutMs + answerLimitMs);
}

QJsonObject BridgeClient::find(const QString& path)
{
    return request({{"cmd", "find"}, {"path", path}});
}

QJsonObject BridgeClient::set(const QString& path, const QString& property, const QJsonValue& value)
{
    return request({{"cmd", "set"}, {"path", path}, {"property", property}, {"value", value}});
}

QJsonObject BridgeClient::click(const QString& path)
{
    return request({{"cmd", "click"}, {"path", path}});
}

QJsonObject BridgeClient::get(const QString& path, const QString& property)
{
    return request({{"cmd", "get"}, {"path", path}, {"property", property}});
}

QJsonObject BridgeClient::getSingleton(const QString& singleton, const QString& property)
{
    return request({{"cmd", "get"}, {"singleton", singleton}, {"property", property}});
}

QJsonObject BridgeClient::invokeSingleton(const QString& singleton, const QString& method, const QJsonArray& arguments)
{
    return request({{"cmd", "invoke"}, {"singleton", singleton}, {"method", method}, {"args", arguments}});
}

QJsonObject BridgeClient::tray(const QString& entry)
{
    return request({{"cmd", "tray"}, {"text", entry}});
}

QJsonObject BridgeClient::quit()
{
    return request({{"cmd", "quit"}});
}

QImage BridgeClient::screenshot()
{
    const QJsonObject answer = request({{"cmd", "screenshot"}});
    // A failed request has no "png", so the empty data decodes to a null image.
    return QImage::fromData(QByteArray::fromBase64(answer.value(QStringLiteral("png")).toString().toLatin1()), "PNG");
}
