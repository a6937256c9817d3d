#pragma once

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

// The test's end of the client's test bridge: one JSON request a line, answered in order.
// Every call blocks until its answer comes or the connection ends.
class BridgeClient {
public:
    // Generous: the machine may be loaded, and a wait's own limit is added on top.
    static constexpr int answerLimitMs = 60000;
    static constexpr int defaultWaitMs = 30000;

    bool connectTo(const QString& socketPath, QString* failure);

    // The answer, or {"ok":false,"error":...} when none came.
    QJsonObject request(QJsonObject request, int limitMs = answerLimitMs);

    // Shorthands; each answer's "ok" says whether it worked.
    QJsonObject waitFor(const QString& path, int timeoutMs = defaultWaitMs);
    QJsonObject waitForValue(const QString& path, const QString& property, const QJsonValue& value,
                             int timeoutMs = defaultWaitMs);
    QJsonObject waitForSingleton(const QString& singleton, const QString& property, const QJsonValue& value,
                                 int timeoutMs = defaultWaitMs);
    QJsonObject find(const QString& path);
    QJsonObject click(const QString& path);
    QJsonObject get(const QString& path, const QString& property);
    QJsonObject getSingleton(const QString& singleton, const QString& property);
    QJsonObject invokeSingleton(const QString& singleton, const QString& method, const QJsonArray& arguments = {});
    QJsonObject set(const QString& path, const QString& property, const QJsonValue& value);
    QJsonObject tray(const QString& entry);
    QJsonObject quit();
    // The window as it is drawn now (null image when the capture failed).
    QImage screenshot();

    // A raw line and its raw answer line (for the bridge's own tests).
    QByteArray exchange(const QByteArray& line, int limitMs = answerLimitMs);

private:
    QLocalSocket _socket;
    int _nextId = 1;
};
